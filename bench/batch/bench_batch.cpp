// What a batch run costs: the same local pages loaded by `quorvix --batch` (the executable, with
// its trace windows, log files, summary and archive, --settle 0 so that a page is done at its
// top-level DocumentComplete) and by plain headless Chromium driven only by Page.navigate and its
// load event, each from the start of its process to its end, the runs alternating in one run of
// the benchmark. Start-up (to the first page's request at the server) is reported on its own. And
// the pages per second of 200 pages with --jobs 1, 2, 4 and 8, beside plain Chromium loading them
// in as many windows. And the program's CPU per page at the start and at the end of 2,000 pages.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_process.h"
#include "e2e/test_server.h"
#include "plain_chromium.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int EnvNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

TestServer& Server() {
    static TestServer server;
    return server;
}

// The pages of one run: plain pages and framesets (a same-origin and a cross-origin frame) in
// turn, each URL new to the run.
std::vector<std::string> Pages(int count, const std::string& run) {
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i) {
        const std::string path = i % 2 ? "/frameset.html" : "/plain.html";
        urls.push_back(Server().Url(path + "?" + run + "-" + std::to_string(i)));
    }
    return urls;
}

struct Timing {
    double wallMs = -1;     // start of the process to its end
    double startupMs = -1;  // start to the first page's request at the server
    double peakMb = 0;      // the quorvix process's peak resident size (VmHWM)
    double LoadMs() const { return wallMs - startupMs; }
};

// When the server got its first request of the run (its first page), from the start.
double FirstRequestMs(Clock::time_point start, const std::string& firstUrl) {
    const std::string query = firstUrl.substr(firstUrl.find('?') + 1);
    for (const ReceivedRequest& r : Server().Requests())
        if (r.query == query && r.arrived >= start) return Ms(r.arrived - start);
    return -1;
}

// VmHWM of the process, in MB; 0 when it is gone.
double PeakMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

Timing RunBatch(const std::vector<std::string>& urls, int jobs, int windowsPerBrowser = 4) {
    QTemporaryDir folder;
    std::vector<std::string> argv{QUORVIX_EXECUTABLE,
                                  "--batch",
                                  "--out",
                                  folder.filePath(QStringLiteral("out")).toStdString(),
                                  "--settle",
                                  "0",
                                  "--jobs",
                                  std::to_string(jobs),
                                  "--windows-per-browser",
                                  std::to_string(windowsPerBrowser)};
    argv.insert(argv.end(), urls.begin(), urls.end());
    const std::filesystem::path root = folder.path().toStdString();
    Server().ClearRequests();
    Timing t;
    const Clock::time_point start = Clock::now();
    {
        Program program(argv, {"QUORVIX_PROFILE", "QUORVIX_BROWSER_ARGS"}, root,
                        ProgramStreams{{}, root / "stdout.txt", root / "stderr.txt"});
        // The program's own peak (its Chromiums are not in it), read until it ends.
        while (program.Running() && Clock::now() - start < std::chrono::minutes(10)) {
            t.peakMb = std::max(t.peakMb, PeakMb(program.Pid()));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (program.WaitForExit(std::chrono::seconds(10)) != 0) return t;
    }
    t.wallMs = Ms(Clock::now() - start);
    t.startupMs = FirstRequestMs(start, urls.front());
    return t;
}

// Plain headless Chromium (see plain_chromium.h) in as many windows as jobs, over as many
// Chromium processes as the batch run of the same row.
Timing RunPlain(const std::vector<std::string>& urls, int jobs = 1, int windowsPerBrowser = 64) {
    QTemporaryDir profiles;
    Server().ClearRequests();
    Timing t;
    const Clock::time_point start = Clock::now();
    if (!LoadInPlainChromium(urls, {jobs, windowsPerBrowser, profiles.path().toStdString()}))
        return t;
    t.wallMs = Ms(Clock::now() - start);
    t.startupMs = FirstRequestMs(start, urls.front());
    return t;
}

void BM_BatchVersusPlainChromium(benchmark::State& state) {
    // QUORVIX_BENCH_RUNS overrides the number of runs per arm.
    const int runs = EnvNumber("QUORVIX_BENCH_RUNS", static_cast<int>(state.range(1)));
    const int pages = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<double> batch, plain, batchStart, plainStart, batchLoad, plainLoad;
        // Warm both (the binaries in the page cache, the server's first connections).
        RunBatch(Pages(2, "warm-b"), 1);
        RunPlain(Pages(2, "warm-p"));
        for (int i = 0; i < runs; ++i) {
            Timing b, p;
            // Alternate which arm goes first, so neither always meets a warmer machine.
            if (i % 2) {
                b = RunBatch(Pages(pages, "b" + std::to_string(i)), 1);
                p = RunPlain(Pages(pages, "p" + std::to_string(i)));
            } else {
                p = RunPlain(Pages(pages, "p" + std::to_string(i)));
                b = RunBatch(Pages(pages, "b" + std::to_string(i)), 1);
            }
            if (b.wallMs < 0 || p.wallMs < 0 || b.startupMs < 0 || p.startupMs < 0) {
                state.SkipWithError("a run did not finish");
                return;
            }
            batch.push_back(b.wallMs);
            plain.push_back(p.wallMs);
            batchStart.push_back(b.startupMs);
            plainStart.push_back(p.startupMs);
            batchLoad.push_back(b.LoadMs());
            plainLoad.push_back(p.LoadMs());
        }
        const double mb = Median(batch), mp = Median(plain);
        state.SetIterationTime(mb / 1000);
        state.counters["batch_ms"] = mb;
        state.counters["plain_ms"] = mp;
        state.counters["ratio"] = mb / mp;
        state.counters["batch_startup_ms"] = Median(batchStart);
        state.counters["plain_startup_ms"] = Median(plainStart);
        state.counters["batch_after_startup_ms"] = Median(batchLoad);
        state.counters["plain_after_startup_ms"] = Median(plainLoad);
        state.counters["after_startup_ratio"] = Median(batchLoad) / Median(plainLoad);
        state.counters["runs"] = runs;
    }
}

