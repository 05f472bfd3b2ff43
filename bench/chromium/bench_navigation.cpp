// What tracing costs a page load: the same local pages (a plain page, a frameset with a
// cross-origin frame, a frameset whose frames answer late) loaded through the adapter with every
// event mapped and no break, against a plain Chromium driven only by Page.navigate and its load
// event. HTTP cache off in both arms; the two arms alternate load by load in one run, each with
// its own Chromium. No break before sending is set, so the traced arm does not hold requests for
// BeforeNavigate2, as in the program without one. The click-break rows trace as the program does
// with click tracing on and a break on a click set, without a click: every document is advised
// for its clicks at its DocumentComplete, and clicks are held. A row of its own times the one
// round trip that a completion needs after the load event, the read of the cookie store, in plain
// Chromium.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chromium/chromium_browser.h"
#include "chromium/chromium_host.h"
#include "chromium/chromium_ports.h"
#include "chromium/devtools_connection.h"
#include "core/rules/request_rule.h"
#include "e2e/har_server.h"
#include "e2e/test_server.h"
#include "gui/requests/request_list_pane.h"

namespace {

QString S(const char* text) { return QString::fromLatin1(text); }

bool Pump(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A document's click receiver that does nothing (no click is made).
class IgnoredClicks final : public DocumentEvents {
public:
    std::int32_t DocumentClicked() override { return 0; }
};

// Receives every event and keeps only what tells the load is over; with adviseClicks, advises
// each completed document for its clicks as the trace does with click tracing on.
class CountingEvents final : public BrowserEvents {
public:
    void DocumentComplete(const DocumentCompleteEvent& event) override {
        ++count;
        if (adviseClicks && event.dispatch)
            if (std::shared_ptr<HtmlDocument> doc = event.dispatch->Document())
                if (const std::uint32_t cookie = doc->Advise(clicks))
                    advised.emplace_back(std::move(doc), cookie);
        if (event.dispatch.get() == top && event.url) lastTopComplete = *event.url;
    }
    NavigationAnswer BeforeNavigate2(const BeforeNavigate2Event&) override {
        ++count;
        return {};
    }
    void NavigateComplete2(const NavigateComplete2Event&) override { ++count; }
    void NavigateError(const NavigateErrorEvent&) override { ++count; }
    void NavigationEnded(const NavigationEndedEvent&) override { ++count; }
    NewWindowAnswer NewWindow2(const NewWindow2Event&) override {
        ++count;
        return {};
    }
    void TitleChange(const TitleChangeEvent&) override { ++count; }
    void BrowserQuit(const BrowserQuitEvent&) override { ++count; }
    void RendererGone(const RendererGoneEvent&) override { ++count; }
    void NavigationsLeftOut(const NavigationsLeftOutEvent&) override { ++count; }
    // The documents of the last load let go before the next, as the trace's records do.
    void Unadvise() {
        for (auto& [doc, cookie] : advised) doc->Unadvise(cookie);
        advised.clear();
    }
    Dispatch* top = nullptr;
    std::string lastTopComplete;
    long count = 0;
    bool adviseClicks = false;
    IgnoredClicks clicks;
    std::vector<std::pair<std::shared_ptr<HtmlDocument>, std::uint32_t>> advised;
};

// When the traced arm's window reported its load event: what Chromium took, apart from what the
// event then waited for (its document's report, the cookies).
class LoadEventStamp final : public ProtocolObserver {
public:
    void OnProtocolEvent(const QString& method, const QJsonObject&,
                         const QString& session) override {
        if (method == QLatin1String("Page.loadEventFired") && session == topSession)
            loaded = connection->CurrentMessageTime();
    }
    QString topSession;
    DevToolsConnection* connection = nullptr;
    std::optional<std::chrono::steady_clock::time_point> loaded;  // read from the pipe then
};

struct TracedArm {
    QTemporaryDir profile;
    std::unique_ptr<ChromiumHost> host;
    std::shared_ptr<ChromiumBrowser> browser;
    CountingEvents events;
    LoadEventStamp stamp;
    double lastLoadEventMs = 0;             // of the last load: from the request to the load event
    std::unique_ptr<RequestListPane> list;  // the window's request list, shown, when asked for

    // clickBreak: click tracing on and a break on a click set. earlyRead: the cookies of a
    // completion read at the commit when that provably holds (as the program does), or always
    // at the completion. oneRule: one rule armed that matches no request of the pages, so that
    // every request is paused and passed on.
    // withList: the window's request list open (offscreen), listing every request live.
    bool Start(bool clickBreak = false, bool earlyRead = true, bool oneRule = false,
               bool withList = false) {
        ChromiumOptions o;
        o.profileDir = profile.path().toStdString();
        ChromiumHostOptions h = ResolveChromiumOptions(o);
        h.disableCache = true;
        h.earlyCookieRead = earlyRead;
        host = std::make_unique<ChromiumHost>(h);
        // No break is set: nothing needs to stop a request.
        host->SetRequestHolding(false);
        host->SetClickHolding(clickBreak);
        if (oneRule) {
            RequestRule rule;
            rule.name = "never";
            rule.match.url = "*/never-requested/*";
            rule.action.kind = RuleActionKind::Block;
            host->SetRules(std::make_shared<RuleSet>(std::vector<RequestRule>{rule}));
        }
        events.adviseClicks = clickBreak;
        browser = std::dynamic_pointer_cast<ChromiumBrowser>(host->CreateBrowser());
        if (!browser) return false;
        events.top = browser.get();
        browser->Advise(events);
        stamp.topSession = browser->Session();
        stamp.connection = host->Connection();
        browser->AddObserver(&stamp);
        if (withList && browser->Traffic()) {
            list = std::make_unique<RequestListPane>();
            list->resize(1000, 400);
            list->show();
            list->Watch(browser->Traffic(), browser);
        }
        return true;
    }
    double Load(const std::string& url) {
        QElapsedTimer t;
        t.start();
        events.Unadvise();
        const auto start = std::chrono::steady_clock::now();
        stamp.loaded.reset();
        NavigateRequest r;
        r.url = url;
        browser->Navigate2(r);
        if (!Pump([&] { return events.lastTopComplete == url; })) return -1;
        const double total = static_cast<double>(t.nsecsElapsed()) / 1e6;
        lastLoadEventMs =
            stamp.loaded ? std::chrono::duration<double, std::milli>(*stamp.loaded - start).count()
                         : total;
        return total;
    }
};

struct PlainArm {
    QTemporaryDir profile;
    DevToolsConnection connection;
    QString session;
    bool loaded = false;
    std::vector<std::string> extraArgs;  // flags of this Chromium (a proxy)
    bool windowless = false;             // a target without a window (no tab, no toolbar)
    // With the Network domain on and the HTTP cache off; without it, Page alone (the floor of a
    // page that nothing records).
    bool network = true;

    bool Start() {
        ChromiumOptions o;
        o.profileDir = profile.path().toStdString();
        o.extraArgs = extraArgs;
        if (!connection.Start(ResolveChromiumOptions(o).argv, nullptr)) return false;
        connection.onEvent = [this](const QString& method, const QJsonObject&, const QString& s) {
            if (method == S("Page.loadEventFired") && s == session) loaded = true;
        };
        QJsonObject target{{S("url"), S("about:blank")}};
        target.insert(windowless ? S("hidden") : S("newWindow"), true);
        auto created = connection.Call(S("Target.createTarget"), target, {}, 20000);
        if (!created) return false;
        auto attached = connection.Call(
            S("Target.attachToTarget"),
            {{S("targetId"), created->value(S("targetId")).toString()}, {S("flatten"), true}});
        if (!attached) return false;
        session = attached->value(S("sessionId")).toString();
        connection.Call(S("Page.enable"), {}, session);
        if (!network) return true;
        connection.Call(S("Network.enable"), {}, session);
        connection.Call(S("Network.setCacheDisabled"), {{S("cacheDisabled"), true}}, session);
        return true;
    }
    double Load(const std::string& url) {
        QElapsedTimer t;
        t.start();
        loaded = false;
        connection.Send(S("Page.navigate"), {{S("url"), QString::fromStdString(url)}}, session);
        if (!Pump([&] { return loaded; })) return -1;
        return static_cast<double>(t.nsecsElapsed()) / 1e6;
    }
    // How long the browser takes to answer a read of its cookie store, sent now.
    double ReadCookies(const std::string& url) {
        QElapsedTimer t;
        t.start();
        if (!connection.Call(S("Network.getCookies"),
                             {{S("urls"), QJsonArray{QString::fromStdString(url)}}}, session, 5000))
            return -1;
        return static_cast<double>(t.nsecsElapsed()) / 1e6;
    }
};

// The loads per arm of a row: its argument, or QUORVIX_BENCH_LOADS.
int LoadsOf(const benchmark::State& state) {
    const char* loadsEnv = std::getenv("QUORVIX_BENCH_LOADS");
    return loadsEnv && std::atoi(loadsEnv) > 0 ? std::atoi(loadsEnv)
                                               : static_cast<int>(state.range(0));
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_TracedVersusPlainChromium(benchmark::State& state, const char* path,
                                  bool clickBreak = false, bool earlyRead = true,
                                  bool oneRule = false, bool withList = false) {
    static TestServer server;
    static TracedArm tracedArms[2][2][2][2];
    static PlainArm plain;
    static bool plainStarted = plain.Start();
    static bool tracedStarted[2][2][2][2] = {};
    TracedArm& traced = tracedArms[clickBreak][earlyRead][oneRule][withList];
    bool& started = tracedStarted[clickBreak][earlyRead][oneRule][withList];
    if (!started && plainStarted) started = traced.Start(clickBreak, earlyRead, oneRule, withList);
    if (!started) {
        state.SkipWithError("Chromium did not start");
        return;
    }
    const int loads = LoadsOf(state);
    for (auto _ : state) {
        std::vector<double> t, p, d, l, w;
        // Warm both (process start, first connections) before measuring.
        traced.Load(server.Url(path) +
                    (std::string(path).find('?') == std::string::npos ? "?w" : "&w"));
        plain.Load(server.Url(path) + "?w");
        for (int i = 0; i < loads; ++i) {
            const std::string url = server.Url(path) + "?" + std::to_string(i);
            // Alternate which arm goes first, so neither always meets a warmer server.
            double a, b;
            if (i % 2) {
                a = traced.Load(url);
                b = plain.Load(url);
            } else {
                b = plain.Load(url);
                a = traced.Load(url);
            }
            if (a < 0 || b < 0) {
                state.SkipWithError("a load did not finish");
                return;
            }
            t.push_back(a);
            p.push_back(b);
            d.push_back(a - b);
            l.push_back(traced.lastLoadEventMs - b);
            w.push_back(a - traced.lastLoadEventMs);
        }
        const double mt = Median(t), mp = Median(p);
        state.SetIterationTime(mt / 1000);
        state.counters["traced_ms"] = mt;
        state.counters["plain_ms"] = mp;
        state.counters["ratio"] = mt / mp;
        state.counters["added_ms"] = mt - mp;
        // The median of the load-by-load differences: less moved by slow phases of the machine,
        // which both loads of a pair share.
        state.counters["paired_added_ms"] = Median(d);
        // Where it goes: Chromium's own load to its load event, paired with plain Chromium's,
        // and what the top DocumentComplete waited after the load event.
        state.counters["paired_load_event_ms"] = Median(l);
        state.counters["after_load_event_ms"] = Median(w);
        state.counters["loads"] = loads;
    }
}

BENCHMARK_CAPTURE(BM_TracedVersusPlainChromium, plain_page, "/plain.html")
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TracedVersusPlainChromium, frameset, "/frameset.html")
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// A frameset whose frames answer late (600 ms, and 100 ms with a cookie of its own): the case in
// which each frame's event waits for its name and its request's cookies.
BENCHMARK_CAPTURE(BM_TracedVersusPlainChromium, late_frames, "/late-frames.html")
    ->Arg(30)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// A break on a click set with click tracing on, no click made: what holding clicks costs a load.
BENCHMARK_CAPTURE(BM_TracedVersusPlainChromium, plain_page_click_break, "/plain.html", true)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TracedVersusPlainChromium, frameset_click_break, "/frameset.html", true)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One rule armed that matches nothing: every request of the page is paused at the Fetch domain
// and passed on, which is what arming a rule costs a load that it does not act on.
BENCHMARK_CAPTURE(BM_TracedVersusPlainChromium, plain_page_one_rule, "/plain.html", false, true,
                  true)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TracedVersusPlainChromium, frameset_one_rule, "/frameset.html", false, true,
                  true)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The window's request list open, listing every request of each load as it comes: what the
