#include "gui/framework/edit_view.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <climits>

#include "core/platform/file_text.h"
#include "gui/framework/app_base.h"
#include "gui/framework/command_ids.h"
#include "gui/framework/document.h"
#include "gui/framework/file_view.h"
#include "gui/framework/line_ends.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"
#include "gui/framework/shown_lines.h"

EditView::EditView() {
    MapCommand(kIdEditCopy, [this] {
        if (fileView_) {
            fileView_->Copy();
        } else {
            copy();
        }
    });
    MapUpdate(kIdEditCopy, [this](CmdUI& ui) { ui.Enable(HasSelection()); });
    MapCommand(kIdEditCut, [this] { cut(); });
    MapUpdate(kIdEditCut,
              [this](CmdUI& ui) { ui.Enable(!isReadOnly() && textCursor().hasSelection()); });
    MapCommand(kIdEditPaste, [this] { paste(); });
    // Asking the clipboard here would be a round trip to its owner at every idle update.
    MapUpdate(kIdEditPaste, [this](CmdUI& ui) { ui.Enable(!isReadOnly()); });
    MapCommand(kIdEditUndo, [this] { undo(); });
    MapUpdate(kIdEditUndo,
              [this](CmdUI& ui) { ui.Enable(!isReadOnly() && document()->isUndoAvailable()); });
    MapCommand(kIdFilePrint, [this] { OnFilePrint(); });
    MapCommand(kIdFilePrintDirect, [this] { PrintTo(&AppBase::Instance()->Printer()); });
    MapCommand(kIdFilePrintPreview, [this] { OnFilePrintPreview(); });

    // A user's edit of a shortened line (in an editable view) makes what it shows the line.
    ForgetWholeLinesOnEdit(*document());
    // Any change of the text, the program's own appends included, marks the document changed.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (document_) document_->SetModifiedFlag(true);
    });
}

EditView::~EditView() {
    if (document_) document_->RemoveView(this);
}

MdiChild* EditView::GetParentFrame() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* frame = qobject_cast<MdiChild*>(w)) return frame;
    }
    return nullptr;
}

void EditView::OnUpdate(EditView*) {}

void EditView::PostCommand(int id) {
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            std::vector<CommandTarget*> chain{this, document_};
            if (MdiFrame* main =
                    AppBase::Instance() ? AppBase::Instance()->GetMainFrame() : nullptr) {
                chain.push_back(main);
                chain.push_back(AppBase::Instance());
            }
            RouteCommand(chain, id);
        },
        Qt::QueuedConnection);
}

std::string EditView::GetTextCp932() const {
    if (fileView_) return ToCrLf(fileView_->Text()->Bytes());
    return WholeText(*document());
}

int EditView::LineCount() const {
    if (fileView_) return static_cast<int>(std::min<std::int64_t>(fileView_->LineCount(), INT_MAX));
    return blockCount();
}

bool EditView::HasSelection() const {
    return fileView_ ? fileView_->HasSelection() : textCursor().hasSelection();
}

void EditView::ShowFile(std::shared_ptr<const FileText> text) {
    if (fileView_) return;
    fileView_ = new FileView(std::move(text));
    fileView_->setFont(font());
    fileView_->SetWrapped(lineWrapMode() != QPlainTextEdit::NoWrap);
    if (MdiChild* frame = GetParentFrame()) frame->ShowInPlaceOfView(fileView_);
}

void EditView::SetTextCp932(std::string_view textCp932) {
    QTextDocument* text = document();
    text->setUndoRedoEnabled(false);
    text->clear();
    QTextCursor cursor(text);
    InsertShownText(cursor, textCp932);
    text->setUndoRedoEnabled(true);
    // As setPlainText leaves it: the caret at the start.
    cursor.movePosition(QTextCursor::Start);
    setTextCursor(cursor);
}

bool EditView::SetTextCp932InSlices(std::string_view textCp932, std::size_t sliceBytes,
                                    const std::function<bool(std::size_t)>& step) {
    QTextDocument* text = document();
    text->setUndoRedoEnabled(false);
    text->clear();
    QTextCursor cursor(text);
    bool whole = true;
    for (std::size_t pos = 0; pos < textCp932.size();) {
        // A slice ends after a line end, so that each slice begins a line of its own.
        std::size_t end = std::min(textCp932.size(), pos + sliceBytes);
        while (end < textCp932.size() && textCp932[end - 1] != '\n') ++end;
        cursor.movePosition(QTextCursor::End);
        InsertShownText(cursor, textCp932.substr(pos, end - pos));
        pos = end;
        if (!step(pos)) {
            whole = false;
            break;
        }
    }
    text->setUndoRedoEnabled(true);
    cursor.movePosition(QTextCursor::Start);
    setTextCursor(cursor);
    return whole;
}

void EditView::PrintTo(QPrinter* printer) {
    if (document_) printer->setDocName(ToQString(document_->GetTitle()));
    if (fileView_) {
        fileView_->Print(printer);
    } else {
        print(printer);
    }
}

void EditView::OnFilePrint() {
    QPrinter& printer = AppBase::Instance()->Printer();
    QPrintDialog dialog(&printer, this);
    if (HasSelection()) dialog.setOption(QAbstractPrintDialog::PrintSelection);
    // Printing to a file proposes the log folder, where the traces are, rather than the home
    // folder; the printer itself stays the one chosen.
    const std::string folder = AppBase::Instance()->OutputFolder();
    auto* fileName = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    if (fileName && !folder.empty() && printer.outputFileName().isEmpty()) {
        const QString name =
            document_ ? QFileInfo(ToQString(ShownLine(document_->GetTitle(), kShownTitleBytes)))
                            .completeBaseName()
                      : QString();
        fileName->setText(ToQString(folder) + QLatin1Char('/') +
                          (name.isEmpty() ? QStringLiteral("print") : name) +
                          QStringLiteral(".pdf"));
    }
    if (RunModal(dialog) != QDialog::Accepted) return;
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // Made the owner's before the text goes in (the printer keeps a file's permissions).
        QFile file(printer.outputFileName());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    PrintTo(&printer);
    // The printed text holds traces: the file is its owner's alone, as the logs are.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        QFile::setPermissions(printer.outputFileName(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

void EditView::OnFilePrintPreview() {
    QPrintPreviewDialog dialog(&AppBase::Instance()->Printer(), this);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* printer) { PrintTo(printer); });
    RunModal(dialog);
}
