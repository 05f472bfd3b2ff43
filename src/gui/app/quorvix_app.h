#pragma once
// QuorvixApp: the program's application object. It is the Qt application and the settings model
// (AppCore) at once, registers the two document templates, creates the main frame, runs
// start-up and shut-down, opens trace windows with their browsers and holds the one
// timing-results document. One per process (Current()); UI thread only.

#include <memory>
#include <string>

#include "core/app/app_core.h"
#include "core/rules/run_rules.h"
#include "gui/framework/app_base.h"
#include "gui/framework/qt_prompt.h"

class Browser;
class TimingResultsDocument;
class MainWindow;
struct TimingTable;
class QWidget;

class QuorvixApp : public AppBase, public AppCore {
    Q_OBJECT
public:
    QuorvixApp(int& argc, char** argv);
    ~QuorvixApp() override;

    static QuorvixApp* Current();

    // Start-up: the ports, the templates, the main frame, the command line, the settings (or the
    // first-run settings dialog), the timing results, the first trace window, the main window.
    bool InitInstance() override;
    // Shut-down: the first browser released, the browser ports closed. Settings are not written.
    int ExitInstance() override;

    // Parts of start-up, also for tests that build the program step by step.
    void RegisterTemplates();
    bool CreateMainFrame();
    MainWindow* MainFrame() const;

    // Command 57600: a new trace window with a new browser.
    void NewBrowserWindow();
    // A new trace window for a browser's request for a new window: its browser, or none.
    std::shared_ptr<Browser> NewBrowserForWindow();

    // The timing-results window; the lines go nowhere while it is closed.
    void OpenTimingResults();
    void CloseTimingResults();
    void AppendResultLine(const std::string& text);
    // After the lines of a timing table: the same table in values, for the waterfall.
    void AppendResultTable(const TimingTable& table);
    void FlushResults();
    TimingResultsDocument* timingDocument = nullptr;

    // The settings dialogs, owned by the main frame when owner is none. EditSettings: 1 when the
    // settings were confirmed and saved (the save modes handed to every open document), 0 when
    // cancelled.
    int EditSettings(QWidget* owner);
    void EditTraceDescriptions(QWidget* owner);
    void EditBreakPoints(QWidget* owner);
    void EditRules(QWidget* owner);
    // Hands the save modes to every open document (after the environment settings changed).
    void ApplySaveModes();
    // The log folder of this run as far as it is made (the root before its first log).
    std::string OutputFolder() const override;

    // Command 57664: the About box.
    void OnAppAbout();
    // SIGTERM, SIGINT: closes every window without questions and ends the program.
    void EndWithoutQuestions();

    // What start-up installs; tests switch these off and install fakes.
    bool useChromium = true;
    // The file that keeps the main window's place between runs; empty at start-up: the XDG
    // state folder's (tests name their own).
    std::string windowPlaceFile;
    bool useQtPrompt = true;
    bool watchSignals = true;
    // The "-home" URL of the command line, UTF-8 as the OS gave it; empty when none was given.
    std::string homePage;
    // The rules of every request and their file (core/rules/run_rules.h).
    RunRules rules;

private:
    // Whether start-up is to stop before its next step: a termination signal came.
    bool StopStarting();

    QtPrompt qtPrompt_;
    Prompt* previousPrompt_ = nullptr;
    bool promptInstalled_ = false;
    bool chromiumInstalled_ = false;
    bool ending_ = false;
    int argc_;
    char** argv_;
};
