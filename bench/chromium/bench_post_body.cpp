// A page that posts one form field of many megabytes: the quorvix executable, with default
// settings, every trace item and both log files on, loads a page that waits a moment at rest and
// then posts the field. Reported: the program's resident memory at rest, its peak above that
// (`peak_above_mb`) and beyond the body itself (`beyond_body_mb`; goal for 50 MB: under 200 MB),
// that peak in bodies as sent (`peak_bodies`; goal for 50 MB of kana, 150 MB on the wire: about
// 3), and the time from the server's receipt of the whole body until the log file holds its end
// (goal: under 1 s). The field is ASCII, or kana in UTF-8 or Shift_JIS. Side by side in the same
// run, the peer: the same program posting a field of 1 KB.
//
// Each iteration is one run of the program; --benchmark_repetitions gives the spread.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "e2e/local_server.h"
#include "e2e/program_process.h"
#include "e2e/test_server.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// What the field holds: N bytes of 'x', or kana ("あ") of N bytes in the page's charset, UTF-8
// (three bytes a character) or Shift_JIS (two); the browser sends each kana byte as %XX, three
// times N on the wire.
enum Kind { kAscii = 0, kUtf8Kana = 1, kShiftJisKana = 2 };

// /post.html?n=N&kind=K posts a field of N bytes of that kind, then "END", 1.5 s after its load.
class PostServer {
public:
    PostServer() {
        server_.Get("/post.html", [this](const httplib::Request& req, httplib::Response& res) {
            pageAskedAt.store(Clock::now().time_since_epoch().count());
            const std::size_t n = std::stoul(req.get_param_value("n"));
            const int kind = std::stoi(req.get_param_value("kind"));
            const std::string charset = kind == kShiftJisKana ? "Shift_JIS" : "utf-8";
            const std::string repeated =
                kind == kAscii
                    ? "'x'.repeat(" + std::to_string(n) + ")"
                    : "'\\u3042'.repeat(" + std::to_string(n / (kind == kUtf8Kana ? 3 : 2)) + ")";
            res.set_content(
                "<!DOCTYPE html><html><head><meta charset=\"" + charset +
                    "\"><title>post</title></head>"
                    "<body><form method=\"post\" action=\"/upload\"><input type=\"hidden\" "
                    "name=\"data\"></form><script>window.addEventListener('load', () => "
                    "setTimeout(() => { const f = document.forms[0]; f.data.value = " +
                    repeated + " + 'END'; f.submit(); }, 1500));</script></body></html>",
                "text/html; charset=" + charset);
        });
        ServeCountedUploads(server_, "/upload", [this](std::size_t size) {
            uploaded.store(size);
            uploadedAt.store(Clock::now().time_since_epoch().count());
        });
        ServeLikeAPlainServer(server_);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PostServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    void Clear() {
        pageAskedAt.store(0);
        uploaded.store(0);
        uploadedAt.store(0);
    }

    std::atomic<Clock::rep> pageAskedAt{0}, uploadedAt{0};
    std::atomic<std::size_t> uploaded{0};

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

PostServer& Server() {
    static PostServer server;
    return server;
}

long StatusKb(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (StartsWith(line, key)) return std::stol(line.substr(key.size()));
    return 0;
}

// Whether the file holds the text yet; reads only what was added since the last call, in one
// piece, so that looking costs the measurement little.
class FileWatch {
public:
    FileWatch(fs::path path, std::string text) : path_(std::move(path)), text_(std::move(text)) {}
    bool Holds() {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(path_, error);
        if (error || size <= scanned_) return false;
        std::ifstream file(path_, std::ios::binary);
        if (!file) return false;
        file.seekg(static_cast<std::streamoff>(scanned_));
        std::string window = carry_;
        const std::size_t kept = window.size();
        window.resize(kept + static_cast<std::size_t>(size - scanned_));
        file.read(window.data() + kept, static_cast<std::streamsize>(size - scanned_));
        window.resize(kept + static_cast<std::size_t>(file.gcount()));
        if (window.find(text_) != std::string::npos) return true;
        scanned_ += window.size() - kept;
        carry_ = window.substr(window.size() - std::min(window.size(), text_.size()));
        return false;
    }

private:
    fs::path path_;
    std::string text_;
    std::uintmax_t scanned_ = 0;
    std::string carry_;
};

// Looks every 2 ms: WaitUntil's tenth of a second would be a good part of what is measured.
constexpr auto kClosely = std::chrono::milliseconds(2);

void BM_ProgramPostsAField(benchmark::State& state) {
    const auto field = static_cast<std::size_t>(state.range(0));
    const auto kind = static_cast<int>(state.range(1));
    // The body on the wire: kana bytes are escaped.
    const std::size_t wire = kind == kAscii ? field : 3 * field;
    for (auto _ : state) {
        QTemporaryDir folder;
        const fs::path root = folder.path().toStdString();
        const fs::path settings = root / "bench.ini";
        std::ofstream(settings, std::ios::binary)
            << "TraceMode=1\r\nResultMode=1\r\nLogSubDir=0\r\nTraceDescriptions=3FFF\r\n"
               "BreakPoints=0\r\nLogRootDir="
            << root.string() << "\r\n";
        Server().Clear();
        Program program({QUORVIX_EXECUTABLE, "-p", settings.string(), "-home",
                         Server().Url("/post.html?n=" + std::to_string(field) +
                                      "&kind=" + std::to_string(kind))},
                        HeadlessOverrides(root / "profile"), root);
        // At rest: the page has loaded and been traced, the field is not yet filled.
        if (!WaitUntil([] { return Server().pageAskedAt.load() != 0; }, std::chrono::seconds(60))) {
            state.SkipWithError("the page was not asked for");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const long restKb = StatusKb(program.Pid(), "VmRSS:");
        // The field's line ends the trace's POST data: "data=xxx...END" and CR LF.
        const fs::path log = root / "Mirelo00.txt";
        FileWatch watch(log, "END\r\n");
        if (!WaitUntil([&] { return Server().uploaded.load() >= wire; }, std::chrono::seconds(120),
                       kClosely) ||
            !WaitUntil([&] { return watch.Holds() || !program.Running(); },
                       std::chrono::seconds(60), kClosely)) {
            state.SkipWithError("the body did not reach the log");
            return;
        }
        const double tracedMs =
            std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch() -
                                                      Clock::duration(Server().uploadedAt.load()))
                .count();
        // Let what the trace and the capture keep settle, then read the high-water mark.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const long peakKb = StatusKb(program.Pid(), "VmHWM:");
        const long endKb = StatusKb(program.Pid(), "VmRSS:");
        state.SetIterationTime(tracedMs / 1000);
        state.counters["rest_mb"] = static_cast<double>(restKb) / 1024;
        state.counters["peak_above_mb"] = static_cast<double>(peakKb - restKb) / 1024;
        state.counters["beyond_body_mb"] =
            static_cast<double>(peakKb - restKb) / 1024 - static_cast<double>(field) / (1 << 20);
        // The peak above rest in bodies as sent (goal for the kana bodies: about 3).
        state.counters["peak_bodies"] =
            static_cast<double>(peakKb - restKb) * 1024 / static_cast<double>(wire);
        state.counters["after_mb"] = static_cast<double>(endKb - restKb) / 1024;
        state.counters["log_mb"] = static_cast<double>(fs::file_size(log)) / (1 << 20);
    }
}

BENCHMARK(BM_ProgramPostsAField)
    ->ArgNames({"bytes", "kind"})
    ->Args({50 << 20, kAscii})
    ->Args({50 << 20, kUtf8Kana})
    ->Args({50 << 20, kShiftJisKana})
    ->Args({1 << 10, kAscii})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
