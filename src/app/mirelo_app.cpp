#include "app/mirelo_app.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "app/command_line.h"
#include "app/startup_paths.h"
#include "chromium/chromium_ports.h"
#include "codec/cp932.h"
#include "editing/break_points_dlg.h"
#include "editing/trace_contents_dlg.h"
#include "frames/about_dlg.h"
#include "frames/child_frame.h"
#include "frames/main_frame.h"
#include "framework/doc_template.h"
#include "framework/termination_signals.h"
#include "framework/window_places.h"
#include "platform/browser.h"
#include "platform/posix_os.h"
#include "platform/prompt.h"
#include "res/icons.h"
#include "res/resource_ids.h"
#include "settings_ui/settings_dlg.h"
#include "timing/lumo_time_doc.h"
#include "timing/lumo_time_view.h"
#include "trace/mirelo_doc.h"
#include "trace/mirelo_view.h"

namespace {
// Document string of resource 129: no window title of its own, document name "Quorvix".
constexpr const char kDocumentStrings[] =
    "\nQuorvix\nQuorvix\n\n\nQuorvix.Document\nQuorvix Document";
}  // namespace

CMireloApp::CMireloApp(int& argc, char** argv) : AppBase(argc, argv), argc_(argc), argv_(argv) {
    ResumePrompts();
    setApplicationName(QStringLiteral("Quorvix"));
    // The desktop entry's name: the desktop matches the windows to the launcher by it.
    setDesktopFileName(QStringLiteral("org.quorvix.Quorvix"));
    setWindowIcon(ProgramIcon());
    MapCommand(kIdFileNew, [this] { NewBrowserWindow(); });
    MapCommand(kIdFileOpen, [this] { OnFileOpen(); });
    MapCommand(kIdFilePrintSetup, [this] { OnFilePrintSetup(); });
    MapCommand(kIdAppAbout, [this] { OnAppAbout(); });
}

CMireloApp::~CMireloApp() {
    // The windows and documents go while the settings they read still exist.
    CloseAllDocuments();
    DeleteClosedObjects();
    SetMainFrame(nullptr);
    if (promptInstalled_) SetPrompt(previousPrompt_);
}

CMireloApp* CMireloApp::Current() { return qobject_cast<CMireloApp*>(AppBase::Instance()); }

CMainFrame* CMireloApp::MainFrame() const { return static_cast<CMainFrame*>(GetMainFrame()); }

void CMireloApp::RegisterTemplates() {
    auto frame = [] { return new CChildFrame; };
    AddDocTemplate(std::make_unique<DocTemplate>(
        kIdrDocumentType, kDocumentStrings, [] { return new CMireloDoc; }, frame,
        [] { return new CMireloView; }));
    AddDocTemplate(std::make_unique<DocTemplate>(
        kIdrDocumentType, kDocumentStrings, [] { return new CLumoTimeDoc; }, frame,
        [] { return new CLumoTimeView; }));
}

bool CMireloApp::CreateMainFrame() {
    auto frame = std::make_unique<CMainFrame>();
    if (!frame->Create()) return false;
    SetMainFrame(std::move(frame));
    return true;
}

bool CMireloApp::InitInstance() {
    // 1. The message boxes, and an end through SIGTERM or SIGINT like closing the main window.
    if (useQtPrompt) {
        previousPrompt_ = SetPrompt(&qtPrompt_);
        promptInstalled_ = true;
    }
    if (watchSignals) WatchTerminationSignals([this] { EndWithoutQuestions(); });
    // 2. No recent-file list. 3. The trace template, then the timing template.
    RegisterTemplates();
    // 4. The main frame, hidden until the end of start-up.
    if (!CreateMainFrame() || StopStarting()) return false;
    // 5. There is no embedding or automation switch on this system: nothing ends start-up here,
    // and a file named on the command line is neither opened nor printed.
    // 6, 7. The settings file: "-p", else Quorvix.ini in the working folder, or in the XDG
    // folders for "-xdg" (the desktop launcher); paths that CP932 cannot hold are passed over.
    // "-home" is read by the same collector as "-p", and handed to Chromium as the OS gave it.
    const StartupPaths paths = ResolveStartupPaths(PathSourcesOfThisProcess(argc_, argv_));
    settingsPath = paths.settingsPath;
    LogRootDir = paths.logRoot;
    homePage = ReadStartOptions(argc_, argv_).homePage.value_or(std::string());
    // The browser ports, before the first browser is asked for.
    // The main window on one side of the screen and the browser's windows on the other.
    const FirstPlaces places = SplitScreen(
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                         : QRect(0, 0, 1600, 1000));
    if (useChromium) {
        ChromiumOptions chromium;
        chromium.homePage = homePage;
        chromium.windowBounds =
            BrowserWindowBounds{places.browser.left(), places.browser.top(), places.browser.width(),
                                places.browser.height()};
        InstallChromiumPorts(chromium);
        chromiumInstalled_ = true;
    }
    // 8. The settings, or on a first run the settings dialog; cancelling it ends the program.
    const bool firstRun = ReadSettings() == -1;
    if (StopStarting()) return false;
    for (const std::string& message : StartupMessages(paths, firstRun)) ShowMessage(message);
    if (StopStarting()) return false;
    if (firstRun) {
        for (const std::string& folder : paths.firstRunFolders) MakeOwnerOnlyFolders(folder);
        if (EditSettings(nullptr) == 0 || StopStarting()) return false;
    }
    ApplyRequestHolding();
    ApplyClickHolding();
    // 9, 10. The timing results, the first trace window.
    OpenTimingResults();
    if (StopStarting()) return false;
    NewBrowserWindow();
    if (StopStarting()) return false;
    // 11. The main window, shown last, where the user left it the last time.
    if (windowPlaceFile.empty()) windowPlaceFile = DefaultWindowPlaceFile();
    MainFrame()->PlaceAtStart(places.main, windowPlaceFile);
    MainFrame()->show();
    MainFrame()->UpdateCommandUI();
    return true;
}

