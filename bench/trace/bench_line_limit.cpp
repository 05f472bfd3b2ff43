// The memory of a trace at its line limit, side by side with its floor in one run:
//
// - TraceAtLineLimit/pages: a trace window with LogLimit 10,000 and the timing-results window,
//   fed page loads from a fake browser whose URLs are 16 KB long (a query of one long value), each
//   load traced with the default items and its timing table. Reported: `shown_MB`, the text that
//   the two views show (UTF-16, as Qt holds it); `heap_MB`, the heap in use above what it was
//   before the first load (glibc's mallinfo2: what the program holds, whatever the allocator keeps
//   back); `rss_MB`, the resident size above the same point; and `heap_per_shown`, the goal's
//   ratio (at most about 1.5).
// - PlainTextEditHolding/pages: the floor, a plain QPlainTextEdit of the same size that holds the
//   same shown text, appended the same way in batches, with the same three figures.
//
// Run (offscreen): QT_QPA_PLATFORM=offscreen build/bench/trace/bench_line_limit

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <cstring>
#include <fstream>
#include <string>

#include "fakes/fake_browser.h"
#include "gui/app/quorvix_app.h"
#include "gui/framework/doc_template.h"
#include "gui/framework/edit_view.h"
#include "gui/timing/timing_results_document.h"
#include "gui/trace/trace_document.h"
#include "gui/windows/main_window.h"
#include "window_bench.h"

namespace {

QuorvixApp* app = nullptr;
FakeBrowserFactory* browsers = nullptr;

constexpr int kLineLimit = 10000;
constexpr std::size_t kUrlBytes = 16 << 10;

double Megabytes(double bytes) { return bytes / (1 << 20); }

std::int64_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

std::int64_t Resident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    }
    return 0;
}

void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

std::string Url(int page) {
    std::string url = "http://127.0.0.1/p/" + std::to_string(page) + ".html?q=";
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    while (url.size() < kUrlBytes) url += letters;
    url.resize(kUrlBytes);
    return url;
}

std::int64_t ShownBytes(const QPlainTextEdit& view) {
    return static_cast<std::int64_t>(view.document()->characterCount()) * 2;
}

void Report(benchmark::State& state, std::int64_t shown, std::int64_t heap, std::int64_t rss) {
    state.counters["shown_MB"] = Megabytes(static_cast<double>(shown));
    state.counters["heap_MB"] = Megabytes(static_cast<double>(heap));
    state.counters["rss_MB"] = Megabytes(static_cast<double>(rss));
    state.counters["heap_per_shown"] = shown > 0 ? static_cast<double>(heap) / shown : 0;
}

// The shown text of the last trace run, for the floor to hold.
QString lastTraceText, lastTimingText;

void TraceAtLineLimit(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    for (auto _ : state) {
        app->LogLimit = kLineLimit;
        app->OpenTimingResults();
        Settle();
        malloc_trim(0);
        const std::int64_t heapBefore = HeapInUse(), rssBefore = Resident();
        app->MainFrame()->ExecuteCommand(57600);
        std::shared_ptr<FakeBrowser> browser = browsers->Last();
        auto* doc = qobject_cast<TraceDocument*>(app->Template(0)->Documents().back());
        for (int page = 0; page < pages; ++page) {
            browser->LoadPage(MakeFakePage(Url(page)));
            QCoreApplication::processEvents();
        }
        Settle();
        const auto* traceView = doc->FirstView();
        const auto* timingView = app->timingDocument->FirstView();
        const std::int64_t shown = ShownBytes(*traceView) + ShownBytes(*timingView);
        Report(state, shown, HeapInUse() - heapBefore, Resident() - rssBefore);
        state.counters["trace_lines"] = traceView->blockCount();
        lastTraceText = traceView->toPlainText();
        lastTimingText = timingView->toPlainText();
        app->TraceCloseNoSave = 1;
        app->ResultCloseNoSave = 1;
        doc->OnCloseDocument();
        app->CloseTimingResults();
        Settle();
    }
}

// The floor: Qt holding the same text in a view of the same kind.
void PlainTextEditHolding(benchmark::State& state) {
    for (auto _ : state) {
        Settle();
        malloc_trim(0);
        const std::int64_t heapBefore = HeapInUse(), rssBefore = Resident();
        {
            QPlainTextEdit trace, timing;
            for (QPlainTextEdit* view : {&trace, &timing}) {
                view->setReadOnly(true);
                view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
                view->resize(800, 500);
                view->show();
            }
            trace.setPlainText(lastTraceText);
            timing.setPlainText(lastTimingText);
            Settle();
            const std::int64_t shown = ShownBytes(trace) + ShownBytes(timing);
            Report(state, shown, HeapInUse() - heapBefore, Resident() - rssBefore);
        }
        Settle();
    }
}

}  // namespace

// Argument: the number of page loads (the trace reaches its line limit within the first ones).
BENCHMARK(TraceAtLineLimit)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(3000)->Iterations(1);
BENCHMARK(PlainTextEditHolding)->Unit(benchmark::kMillisecond)->Arg(3000)->Iterations(1);

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, "bench_line_limit", /*showMainFrame=*/true,
                               [](const WindowBench& bench) {
                                   app = &bench.app;
                                   browsers = &bench.browsers;
                               });
}
