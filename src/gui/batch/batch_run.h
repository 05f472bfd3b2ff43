#pragma once
// The batch run: the URLs of the command line loaded in trace windows that nobody sees, each as
// the trace window of window 0 would load its home page, with the program's own trace documents,
// timing results and log files, and headless Chromium. One window, or --jobs windows of the one
// Chromium, each with its own MireloNN.txt; breaks are off and no dialog opens. A URL is loaded
// --runs times (and a load that failed up to --retries times more); once its loads are done it
// ends with a line on the standard output (in the input order) and summary.json is rewritten. At
// the end a line on standard error sums the run up. Owned by RunBatch; lives on the UI thread
// while the program's event loop runs.

#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/batch/batch_options.h"
#include "core/batch/batch_page.h"
#include "core/batch/batch_repeat.h"
#include "core/batch/batch_summary.h"
#include "core/platform/browser.h"

class QuorvixApp;

class BatchRun : public QObject {
    Q_OBJECT
public:
    BatchRun(QuorvixApp& app, BatchOptions options);
    ~BatchRun() override;

    // Reads the settings, prepares the output folder, starts Chromium and the windows, runs the
    // event loop until every page is done or a signal ends the run, then writes the summary and
    // closes the windows and Chromium. The exit status: 0 every page ok, 1 some page not ok (or
    // the run was interrupted), 2 a usage error found on the way (its message on standard error).
    int Exec();
    // SIGINT, SIGTERM: the pages under way end as interrupted, the others as not run; the loop
    // ends at once.
    void Interrupt();

    // What Exec found on its way, for the tests: the output folder (CP932) and the pages.
    const std::string& OutFolder() const { return outFolder_; }
    const std::vector<BatchPageResult>& Pages() const { return pages_; }

    // Instead of Chromium, whatever browser factory is installed (tests use a fake).
    bool useChromium = true;

private:
    struct Window;
    // A load still to start: which URL, which of its runs, which attempt of that run.
    struct Pending {
        std::size_t url;
        std::int32_t run;
        std::int32_t attempt;
    };

    std::optional<std::string> ReadSettings();
    // --rules: the file's rules less its breaks, into rules_; the message when it cannot be read.
    std::optional<std::string> ReadRules();
    std::optional<std::string> PrepareOutFolder();
    bool OpenWindow(bool withFirstPage);
    void StartPage(Window& window, Pending pending, bool navigate, double startedEpochMs);
    // One of the browser's events (E: one of the port's event structs).
    template <class E>
    void OnEvent(Window& window, const E& event);
    void KeepPopup(const std::shared_ptr<Browser>& browser);
    void OnTable(Window& window, const TimingTable& table);
    void Arm(Window& window);
    void OnTimer(Window& window);
    void Finish(Window& window, PageEnd end);
    void StartNextOrEnd();
    // Once every run of the URL is done: its result from its loads.
    void SettleWhenDone(std::size_t url);
    void End(int status);
    void PrintFinished();
    // now: at once; else when the last write is long enough ago that writing the summary takes
    // a small share of the run however long it grows.
    void WriteSummary(bool now = false);
    void WriteJunit();
    void PrintClosingLine();
    // run.har: the requests of every window, written once the pages are done.
    void WriteHar();
    // The timing results as the pages left them: a file that misses lines fails the run, and
    // the summary names the file only when it is there whole.
    void CheckResults();
    void ShowProgress();
    void CloseEverything();
    std::int64_t NowMs() const { return clock_.elapsed(); }

    QuorvixApp& app_;
    BatchOptions options_;
    std::vector<BatchPageResult> pages_;
    std::vector<bool> finished_;
    std::deque<Pending> pending_;
    std::vector<std::int32_t> runsLeft_;  // per URL
    std::optional<BaselineRun> baseline_;
    std::size_t printed_ = 0;
    std::vector<std::unique_ptr<Window>> windows_;
    // The windows the pages opened (their number and browser), kept for run.har also once they
    // have closed.
    std::vector<std::pair<std::int32_t, std::shared_ptr<Browser>>> popups_;
    std::string outFolder_;
    BatchRunInfo info_;
    BatchSummaryText summaryText_;
    QTimer summaryTimer_;
    std::int64_t nextSummaryNs_ = 0;
    QElapsedTimer clock_;
    std::unique_ptr<QTemporaryDir> profile_;
    std::shared_ptr<const RuleSet> rules_;
    bool progress_ = false;
    bool othersOpened_ = false;  // the windows after the first are open
    bool ended_ = false;
    bool summaryFailed_ = false;
    int exitStatus_ = 0;
};

// The program's entry for `quorvix --batch ...`: the command line, the offscreen platform, the
// application object and the run. The exit status.
int RunBatch(int argc, char** argv);
