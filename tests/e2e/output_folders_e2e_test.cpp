// What the program writes stays in the folders the user chose, readable by the user alone, and a
// folder it writes into again holds this run's files only: the real executable, headless
// Chromium and the local test server, checked on the files themselves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_process.h"
#include "e2e/test_server.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class OutputFoldersE2e : public ::testing::Test {
protected:
    struct Result {
        std::optional<int> exitCode;
        std::string output, error;
    };

    void SetUp() override {
        char pattern[] = "/tmp/quorvix-folders-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "tmp");
        // The usual mask of a desktop session: what the program makes is closed by the program,
        // not by the mask.
        previousMask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(previousMask_);
        std::error_code error;
        fs::remove_all(root_, error);
    }

    Result Batch(const Lines& arguments, const Lines& environment = {}) {
        Lines argv{QUORVIX_EXECUTABLE, "--batch"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ProgramStreams streams{root_ / "stdin.txt", root_ / "stdout.txt", root_ / "stderr.txt"};
        std::ofstream(streams.input, std::ios::binary).flush();
        Lines overrides{"DISPLAY",         "WAYLAND_DISPLAY",
                        "QT_QPA_PLATFORM", "QUORVIX_BROWSER_ARGS",
                        "QUORVIX_PROFILE", "TMPDIR=" + (root_ / "tmp").string()};
        overrides.insert(overrides.end(), environment.begin(), environment.end());
        Program program(argv, overrides, root_, streams);
        Result result;
        if (!program.Started()) return result;
        result.exitCode = program.WaitForExit(std::chrono::seconds(90));
        result.output = ReadAll(root_ / "stdout.txt");
        result.error = ReadAll(root_ / "stderr.txt");
        return result;
    }
    void WriteSettings(const std::string& name, const std::string& lines) {
        std::ofstream(root_ / name, std::ios::binary) << lines;
    }

    fs::path root_;
    mode_t previousMask_ = 0;
};

unsigned ModeOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// ResultFileName=../victim.txt: --batch removed the file beside the output folder and wrote its
// timing table there. Now the run does not start: a usage error naming the key.
TEST_F(OutputFoldersE2e, AResultFileNameThatLeavesTheOutputFolderIsAUsageError) {
    std::ofstream(root_ / "victim.txt", std::ios::binary) << "the user's own file";
    fs::create_directories(root_ / "out");
    for (const std::string& name :
         {std::string("../victim.txt"), (root_ / "victim.txt").string(), std::string("..")}) {
        SCOPED_TRACE(name);
        WriteSettings("run.ini", "ResultFileName=" + name + "\r\n");
        const Result result =
            Batch({"-p", "run.ini", "--out", (root_ / "out").string(), "http://127.0.0.1:1/"});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.output, "");
        EXPECT_NE(result.error.find("ResultFileName[" + name + "]はﾌｧｲﾙ名に使えません"),
                  std::string::npos)
            << result.error;
        EXPECT_EQ(ReadAll(root_ / "victim.txt"), "the user's own file");
    }
}

// --out a/b and the run folder below the log root were made 0755 under the usual mask, and
// their files hold cookies and POST data.
TEST_F(OutputFoldersE2e, TheFoldersARunMakesAreTheOwnersAlone) {
    TestServer server;
    const Result named =
        Batch({"--out", (root_ / "a" / "b").string(), "--settle", "0", server.Url("/plain.html")});
    ASSERT_EQ(named.exitCode, 0) << named.error;
    EXPECT_EQ(ModeOf(root_ / "a"), 0700u);
    EXPECT_EQ(ModeOf(root_ / "a" / "b"), 0700u);
    EXPECT_TRUE(fs::exists(root_ / "a" / "b" / "Mirelo00.txt"));

    // The browser profile's folders above it too (~/.local/share/quorvix).
    const fs::path profile = root_ / "data" / "quorvix" / "profile";
    const Result withProfile =
        Batch({"--out", (root_ / "c").string(), "--settle", "0", server.Url("/plain.html")},
              {"QUORVIX_PROFILE=" + profile.string()});
    ASSERT_EQ(withProfile.exitCode, 0) << withProfile.error;
    for (const fs::path& folder : {root_ / "data", root_ / "data" / "quorvix", profile})
        EXPECT_EQ(ModeOf(folder), 0700u) << folder;

    fs::create_directories(root_ / "logs");
    WriteSettings("run.ini", "LogRootDir=" + (root_ / "logs").string() + "\r\n");
    const Result below = Batch({"-p", "run.ini", "--settle", "0", server.Url("/plain.html")});
    ASSERT_EQ(below.exitCode, 0) << below.error;
    std::vector<fs::path> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(root_ / "logs"))
        folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(ModeOf(folders[0]), 0700u) << folders[0];
}

