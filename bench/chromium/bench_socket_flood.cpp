// A connection sending a thousand messages a second: the adapter and the archive capture of a
// real headless Chromium window, watched live as the request list watches it (news coalesced,
// each changed entry read at most ten times a second), while the page sends RATE messages a
// second on its WebSocket for a while and the echo answers each. Reported: how late a 10 ms timer
// of the loop ran (the longest and the 99th percentile wait; goal: about 50 ms at most), the
// messages the capture kept and let go (within its bound of 10,000 a connection), what the server
// received, and the process's resident memory. Side by side in the same run, the peer: the same
// window on a page that does nothing meanwhile.
//
// Each iteration is one window on one page; --benchmark_repetitions gives the spread.
// QUORVIX_BENCH_SECONDS overrides the seconds of the flood.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chromium/chromium_browser.h"
#include "chromium/chromium_host.h"
#include "chromium/chromium_ports.h"
#include "core/har/har_traffic.h"
#include "e2e/body_server.h"
#include "loop_lateness.h"

namespace {

BodyServer& Server() {
    static BodyServer server;
    return server;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// What a live list does: it notes what changed and reads those entries on its own timer.
class CoalescingView final : public HarTrafficObserver {
public:
    explicit CoalescingView(HarTraffic& traffic) : traffic_(traffic) {
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Refresh(); });
        timer_.start();
    }
    void EntryAdded(std::uint64_t id) override { dirty_.insert(id); }
    void EntryChanged(std::uint64_t id) override {
        dirty_.insert(id);
        ++changes;
    }
    void Refresh() {
        for (std::uint64_t id : dirty_)
            if (auto e = traffic_.Entry(id)) messagesRead += e->messages.size();
        dirty_.clear();
    }
    std::uint64_t changes = 0, messagesRead = 0;

private:
    HarTraffic& traffic_;
    std::set<std::uint64_t> dirty_;
    QTimer timer_;
};

bool Pump(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void BM_SocketFlood(benchmark::State& state, bool flood) {
    const int rate = static_cast<int>(state.range(0));
    const int seconds = std::getenv("QUORVIX_BENCH_SECONDS")
                            ? std::atoi(std::getenv("QUORVIX_BENCH_SECONDS"))
                            : static_cast<int>(state.range(1));
    for (auto _ : state) {
        QTemporaryDir profile;
        ChromiumOptions o;
        o.profileDir = profile.path().toStdString();
        ChromiumHost host(ResolveChromiumOptions(o));
        host.SetRequestHolding(false);
        auto browser = std::dynamic_pointer_cast<ChromiumBrowser>(host.CreateBrowser());
        if (!browser || !browser->Traffic()) {
            state.SkipWithError("Chromium did not open a window");
            return;
        }
        HarTraffic& traffic = *browser->Traffic();
        CoalescingView view(traffic);
        const std::uint32_t cookie = traffic.Watch(view);
        const std::size_t before = Server().Echo().Received().size();
        const long rssBefore = ResidentKb();
        QElapsedTimer elapsed;
        elapsed.start();
        double maxWait = 0, p99Wait = 0;
        {
            LoopLateness lateness;
            NavigateRequest r;
            r.url = flood ? Server().Url("/flood.html?rate=" + std::to_string(rate) +
                                         "&seconds=" + std::to_string(seconds))
                          : Server().Url("/sjis-page.html");
            browser->Navigate2(r);
            const std::string socketUrl = Server().Echo().Url("/echo");
            auto closed = [&] {
                for (std::uint64_t id = traffic.FirstId(); id < traffic.NextId(); ++id) {
                    const auto e = traffic.Entry(id);
                    if (e && e->request.url == socketUrl && e->complete) return true;
                }
                return false;
            };
            if (flood) {
                if (!Pump(closed, (seconds + 30) * 1000)) {
                    state.SkipWithError("the flood did not end");
                    return;
                }
            } else {
                Pump([] { return false; }, seconds * 1000);
            }
            maxWait = lateness.Max();
            p99Wait = lateness.P99();
        }
        state.SetIterationTime(static_cast<double>(elapsed.nsecsElapsed()) / 1e9);
        view.Refresh();
        traffic.Unwatch(cookie);
        std::uint64_t kept = 0, dropped = 0;
        for (const HarEntry& e : traffic.Snapshot().entries) {
            kept += e.messages.size();
            dropped += e.messagesDropped;
        }
        state.counters["max_wait_ms"] = maxWait;
        state.counters["p99_wait_ms"] = p99Wait;
        state.counters["kept"] = static_cast<double>(kept);
        state.counters["dropped"] = static_cast<double>(dropped);
        state.counters["server_got"] =
            static_cast<double>(Server().Echo().Received().size() - before);
        state.counters["news"] = static_cast<double>(view.changes);
        state.counters["rss_growth_mb"] = static_cast<double>(ResidentKb() - rssBefore) / 1024;
        browser->Quit();
        Pump([&] { return browser->HasQuit(); }, 5000);
    }
}

BENCHMARK_CAPTURE(BM_SocketFlood, flood, true)
    ->Args({1000, 15})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SocketFlood, idle_page_peer, false)
    ->Args({1000, 15})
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
