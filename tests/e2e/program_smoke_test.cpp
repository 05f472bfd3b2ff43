// The whole program, as a user starts it: the real quorvix executable on the offscreen platform
// with headless Chromium, a settings file that turns both log files on, and a home page of the
// local test server. The trace log and the timing results must show the page's navigation, and
// SIGTERM must end the program promptly and take its Chromium with it, leaving both files whole:
// CP932 with CR LF line ends, readable by their owner alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/codec/cp932.h"
#include "core/trace/trace_lines.h"
#include "e2e/page_server.h"
#include "e2e/program_process.h"
#include "e2e/test_server.h"

namespace {

namespace fs = std::filesystem;

class ProgramSmokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvix-smoke-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "logs");
        profile_ = (root_ / "profile").string();
    }
    void TearDown() override {
        program_.reset();
        std::error_code error;
        fs::remove_all(root_, error);
    }

    // Writes the settings file (both log files on, the log folder in the test's folder, every
    // trace item of a navigation but clicks and new windows, then the extra lines) and starts
    // the program on it with the home page.
    // Without a settings text the file does not exist: a first run.
    void Start(const std::string& home, const std::optional<std::string>& extraSettings = "") {
        settings_ = root_ / "smoke.ini";
        if (extraSettings) {
            std::ofstream out(settings_, std::ios::binary);
            out << "TraceMode=1\r\nResultMode=1\r\nTraceDescriptions=00003FFF\r\n"
                << "LogRootDir=" << (root_ / "logs").string() << "\r\n"
                << *extraSettings;
        }
        settingsText_ = ReadAll(settings_);
        program_ = std::make_unique<Program>(
            std::vector<std::string>{QUORVIX_EXECUTABLE, "-p", settings_.string(), "-home", home},
            HeadlessOverrides(profile_), root_);
        ASSERT_TRUE(program_->Started());
    }

    // Waits (bounded) until the first trace window's log and the timing results satisfy the
    // predicate; the files are those of this run's folder (or of the log root).
    bool WaitForLogs(
        const std::function<bool(const std::string& trace, const std::string& results)>& done) {
        return WaitUntil(
            [&] {
                const std::optional<fs::path> folder =
                    withRunFolder_ ? RunFolder() : std::optional<fs::path>(root_ / "logs");
                if (!folder) return false;
                traceFile_ = *folder / "Mirelo00.txt";
                resultsFile_ = *folder / Cp932ToUtf8(Sjis("時間計測結果.txt"));
                return done(ReadAll(traceFile_), ReadAll(resultsFile_));
            },
            std::chrono::seconds(60));
    }

    // The running program with its Chromium gets the signal and must end within 10 s, with exit
    // code 0, its Chromium gone and the settings file untouched (settings are not written at
    // the end).
    void EndWith(int signal) {
        EXPECT_TRUE(program_->Running()) << "the program ended by itself";
        EXPECT_FALSE(ProcessesWith("--user-data-dir=" + profile_).empty()) << "no Chromium of ours";
        program_->Signal(signal);
        EXPECT_TRUE(
            WaitUntil([&] { return program_->Poll().has_value(); }, std::chrono::seconds(10)))
            << "the program did not end within 10 s of signal " << signal;
        if (const std::optional<int> status = program_->Poll()) {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
                << "wait status " << *status;
        }
        EXPECT_TRUE(WaitUntil([&] { return ProcessesWith("--user-data-dir=" + profile_).empty(); },
                              std::chrono::seconds(5)))
            << "Chromium outlived the program";
        EXPECT_EQ(ReadAll(settings_), settingsText_);
    }

    // The run folder that the program made under the log root ("%Y%m%d_%H%M%S").
    std::optional<fs::path> RunFolder() const {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(root_ / "logs", error))
            if (entry.is_directory()) return entry.path();
        return std::nullopt;
    }

    fs::path root_;
    std::string profile_;
    fs::path settings_;
    std::string settingsText_;
    std::unique_ptr<Program> program_;
    fs::path traceFile_, resultsFile_;
    bool withRunFolder_ = true;  // false with LogSubDir=0: the files lie in the log root
};

