// A page making a thousand requests a second: a real headless Chromium window, its archive
// capture, and the request list of the window on real widgets (offscreen, shown, following its
// end), while the page fetches RATE small answers a second for a while. Reported: how late a
// 10 ms timer of the loop ran (the longest and the 99th percentile wait; goal: about 50 ms at
// most), what the server answered, the rows of the flood the list holds and the rows it let go
// (its bound is 10,000), what is neither (goal: 0), and the growth of the process's resident
// memory. Side by side in the same run, the peer: the same window and capture without a list.
//
// Each iteration is one window on one page; --benchmark_repetitions gives the spread.
// QUORVIX_BENCH_SECONDS overrides the seconds of the flood.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "chromium/chromium_browser.h"
#include "chromium/chromium_host.h"
#include "chromium/chromium_ports.h"
#include "core/har/har_traffic.h"
#include "e2e/local_server.h"
#include "gui/requests/request_list_model.h"
#include "gui/requests/request_list_pane.h"
#include "loop_lateness.h"

namespace {

// /requests.html?rate=N&seconds=S fetches /r?n=I at N a second for S seconds, reading each
// answer, then says "done" in its title; /r answers two bytes and is counted.
class FloodServer {
public:
    FloodServer() {
        server_.Get("/requests.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>flood</title>
</head><body><script>
const q = new URLSearchParams(location.search);
const rate = Number(q.get('rate')), seconds = Number(q.get('seconds'));
const start = performance.now();
let sent = 0, answered = 0;
const timer = setInterval(() => {
  const due = Math.min(rate * seconds, Math.floor((performance.now() - start) * rate / 1000));
  for (; sent < due; ++sent) {
    fetch('/r?n=' + sent).then(r => r.text()).finally(() => {
      if (++answered === rate * seconds) document.title = 'done';
    });
  }
  if (sent >= rate * seconds) clearInterval(timer);
}, 10);
</script></body></html>)",
                            "text/html; charset=utf-8");
        });
        server_.Get("/r", [this](const httplib::Request&, httplib::Response& res) {
            ++answered_;
            res.set_content("ok", "text/plain");
        });
        ServeLikeAPlainServer(server_);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~FloodServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    long Answered() const { return answered_; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<long> answered_{0};
};

FloodServer& Server() {
    static FloodServer server;
    return server;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

bool Pump(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void BM_RequestFlood(benchmark::State& state, bool withList) {
    const int rate = static_cast<int>(state.range(0));
    const int seconds = std::getenv("QUORVIX_BENCH_SECONDS")
                            ? std::atoi(std::getenv("QUORVIX_BENCH_SECONDS"))
                            : static_cast<int>(state.range(1));
    const long total = static_cast<long>(rate) * seconds;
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
        std::unique_ptr<RequestListPane> pane;
        if (withList) {
            pane = std::make_unique<RequestListPane>();
            pane->resize(1000, 600);
            pane->show();
            pane->Watch(browser->Traffic(), browser);
        }
        const long before = Server().Answered();
        const long rssBefore = ResidentKb();
        const std::string prefix = Server().Url("/r?n=");
        // The rows of the flood the list holds, and every row it let go.
        long failed = 0;
        const auto listed = [&] {
            if (!pane) return std::pair<long, long>{0, 0};
            const RequestTable& table = pane->Model().Table();
            long rows = 0;
            failed = 0;
            for (std::size_t i = 0; i < table.Size(); ++i) {
                const HarEntry& e = *table.Row(i).entry;
                if (e.request.url.rfind(prefix, 0) != 0) continue;
                ++rows;
                if (StatusClassOf(e) == StatusClass::Failed) ++failed;
            }
            return std::pair<long, long>{rows, static_cast<long>(table.Dropped())};
        };
        QElapsedTimer elapsed;
        elapsed.start();
        double maxWait = 0, p99Wait = 0;
        {
            LoopLateness lateness;
            NavigateRequest r;
            r.url = Server().Url("/requests.html?rate=" + std::to_string(rate) +
                                 "&seconds=" + std::to_string(seconds));
            browser->Navigate2(r);
            // Until every request is answered, or the server has heard nothing for two seconds
            // after the flood's time (a request the browser gave up is a failed row).
            long heard = 0;
            QElapsedTimer quiet;
            quiet.start();
            const bool ended = Pump(
                [&] {
                    const long now = Server().Answered() - before;
                    if (now != heard) {
                        heard = now;
                        quiet.restart();
                    }
                    return now >= total ||
                           (elapsed.elapsed() > seconds * 1000 && quiet.elapsed() > 2000);
                },
                (seconds + 60) * 1000);
            if (!ended) {
                state.SkipWithError("the flood did not end");
                return;
            }
            // The list reads the capture's news on a timer of its own: a moment to catch up.
            if (pane) {
                Pump(
                    [&] {
                        const auto [rows, dropped] = listed();
                        return rows + dropped >= total;
                    },
                    5000);
            }
            maxWait = lateness.Max();
            p99Wait = lateness.P99();
        }
        state.SetIterationTime(static_cast<double>(elapsed.nsecsElapsed()) / 1e9);
        const auto [rows, dropped] = listed();
        state.counters["max_wait_ms"] = maxWait;
        state.counters["p99_wait_ms"] = p99Wait;
        state.counters["server_got"] = static_cast<double>(Server().Answered() - before);
        state.counters["listed"] = static_cast<double>(rows);
        state.counters["dropped"] = static_cast<double>(dropped);
        state.counters["failed_rows"] = static_cast<double>(failed);
        // The document was listed first and dropped first: only requests of the flood count.
        state.counters["unaccounted"] =
            pane ? static_cast<double>(std::max(0L, total - rows - std::max(0L, dropped - 1))) : 0;
        state.counters["rss_growth_mb"] = static_cast<double>(ResidentKb() - rssBefore) / 1024;
        if (pane) pane->Unwatch();
        pane.reset();
        browser->Quit();
        Pump([&] { return browser->HasQuit(); }, 5000);
    }
}

BENCHMARK_CAPTURE(BM_RequestFlood, list_shown, true)
    ->Args({1000, 15})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RequestFlood, no_list_peer, false)
    ->Args({1000, 15})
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
