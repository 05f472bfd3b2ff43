// What tracing costs a page load: the same local pages (a plain page, a frameset with a
// cross-origin frame) loaded through the adapter with every event mapped and no break, against a
// plain Chromium driven only by Page.navigate and its load event. HTTP cache off in both arms;
// the two arms alternate load by load in one run, each with its own Chromium. No break is set, so
// the traced arm does not hold requests for BeforeNavigate2, as in the program without one.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chromium/chromium_browser.h"
#include "chromium/chromium_host.h"
#include "chromium/chromium_ports.h"
#include "chromium/devtools_connection.h"
#include "e2e/test_server.h"

namespace {

QString S(const char* text) { return QString::fromLatin1(text); }

bool Pump(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Receives every event and keeps only what tells the load is over.
class CountingEvents final : public BrowserEvents {
public:
    std::int32_t InvokeBrowserEvent(int dispid, BrowserEventArgs& args) override {
        ++count;
        if (dispid == kDispDocumentComplete && args.dispatch.get() == top && args.url)
            lastTopComplete = *args.url;
        return 0;
    }
    Dispatch* top = nullptr;
    std::string lastTopComplete;
    long count = 0;
};

struct TracedArm {
    QTemporaryDir profile;
    std::unique_ptr<ChromiumHost> host;
    std::shared_ptr<ChromiumBrowser> browser;
    CountingEvents events;

    bool Start() {
        ChromiumOptions o;
        o.profileDir = profile.path().toStdString();
        ChromiumHostOptions h = ResolveChromiumOptions(o);
        h.disableCache = true;
        host = std::make_unique<ChromiumHost>(h);
        // No break is set: nothing needs to stop a request.
        host->SetRequestHolding(false);
        browser = std::dynamic_pointer_cast<ChromiumBrowser>(host->CreateBrowser());
        if (!browser) return false;
        events.top = browser.get();
        browser->Advise(events);
        return true;
    }
    double Load(const std::string& url) {
        QElapsedTimer t;
        t.start();
        NavigateRequest r;
        r.url = url;
        browser->Navigate2(r);
        if (!Pump([&] { return events.lastTopComplete == url; })) return -1;
        return static_cast<double>(t.nsecsElapsed()) / 1e6;
    }
};

struct PlainArm {
    QTemporaryDir profile;
    DevToolsConnection connection;
    QString session;
    bool loaded = false;

    bool Start() {
        ChromiumOptions o;
        o.profileDir = profile.path().toStdString();
        if (!connection.Start(ResolveChromiumOptions(o).argv, nullptr)) return false;
        connection.onEvent = [this](const QString& method, const QJsonObject&, const QString& s) {
            if (method == S("Page.loadEventFired") && s == session) loaded = true;
        };
        auto created =
            connection.Call(S("Target.createTarget"),
                            {{S("url"), S("about:blank")}, {S("newWindow"), true}}, {}, 20000);
        if (!created) return false;
        auto attached = connection.Call(
            S("Target.attachToTarget"),
            {{S("targetId"), created->value(S("targetId")).toString()}, {S("flatten"), true}});
        if (!attached) return false;
        session = attached->value(S("sessionId")).toString();
        connection.Call(S("Page.enable"), {}, session);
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
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_TracedVersusPlainChromium(benchmark::State& state, const char* path) {
    static TestServer server;
    static TracedArm traced;
    static PlainArm plain;
    static bool started = traced.Start() && plain.Start();
    if (!started) {
        state.SkipWithError("Chromium did not start");
        return;
    }
    // QUORVIX_BENCH_LOADS overrides the number of loads per arm.
    const char* loadsEnv = std::getenv("QUORVIX_BENCH_LOADS");
    const int loads = loadsEnv && std::atoi(loadsEnv) > 0 ? std::atoi(loadsEnv)
                                                          : static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<double> t, p, d;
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

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QUORVIX_BROWSER_ARGS")) setenv("QUORVIX_BROWSER_ARGS", "--headless", 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
