#include "gui/batch/batch_run.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <type_traits>
#include <vector>

#include "chromium/chromium_ports.h"
#include "core/app/file_name_rule.h"
#include "core/app/process_flags.h"
#include "core/app/startup_paths.h"
#include "core/batch/batch_har.h"
#include "core/batch/batch_junit.h"
#include "core/batch/earlier_run.h"
#include "core/codec/cp932.h"
#include "core/har/har_file.h"
#include "core/har/har_writer.h"
#include "core/platform/browser.h"
#include "core/platform/os.h"
#include "core/platform/prompt.h"
#include "core/rules/rules_file.h"
#include "gui/app/quorvix_app.h"
#include "gui/framework/doc_template.h"
#include "gui/framework/termination_signals.h"
#include "gui/timing/timing_results_document.h"
#include "gui/trace/trace_document.h"
#include "gui/trace/trace_event_sink.h"

namespace {

constexpr const char kSummaryFile[] = "summary.json";
constexpr const char kHarFile[] = "run.har";
// A rewrite of summary.json waits this many times as long as the last one took, and at most
// kSummaryMostPauseNs (about 13,000 pages on this machine).
constexpr std::int64_t kSummaryPause = 200;
constexpr std::int64_t kSummaryMostPauseNs = 5'000'000'000;

void PrintError(const std::string& utf8) { std::fprintf(stderr, "quorvix: %s\n", utf8.c_str()); }

// What the program would show in a message box goes to standard error, answered with its
// default: a batch run never waits for anyone.
class StandardErrorPrompt final : public Prompt {
public:
    PromptAnswer Show(const PromptRequest& request) override {
        // A message box's lines are one line here: each line of standard error is one message.
        std::string text = request.text;
        std::replace(text.begin(), text.end(), '\n', ' ');
        PrintError(Cp932ToUtf8(text));
        return request.defaultAnswer;
    }
};

// Qt's own notes (the offscreen platform's size hints, a missing runtime folder) are not the
// run's output; its errors are.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// A reason's URL: reasons go to summary.json and the JUnit file, which keep no password.
std::string ReasonUrl(const std::optional<std::string>& url) {
    return WithoutUserInfo(url.value_or(std::string()));
}

// "HTTP <status>[ <status text>] <URL>": a response that ended the page.
std::string HttpReason(std::int32_t status, const std::string& statusText,
                       const std::optional<std::string>& url) {
    std::string reason = "HTTP " + std::to_string(status);
    if (!statusText.empty()) reason += " " + statusText;
    return reason + " " + ReasonUrl(url);
}

// A NavigateError as one line: the HTTP status, or the browser's reason, and the URL.
std::string ErrorReason(const NavigateErrorEvent& event) {
    if (event.httpStatus >= 400) return HttpReason(event.httpStatus, event.reason, event.url);
    return (event.reason.empty() ? std::string("failed") : event.reason) + " " +
           ReasonUrl(event.url);
}

// The reason of a page whose navigation ended at its response, with no page to show.
std::string EndedReason(const NavigationEndedEvent& event) {
    if (event.why == kNavigationEndDownload) return "download " + ReasonUrl(event.url);
    return HttpReason(event.httpStatus, event.statusText, event.url);
}

// Every missing level of the folder (CP932), as mkdir -p makes them.
void MakeFolders(const std::string& folder) {
    Os& os = CurrentOs();
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string level = folder.substr(0, slash);
        if (os.Stat(level).kind == PathKind::Missing) os.MakeDirectory(level);
    }
    if (os.Stat(folder).kind == PathKind::Missing) os.MakeDirectory(folder);
}

// A trace log's name as the trace windows make it: "Mirelo" and the window's number, ".txt".
bool IsTraceLogName(std::string_view name) {
    constexpr std::string_view kHead = "Mirelo", kTail = ".txt";
    if (name.size() < kHead.size() + 2 + kTail.size() || !name.starts_with(kHead) ||
        !name.ends_with(kTail))
        return false;
    const std::string_view number = name.substr(kHead.size(), name.size() - 10);
    return number.find_first_not_of("0123456789") == std::string_view::npos;
}

// The files that an earlier run wrote in the folder, when its summary.json says one did: the
// names the summary gives (results, archive, each page's trace) and the trace logs of windows
// whose pages it had not listed yet (a run killed halfway). Plain names only; CP932.
std::vector<std::string> EarlierRunFiles(const std::string& folder) {
    const FileContents summary =
        CurrentOs().ReadRegularFile(JoinPath(folder, kSummaryFile), 256 * 1024 * 1024);
    if (summary.status != ReadStatus::Read) return {};
    std::vector<std::string> names = FilesNamedBySummary(summary.bytes);
    const QStringList entries = QDir(QString::fromStdString(Cp932ToUtf8(folder)))
                                    .entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        const QByteArray utf8 = entry.toUtf8();
        const std::string_view name(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        if (IsTraceLogName(name)) names.emplace_back(name);
    }
    return names;
}