// list costs a load, beside the rows without it.
BENCHMARK_CAPTURE(BM_TracedVersusPlainChromium, plain_page_request_list, "/plain.html", false, true,
                  false, true)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TracedVersusPlainChromium, frameset_request_list, "/frameset.html", false,
                  true, false, true)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same pages with the store read at every completion (the cookies of a document as before
// the early read): what the early read takes off a load, in the same run.
BENCHMARK_CAPTURE(BM_TracedVersusPlainChromium, plain_page_read_at_completion, "/plain.html", false,
                  false)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TracedVersusPlainChromium, frameset_read_at_completion, "/frameset.html",
                  false, false)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- What one read of the cookie store costs at a load event --------------------------------

// The record of a completed document carries the store's cookies as they are at its completion,
// which takes one round trip to the browser process after the page's load event. Plain Chromium,
// no tracing: the same read sent the moment its load event is read, and sent again once the
// browser is idle (the read's own cost); and, to show where the difference goes, the read at the
// load event of a target without a window of its own (no tab strip or toolbar to lay out and
// paint; its page has no viewport, so this is no way to trace).
void BM_StoreReadAtLoadEvent(benchmark::State& state) {
    static TestServer server;
    static PlainArm window;
    static PlainArm windowless;
    static bool started = [] {
        windowless.windowless = true;
        return window.Start() && windowless.Start();
    }();
    if (!started) {
        state.SkipWithError("Chromium did not start");
        return;
    }
    const int loads = LoadsOf(state);
    // Long enough for the browser's work after a load to end.
    constexpr int kIdleMs = 200;
    for (auto _ : state) {
        std::vector<double> atLoad, idle, atLoadWindowless;
        for (int i = -1; i < loads; ++i) {
            const std::string url = server.Url("/plain.html") + "?" + std::to_string(i);
            double a = -1, b = -1, c = -1;
            // The two Chromiums take turns at going first.
            for (int k = 0; k < 2; ++k) {
                PlainArm& arm = (i + k) % 2 ? windowless : window;
                if (arm.Load(url) < 0) break;
                (&arm == &window ? a : c) = arm.ReadCookies(url);
            }
            QElapsedTimer pause;
            pause.start();
            Pump([&] { return pause.elapsed() >= kIdleMs; });
            b = window.ReadCookies(url);
            if (a < 0 || b < 0 || c < 0) {
                state.SkipWithError("a load or a read did not finish");
                return;
            }
            if (i < 0) continue;  // the warm-up
            atLoad.push_back(a);
            idle.push_back(b);
            atLoadWindowless.push_back(c);
        }
        const double m = Median(atLoad);
        state.SetIterationTime(m / 1000);
        state.counters["at_load_event_ms"] = m;
        state.counters["idle_ms"] = Median(idle);
        state.counters["at_load_event_windowless_ms"] = Median(atLoadWindowless);
        state.counters["loads"] = loads;
    }
}

