#pragma once
// The framework's application object: the document templates, the main frame, the file-open and
// printer-setup commands, the exit command and the run of InitInstance, the event loop and
// ExitInstance. One per process; Instance() is it. UI thread only.

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "gui/framework/command_target.h"

class DocTemplate;
class Document;
class MdiFrame;
class QPrinter;
class QTranslator;

class AppBase : public QApplication, public CommandTarget {
    Q_OBJECT
public:
    AppBase(int& argc, char** argv);
    ~AppBase() override;

    static AppBase* Instance();

    virtual bool InitInstance() { return true; }
    virtual int ExitInstance() { return 0; }
    // InitInstance, the event loop when it succeeded, ExitInstance; the exit code.
    int Run();

    void AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate);
    const std::vector<std::unique_ptr<DocTemplate>>& DocTemplates() const { return templates_; }
    DocTemplate* Template(size_t index) const;

    MdiFrame* GetMainFrame() const { return mainFrame_.get(); }
    void SetMainFrame(std::unique_ptr<MdiFrame> frame);

    // Opens a file as a document of the first template.
    Document* OpenDocumentFile(const std::string& path);
    // The file-open command: the file dialog, then OpenDocumentFile.
    void OnFileOpen();
    void OnFilePrintSetup();
    // The exit command: closes the main frame, which asks every document.
    void OnAppExit();
    bool SaveAllModified();
    void CloseAllDocuments();
    // Every document, of every template.
    std::vector<Document*> AllDocuments() const;

    QPrinter& Printer();
    // The folder that printing to a file proposes (the log folder); empty: Qt's own choice.
    virtual std::string OutputFolder() const { return std::string(); }
    // Whether Qt's own dialogs speak Japanese (Debian's Qt translations were found).
    bool QtTranslated() const { return qtTranslated_; }
    // Deletes the windows and documents whose deletion waits in the event loop.
    static void DeleteClosedObjects();

private:
    std::vector<std::unique_ptr<DocTemplate>> templates_;
    std::unique_ptr<MdiFrame> mainFrame_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QTranslator> qtTranslator_;
    bool qtTranslated_ = false;
};