auto Is(const std::string& want) {
    return [want](const std::string& line) { return line == want; };
}

class ProgramEndSignal : public ProgramSmokeTest, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramEndSignal, TracesTheHomePageIntoBothLogFilesAndEndsWithItsChromium) {
    TestServer server;
    const std::string home = server.Url("/plain.html?smoke");
    Start(home);

    // The first window's browser loads the home page; its trace log and the timing results,
    // both in this run's folder, show it: the laid-out document and the page's row.
    const bool sawNavigation =
        WaitForLogs([&](const std::string& trace, const std::string& results) {
            return trace.find(trace_lines::ContentComplete(home) + "\r\n") != std::string::npos &&
                   results.find("\t" + home + "\r\n") != std::string::npos;
        });
    EXPECT_TRUE(sawNavigation) << "trace log:\n"
                               << ReadAll(traceFile_) << "\ntiming results:\n"
                               << ReadAll(resultsFile_);
    EXPECT_FALSE(server.RequestsFor("/plain.html").empty());
    const std::string traceBefore = ReadAll(traceFile_);
    const std::string resultsBefore = ReadAll(resultsFile_);

    EndWith(GetParam());
    if (!sawNavigation) return;

    // What was there stays.
    const std::string traceText = ReadAll(traceFile_);
    const std::string resultsText = ReadAll(resultsFile_);
    EXPECT_TRUE(StartsWith(traceText, traceBefore));
    EXPECT_TRUE(StartsWith(resultsText, resultsBefore));
    ExpectOwnerOnlyCrLfFiles({traceFile_, resultsFile_});
    const std::vector<std::string> trace =
        CrLfLines(traceText).value_or(std::vector<std::string>{});
    const std::vector<std::string> results =
        CrLfLines(resultsText).value_or(std::vector<std::string>{});

    // The trace: the group of the request (separator, start line, the URL arguments under their
    // heading), then the groups of the response and of the laid-out document, in that order.
    const std::optional<std::size_t> startAt =
        FindLine(trace, Is(trace_lines::NavigationStart(true, home)));
    ASSERT_TRUE(startAt);
    ASSERT_GT(*startAt, 0u);
    EXPECT_EQ(trace[*startAt - 1], trace_lines::Separator());
    const std::optional<std::size_t> arguments = FindLine(trace, Is("smoke"), *startAt);
    ASSERT_TRUE(arguments);
    EXPECT_TRUE(StartsWith(trace[*arguments - 1], Sjis("<URL引数>")));
    const std::optional<std::size_t> received =
        FindLine(trace, Is(trace_lines::Received(home)), *arguments);
    ASSERT_TRUE(received);
    EXPECT_TRUE(FindLine(trace, Is(trace_lines::ContentComplete(home)), *received));

    // The timing results: the heading rows, then the page's row, complete.
    const std::optional<std::size_t> top = FindLine(results, Is(trace_lines::TableTop()));
    ASSERT_TRUE(top);
    ASSERT_LT(*top + 3, results.size());
    EXPECT_EQ(results[*top + 1], trace_lines::TableColumns());
    EXPECT_EQ(results[*top + 2], trace_lines::TableRule());
    const std::string& row = results[*top + 3];
    EXPECT_TRUE(StartsWith(row, Sjis("全体(完)\t")) && EndsWith(row, "\t" + home)) << row;
}