BENCHMARK(BM_StoreReadAtLoadEvent)
    ->Arg(50)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- A page of 50 or 200 subresources: capture on, against plain and a recording proxy ----

// mitmdump on a free port of this machine, writing every flow to a file; what a user would run to
// record a session without this program. Stopped with the benchmark.
struct RecordingProxy {
    QTemporaryDir folder;
    QProcess process;
    int port = 0;
    std::string missing;  // why there is no proxy

    bool Start() {
        const QString binary = QStandardPaths::findExecutable(S("mitmdump"));
        if (binary.isEmpty()) {
            missing = "mitmdump is not installed (scripts/setup.sh installs mitmproxy)";
            return false;
        }
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
        probe.close();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(binary, {S("--listen-host"), S("127.0.0.1"), S("--listen-port"),
                               QString::number(port), S("-w"), folder.filePath(S("flows")),
                               S("--set"), S("confdir=") + folder.filePath(S("conf"))});
        if (!process.waitForStarted(10000)) {
            missing = "mitmdump did not start";
            return false;
        }
        // Ready once it accepts connections.
        const bool ready = Pump(
            [&] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
                return s.waitForConnected(100);
            },
            20000);
        if (!ready) missing = "mitmdump does not listen";
        return ready;
    }
    ~RecordingProxy() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000)) process.kill();
            process.waitForFinished(1000);
        }
    }
};