double EpochMsNow() {
    using namespace std::chrono;
    return static_cast<double>(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

// One window of the run: its trace document and browser, the page it loads and the watch over
// that page, advised on the browser after the document's own sink (so every event has been traced
// when it gets here).
struct BatchRun::Window final : public BrowserEvents {
    explicit Window(BatchRun& owner) : run(owner) { timer.setSingleShot(true); }
    NavigationAnswer BeforeNavigate2(const BeforeNavigate2Event& event) override {
        run.OnEvent(*this, event);
        return {};
    }
    void NavigateComplete2(const NavigateComplete2Event& event) override {
        run.OnEvent(*this, event);
    }
    void NavigateError(const NavigateErrorEvent& event) override { run.OnEvent(*this, event); }
    void NavigationEnded(const NavigationEndedEvent& event) override { run.OnEvent(*this, event); }
    void DocumentComplete(const DocumentCompleteEvent& event) override {
        run.OnEvent(*this, event);
    }
    void RendererGone(const RendererGoneEvent& event) override { run.OnEvent(*this, event); }
    NewWindowAnswer NewWindow2(const NewWindow2Event& event) override {
        run.OnEvent(*this, event);
        return {};
    }
    void BrowserQuit(const BrowserQuitEvent& event) override { run.OnEvent(*this, event); }

    BatchRun& run;
    QPointer<TraceDocument> document;
    std::int32_t number = 0;  // the trace window's number: MireloNN.txt
    std::shared_ptr<Browser> browser;
    std::uint32_t cookie = 0;
    // The load under way: its URL, and its result as it builds up; none between loads.
    struct Load {
        std::size_t url;
        BatchPageResult result;
        double startedEpochMs = 0;  // before its first request
    };
    std::optional<Load> page;
    std::optional<BatchPageWatch> watch;
    // The page's own top-level request has come: what came before belongs to the page before.
    bool topRequested = false;
    bool topFailed = false;  // the top-level document did not load
    bool gone = false;       // the browser closed
    QTimer timer;
};

BatchRun::BatchRun(QuorvixApp& app, BatchOptions options)
    : app_(app), options_(std::move(options)) {
    info_.listSize = options_.urls.size();
    // The shard's URLs alone (they were all read to split the list the same way in every shard).
    const std::vector<std::size_t> kept = KeepShard(options_);
    info_.shardFirst = kept.empty() ? 0 : kept.front();
    for (const std::string& url : options_.urls) {
        BatchPageResult page;
        page.url = url;
        pages_.push_back(std::move(page));
    }
    finished_.assign(pages_.size(), false);
    runsLeft_.assign(pages_.size(), options_.repeat.runs);
    // Each URL's runs one after the other, the URLs in their order.
    for (std::size_t url = 0; url < pages_.size(); ++url)
        for (std::int32_t run = 1; run <= options_.repeat.runs; ++run)
            pending_.push_back({url, run, 1});
    info_.repeat = options_.repeat;
    summaryTimer_.setSingleShot(true);
    connect(&summaryTimer_, &QTimer::timeout, this, [this] { WriteSummary(true); });
    info_.settleMs = options_.settleMs;
    info_.timeoutSeconds = options_.timeoutSeconds;
    info_.budgetMs = options_.budgetMs;
    info_.jobs = options_.jobs;
}

BatchRun::~BatchRun() = default;

std::optional<std::string> BatchRun::ReadRules() {
    const std::string& given = *options_.repeat.rulesFile;
    RulesRead read = ReadRulesFile(CurrentOs().FullPath(Utf8ToCp932(given)));
    if (read.status == RulesRead::Status::Missing)
        return "--rules: " + ShownArgument(given) + ": ﾌｧｲﾙがありません";
    if (read.status == RulesRead::Status::Broken)
        return "--rules: " + ShownArgument(given) + ": ﾙｰﾙ ﾌｧｲﾙとして読めません (" +
               ShownArgument(read.problem) + ")";
    // Nobody is there to edit a held request: break rules are left out, said once.
    std::vector<RequestRule> kept;
    std::size_t breaks = 0;
    for (RequestRule& rule : read.rules) {
        const bool isBreak = rule.action.kind == RuleActionKind::BreakAtRequest ||
                             rule.action.kind == RuleActionKind::BreakAtResponse;
        if (isBreak && rule.enabled) ++breaks;
        if (!isBreak) kept.push_back(std::move(rule));
    }
    if (breaks > 0)
        PrintError("--rules: ﾌﾞﾚｰｸのﾙｰﾙ " + std::to_string(breaks) +
                   " 件は --batch では使いません");
    rules_ = std::make_shared<RuleSet>(std::move(kept));
    return std::nullopt;
}

int BatchRun::Exec() {
    clock_.start();
    info_.startedEpochMs = EpochMsNow();
    // From here a signal is an event of the loop: it ends the run with its files complete.
    WatchTerminationSignals([this] { Interrupt(); });
    std::optional<std::string> error = ReadSettings();
    // The baseline is read before the output folder is prepared: it may be the earlier run that
    // the folder holds, whose files the preparing removes.
    if (!error && options_.repeat.baseline) {
        std::variant<BaselineRun, std::string> read = ReadBaselineRun(*options_.repeat.baseline);
        if (const auto* message = std::get_if<std::string>(&read)) {
            error = "--baseline: " + *message;
        } else {
            baseline_ = std::get<BaselineRun>(std::move(read));
        }
    }
    if (!error && options_.repeat.rulesFile) error = ReadRules();
    if (!error) error = PrepareOutFolder();
    if (error) {
        if (!error->empty()) PrintError(*error);
        StopWatchingTerminationSignals();
        return 2;
    }
    info_.resultsFile = Cp932ToUtf8(app_.ResultFileName);
    WriteSummary(true);
    progress_ = isatty(STDERR_FILENO) == 1;
    // A shard without URLs (more shards than URLs) has nothing to load: its files say so.
    if (pages_.empty()) {
        info_.exitStatus = exitStatus_ = 0;
        CheckResults();
        WriteSummary(true);
        WriteJunit();
        PrintClosingLine();
        StopWatchingTerminationSignals();
        return exitStatus_;
    }

    if (useChromium) {
        ChromiumOptions chromium;
        // The first window goes to its home page, as window 0 does: the first URL.
        chromium.homePage = pages_.front().url;
        // One browser process serves every window of its Chromium: more windows than a group
        // go to Chromium processes of their own.
        if (options_.jobs > options_.repeat.windowsPerBrowser && !options_.repeat.browserUrl) {
            chromium.windowsPerBrowser = options_.repeat.windowsPerBrowser;
            chromium.windowsAtOnce =
                static_cast<int>(std::min<std::size_t>(options_.jobs, pending_.size()));
        }
        // Another load of a URL goes to the server as the first did.
        chromium.disableCache = options_.repeat.runs > 1 || options_.repeat.retries > 0;
        chromium.network = options_.repeat.throttle;
        if (!std::getenv("QUORVIX_BROWSER_ARGS") ||
            std::string(std::getenv("QUORVIX_BROWSER_ARGS")).find("--headless") ==
                std::string::npos)
            chromium.extraArgs.push_back("--headless");
        // A profile of the run's own, unless one is named: no cookies of earlier runs, and no
        // clash with a program that has the user's profile open.
        if (!std::getenv("QUORVIX_PROFILE")) {
            profile_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                       QStringLiteral("/quorvix-batch-XXXXXX"));
            if (profile_->isValid()) chromium.profileDir = profile_->path().toStdString();
        }
        if (options_.repeat.browserUrl) chromium.browserUrl = *options_.repeat.browserUrl;
        InstallChromiumPorts(chromium);
        if (rules_) CurrentBrowserFactory().SetRules(rules_);
        // A browser elsewhere that does not answer is a mistake of the command line, told before
        // any page is loaded.
        std::string unreachable;
        if (options_.repeat.browserUrl && !ConnectChromium(&unreachable)) {
            PrintError("--browser-url: ﾌﾞﾗｳｻﾞが答えません (" + unreachable + ")");
            ShutdownChromiumPorts();
            info_.exitStatus = exitStatus_ = 2;
            WriteSummary(true);
            StopWatchingTerminationSignals();
            return 2;
        }
    }
    app_.ApplyRequestHolding();
    app_.OpenTimingResults();

    // The first window, which goes to the first URL as its home page; the others open once that
    // page is done (see StartNextOrEnd).
    OpenWindow(true);
    StartNextOrEnd();
    if (!ended_) app_.exec();
    CheckResults();
    WriteHar();
    WriteSummary(true);
    WriteJunit();
    CloseEverything();
    PrintClosingLine();
    return exitStatus_;
}

void BatchRun::WriteHar() {
    std::vector<std::pair<std::string, HarLog>> logs;
    auto add = [&logs](std::int32_t number, Browser& browser) {
        const std::string name = Cp932ToUtf8(TraceDocument::LogFileName(number));
        logs.emplace_back(name.substr(0, name.rfind('.')), browser.HarSnapshot());
    };
    for (const std::unique_ptr<Window>& w : windows_) {
        if (w->browser) add(w->number, *w->browser);
    }
    // The windows that pages opened (popups) are the run's too: those still open, those kept
    // since they opened (closed since, or not).
    std::vector<std::pair<std::int32_t, std::shared_ptr<Browser>>> others = popups_;
    if (DocTemplate* trace = app_.Template(0)) {
        for (auto* document : trace->Documents()) {
            auto* popup = qobject_cast<TraceDocument*>(document);
            if (popup && popup->sink && popup->sink->browser)
                others.emplace_back(popup->windowNumber, popup->sink->browser);
        }
    }
    std::vector<const Browser*> added;
    for (const std::unique_ptr<Window>& w : windows_) added.push_back(w->browser.get());
    for (const auto& [number, browser] : others) {
        if (std::find(added.begin(), added.end(), browser.get()) != added.end()) continue;
        added.push_back(browser.get());
        add(number, *browser);
    }
    if (logs.empty()) return;
    HarWriteOptions options;
    options.creatorVersion = std::string(ProgramVersion());
    options.content = options_.harContent;
    std::string error;
    if (SaveHarFile(JoinPath(outFolder_, kHarFile), HarJson(RunHarLog(logs), options), &error)) {
        info_.harFile = kHarFile;
        return;
    }
    PrintError(std::string(kHarFile) + ": " + Cp932ToUtf8(error));
    exitStatus_ = std::max(exitStatus_, 1);
    info_.exitStatus = exitStatus_;
}

void BatchRun::CheckResults() {
    // Its own message (the file and the system's reason) was shown when the lines were lost.
    if (app_.timingDocument && app_.timingDocument->resultFile.LostLines()) {
        exitStatus_ = std::max(exitStatus_, 1);
        info_.exitStatus = exitStatus_;
        info_.resultsFile.reset();
        return;
    }
    if (CurrentOs().Stat(JoinPath(outFolder_, app_.ResultFileName)).kind != PathKind::Other)
        info_.resultsFile.reset();
}

std::optional<std::string> BatchRun::ReadSettings() {
    // The program's own choice of settings file and log root, from -p and -xdg as a start of the
    // program makes it.
    PathSources sources = PathSourcesOfThisProcess(0, nullptr);
    sources.settingsOption = options_.settingsFile;
    sources.xdg = options_.xdg;
    const StartupPaths paths = ResolveStartupPaths(sources);
    app_.settingsPath = paths.settingsPath;
    app_.LogRootDir = paths.logRoot;
    // Without -p the usual file is read when there is one; a first run takes the defaults.
    const bool firstRun = paths.settingsPath.empty() || app_.ReadSettings() == -1;
    for (const std::string& message : StartupMessages(paths, firstRun)) ShowMessage(message);
    if (firstRun && options_.settingsFile) {
        // A file that is there but was refused has had its message, with the reason.
        if (!app_.refusedSettingsPath.empty()) return std::string();
        return "INIﾌｧｲﾙ [" +
               (paths.settingsPath.empty() ? *options_.settingsFile
                                           : Cp932ToUtf8(paths.settingsPath)) +
               "] を読み込めません.";
    }
    // The results file is a name in the output folder; "../x" would be removed and written
    // outside it.
    if (std::optional<std::string> refused =
            RefuseUnlessFileName("ResultFileName", app_.ResultFileName))
        return Cp932ToUtf8(*refused);
    // A batch run stops nowhere, writes both kinds of file, asks nothing and closes what it opens.
    app_.BreakPoints = 0;
    app_.TraceMode = 1;
    app_.ResultMode = 1;
    app_.TraceCloseNoSave = 1;
    app_.ResultCloseNoSave = 1;
    CloseSync = 1;
    return std::nullopt;
}

std::optional<std::string> BatchRun::PrepareOutFolder() {
    Os& os = CurrentOs();
    std::string folder;
    if (options_.outFolder) {
        folder = os.FullPath(Utf8ToCp932(*options_.outFolder));
        MakeFolders(folder);
        if (AppCore::CheckFolder(folder) != 1)
            return "出力ﾃﾞｨﾚｸﾄﾘ [" + Cp932ToUtf8(folder) + "] に書き込めません.";
        // What an earlier run left under the names of this one is replaced, not continued; the
        // rest of its files (the trace of a window this run does not open, results under another
        // name) go too, so that the folder holds this run's files alone. Other files stay.
        std::vector<std::string> names = EarlierRunFiles(folder);
        names.insert(names.end(),
                     {std::string(kSummaryFile), std::string(kHarFile), app_.ResultFileName});
        for (const std::string& name : names) os.RemoveFile(JoinPath(folder, name));
    } else {
        // A new folder under the log root, named by the start as the program's run folders are;
        // one that another run took in the same second gets a number.
        app_.LogSubDir = 1;
        app_.runFolderName.clear();
        if (app_.GetLogFolder(folder) != 0) return std::string();  // its message is out
        const std::string base = app_.runFolderName;
        for (int n = 2; os.Stat(JoinPath(folder, kSummaryFile)).kind != PathKind::Missing; ++n) {
            app_.runFolderName = base + "_" + std::to_string(n);
            if (app_.GetLogFolder(folder) != 0) return std::string();
        }
    }
    outFolder_ = folder;
    app_.LogRootDir = folder;
    app_.LogSubDir = 0;
    return std::nullopt;
}

bool BatchRun::OpenWindow(bool withFirstPage) {
    const double openedEpochMs = EpochMsNow();
    // The window's log is this run's, from its first line.
    CurrentOs().RemoveFile(JoinPath(outFolder_, TraceDocument::LogFileName(app_.windowCounter)));
    const bool home = app_.windowCounter == 0;
    app_.NewBrowserWindow();
    std::shared_ptr<Browser> browser = app_.lastBrowser;
    DocTemplate* trace = app_.Template(0);
    if (!browser || !trace || trace->Documents().empty()) return false;
    auto* document = qobject_cast<TraceDocument*>(trace->Documents().back());
    if (!document) return false;

    auto window = std::make_unique<Window>(*this);
    Window* w = window.get();
    w->document = document;
    w->number = document->windowNumber;
    w->browser = browser;
    w->cookie = browser->Advise(*w);
    connect(&w->timer, &QTimer::timeout, this, [this, w] { OnTimer(*w); });
    connect(document, &TraceDocument::TimingTableWritten, this,
            [this, w](const TimingTable& table) { OnTable(*w, table); });
    windows_.push_back(std::move(window));
    if (withFirstPage && !pending_.empty()) {
        const Pending first = pending_.front();
        pending_.pop_front();
        StartPage(*w, first, !home, openedEpochMs);
    }
    return true;
}

void BatchRun::StartPage(Window& w, Pending pending, bool navigate, double startedEpochMs) {
    w.page = Window::Load{pending.url, BatchPageResult(), startedEpochMs};
    BatchPageResult& page = w.page->result;
    page.url = pages_[pending.url].url;
    page.run = pending.run;
    page.attempt = pending.attempt;
    page.traceLog = Cp932ToUtf8(TraceDocument::LogFileName(w.number));
    w.watch.emplace(NowMs(), options_.settleMs, options_.timeoutSeconds * 1000);
    w.topRequested = false;
    w.topFailed = false;
    if (navigate) {
        NavigateRequest request;
        request.url = page.url;
        w.browser->Navigate2(request);
    }
    Arm(w);
    ShowProgress();
}

void BatchRun::KeepPopup(const std::shared_ptr<Browser>& browser) {
    // The trace window made for it is there already: its receivers come before ours.
    DocTemplate* trace = app_.Template(0);
    if (!trace) return;
    for (auto* document : trace->Documents()) {
        auto* popup = qobject_cast<TraceDocument*>(document);
        if (popup && popup->sink && popup->sink->browser == browser) {
            popups_.emplace_back(popup->windowNumber, browser);
            return;
        }
    }
}

template <class E>
void BatchRun::OnEvent(Window& w, const E& event) {
    if constexpr (std::is_same_v<E, BrowserQuitEvent>) {
        w.gone = true;
        if (w.page) w.page->result.reasons.push_back("browser closed");
        Arm(w);
        return;
    } else if constexpr (std::is_same_v<E, NewWindow2Event>) {
        if (event.givenWindow) KeepPopup(event.givenWindow);
        return;
    } else {
        if (!w.page || !w.watch) return;
        BatchPageResult& page = w.page->result;
        const std::int64_t now = NowMs();
        if constexpr (std::is_same_v<E, RendererGoneEvent>) {
            // Nothing of the page goes on: it has failed now.
            page.reasons.push_back("renderer crashed");
            w.watch->OnTopComplete(true, now);
        } else {
            const bool top =
                event.dispatch && event.dispatch.get() == static_cast<Dispatch*>(w.browser.get());
            if constexpr (std::is_same_v<E, BeforeNavigate2Event>) {
                if (top) {
                    // The first, or a redirect by script or refresh: the page ends where this
                    // goes.
                    w.topRequested = true;
                    w.topFailed = false;
                    page.finalUrl.clear();
                }
                if (!w.topRequested) return;
                page.requests += 1;
                w.watch->OnRequest(top, now);
            } else if constexpr (std::is_same_v<E, NavigateComplete2Event>) {
                if (!w.topRequested) return;
                if (top && event.httpStatus != 0) page.httpStatus = event.httpStatus;
                w.watch->OnActivity(now);
            } else if constexpr (std::is_same_v<E, NavigateErrorEvent>) {
                if (!w.topRequested) return;
                const std::string reason = ErrorReason(event);
                if (std::find(page.reasons.begin(), page.reasons.end(), reason) ==
                    page.reasons.end())
                    page.reasons.push_back(reason);
                if (top) {
                    w.topFailed = true;
                    page.finalUrl = event.url.value_or(page.url);
                    if (event.httpStatus != 0) page.httpStatus = event.httpStatus;
                }
                w.watch->OnActivity(now);
            } else if constexpr (std::is_same_v<E, NavigationEndedEvent>) {
                if (!w.topRequested) return;
                if (top && event.why == kNavigationEndRefused) {
                    // Its NavigateError gave the browser's reason: nothing more comes.
                    w.watch->OnTopComplete(true, now);
                } else if (top && page.table) {
                    // The page had loaded and stays as it was: it settles again.
                    w.watch->OnTopComplete(false, now);
                } else if (top) {
                    // The browser stays where it was: the page is over at its response.
                    page.reasons.push_back(EndedReason(event));
                    page.finalUrl = event.url.value_or(page.url);
                    page.httpStatus = event.httpStatus;
                    w.watch->OnTopComplete(true, now);
                } else {
                    w.watch->OnActivity(now);
                }
            } else {
                static_assert(std::is_same_v<E, DocumentCompleteEvent>);
                if (!w.topRequested) return;
                if (top) {
                    w.watch->OnTopComplete(w.topFailed, now);
                } else {
                    w.watch->OnActivity(now);
                }
            }
        }
    }
    Arm(w);
}

void BatchRun::OnTable(Window& w, const TimingTable& table) {
    if (!w.page || !w.topRequested) return;
    BatchPageResult& page = w.page->result;
    if (table.maxWaiting) {
        // A page table: the last one is the page's (an earlier one was a page it went on from).
        page.table = table;
        page.lateFrames.clear();
    } else {
        page.lateFrames.insert(page.lateFrames.end(), table.rows.begin(), table.rows.end());
    }
}

void BatchRun::Arm(Window& w) {
    if (!w.watch) return;
    const std::int64_t wait = w.gone ? 0 : w.watch->NextCheckMs() - NowMs();
    w.timer.start(static_cast<int>(std::clamp<std::int64_t>(wait, 0, INT_MAX)));
}

void BatchRun::OnTimer(Window& w) {
    if (!w.watch || !w.page) return;
    if (w.gone) {
        Finish(w, PageEnd::Settled);
        return;
    }
    switch (w.watch->Check(NowMs())) {
        case BatchPageWatch::State::Done:
            Finish(w, PageEnd::Settled);
            return;
        case BatchPageWatch::State::TimedOut:
            Finish(w, PageEnd::TimedOut);
            return;
        default:
            Arm(w);
    }
}

void BatchRun::Finish(Window& w, PageEnd end) {
    Window::Load load = std::move(*w.page);
    BatchPageResult& page = load.result;
    page.elapsedMs = NowMs() - w.watch->StartMs();
    // A load's own status; the budgets are the URL's, on the medians of its runs.
    FinishPage(page, end, options_.timeoutSeconds, std::nullopt);
    const BatchRepeatOptions& repeat = options_.repeat;
    if ((repeat.maxRequests || repeat.maxBytes) && w.browser) {
        const ArchiveCount count = CountArchive(w.browser->HarSnapshot(), load.startedEpochMs);
        page.archiveRequests = count.requests;
        page.archiveBytes = count.bytes;
    }
    w.page.reset();
    w.watch.reset();
    w.timer.stop();
    const bool failed = page.status == PageStatus::Failed || page.status == PageStatus::TimedOut;
    const std::size_t url = load.url;
    if (failed && page.attempt <= repeat.retries && !ended_) {
        // Again at once, before the loads of other URLs: its line waits for it.
        pending_.push_front({url, page.run, page.attempt + 1});
    } else {
        --runsLeft_[url];
    }
    pages_[url].loads.push_back(std::move(page));
    SettleWhenDone(url);
    PrintFinished();
    WriteSummary();
    if (end != PageEnd::Interrupted) StartNextOrEnd();
}

void BatchRun::SettleWhenDone(std::size_t url) {
    if (finished_[url] || runsLeft_[url] > 0) return;
    SettleUrl(pages_[url], options_.repeat, options_.timeoutSeconds, options_.budgetMs,
              baseline_ ? &*baseline_ : nullptr);
    finished_[url] = true;
    summaryText_.Changed(url);
}

void BatchRun::StartNextOrEnd() {
    if (ended_) return;
    // The other windows of --jobs open while no page loads: opening one holds the program's loop
    // until Chromium has the window ready, and the events of a page loading meanwhile would wait.
    if (!othersOpened_ && !windows_.empty() && !windows_.front()->page) {
        othersOpened_ = true;
        const std::size_t wanted = std::min<std::size_t>(options_.jobs, pending_.size());
        while (windows_.size() < wanted && OpenWindow(false)) {
        }
    }
    for (const std::unique_ptr<Window>& w : windows_) {
        if (pending_.empty()) break;
        if (w->gone || w->page) continue;
        const Pending next = pending_.front();
        pending_.pop_front();
        StartPage(*w, next, true, EpochMsNow());
    }
    // Every window's browser has closed: another window for the pages left, while one opens.
    const bool anyLive = std::any_of(windows_.begin(), windows_.end(),
                                     [](const std::unique_ptr<Window>& w) { return !w->gone; });
    if (!anyLive && !pending_.empty() && !OpenWindow(true)) {
        for (const Pending& left : pending_) {
            BatchPageResult page;
            page.url = pages_[left.url].url;
            page.run = left.run;
            page.attempt = left.attempt;
            page.reasons.push_back("browser did not start");
            FinishPage(page, PageEnd::Settled, options_.timeoutSeconds, options_.budgetMs);
            pages_[left.url].loads.push_back(std::move(page));
            --runsLeft_[left.url];
        }
        pending_.clear();
        for (std::size_t url = 0; url < pages_.size(); ++url) SettleWhenDone(url);
        PrintFinished();
        WriteSummary();
    }
    if (std::all_of(finished_.begin(), finished_.end(), [](bool done) { return done; }))
        End(BatchExitStatus(pages_));
}

void BatchRun::Interrupt() {
    if (ended_) return;
    info_.interrupted = true;
    pending_.clear();
    for (const std::unique_ptr<Window>& w : windows_)
        if (w->page) Finish(*w, PageEnd::Interrupted);
    // A URL with loads of its own ends as interrupted unless one failed first; the URLs never
    // started stay "not-run".
    for (std::size_t url = 0; url < pages_.size(); ++url) {
        if (finished_[url]) continue;
        if (!pages_[url].loads.empty()) {
            runsLeft_[url] = 0;
            SettleWhenDone(url);
            BatchPageResult& page = pages_[url];
            if (page.status == PageStatus::Ok || page.status == PageStatus::OverBudget ||
                page.status == PageStatus::Regressed) {
                page.status = PageStatus::Interrupted;
                page.reasons.push_back("interrupted");
            }
        }
        finished_[url] = true;
        summaryText_.Changed(url);
    }
    PrintFinished();
    End(1);
}

void BatchRun::End(int status) {
    if (ended_) return;
    ended_ = true;
    exitStatus_ = summaryFailed_ ? std::max(status, 1) : status;
    info_.exitStatus = exitStatus_;
    WriteSummary(true);
    if (progress_) std::fputs("\r\033[K", stderr);
    QCoreApplication::exit(0);
}

void BatchRun::PrintFinished() {
    bool printed = false;
    for (; printed_ < pages_.size() && finished_[printed_]; ++printed_) {
        if (progress_ && !printed) std::fputs("\r\033[K", stderr);
        const std::string line = StandardOutputLine(pages_[printed_]);
        std::fwrite(line.data(), 1, line.size(), stdout);
        printed = true;
    }
    if (printed) std::fflush(stdout);
    ShowProgress();
}

void BatchRun::WriteSummary(bool now) {
    const std::int64_t clock = clock_.nsecsElapsed();
    if (!now) {
        if (summaryTimer_.isActive()) return;  // the write that waits takes this page too
        if (clock < nextSummaryNs_) {
            summaryTimer_.start(static_cast<int>((nextSummaryNs_ - clock) / 1000000 + 1));
            return;
        }
    }
    summaryTimer_.stop();
    std::string error;
    const bool saved =
        SaveHarFile(JoinPath(outFolder_, kSummaryFile), summaryText_.Text(info_, pages_), &error);
    // The file grows with the pages and so does the cost of a rewrite: the next one waits
    // kSummaryPause times as long as this one took, so that a page's share of the writing stays
    // the same however many pages the run has written (a few pages' worth of time at the end of
    // a long run, which the file then trails by).
    const std::int64_t cost = clock_.nsecsElapsed() - clock;
    nextSummaryNs_ = clock_.nsecsElapsed() + std::min(cost * kSummaryPause, kSummaryMostPauseNs);
    if (saved) return;
    if (!summaryFailed_) PrintError(std::string(kSummaryFile) + ": " + Cp932ToUtf8(error));
    summaryFailed_ = true;
}

void BatchRun::WriteJunit() {
    if (!options_.repeat.junitFile) return;
    const std::string path = CurrentOs().FullPath(Utf8ToCp932(*options_.repeat.junitFile));
    std::string error;
    if (SaveHarFile(path, JunitXml(info_, pages_, Cp932ToUtf8(outFolder_)), &error)) return;
    PrintError(*options_.repeat.junitFile + ": " + Cp932ToUtf8(error));
    exitStatus_ = std::max(exitStatus_, 1);
}

void BatchRun::PrintClosingLine() {
    // The statuses in the order of the help text, those that occurred.
    static constexpr PageStatus kOrder[] = {PageStatus::Ok,        PageStatus::Failed,
                                            PageStatus::TimedOut,  PageStatus::OverBudget,
                                            PageStatus::Regressed, PageStatus::Interrupted,
                                            PageStatus::NotRun};
    std::string counts;
    for (PageStatus status : kOrder) {
        const auto n = std::count_if(pages_.begin(), pages_.end(),
                                     [&](const BatchPageResult& p) { return p.status == status; });
        if (n == 0) continue;
        if (!counts.empty()) counts += ", ";
        counts += std::string(PageStatusWord(status)) + " " + std::to_string(n);
    }
    if (counts.empty()) counts = "URL なし";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(clock_.elapsed()) / 1000);
    PrintError("終了: " + counts + " (" + seconds + " 秒) 出力ﾃﾞｨﾚｸﾄﾘ " + Cp932ToUtf8(outFolder_));
}