INSTANTIATE_TEST_SUITE_P(SigtermAndSigint, ProgramEndSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(param.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

// A break before sending holds the home page's request in the modal break dialog, inside the
// browser's event. SIGTERM then ends the dialog as a cancel and the program after it: the held
// request never reaches the server.
TEST_F(ProgramSmokeTest, SigtermDuringABreakDialogCancelsTheHeldRequestAndEnds) {
    TestServer server;
    const std::string home = server.Url("/plain.html?held");
    Start(home, "BreakPoints=00001001\r\n");

    // The request's lines are in the log before the dialog opens.
    const std::string start = trace_lines::NavigationStart(true, home);
    EXPECT_TRUE(WaitForLogs([&](const std::string& trace, const std::string&) {
        return trace.find(start + "\r\n") != std::string::npos;
    })) << "trace log:\n"
        << ReadAll(traceFile_);
    // The dialog holds the request for as long as it is open.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(server.RequestsFor("/plain.html").empty());

    EndWith(SIGTERM);
    EXPECT_TRUE(server.RequestsFor("/plain.html").empty()) << "the held request was sent";
    ExpectOwnerOnlyCrLfFiles({traceFile_});
    const std::vector<std::string> trace =
        CrLfLines(ReadAll(traceFile_)).value_or(std::vector<std::string>{});
    EXPECT_TRUE(FindLine(trace, Is(start)));
    EXPECT_FALSE(FindLine(trace, Is(trace_lines::Received(home))));
}

// With LogSubDir=0 the files lie in the log root and a second run continues them: the first
// run's lines stay, the second run's follow.
TEST_F(ProgramSmokeTest, ASecondRunWithoutRunFoldersAppendsToTheSameFiles) {
    TestServer server;
    withRunFolder_ = false;
    std::string traceBefore, resultsBefore;
    for (const std::string run : {"first", "second"}) {
        SCOPED_TRACE(run);
        const std::string home = server.Url("/plain.html?" + run);
        Start(home, "LogSubDir=0\r\n");
        EXPECT_TRUE(WaitForLogs([&](const std::string& trace, const std::string& results) {
            return trace.find(trace_lines::ContentComplete(home) + "\r\n") != std::string::npos &&
                   results.find("\t" + home + "\r\n") != std::string::npos;
        })) << ReadAll(traceFile_);
        EndWith(SIGTERM);
        const std::string trace = ReadAll(traceFile_);
        const std::string results = ReadAll(resultsFile_);
        EXPECT_TRUE(StartsWith(trace, traceBefore) && trace.size() > traceBefore.size());
        EXPECT_TRUE(StartsWith(results, resultsBefore) && results.size() > resultsBefore.size());
        traceBefore = trace;
        resultsBefore = results;
    }
    ExpectOwnerOnlyCrLfFiles({traceFile_, resultsFile_});
    EXPECT_FALSE(RunFolder()) << "a run folder with LogSubDir=0";
}

// A program that is killed outright cannot close its browser; Chromium must still not outlive it
// (its end of the DevTools pipe closes with the process).
TEST_F(ProgramSmokeTest, AKilledProgramLeavesNoChromiumBehind) {
    TestServer server;
    const std::string home = server.Url("/plain.html?killed");
    Start(home);
    EXPECT_TRUE(WaitForLogs([&](const std::string&, const std::string& results) {
        return results.find("\t" + home + "\r\n") != std::string::npos;
    }));
    EXPECT_FALSE(ProcessesWith("--user-data-dir=" + profile_).empty()) << "no Chromium of ours";
    program_->Signal(SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return program_->Poll().has_value(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(WaitUntil([&] { return ProcessesWith("--user-data-dir=" + profile_).empty(); },
                          std::chrono::seconds(10)))
        << "Chromium outlived the killed program";
}

// The home page comes through argv (UTF-8), the command-line text (CP932, where 表 and ソ end in
// 0x5C, a backslash's byte) and the browser port (UTF-8) again: with a space and those characters
// in it, it must reach the server whole, and the trace shows it as the browser sends it.
TEST_F(ProgramSmokeTest, AHomePageWithDoubleByteCharactersAndASpaceArrivesWhole) {
    TestServer server;
    Start(server.Url("/plain.html?q=表示 ソ"));
    const std::string sent = "q=%E8%A1%A8%E7%A4%BA%20%E3%82%BD";
    const std::string start = trace_lines::NavigationStart(true, server.Url("/plain.html?" + sent));
    EXPECT_TRUE(WaitForLogs([&](const std::string& trace, const std::string&) {
        return trace.find(start + "\r\n") != std::string::npos;
    })) << ReadAll(traceFile_);
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const ReceivedRequest& request : server.RequestsFor("/plain.html"))
                if (request.query == sent) return true;
            return false;
        },
        std::chrono::seconds(10)));
    EndWith(SIGTERM);
}

