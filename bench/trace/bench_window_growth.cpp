// What a page load costs the program's windows over a long run, first against last:
//
// - WindowChain/pages: a trace window and the timing-results window (with its waterfall) at the
//   default settings, fed a chain of page loads (a page and one frame) from a fake browser, each
//   load followed by the events it posts (the waterfall's relayout, repaints). Reported: the
//   thread's CPU time per load over the first 100 loads (`first100_ms`) and over the last 100
//   (`last100_ms`), and `growth`, last over first: the goal is at most 1.2.
//
// Run (offscreen): QT_QPA_PLATFORM=offscreen build/bench/trace/bench_window_growth

#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <string>
#include <vector>

#include "fakes/fake_browser.h"
#include "gui/app/quorvix_app.h"
#include "gui/framework/doc_template.h"
#include "gui/trace/trace_document.h"
#include "gui/windows/main_window.h"
#include "window_bench.h"

namespace {

QuorvixApp* app = nullptr;
FakeBrowserFactory* browsers = nullptr;

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void WindowChain(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    for (auto _ : state) {
        app->OpenTimingResults();
        app->MainFrame()->ExecuteCommand(57600);
        Settle();
        std::shared_ptr<FakeBrowser> browser = browsers->Last();
        auto* doc = qobject_cast<TraceDocument*>(app->Template(0)->Documents().back());
        std::vector<double> costs;
        costs.reserve(static_cast<std::size_t>(pages));
        for (int page = 0; page < pages; ++page) {
            const std::string url = "http://127.0.0.1/chain/" + std::to_string(page) + ".html";
            const double start = ThreadCpuMs();
            browser->LoadPage(MakeFakePage(url, {{"f", url + "?frame"}}));
            QCoreApplication::processEvents();
            costs.push_back(ThreadCpuMs() - start);
        }
        auto mean = [&](std::size_t from) {
            double sum = 0;
            for (std::size_t i = from; i < from + 100; ++i) sum += costs[i];
            return sum / 100;
        };
        const double first = mean(0), last = mean(costs.size() - 100);
        state.counters["first100_ms"] = first;
        state.counters["last100_ms"] = last;
        state.counters["growth"] = last / first;
        app->TraceCloseNoSave = 1;
        app->ResultCloseNoSave = 1;
        doc->OnCloseDocument();
        app->CloseTimingResults();
        Settle();
    }
}

}  // namespace

BENCHMARK(WindowChain)->Unit(benchmark::kMillisecond)->Arg(2000)->Iterations(1);

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, "bench_window_growth", /*showMainFrame=*/true,
                               [](const WindowBench& bench) {
                                   app = &bench.app;
                                   browsers = &bench.browsers;
                               });
}
