#include "gui/app/quorvix_app.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "chromium/chromium_ports.h"
#include "core/app/command_line.h"
#include "core/app/startup_paths.h"
#include "core/codec/cp932.h"
#include "core/platform/browser.h"
#include "core/platform/posix_os.h"
#include "core/platform/prompt.h"
#include "gui/editing/break_points_dialog.h"
#include "gui/editing/trace_contents_dialog.h"
#include "gui/framework/doc_template.h"
#include "gui/framework/termination_signals.h"
#include "gui/framework/window_places.h"
#include "gui/res/icons.h"
#include "gui/res/resource_ids.h"
#include "gui/rules/rules_dialog.h"
#include "gui/settings/settings_dialog.h"
#include "gui/timing/timing_results_document.h"
#include "gui/timing/timing_results_view.h"
#include "gui/trace/trace_document.h"
#include "gui/trace/trace_view.h"
#include "gui/windows/about_dialog.h"
#include "gui/windows/child_window.h"
#include "gui/windows/main_window.h"

namespace {
// Document string of resource 129: no window title of its own, document name "Quorvix".
constexpr const char kDocumentStrings[] =
    "\nQuorvix\nQuorvix\n\n\nQuorvix.Document\nQuorvix Document";
}  // namespace

QuorvixApp::QuorvixApp(int& argc, char** argv) : AppBase(argc, argv), argc_(argc), argv_(argv) {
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

QuorvixApp::~QuorvixApp() {
    // The windows and documents go while the settings they read still exist.
    CloseAllDocuments();
    DeleteClosedObjects();
    SetMainFrame(nullptr);
    if (promptInstalled_) SetPrompt(previousPrompt_);
}

QuorvixApp* QuorvixApp::Current() { return qobject_cast<QuorvixApp*>(AppBase::Instance()); }

MainWindow* QuorvixApp::MainFrame() const { return static_cast<MainWindow*>(GetMainFrame()); }

void QuorvixApp::RegisterTemplates() {
    auto frame = [] { return new ChildWindow; };
    AddDocTemplate(std::make_unique<DocTemplate>(
        kIdrDocumentType, kDocumentStrings, [] { return new TraceDocument; }, frame,
        [] { return new TraceView; }));
    AddDocTemplate(std::make_unique<DocTemplate>(
        kIdrDocumentType, kDocumentStrings, [] { return new TimingResultsDocument; }, frame,
        [] { return new TimingResultsView; }));
}

bool QuorvixApp::CreateMainFrame() {
    auto frame = std::make_unique<MainWindow>();
    if (!frame->Create()) return false;
    SetMainFrame(std::move(frame));
    return true;
}

bool QuorvixApp::InitInstance() {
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
    // The rules of every request, from their own file (the settings file does not hold them).
    rules = LoadRunRules(RulesFileOfStart(ReadStartOptions(argc_, argv_).rulesFile, settingsPath));
    if (StopStarting()) return false;
    CurrentBrowserFactory().SetRules(CompiledRules(rules));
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

int QuorvixApp::ExitInstance() {
    firstBrowser.reset();
    lastBrowser.reset();
    if (chromiumInstalled_) {
        ShutdownChromiumPorts();
        chromiumInstalled_ = false;
    }
    if (watchSignals) StopWatchingTerminationSignals();
    return 0;
}

std::string QuorvixApp::OutputFolder() const {
    if (LogRootDir.empty() || LogSubDir == 0 || runFolderName.empty()) return LogRootDir;
    return JoinPath(LogRootDir, runFolderName);
}

void QuorvixApp::NewBrowserWindow() {
    lastBrowser.reset();
    DocTemplate* trace = Template(0);
    if (!trace) return;
    trace->OpenNewDocument();
}

std::shared_ptr<Browser> QuorvixApp::NewBrowserForWindow() {
    NewBrowserWindow();
    return lastBrowser;
}

void QuorvixApp::OpenTimingResults() {
    if (timingDocument) return;
    DocTemplate* timing = Template(1);
    if (!timing) return;
    timingDocument = qobject_cast<TimingResultsDocument*>(timing->OpenNewDocument());
    if (timingDocument) timingDocument->SetTitle(Sjis("時間計測結果.txt"));
}

void QuorvixApp::CloseTimingResults() {
    // Without asking, whatever ResultCloseNoSave says.
    if (timingDocument) timingDocument->OnCloseDocument();
}

void QuorvixApp::AppendResultLine(const std::string& text) {
    if (timingDocument) timingDocument->AppendResultLine(text);
}

void QuorvixApp::AppendResultTable(const TimingTable& table) {
    if (timingDocument) timingDocument->AppendResultTable(table);
}

void QuorvixApp::FlushResults() {
    if (timingDocument) timingDocument->FlushResults();
}

int QuorvixApp::EditSettings(QWidget* owner) {
    return ::EditSettings(*this, owner ? owner : GetMainFrame(), [this] { ApplySaveModes(); });
}

void QuorvixApp::EditTraceDescriptions(QWidget* owner) {
    ::EditTraceDescriptions(*this, owner ? owner : GetMainFrame());
}

void QuorvixApp::EditRules(QWidget* owner) { ::EditRules(rules, owner ? owner : GetMainFrame()); }

void QuorvixApp::EditBreakPoints(QWidget* owner) {
    ::EditBreakPoints(*this, owner ? owner : GetMainFrame());
}

void QuorvixApp::ApplySaveModes() {
    if (DocTemplate* trace = Template(0)) {
        for (Document* document : trace->Documents()) {
            if (auto* doc = qobject_cast<TraceDocument*>(document))
                doc->SetTraceFileMode(TraceMode);
        }
    }
    if (timingDocument) timingDocument->SetResultFileMode(ResultMode);
}

void QuorvixApp::OnAppAbout() {
    AboutDialog about(GetMainFrame());
    about.DoModal();
}

bool QuorvixApp::StopStarting() {
    // A signal whose event has not run yet (no loop ran since) counts as well: start-up does not
    // go on to its next step, which may be a dialog or Chromium's start.
    if (watchSignals && TerminationRequested() && !ending_) {
        ending_ = true;
        EndPrompts();
    }
    return ending_;
}

void QuorvixApp::EndWithoutQuestions() {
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