// The log folder is missing, so the first trace line raises its message box inside a browser
// event, and a frame of the page goes on loading itself behind it. SIGTERM then ends the program,
// box and Chromium included, as promptly as without the box.
TEST_F(ProgramSmokeTest, SigtermWhileAMessageBoxShowsEndsTheProgramAtOnce) {
    PageServer server(SelfNavigatingFrameset());
    Start(server.Url("/frames.html"), "LogRootDir=" + (root_ / "missing").string() + "\r\n");
    // The box has been open since the first line; the frame keeps loading meanwhile.
    EXPECT_TRUE(WaitUntil([&] { return server.Count("/b.html") > 20; }, std::chrono::seconds(30)));
    const auto signalled = std::chrono::steady_clock::now();
    EndWith(SIGTERM);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - signalled);
    std::fprintf(stderr, "ended %lld ms after SIGTERM\n", static_cast<long long>(took.count()));
    // Measured about 0.25 s (1.5 s under the sanitizers on a loaded machine), most of it closing
    // Chromium; before, each box opened another and the end took 20 s or more.
    EXPECT_LT(took, std::chrono::milliseconds(5000));
    EXPECT_TRUE(fs::is_empty(root_ / "logs"));
}

// What "-p" names is no settings file: a FIFO (which would block a reader for ever), /dev/zero
// (which never ends), a folder, 2 MB of garbage; or a settings file of 20,000 keys of no setting.
// The program says so in one message and goes on (the first-run dialog, or its windows); memory
// stays small, and SIGTERM ends it.
class BadSettingsFile : public ProgramSmokeTest,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(BadSettingsFile, IsSaidOnceWithoutBlockingOrGrowingAndSigtermEndsTheProgram) {
    const std::string kind = GetParam();
    fs::path path = root_ / "bad.ini";
    if (kind == "Fifo") {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (kind == "DevZero") {
        path = "/dev/zero";
    } else if (kind == "Folder") {
        fs::create_directory(path);
    } else if (kind == "Garbage") {
        std::ofstream(path, std::ios::binary) << std::string(2 * 1024 * 1024, '\x9F');
    } else {
        std::ofstream out(path, std::ios::binary);
        out << "LogRootDir=" << (root_ / "logs").string() << "\r\n";
        for (int i = 0; i < 20000; ++i) out << "Unknown" << i << "=1\r\n";
    }
    TestServer server;
    program_ =
        std::make_unique<Program>(std::vector<std::string>{QUORVIX_EXECUTABLE, "-p", path.string(),
                                                           "-home", server.Url("/plain.html")},
                                  HeadlessOverrides(profile_), root_);
    ASSERT_TRUE(program_->Started());
    EXPECT_TRUE(WaitUntil([&] { return program_->Catches(SIGTERM) || !program_->Running(); },
                          std::chrono::seconds(30)));
    // Reading it is long over by now; the program waits in its message box.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(program_->Running()) << "the program ended by itself";
    std::ifstream status("/proc/" + std::to_string(program_->Pid()) + "/status");
    long rssKb = 0;
    for (std::string line; std::getline(status, line);)
        if (StartsWith(line, "VmRSS:")) rssKb = std::stol(line.substr(6));
    EXPECT_LT(rssKb, 600 * 1024) << "the program grows while it reads";
    program_->Signal(SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return program_->Poll().has_value(); }, std::chrono::seconds(10)))
        << "the program did not end within 10 s of SIGTERM";
    EXPECT_TRUE(WaitUntil([&] { return ProcessesWith("--user-data-dir=" + profile_).empty(); },
                          std::chrono::seconds(5)));
    // Nothing was written in its place.
    if (kind == "Fifo") {
        EXPECT_EQ(fs::status(path).type(), fs::file_type::fifo);
    } else if (kind == "Folder") {
        EXPECT_TRUE(fs::is_directory(path));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BadSettingsFile,
                         ::testing::Values("Fifo", "DevZero", "Folder", "Garbage", "ManyKeys"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param);
                         });