// A run killed during a save left summary.json.tmpPID-N beside summary.json (and the archive's
// beside run.har); the next run into the folder kept them.
TEST_F(OutputFoldersE2e, TheNextRunRemovesWhatAKilledRunLeftHalfSaved) {
    TestServer server;
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const fs::path out = root_ / "out";
    fs::create_directories(out);
    const std::string gone = std::to_string(child);
    const std::string left[] = {"summary.json.tmp" + gone + "-0", "run.har.tmp" + gone + "-1"};
    for (const std::string& name : left) std::ofstream(out / name) << std::string(1 << 20, 'x');
    std::ofstream(out / "notes.tmp") << "the user's";
    const Result result =
        Batch({"--out", out.string(), "--settle", "0", server.Url("/plain.html")});
    ASSERT_EQ(result.exitCode, 0) << result.error;
    for (const std::string& name : left) EXPECT_FALSE(fs::exists(out / name)) << name;
    EXPECT_EQ(ReadAll(out / "notes.tmp"), "the user's");
    EXPECT_TRUE(fs::exists(out / "summary.json"));
}

// --out reused: the trace of the earlier run's second window and its results under another name
// stayed beside a one-window run's files, and looked like this run's.
TEST_F(OutputFoldersE2e, AReusedOutputFolderHoldsThisRunsFilesAlone) {
    TestServer server;
    const fs::path out = root_ / "out";
    WriteSettings("old.ini", "ResultFileName=old-results.txt\r\n");
    const Result first = Batch({"-p", "old.ini", "--out", out.string(), "--jobs", "2", "--settle",
                                "0", server.Url("/plain.html"), server.Url("/plain.html?2"),
                                server.Url("/plain.html?3")});
    ASSERT_EQ(first.exitCode, 0) << first.error;
    ASSERT_TRUE(fs::exists(out / "Mirelo01.txt"));
    ASSERT_TRUE(fs::exists(out / "old-results.txt"));
    std::ofstream(out / "notes.txt") << "the user's";
    std::ofstream(out / "Mirelo.txt") << "the user's";

    const Result second =
        Batch({"--out", out.string(), "--settle", "0", server.Url("/plain.html")});
    ASSERT_EQ(second.exitCode, 0) << second.error;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(out))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Lines{"Mirelo.txt", "Mirelo00.txt", "notes.txt", "run.har", "summary.json",
                            "時間計測結果.txt"}));

    // The earlier run may be this run's baseline: it is read before its files go.
    const Result compared =
        Batch({"--out", out.string(), "--baseline", out.string(), "--max-regress", "10000",
               "--settle", "0", server.Url("/plain.html")});
    EXPECT_EQ(compared.exitCode, 0) << compared.error;
    EXPECT_EQ(compared.error.find("--baseline"), std::string::npos) << compared.error;

    // A folder that holds no earlier run (a window's logs) keeps every file of its own.
    const fs::path logs = root_ / "logs";
    fs::create_directories(logs);
    std::ofstream(logs / "Mirelo05.txt") << "a window's log";
    const Result third =
        Batch({"--out", logs.string(), "--settle", "0", server.Url("/plain.html")});
    ASSERT_EQ(third.exitCode, 0) << third.error;
    EXPECT_EQ(ReadAll(logs / "Mirelo05.txt"), "a window's log");
}

// -p naming a file that Shift-JIS cannot hold: the working folder's Quorvix.ini was read in its
// place and the run went on with settings the user had not named.
TEST_F(OutputFoldersE2e, ASettingsFileThatShiftJisCannotHoldHasNoStandIn) {
    WriteSettings("Quorvix.ini", "LogLimit=7\r\n");
    const std::string named = (root_ / "réglages.ini").string();
    const Result result =
        Batch({"-p", named, "--out", (root_ / "out").string(), "http://127.0.0.1:1/"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_NE(result.error.find("にShift-JISで表せない文字があります."), std::string::npos)
        << result.error;
    EXPECT_NE(result.error.find("INIﾌｧｲﾙ [" + named + "] を読み込めません."), std::string::npos)
        << result.error;
    EXPECT_FALSE(fs::exists(root_ / "out"));
    EXPECT_EQ(ReadAll(root_ / "Quorvix.ini"), "LogLimit=7\r\n");
}

// The same in a window: the timing table was appended to the file beside the log folder. Now the
// timing results go to no file (a message says why) and the trace log goes on in the folder.
TEST_F(OutputFoldersE2e, AWindowWritesNoTimingResultsOutsideTheLogFolder) {
    TestServer server;
    fs::create_directories(root_ / "logs");
    std::ofstream(root_ / "victim.txt", std::ios::binary) << "the user's own file";
    WriteSettings("window.ini", "TraceMode=1\r\nResultMode=1\r\nLogSubDir=0\r\nLogRootDir=" +
                                    (root_ / "logs").string() +
                                    "\r\nResultFileName=../victim.txt\r\n");
    Program program({QUORVIX_EXECUTABLE, "-p", (root_ / "window.ini").string(), "-home",
                     server.Url("/plain.html")},
                    HeadlessOverrides(root_ / "profile"), root_);
    ASSERT_TRUE(program.Started());
    const fs::path trace = root_ / "logs" / "Mirelo00.txt";
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(trace).find("plain.html") != std::string::npos; },
                          std::chrono::seconds(60)));
    // The page's table comes after its load; give it time to have gone somewhere.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    program.Signal(SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return program.Poll().has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(ReadAll(root_ / "victim.txt"), "the user's own file");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(root_ / "logs"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, Lines{"Mirelo00.txt"});
}

}  // namespace