// The pages per second of --jobs N, beside plain Chromium loading the same number of pages in N
// windows.
void BM_BatchJobs(benchmark::State& state) {
    const int jobs = static_cast<int>(state.range(0));
    const int group = static_cast<int>(state.range(1));
    // QUORVIX_BENCH_PAGES overrides the number of pages.
    const int pages = EnvNumber("QUORVIX_BENCH_PAGES", 200);
    for (auto _ : state) {
        const std::string run = "j" + std::to_string(jobs);
        const Timing b = RunBatch(Pages(pages, run + "b" + std::to_string(group)), jobs, group);
        const Timing p = RunPlain(Pages(pages, run + "p"), jobs, group);
        if (b.wallMs < 0 || b.startupMs < 0 || p.wallMs < 0 || p.startupMs < 0) {
            state.SkipWithError("a run did not finish");
            return;
        }
        state.SetIterationTime(b.wallMs / 1000);
        state.counters["wall_ms"] = b.wallMs;
        state.counters["startup_ms"] = b.startupMs;
        // The pages after start-up: what more windows can speed up.
        state.counters["pages_per_s"] = pages / (b.LoadMs() / 1000);
        state.counters["plain_pages_per_s"] = pages / (p.LoadMs() / 1000);
        // Whole processes: the batch run opens its further windows after its first page, inside
        // the time after start-up, where the plain driver opens them before its first page.
        state.counters["whole_pages_per_s"] = pages / (b.wallMs / 1000);
        state.counters["plain_whole_pages_per_s"] = pages / (p.wallMs / 1000);
        state.counters["pages"] = pages;
        state.counters["quorvix_peak_mb"] = b.peakMb;
    }
}

// The program's own CPU time (user and system, in ms) from /proc, to the nanosecond: the time on
// a CPU of each of its threads (schedstat), as the 10 ms ticks of stat would give 100 pages of 2 ms
// a page to 5 % only. Where the kernel has no schedstat, the ticks.
double CpuMs(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    double ns = 0;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double onCpu = 0;
        if (schedstat >> onCpu) {
            ns += onCpu;
            any = true;
        }
    }
    if (any) return ns / 1e6;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    return (utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A batch run of many pages: the program's CPU per page over the first 100 pages after the first
// and over the last 100, read from /proc as the lines of the pages come out. What grows with the
// pages written (the summary's rewrite after each page) shows as their ratio.
void BM_BatchCostOverManyPages(benchmark::State& state) {
    const int pages = EnvNumber("QUORVIX_BENCH_PAGES", static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QTemporaryDir folder;
        const std::filesystem::path root = folder.path().toStdString();
        std::string list;
        for (int i = 0; i < pages; ++i)
            list += Server().Url("/plain.html?grow-" + std::to_string(i)) + "\n";
        std::ofstream(root / "urls.txt") << list;
        const std::vector<std::string> argv{
            QUORVIX_EXECUTABLE, "--batch", "--out", (root / "out").string(), "--settle", "0", "-"};
        Program program(
            argv, {"QUORVIX_PROFILE", "QUORVIX_BROWSER_ARGS"}, root,
            ProgramStreams{root / "urls.txt", root / "stdout.txt", root / "stderr.txt"});
        // CPU time when each line count was first seen.
        const int marks[] = {1, 101, pages - 100, pages};
        double cpu[4] = {-1, -1, -1, -1};
        std::ifstream out;
        std::size_t lines = 0;
        const Clock::time_point start = Clock::now();
        while (cpu[3] < 0 && Clock::now() - start < std::chrono::minutes(20)) {
            if (!out.is_open()) out.open(root / "stdout.txt");
            out.clear();
            for (std::string line; std::getline(out, line);) ++lines;
            const double now = CpuMs(program.Pid());
            for (int m = 0; m < 4; ++m)
                if (cpu[m] < 0 && lines >= static_cast<std::size_t>(marks[m])) cpu[m] = now;
            if (!program.Running()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (program.WaitForExit(std::chrono::minutes(1)) != 0 || cpu[3] < 0) {
            state.SkipWithError("the run did not finish");
            return;
        }
        const double first = (cpu[1] - cpu[0]) / 100, last = (cpu[3] - cpu[2]) / 100;
        state.SetIterationTime(Ms(Clock::now() - start) / 1000);
        state.counters["first100_cpu_ms_per_page"] = first;
        state.counters["last100_cpu_ms_per_page"] = last;
        state.counters["last_over_first"] = last / first;
        state.counters["summary_kb"] =
            static_cast<double>(std::filesystem::file_size(root / "out" / "summary.json")) / 1024;
        state.counters["pages"] = pages;
    }
}

BENCHMARK(BM_BatchVersusPlainChromium)
    ->Args({20, 5})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// {jobs, windows per Chromium}: 64 keeps every window in the one Chromium.
BENCHMARK(BM_BatchJobs)
    ->Args({1, 64})
    ->Args({2, 64})
    ->Args({2, 1})
    ->Args({4, 64})
    ->Args({4, 1})
    ->Args({4, 2})
    ->Args({8, 64})
    ->Args({8, 1})
    ->Args({8, 2})
    ->Args({8, 4})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchCostOverManyPages)
    ->Arg(2000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The plain arm's Chromium is headless like the batch run's.
    setenv("QUORVIX_BROWSER_ARGS", "--headless", 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
