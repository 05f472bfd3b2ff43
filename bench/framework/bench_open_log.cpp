// "ログファイルを開く" on a long trace log, side by side with its peers in one run:
//
// - OpenLog/MB: a saved trace log of MB megabytes (CP932, CR LF, the lines a trace writes) opened
//   through the program's own path (AppBase::OpenDocumentFile: read in slices, indexed, shown in
//   a file view in a window of 1000 x 700 pixels, painted once); the time and the peak resident
//   memory above what was resident before. The window is closed after each.
// - OpenLogAndCount/MB: the same, then the find bar over it: "page24999" typed at once and the
//   count of every match finished (FindBar::Refresh); its time is in the figure too.
// - TypeMissing/MB: in the opened log, a pattern that is nowhere typed key by key ("z" to
//   "zq9x"), each key a search around the whole text from the top, and a repaint.
// - EditViewOpen/MB, the peer: the same bytes put into the trace view's own edit view a slice at
//   a time (EditView::SetTextCp932InSlices), as "ログファイルを開く" did before, and painted.
// - ReadOnly/MB, the floor: the file read into one buffer with read(2).
//
// Run (offscreen, or under Xvfb):
//   QT_QPA_PLATFORM=offscreen build/bench/framework/bench_open_log

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "../trace/window_bench.h"
#include "core/codec/cp932.h"
#include "gui/app/quorvix_app.h"
#include "gui/framework/doc_template.h"
#include "gui/framework/document.h"
#include "gui/framework/edit_view.h"
#include "gui/framework/find_bar.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/qt_text.h"
#include "gui/trace/trace_view.h"
#include "gui/windows/main_window.h"

namespace {

QuorvixApp* app = nullptr;
QTemporaryDir* logFolder = nullptr;

// VmRSS or VmHWM of this process in bytes.
std::int64_t Status(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::strlen(key))) * 1024;
    }
    return 0;
}

// Forgets the peak so far: VmHWM starts again from the resident size.
void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A saved trace log of about mb megabytes: groups of the lines a trace writes.
std::string LogPath(int mb) {
    const std::string path = logFolder->path().toStdString() + "/log" + std::to_string(mb) + ".txt";
    if (std::ifstream(path).good()) return path;
    std::ofstream out(path, std::ios::binary);
    const std::size_t want = static_cast<std::size_t>(mb) << 20;
    std::size_t written = 0;
    for (int g = 0; written < want; ++g) {
        const std::string n = std::to_string(g);
        std::string group = "----------\r\n";
        group += Sjis("[全体更新開始] : URL=http://127.0.0.1:8080/page") + n + ".html\r\n";
        group += "TargetFrame=\r\n<Cookie> Decode=U\r\nSID=abc" + n + "; theme=dark\r\n";
        group += Sjis("[全体受信] 2004/03/15 09:30:12.345\r\n");
        group += Sjis("DocTitle=ﾄｯﾌﾟﾍﾟｰｼﾞ ") + n + "\r\nDocSize=12345 Mime=text/html\r\n";
        out << group;
        written += group.size();
    }
    return path;
}

void Report(benchmark::State& state, double peakAbove, int mb) {
    state.counters["peak_above_MB"] = peakAbove / (1 << 20);
    state.counters["peak_per_file"] = peakAbove / (static_cast<double>(mb) * (1 << 20));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            (std::int64_t{mb} << 20));
}

void Open(benchmark::State& state, bool count) {
    const int mb = static_cast<int>(state.range(0));
    const std::string path = LogPath(mb);
    double peakAbove = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Settle();
        const std::int64_t before = Status("VmRSS:");
        ResetPeak();
        state.ResumeTiming();
        Document* doc = app->OpenDocumentFile(path);
        if (!doc) {
            state.SkipWithError("the log did not open");
            return;
        }
        MdiChild* child = doc->FirstView()->GetParentFrame();
        child->resize(1000, 700);
        child->repaint();
        if (count) {
            FindBar* bar = child->GetFindBar();
            bar->Open();
            bar->Field()->setText(QStringLiteral("page24999"));
            bar->Refresh();
            benchmark::DoNotOptimize(bar->MatchCount());
        }
        state.counters["resident_after_MB"] =
            static_cast<double>(Status("VmRSS:") - before) / (1 << 20);
        state.PauseTiming();
        peakAbove = static_cast<double>(Status("VmHWM:") - before);
        doc->OnCloseDocument();
        Settle();
        state.ResumeTiming();
    }
    Report(state, peakAbove, mb);
}

void OpenLog(benchmark::State& state) { Open(state, false); }
void OpenLogAndCount(benchmark::State& state) { Open(state, true); }

void TypeMissing(benchmark::State& state) {
    const int mb = static_cast<int>(state.range(0));
    Document* doc = app->OpenDocumentFile(LogPath(mb));
    if (!doc) {
        state.SkipWithError("the log did not open");
        return;
    }
    MdiChild* child = doc->FirstView()->GetParentFrame();
    child->resize(1000, 700);
    FindBar* bar = child->GetFindBar();
    bar->Open();
    for (auto _ : state) {
        // Each key searches the whole text round from the top and finds nothing.
        for (const char* typed : {"z", "zq", "zq9", "zq9x"}) {
            bar->Field()->setText(QLatin1String(typed));
            child->repaint();
        }
        state.PauseTiming();
        bar->Field()->clear();
        Settle();
        state.ResumeTiming();
    }
    doc->OnCloseDocument();
    Settle();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4 *
                            (std::int64_t{mb} << 20));
}

void EditViewOpen(benchmark::State& state) {
    const int mb = static_cast<int>(state.range(0));
    const std::string path = LogPath(mb);
    double peakAbove = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Settle();
        const std::int64_t before = Status("VmRSS:");
        ResetPeak();
        state.ResumeTiming();
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        {
            TraceView view;
            view.setReadOnly(true);
            view.resize(1000, 700);
            view.show();
            view.SetTextCp932InSlices(bytes, std::size_t{1} << 20, [](std::size_t) {
                QCoreApplication::processEvents();
                return true;
            });
            view.repaint();
            state.PauseTiming();
            peakAbove = static_cast<double>(Status("VmHWM:") - before);
        }
        Settle();
        state.ResumeTiming();
    }
    Report(state, peakAbove, mb);
}

void ReadOnly(benchmark::State& state) {
    const int mb = static_cast<int>(state.range(0));
    const std::string path = LogPath(mb);
    double peakAbove = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t before = Status("VmRSS:");
        ResetPeak();
        state.ResumeTiming();
        std::string bytes(static_cast<std::size_t>(mb) << 20, '\0');
        const int fd = ::open(path.c_str(), O_RDONLY);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
        state.PauseTiming();
        peakAbove = static_cast<double>(Status("VmHWM:") - before);
        state.ResumeTiming();
    }
    Report(state, peakAbove, mb);
}

}  // namespace

BENCHMARK(OpenLog)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenLogAndCount)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TypeMissing)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
// The peer takes seconds and gigabytes at 100 MB: one pass of it.
BENCHMARK(EditViewOpen)
    ->Arg(25)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ReadOnly)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // A fixed threshold: blocks of a megabyte and more come from the system and go back to it
    // when freed, in every iteration alike (glibc's own threshold rises after the first frees,
    // and a later iteration would reuse the heap that an earlier one left resident).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    return RunWindowBenchmarks(argc, argv, "bench_open_log", /*showMainFrame=*/true,
                               [](const WindowBench& bench) {
                                   app = &bench.app;
                                   logFolder = &bench.logFolder;
                               });
}