int CMireloApp::ExitInstance() {
    firstBrowser.reset();
    lastBrowser.reset();
    if (chromiumInstalled_) {
        ShutdownChromiumPorts();
        chromiumInstalled_ = false;
    }
    if (watchSignals) StopWatchingTerminationSignals();
    return 0;
}

std::string CMireloApp::OutputFolder() const {
    if (LogRootDir.empty() || LogSubDir == 0 || runFolderName.empty()) return LogRootDir;
    return JoinPath(LogRootDir, runFolderName);
}

void CMireloApp::NewBrowserWindow() {
    lastBrowser.reset();
    DocTemplate* trace = Template(0);
    if (!trace) return;
    trace->OpenNewDocument();
}

std::shared_ptr<Browser> CMireloApp::NewBrowserForWindow() {
    NewBrowserWindow();
    return lastBrowser;
}

void CMireloApp::OpenTimingResults() {
    if (timingDocument) return;
    DocTemplate* timing = Template(1);
    if (!timing) return;
    timingDocument = qobject_cast<CLumoTimeDoc*>(timing->OpenNewDocument());
    if (timingDocument) timingDocument->SetTitle(Sjis("時間計測結果.txt"));
}

void CMireloApp::CloseTimingResults() {
    // Without asking, whatever ResultCloseNoSave says.
    if (timingDocument) timingDocument->OnCloseDocument();
}

void CMireloApp::AppendResultLine(const std::string& text) {
    if (timingDocument) timingDocument->AppendResultLine(text);
}

void CMireloApp::AppendResultTable(const TimingTable& table) {
    if (timingDocument) timingDocument->AppendResultTable(table);
}

void CMireloApp::FlushResults() {
    if (timingDocument) timingDocument->FlushResults();
}

int CMireloApp::EditSettings(QWidget* owner) {
    return ::EditSettings(*this, owner ? owner : GetMainFrame(), [this] { ApplySaveModes(); });
}

void CMireloApp::EditTraceDescriptions(QWidget* owner) {
    ::EditTraceDescriptions(*this, owner ? owner : GetMainFrame());
}

void CMireloApp::EditBreakPoints(QWidget* owner) {
    ::EditBreakPoints(*this, owner ? owner : GetMainFrame());
}

void CMireloApp::ApplySaveModes() {
    if (DocTemplate* trace = Template(0)) {
        for (Document* document : trace->Documents()) {
            if (auto* doc = qobject_cast<CMireloDoc*>(document)) doc->SetTraceFileMode(TraceMode);
        }
    }
    if (timingDocument) timingDocument->SetResultFileMode(ResultMode);
}

void CMireloApp::OnAppAbout() {
    CAboutDlg about(GetMainFrame());
    about.DoModal();
}

bool CMireloApp::StopStarting() {
    // A signal whose event has not run yet (no loop ran since) counts as well: start-up does not
    // go on to its next step, which may be a dialog or Chromium's start.
    if (watchSignals && TerminationRequested() && !ending_) {
        ending_ = true;
        EndPrompts();
    }
    return ending_;
}

void CMireloApp::EndWithoutQuestions() {
    ending_ = true;
    // No box from here on: one that a browser event raised would hold the end up again.
    EndPrompts();
    // A dialog's loop runs inside some handler: end the dialog and let that handler return first.
    if (QWidget* modal = activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        QTimer::singleShot(50, this, [this] { EndWithoutQuestions(); });
        return;
    }
    if (MdiFrame* frame = GetMainFrame()) {
        frame->CloseWithoutQuestions();
    } else {
        CloseAllDocuments();
        QCoreApplication::exit(0);
    }
}
