/*
 * Makes documents with their windows and views from three factories and keeps the list of the open
 * ones. An open registers the document, builds its frame, loads the text and only then hands the
 * frame to the main window. A failed frame or load goes through OnCloseDocument, which also takes
 * the document off the list. Loops that close or ask work on a copy of that list, because closing
 * changes it.
 */
#include "gui/framework/doc_template.h"

#include <algorithm>

#include "gui/framework/app_base.h"
#include "gui/framework/document.h"
#include "gui/framework/edit_view.h"
#include "gui/framework/file_view.h"
#include "gui/framework/mdi_frame.h"

DocTemplate::DocTemplate(int resourceId, std::string docStringsCp932, DocumentFactory makeDocument,
                         FrameFactory makeFrame, ViewFactory makeView)
    : resourceId_(resourceId),
      docStrings_(std::move(docStringsCp932)),
      makeDocument_(std::move(makeDocument)),
      makeFrame_(std::move(makeFrame)),
      makeView_(std::move(makeView)) {}

DocTemplate::~DocTemplate() {
    std::vector<Document*> documents = documents_;
    for (Document* document : documents) {
        // With template_ cleared, ~Document does not call back into RemoveDocument.
        document->template_ = nullptr;
        delete document;
    }
}

std::string DocTemplate::GetDocString(DocStringIndex index) const {
    size_t start = 0;
    // Skips index separators: for "a\nb\nc" and index 1, start becomes 2 and end 3, giving "b". A
    // missing part gives an empty string, and the last part needs no '\n' after it.
    for (int i = 0; i < index; ++i) {
        size_t next = docStrings_.find('\n', start);
        if (next == std::string::npos) return std::string();
        start = next + 1;
    }
    size_t end = docStrings_.find('\n', start);
    return docStrings_.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void DocTemplate::SetDefaultTitle(Document* document) {
    // The number is used up even when the open then fails, so no two documents get the same one.
    document->SetTitle(GetDocString(kDocName) + std::to_string(++untitledCount_));
}

Document* DocTemplate::OpenNewDocument() { return OpenDocument(nullptr); }

Document* DocTemplate::OpenDocumentFile(const std::string& path) { return OpenDocument(&path); }

Document* DocTemplate::OpenDocument(const std::string* path) {
    Document* document = makeDocument_();
    document->template_ = this;
    documents_.push_back(document);
    MdiChild* frame = CreateNewFrame(document);
    if (!frame) {
        document->OnCloseDocument();
        return nullptr;
    }
    bool ok;
    if (path) {
        document->fromFile_ = true;
        ok = document->OnOpenDocument(*path);
        if (ok) document->SetPathName(*path);
    } else {
        SetDefaultTitle(document);
        ok = document->OnNewDocument();
    }
    if (!ok) {
        document->OnCloseDocument();
        return nullptr;
    }
    EditView* view = frame->GetActiveView();
    view->OnInitialUpdate();
    if (MdiFrame* main = AppBase::Instance() ? AppBase::Instance()->GetMainFrame() : nullptr) {
        main->AddChild(frame);
    }
    return document;
}

MdiChild* DocTemplate::CreateNewFrame(Document* document) {
    MdiFrame* main = AppBase::Instance() ? AppBase::Instance()->GetMainFrame() : nullptr;
    if (!main) return nullptr;
    MdiChild* frame = makeFrame_();
    EditView* view = makeView_();
    EditView* first = document->FirstView();
    // A file shown from its bytes is shared, not copied into the new view.
    if (first && !first->ShownFile()) view->SetTextCp932(first->GetTextCp932());
    frame->SetView(view);
    // ShowFile puts the file view into the parent frame, so it has to follow SetView.
    if (first && first->ShownFile()) view->ShowFile(first->ShownFile()->Text());
    // Attached after the text is in: the view's textChanged handler would otherwise mark the
    // document modified.
    document->AddView(view);
    frame->UpdateTitle();
    return frame;
}

void DocTemplate::RemoveDocument(Document* document) { std::erase(documents_, document); }

bool DocTemplate::SaveAllModified() {
    std::vector<Document*> documents = documents_;
    for (Document* document : documents) {
        // SaveModified can show a prompt, and a document may be gone by its turn. Only the pointer
        // is compared, so a deleted one is not touched.
        if (std::find(documents_.begin(), documents_.end(), document) == documents_.end()) continue;
        if (!document->SaveModified()) return false;
    }
    return true;
}

void DocTemplate::CloseAllDocuments() {
    std::vector<Document*> documents = documents_;
    for (Document* document : documents) {
        if (std::find(documents_.begin(), documents_.end(), document) == documents_.end()) continue;
        document->OnCloseDocument();
    }
}
