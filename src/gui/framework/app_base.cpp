#include "gui/framework/app_base.h"

#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QTranslator>

#include "gui/framework/command_ids.h"
#include "gui/framework/doc_template.h"
#include "gui/framework/document.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/modal.h"
#include "gui/framework/path_dialog.h"
#include "gui/framework/qt_text.h"

namespace {
AppBase* g_instance = nullptr;
}

AppBase::AppBase(int& argc, char** argv) : QApplication(argc, argv) {
    g_instance = this;
    // The main frame ends the program; dialogs and message boxes closing never do.
    setQuitOnLastWindowClosed(false);
    // Qt's own dialogs (files, printing, message-box buttons) in the program's language,
    // whatever the desktop's locale: Qt's Japanese from Debian's translations package.
    qtTranslator_ = std::make_unique<QTranslator>();
    qtTranslated_ = qtTranslator_->load(QLocale(QLocale::Japanese, QLocale::Japan),
                                        QStringLiteral("qtbase"), QStringLiteral("_"),
                                        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (qtTranslated_) installTranslator(qtTranslator_.get());
    MapCommand(kIdAppExit, [this] { OnAppExit(); });
}

AppBase::~AppBase() {
    if (qtTranslated_) removeTranslator(qtTranslator_.get());
    mainFrame_.reset();
    templates_.clear();
    DeleteClosedObjects();
    if (g_instance == this) g_instance = nullptr;
}

AppBase* AppBase::Instance() { return g_instance; }

int AppBase::Run() {
    int code = 1;
    if (InitInstance()) code = exec();
    int exitCode = ExitInstance();
    DeleteClosedObjects();
    return code == 0 ? exitCode : code;
}

void AppBase::AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate) {
    templates_.push_back(std::move(docTemplate));
}

DocTemplate* AppBase::Template(size_t index) const {
    return index < templates_.size() ? templates_[index].get() : nullptr;
}

void AppBase::SetMainFrame(std::unique_ptr<MdiFrame> frame) { mainFrame_ = std::move(frame); }

Document* AppBase::OpenDocumentFile(const std::string& path) {
    DocTemplate* first = Template(0);
    return first ? first->OpenDocumentFile(path) : nullptr;
}

void AppBase::OnFileOpen() {
    QFileDialog dialog(mainFrame_.get(), QLit("開く"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QLit("すべてのﾌｧｲﾙ (*)"));
    if (std::optional<std::string> chosen = RunPathDialog(dialog)) OpenDocumentFile(*chosen);
}

void AppBase::OnFilePrintSetup() {
    QPrintDialog dialog(&Printer(), mainFrame_.get());
    dialog.setWindowTitle(QLit("ﾌﾟﾘﾝﾀの設定"));
    RunModal(dialog);
}

void AppBase::OnAppExit() {
    if (mainFrame_) mainFrame_->close();
}

bool AppBase::SaveAllModified() {
    for (auto& docTemplate : templates_) {
        if (!docTemplate->SaveAllModified()) return false;
    }
    return true;
}

void AppBase::CloseAllDocuments() {
    for (auto& docTemplate : templates_) docTemplate->CloseAllDocuments();
}

std::vector<Document*> AppBase::AllDocuments() const {
    std::vector<Document*> all;
    for (auto& docTemplate : templates_) {
        all.insert(all.end(), docTemplate->Documents().begin(), docTemplate->Documents().end());
    }
    return all;
}

QPrinter& AppBase::Printer() {
    if (!printer_) printer_ = std::make_unique<QPrinter>();
    return *printer_;
}

void AppBase::DeleteClosedObjects() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