// Four arms that take turns load by load: the adapter with its capture, plain Chromium with the
// Network domain on (what any recorder over DevTools needs: the floor of the capture), plain
// Chromium without it, and plain Chromium through mitmdump. A new tag each load, so that no
// subresource comes from a cache.
void BM_CaptureVersusPlainAndProxied(benchmark::State& state) {
    static HarServer server;
    static TracedArm traced;
    static PlainArm plain;  // with the Network domain
    static PlainArm bare;   // without it
    static RecordingProxy proxy;
    static PlainArm proxied;
    static bool started = [] {
        bare.network = false;
        return traced.Start() && plain.Start() && bare.Start();
    }();
    static bool proxyUp = [] {
        if (!proxy.Start()) return false;
        // Loopback goes through the proxy too (Chromium lets it bypass proxies otherwise).
        proxied.extraArgs = {"--proxy-server=http://127.0.0.1:" + std::to_string(proxy.port),
                             "--proxy-bypass-list=<-loopback>"};
        return proxied.Start();
    }();
    if (!started) {
        state.SkipWithError("Chromium did not start");
        return;
    }
    if (!proxyUp) std::fprintf(stderr, "the proxied peer is left out: %s\n", proxy.missing.c_str());
    const int loads = LoadsOf(state);
    const std::string of = std::to_string(state.range(1));
    auto url = [&](const std::string& tag) {
        return server.Url("/fifty.html?of=" + of + "&n=" + tag);
    };
    PlainArm* const others[] = {&plain, &bare, &proxied};
    constexpr int kArms = 4;
    for (auto _ : state) {
        std::vector<double> times[kArms];
        traced.Load(url("w"));
        plain.Load(url("w"));
        bare.Load(url("w"));
        if (proxyUp) proxied.Load(url("w"));
        for (int i = 0; i < loads; ++i) {
            // The arms take turns at going first.
            const std::string tag = std::to_string(i);
            std::vector<std::pair<int, double>> taken;
            for (int k = 0; k < kArms; ++k) {
                const int arm = (i + k) % kArms;
                if (arm == 3 && !proxyUp) continue;
                const std::string u = url(tag + "-" + std::to_string(arm));
                const double ms = arm == 0 ? traced.Load(u) : others[arm - 1]->Load(u);
                if (ms < 0) {
                    state.SkipWithError("a load did not finish");
                    return;
                }
                taken.emplace_back(arm, ms);
            }
            for (const auto& [arm, ms] : taken) times[arm].push_back(ms);
        }
        const double mt = Median(times[0]), mp = Median(times[1]), mb = Median(times[2]);
        state.SetIterationTime(mt / 1000);
        state.counters["captured_ms"] = mt;
        state.counters["plain_network_ms"] = mp;
        state.counters["plain_ms"] = mb;
        state.counters["ratio_to_network"] = mt / mp;
        state.counters["ratio"] = mt / mb;
        if (proxyUp) {
            const double mx = Median(times[3]);
            state.counters["proxied_ms"] = mx;
            state.counters["ratio_to_proxied"] = mt / mx;
        }
        state.counters["entries"] =
            static_cast<double>(traced.browser->HarSnapshot().entries.size());
        state.counters["loads"] = loads;
    }
}

// Loads per arm, subresources of the page.
BENCHMARK(BM_CaptureVersusPlainAndProxied)
    ->Args({30, 50})
    ->Args({30, 200})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QUORVIX_BROWSER_ARGS")) setenv("QUORVIX_BROWSER_ARGS", "--headless", 1);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