// A first run (no settings file) opens the settings dialog before any browser. SIGTERM then ends
// the program without writing a settings file, starting Chromium or leaving any log behind.
TEST_F(ProgramSmokeTest, SigtermOnAFirstRunEndsWithoutSettingsChromiumOrLogs) {
    TestServer server;
    Start(server.Url("/plain.html?first"), std::nullopt);
    // From the moment the handler is there, the signal is an event of the program's loop.
    EXPECT_TRUE(WaitUntil([&] { return program_->Catches(SIGTERM) || !program_->Running(); },
                          std::chrono::seconds(30)));
    // By then start-up is most likely waiting in the dialog; what follows holds either way.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(program_->Running()) << "the program ended by itself";
    program_->Signal(SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return program_->Poll().has_value(); }, std::chrono::seconds(10)))
        << "the program did not end within 10 s of SIGTERM";
    if (const std::optional<int> status = program_->Poll()) {
        // A cancelled first run is a failed start-up, not a crash.
        EXPECT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
    }
    EXPECT_FALSE(fs::exists(settings_));
    EXPECT_TRUE(ProcessesWith("--user-data-dir=" + profile_).empty());
    EXPECT_TRUE(server.RequestsFor("/plain.html").empty());
    EXPECT_TRUE(fs::is_empty(root_ / "logs"));
}

// The resident memory of a process in KiB; 0 when it cannot be read.
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (StartsWith(line, "VmRSS:")) return std::stol(line.substr(6));
    return 0;
}

// A page that sends its five frames somewhere else as fast as timers run, without end, traced
// with every item: the program goes on tracing, its memory stays bounded (what it cannot follow
// is left out), and SIGTERM ends it (the 1 s goal is measured in bench/) with its log whole.
TEST_F(ProgramSmokeTest, AFrameLoopFasterThanTheTraceStaysBoundedAndEndsOnSigterm) {
    TestServer server;
    Start(server.Url("/frame-loop.html"));
    const std::string traced = trace_lines::NavigationStart(false, server.Url("/plain.html?200"));
    ASSERT_TRUE(WaitForLogs([&](const std::string& trace, const std::string&) {
        return trace.find(traced + "\r\n") != std::string::npos;
    })) << "the loop was not traced";
    // What the program keeps of such a page fills up first (the largest store, the window's
    // archive, holds its last 10,000 requests); after that it holds. The fill is counted in
    // requests, not seconds: a faster server fills it later in time. A loop slowed down (the
    // sanitizer build) may not get there in time, and is measured all the same.
    WaitUntil([&] { return server.RequestsFor("/plain.html").size() > 12000; },
              std::chrono::seconds(60));
    const long early = ResidentKb(program_->Pid());
    std::this_thread::sleep_for(std::chrono::seconds(8));
    const long late = ResidentKb(program_->Pid());
    ASSERT_GT(early, 0);
    // Under the address sanitizer freed memory waits in its quarantine: memory says nothing.
#if defined(__SANITIZE_ADDRESS__)
    const long bound = 1024 * 1024;
#else
    const long bound = 32 * 1024;
#endif
    EXPECT_LT(late - early, bound) << "resident " << early << " KiB, 8 s later " << late;
    EXPECT_GT(server.RequestsFor("/plain.html").size(), 200u) << "the loop did not run";
    EndWith(SIGTERM);
    // The page never completes (its frames never stop): there is no timing table to write.
    ExpectOwnerOnlyCrLfFiles({traceFile_});
}

}  // namespace
