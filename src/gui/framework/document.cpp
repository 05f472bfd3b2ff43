/*
 * Carries a document from opening through saving to closing, while its text stays in the views.
 * Opening reads the whole file before it touches the contents, then gives the text to the first
 * view; saving takes it from that same view. The modified flag ties the two together: text changes
 * in an attached view set it, a finished open or save clears it, and SaveModified asks about it
 * before a close. Title, path and note feed one caption, which is sent to the frames whenever a
 * part changes.
 */
#include "gui/framework/document.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QProgressDialog>

#include "core/platform/file_text.h"
#include "core/platform/os.h"
#include "core/platform/prompt.h"
#include "core/platform/text_file.h"
#include "gui/framework/app_base.h"
#include "gui/framework/command_ids.h"
#include "gui/framework/doc_template.h"
#include "gui/framework/edit_view.h"
#include "gui/framework/line_ends.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/path_dialog.h"
#include "gui/framework/qt_text.h"
#include "gui/framework/shown_lines.h"

namespace {

std::string FileNamePart(const std::string& path) {
    // "/home/u/a.txt" gives "a.txt"; a path without a slash is returned whole.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<std::string> ReadTextFile(const std::string& path) {
    return CurrentOs().ReadFile(path);
}

bool WriteTextFile(const std::string& path, const std::string& textCp932) {
    // A full disk halfway leaves the file that was there, not a cut one.
    std::unique_ptr<TextFileWriter> file = OpenTextFile(path, OpenMode::Replace, true);
    if (!file) return false;
    bool ok = file->Write(textCp932);
    // Flush runs even after a failed write, but Commit, which puts the new file in place, is
    // reached only when both succeeded.
    return file->Flush() && ok && file->Commit();
}

Document::Document() {
    MapCommand(kIdFileClose, [this] { OnFileClose(); });
    MapCommand(kIdFileSave, [this] { DoFileSave(); });
    // The empty path makes DoSave ask for a name even when the document already has one.
    MapCommand(kIdFileSaveAs, [this] { DoSave(std::string(), true); });
}

Document::~Document() {
    // The views may outlive the document; without this their destructors would call RemoveView on
    // a dead object.
    for (EditView* view : views_) view->document_ = nullptr;
    if (template_) template_->RemoveDocument(this);
}

void Document::SetModifiedFlag(bool modified) {
    // Returning here keeps ModifiedChanged to real changes, although the views set the flag at
    // every edit.
    if (modified_ == modified) return;
    modified_ = modified;
    emit ModifiedChanged(modified);
}

void Document::SetTitle(const std::string& titleCp932) {
    title_ = titleCp932;
    UpdateFrameTitles();
    emit TitleChanged();
}

void Document::SetPathName(const std::string& path, bool setTitle) {
    pathName_ = CurrentOs().FullPath(path);
    if (setTitle) {
        SetTitle(FileNamePart(pathName_));
    } else {
        // The title stays, but the caption also shows the file's name, so it is refreshed all the
        // same.
        UpdateFrameTitles();
        emit TitleChanged();
    }
}

QString Document::NamedCaption() const {
    const QString title = ToQString(ShownLine(title_, kShownTitleBytes));
    if (pathName_.empty()) return title;
    const std::string name = FileNamePart(pathName_);
    if (fromFile_) {
        const size_t slash = pathName_.find_last_of('/');
        const std::string folder =
            slash == std::string::npos ? std::string() : pathName_.substr(0, slash ? slash : 1);
        const QString shownName = ToQString(ShownLine(name, kShownTitleBytes));
        if (folder.empty()) return shownName;
        return shownName + QStringLiteral(" (") + ToQString(ShownLine(folder, kShownTitleBytes)) +
               QLatin1Char(')');
    }
    if (name == title_) return title;
    return title + QStringLiteral(" [") + ToQString(ShownLine(name, kShownTitleBytes)) +
           QLatin1Char(']');
}

QString Document::Caption() const {
    if (captionNote_.empty()) return NamedCaption();
    return NamedCaption() + QLatin1Char(' ') + ToQString(captionNote_);
}

void Document::SetCaptionNote(const std::string& noteCp932) {
    if (captionNote_ == noteCp932) return;
    captionNote_ = noteCp932;
    UpdateFrameTitles();
    emit TitleChanged();
}

void Document::AddView(EditView* view) {
    if (view->document_ == this) return;
    // A view belongs to one document at a time, so it leaves its former one first.
    if (view->document_) view->document_->RemoveView(view);
    views_.push_back(view);
    view->document_ = this;
    UpdateFrameTitles();
}

void Document::RemoveView(EditView* view) {
    std::erase(views_, view);
    if (view->document_ == this) view->document_ = nullptr;
    UpdateFrameTitles();
}

void Document::UpdateAllViews(EditView* sender) {
    // The copy keeps the loop valid when an OnUpdate adds or removes views. A null sender updates
    // every view.
    std::vector<EditView*> views = views_;
    for (EditView* view : views) {
        if (view != sender) view->OnUpdate(sender);
    }
}

void Document::UpdateFrameTitles() {
    for (EditView* view : views_) {
        if (MdiChild* frame = view->GetParentFrame()) frame->UpdateTitle();
    }
    if (MdiFrame* main = AppBase::Instance() ? AppBase::Instance()->GetMainFrame() : nullptr) {
        main->OnUpdateFrameTitle();
    }
}

bool Document::OnNewDocument() {
    DeleteContents();
    SetModifiedFlag(false);
    return true;
}

// Returns false when the file cannot be read, is too large or the user stops. A stop while reading
// leaves the contents as they were; a later one can leave part of the text in the view, and
// DocTemplate::OpenDocument then discards the document.
bool Document::OnOpenDocument(const std::string& path) {
    EditView* view = FirstView();
    // A long file goes in a slice at a time behind a progress dialog, so that the program keeps
    // answering (repaints, the browsers' events) and the user can stop it. The dialog comes with
    // the first slice past kQuietOpenBytes; its first half is the reading, its second the rest.
    std::optional<QProgressDialog> progress;
    // Takes the finished share from 0 to 1 and returns false once the user has cancelled. With 2
    // of 8 MiB read, part is 0.5 * 2 / 8 = 0.125 and the bar stands at 125 of 1000.
    auto step = [&](double part) {
        if (!progress) {
            QWidget* owner = AppBase::Instance() ? AppBase::Instance()->GetMainFrame() : nullptr;
            progress.emplace(QLit("ﾌｧｲﾙを読み込んでいます..."), QLit("ｷｬﾝｾﾙ"), 0, 1000, owner);
            progress->setWindowTitle(QLit("開く"));
            progress->setWindowModality(Qt::ApplicationModal);
            // Without this Qt would hold the dialog back for its default delay.
            progress->setMinimumDuration(0);
            progress->setValue(0);
        }
        progress->setValue(static_cast<int>(1000 * part));
        // Delivers the click on the cancel button before wasCanceled is asked; the modal dialog
        // keeps input from the other windows meanwhile.
        QCoreApplication::processEvents();
        return !progress->wasCanceled();
    };
    // Only a regular file, and one below the bound: a FIFO or a device could block or never end.
    FileContents file = CurrentOs().ReadRegularFileInSlices(
        path, kMaxOpenBytes, kOpenSliceBytes, [&](std::size_t done, std::size_t total) {
            if (total <= kQuietOpenBytes || done >= total) return true;
            return step(0.5 * static_cast<double>(done) / static_cast<double>(total));
        });
    // No message: the user asked for the stop.
    if (file.status == ReadStatus::Stopped) return false;
    if (file.status == ReadStatus::TooLarge) {
        ShowMessage(Sjis("ﾌｧｲﾙが大きすぎるため開けません (開けるのは") +
                        std::to_string(kMaxOpenBytes >> 20) + Sjis("MBまでです)."),
                    PromptIcon::Warning);
        return false;
    }
    if (file.status != ReadStatus::Read) {
        ShowMessage(Sjis("ﾄﾞｷｭﾒﾝﾄを開けませんでした."), PromptIcon::Warning);
        return false;
    }
    DeleteContents();
    // Both values are taken before the bytes are moved into the FileText below. The lower bound of
    // 1 keeps the divisions valid for an empty file.
    const bool quiet = file.bytes.size() <= kQuietOpenBytes;
    const double total = static_cast<double>(std::max<std::size_t>(file.bytes.size(), 1));
    if (view && ShowsFileAsText(file.bytes)) {
        if (quiet) {
            view->SetTextCp932(file.bytes);
        } else if (!view->SetTextCp932InSlices(file.bytes, kOpenSliceBytes, [&](std::size_t done) {
                       return step(0.5 + 0.5 * static_cast<double>(done) / total);
                   })) {
            return false;
        }
    } else if (view) {
        auto text = std::make_shared<FileText>(std::move(file.bytes));
        // The index is quick (a few milliseconds a megabyte), but a large file still takes it
        // in slices, for the same reasons as the reading.
        while (!text->IndexSome(quiet ? text->Size() : 4 * kOpenSliceBytes)) {
            // With 4 of 8 MiB indexed this is 0.5 + 0.5 * 4 / 8 = 0.75, so the bar goes on from
            // where the reading ended.
            if (!step(0.5 + 0.5 * static_cast<double>(text->IndexedBytes()) / total)) return false;
        }
        view->ShowFile(std::move(text));
    }
    // Has to come last, because putting text into the view sets the flag.
    SetModifiedFlag(false);
    return true;
}

bool Document::OnSaveDocument(const std::string& path) {
    EditView* view = FirstView();
    std::string text = view ? view->GetTextCp932() : std::string();
    // On failure the modified flag stays set, so a later close asks again.
    if (!WriteTextFile(path, text)) {
        ShowMessage(Sjis("ﾄﾞｷｭﾒﾝﾄを保存できませんでした."), PromptIcon::Warning);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

void Document::OnCloseDocument() {
    // Destroying the frames can lead back here; the second call does nothing.
    if (closing_) return;
    closing_ = true;
    std::vector<EditView*> views = views_;
    for (EditView* view : views) {
        // The frame is looked up and the view detached before Destroy, so the view's destructor
        // finds no document to call.
        MdiChild* frame = view->GetParentFrame();
        RemoveView(view);
        if (frame) frame->Destroy();
    }
    DeleteContents();
    if (template_) template_->RemoveDocument(this);
    // The template forgets the document at once, though the object lives until the event loop
    // deletes it; the destructor must not report it again.
    template_ = nullptr;
    // A plain delete would destroy the object while its own close command may still be running.
    deleteLater();
}

// True means the caller may go on: nothing to save, saved, or the user answered no, which leaves
// the flag set. A failed save or a cancelled save dialog gives false and so stops the close.
bool Document::SaveModified() {
    if (!IsModified()) return true;
    std::string name = pathName_.empty() ? title_ : FileNamePart(pathName_);
    PromptRequest request;
    request.text = name + Sjis(" への変更を保存しますか?");
    request.caption = std::string(kProgramTitle);
    request.buttons = PromptButtons::YesNoCancel;
    request.icon = PromptIcon::Warning;
    request.defaultAnswer = PromptAnswer::Yes;
    switch (ShowPrompt(request)) {
        case PromptAnswer::Yes:
            return DoFileSave();
        case PromptAnswer::No:
            return true;
        default:
            return false;
    }
}

bool Document::CanCloseFrame(MdiChild* frame) {
    for (EditView* view : views_) {
        // Another window still shows the document, so closing this one loses nothing.
        if (view->GetParentFrame() != frame) return true;
    }
    return SaveModified();
}

bool Document::DoFileSave() { return DoSave(pathName_, true); }

// An empty path asks for one through the dialog, and cancelling it counts as not saved. With
// replace false the document keeps its path and title, but the modified flag is cleared like after
// any save.
bool Document::DoSave(const std::string& path, bool replace) {
    std::string target = path;
    if (target.empty()) {
        QFileDialog dialog(nullptr, QLit("名前を付けて保存"), ToQString(title_));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QLit("すべてのﾌｧｲﾙ (*)"));
        dialog.selectFile(ToQString(title_));
        std::optional<std::string> chosen = RunPathDialog(dialog);
        if (!chosen) return false;
        target = std::move(*chosen);
    }
    if (!OnSaveDocument(target)) return false;
    // A live window keeps its own title (its page's), the file's name beside it.
    if (replace) SetPathName(target, fromFile_);
    return true;
}

void Document::OnFileClose() {
    if (!SaveModified()) return;
    OnCloseDocument();
}
