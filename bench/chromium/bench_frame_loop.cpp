// A page faster than its trace: the quorvix executable, with default settings and both log files
// on, loads a page whose five frames a script sends somewhere else as fast as timers run, for a
// while; then SIGTERM. Reported: the program's resident memory as the loop goes on (it must stay
// bounded), the frame navigations traced and left out, the requests the server saw, and the time
// from SIGTERM to the program's end (goal: under 1 s). Side by side in the same run, the peer: the
// same program on a plain page that does nothing after it has loaded.
//
// Each iteration is one run of the program; --benchmark_repetitions gives the spread.

#include <benchmark/benchmark.h>
#include <signal.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/codec/cp932.h"
#include "e2e/program_process.h"
#include "e2e/test_server.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

TestServer& Server() {
    static TestServer server;
    return server;
}

long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (StartsWith(line, "VmRSS:")) return std::stol(line.substr(6));
    return 0;
}

// How often the CP932 text occurs in the file, and the sum of the numbers that follow it.
std::pair<long, long> Count(const std::string& text, const std::string& needle) {
    long found = 0, sum = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++found;
        sum += std::atol(text.c_str() + at + needle.size());
    }
    return {found, sum};
}

void BM_ProgramOnAPage(benchmark::State& state, const char* path) {
    const int seconds = std::getenv("QUORVIX_BENCH_SECONDS")
                            ? std::atoi(std::getenv("QUORVIX_BENCH_SECONDS"))
                            : static_cast<int>(state.range(0));
    for (auto _ : state) {
        QTemporaryDir folder;
        const fs::path root = folder.path().toStdString();
        const fs::path settings = root / "bench.ini";
        std::ofstream(settings, std::ios::binary)
            << "TraceMode=1\r\nResultMode=1\r\nLogSubDir=0\r\nLogRootDir=" << root.string()
            << "\r\n";
        Server().ClearRequests();
        Program program({QUORVIX_EXECUTABLE, "-p", settings.string(), "-home", Server().Url(path)},
                        HeadlessOverrides(root / "profile"), root);
        std::vector<long> rss;
        for (int s = 0; s < seconds; ++s) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            rss.push_back(ResidentKb(program.Pid()));
        }
        const Clock::time_point signalled = Clock::now();
        program.Signal(SIGTERM);
        if (!WaitUntil([&] { return program.Poll().has_value(); }, std::chrono::seconds(20))) {
            state.SkipWithError("the program did not end after SIGTERM");
            return;
        }
        const double endMs =
            std::chrono::duration<double, std::milli>(Clock::now() - signalled).count();
        state.SetIterationTime(endMs / 1000);
        const std::string log = ReadAll(root / "Mirelo00.txt");
        const auto frames = Count(log, Sjis("[ﾌﾚｰﾑ更新開始] : URL="));
        const auto leftOut = Count(log, Sjis("[ﾄﾚｰｽ省略] : 省略したﾅﾋﾞｹﾞｰﾄ="));
        const std::size_t early = rss.size() > 5 ? 4 : 0;
        state.counters["sigterm_ms"] = endMs;
        state.counters["rss_5s_mb"] = static_cast<double>(rss[early]) / 1024;
        state.counters["rss_end_mb"] = static_cast<double>(rss.back()) / 1024;
        state.counters["growth_mb_s"] = static_cast<double>(rss.back() - rss[early]) / 1024 /
                                        static_cast<double>(rss.size() - 1 - early);
        state.counters["frames_traced"] = static_cast<double>(frames.first);
        state.counters["left_out"] = static_cast<double>(leftOut.second);
        state.counters["requests"] =
            static_cast<double>(Server().RequestsFor("/plain.html").size());
    }
}

BENCHMARK_CAPTURE(BM_ProgramOnAPage, frame_loop, "/frame-loop.html")
    ->Arg(20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgramOnAPage, plain_page_peer, "/plain.html")
    ->Arg(20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
