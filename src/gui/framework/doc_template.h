#pragma once
// A document template: how one kind of document is made (document, child frame, view), its
// resource number and its document strings, and the documents of that kind that are open. Owned
// by the application; owns its documents. UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Document;
class EditView;
class MdiChild;

class DocTemplate {
public:
    using DocumentFactory = std::function<Document*()>;
    using ViewFactory = std::function<EditView*()>;
    using FrameFactory = std::function<MdiChild*()>;

    // The parts of the document string, separated by '\n', in this order.
    enum DocStringIndex {
        kWindowTitle,
        kDocName,
        kFileNewName,
        kFilterName,
        kFilterExt,
        kRegFileTypeId,
        kRegFileTypeName
    };

    DocTemplate(int resourceId, std::string docStringsCp932, DocumentFactory makeDocument,
                FrameFactory makeFrame, ViewFactory makeView);
    ~DocTemplate();
    DocTemplate(const DocTemplate&) = delete;
    DocTemplate& operator=(const DocTemplate&) = delete;

    int ResourceId() const { return resourceId_; }
    std::string GetDocString(DocStringIndex index) const;

    // A new, empty document in a new window (OnNewDocument), or, with a path, the file's text
    // (OnOpenDocument). The window is shown and active. nullptr when the document's step fails:
    // its window and the document are discarded.
    Document* OpenNewDocument();
    Document* OpenDocumentFile(const std::string& path);
    // Another window with a new view on the document; the view starts with the first view's text.
    MdiChild* CreateNewFrame(Document* document);

    const std::vector<Document*>& Documents() const { return documents_; }
    // The framework's first title of a new document: the document name and a running number.
    void SetDefaultTitle(Document* document);
    bool SaveAllModified();
    // Closes every document without asking.
    void CloseAllDocuments();

private:
    friend class Document;
    Document* OpenDocument(const std::string* path);
    void RemoveDocument(Document* document);

    int resourceId_;
    std::string docStrings_;
    DocumentFactory makeDocument_;
    FrameFactory makeFrame_;
    ViewFactory makeView_;
    std::vector<Document*> documents_;
    int untitledCount_ = 0;
};