void BatchRun::ShowProgress() {
    if (!progress_ || ended_) return;
    const std::size_t done =
        static_cast<std::size_t>(std::count(finished_.begin(), finished_.end(), true));
    std::string loading;
    for (const std::unique_ptr<Window>& w : windows_) {
        if (!w->page) continue;
        if (!loading.empty()) loading += ' ';
        const BatchPageResult& load = w->page->result;
        loading += load.url;
        if (options_.repeat.runs > 1)
            loading += " (" + std::to_string(load.run) + "/" +
                       std::to_string(options_.repeat.runs) + "回目)";
        if (load.attempt > 1) loading += " (再試行 " + std::to_string(load.attempt - 1) + ")";
    }
    if (loading.size() > 100) loading = loading.substr(0, 97) + "...";
    std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", done, pages_.size(), loading.c_str());
    std::fflush(stderr);
}

void BatchRun::CloseEverything() {
    StopWatchingTerminationSignals();
    for (const std::unique_ptr<Window>& w : windows_) {
        w->timer.stop();
        if (w->browser && w->cookie) w->browser->Unadvise(w->cookie);
    }
    // The trace windows close their logs and quit their browsers; the timing results close.
    app_.CloseAllDocuments();
    AppBase::DeleteClosedObjects();
    windows_.clear();
    popups_.clear();
    app_.firstBrowser.reset();
    app_.lastBrowser.reset();
    if (useChromium) ShutdownChromiumPorts();
    profile_.reset();
}

int RunBatch(int argc, char** argv) {
    std::variant<BatchOptions, BatchUsageError> parsed = ParseBatchOptions(argc, argv);
    if (const auto* error = std::get_if<BatchUsageError>(&parsed)) {
        PrintError(error->message);
        return 2;
    }
    BatchOptions options = std::get<BatchOptions>(std::move(parsed));
    if (options.readsStandardInput) {
        if (std::optional<BatchUsageError> error = ReadUrlLines(std::cin, options)) {
            PrintError(error->message);
            return 2;
        }
    }
    // No display is needed: the offscreen platform, chosen before the application object exists.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietQtMessages);
    int qtArgc = 1;  // the run's arguments are not Qt's
    QuorvixApp app(qtArgc, argv);
    StandardErrorPrompt prompt;
    Prompt* previous = SetPrompt(&prompt);
    app.RegisterTemplates();
    int status = 1;
    if (app.CreateMainFrame()) {
        BatchRun run(app, std::move(options));
        status = run.Exec();
    }
    SetPrompt(previous);
    return status;
}
