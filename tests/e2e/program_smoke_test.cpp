// The whole program, as a user starts it: the real quorvix executable on the offscreen platform
// with headless Chromium, a settings file that turns both log files on, and a home page of the
// local test server. The first window must load the home page, and SIGTERM must end the program
// promptly and take its Chromium with it, leaving whole log files readable by their owner alone.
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
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/test_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Polls until the predicate holds or the time is up; the predicate's last value.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The file's lines without their CR LF; a text whose line ends are not all CR LF, or whose last
// line has none, gives nothing.
std::optional<std::vector<std::string>> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos || lf == start || text[lf - 1] != '\r') return std::nullopt;
        const std::string line = text.substr(start, lf - 1 - start);
        if (line.find('\r') != std::string::npos) return std::nullopt;
        lines.push_back(line);
        start = lf + 1;
    }
    return lines;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The processes whose command line holds the text (Chromium's, found by its profile folder).
std::vector<pid_t> ProcessesWith(const std::string& text) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline = ReadAll(entry.path() / "cmdline");
        for (char& c : cmdline)
            if (c == '\0') c = ' ';
        if (cmdline.find(text) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

// The program run with its own environment and working folder; killed at the end if it is
// still there.
class Program {
public:
    Program(const std::vector<std::string>& arguments, const std::vector<std::string>& overrides,
            const fs::path& workingFolder) {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = StartsWith(entry, "QUORVIX_HOME_PAGE=");
            for (const std::string& o : overrides)
                replaced = replaced || StartsWith(entry, o.substr(0, o.find('=') + 1));
            if (!replaced) environment.push_back(entry);
        }
        environment.insert(environment.end(), overrides.begin(), overrides.end());
        std::vector<char*> argv, envp;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(workingFolder.c_str()) != 0) _exit(126);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }
    ~Program() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return pid_ > 0; }
    bool Running() { return !Poll(); }
    void Terminate() { kill(pid_, SIGTERM); }
    // The wait status once the program has ended.
    std::optional<int> Poll() {
        if (!status_ && pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class ProgramSmokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvix-smoke-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "logs");
        fs::create_directories(root_ / "profile");
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(root_, error);
    }

    // The settings file: both log files on, the log folder in the test's folder, every trace
    // item of a navigation but clicks and new windows; the rest at its default.
    fs::path WriteSettings() {
        const fs::path path = root_ / "smoke.ini";
        std::ofstream out(path, std::ios::binary);
        out << "TraceMode=1\r\nResultMode=1\r\nTraceDescriptions=00003FFF\r\n"
            << "LogRootDir=" << (root_ / "logs").string() << "\r\n";
        return path;
    }

    // The run folder that the program made under the log root ("%Y%m%d_%H%M%S").
    std::optional<fs::path> RunFolder() const {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(root_ / "logs", error))
            if (entry.is_directory()) return entry.path();
        return std::nullopt;
    }

    fs::path root_;
};

TEST_F(ProgramSmokeTest, LoadsTheHomePageAndEndsWithItsChromiumOnSigterm) {
    TestServer server;
    const std::string home = server.Url("/plain.html?smoke");
    const fs::path settings = WriteSettings();
    const std::string settingsText = ReadAll(settings);
    const std::string profile = (root_ / "profile").string();

    Program program({QUORVIX_EXECUTABLE, "-p", settings.string(), "-home", home},
                    {"QT_QPA_PLATFORM=offscreen", "QUORVIX_BROWSER_ARGS=--headless",
                     "QUORVIX_PROFILE=" + profile},
                    root_);
    ASSERT_TRUE(program.Started());

    // The first window's browser asks the server for the home page.
    auto homeRequested = [&] {
        for (const ReceivedRequest& request : server.RequestsFor("/plain.html"))
            if (request.query == "smoke") return true;
        return false;
    };
    EXPECT_TRUE(WaitUntil(homeRequested, std::chrono::seconds(60)))
        << "the home page was never requested";
    EXPECT_TRUE(program.Running()) << "the program ended by itself";
    EXPECT_FALSE(ProcessesWith("--user-data-dir=" + profile).empty()) << "no Chromium of ours";

    program.Terminate();
    EXPECT_TRUE(WaitUntil([&] { return program.Poll().has_value(); }, std::chrono::seconds(10)))
        << "the program did not end within 10 s of SIGTERM";
    if (const std::optional<int> status = program.Poll()) {
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    }
    EXPECT_TRUE(WaitUntil([&] { return ProcessesWith("--user-data-dir=" + profile).empty(); },
                          std::chrono::seconds(5)))
        << "Chromium outlived the program";
    // The settings are read at start, never written at the end.
    EXPECT_EQ(ReadAll(settings), settingsText);

    // Whatever log files the run left: whole CR LF lines, for the owner's eyes only.
    if (const std::optional<fs::path> folder = RunFolder()) {
        for (const fs::directory_entry& entry : fs::directory_iterator(*folder)) {
            SCOPED_TRACE(entry.path().string());
            EXPECT_TRUE(CrLfLines(ReadAll(entry.path())));
            struct stat info {};
            ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        }
    }
}

}  // namespace
