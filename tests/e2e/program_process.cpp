/*
 * Runs a program as a child process with a controlled environment, and gives tests the means to
 * watch it from outside. Program forks and executes in its constructor, Poll reaps the child and
 * keeps its wait status, and the destructor kills whatever has not been reaped. The helpers poll
 * with a time limit, read files and /proc, and check line ends and file modes.
 */
#include "e2e/program_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds every) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        // The predicate is asked once more after the deadline, as it may have come true meanwhile.
        // With a limit of 250 ms and steps of 100 ms, the checks fall at about 0, 100, 200 and 300
        // ms, so the wait can overrun by a step.
        if (Clock::now() > end) return done();
        std::this_thread::sleep_for(every);
    }
    return true;
}

// A file that cannot be opened reads as empty, so callers can poll for one that does not exist
// yet.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::optional<std::vector<std::string>> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        // The test for lf == start comes before text[lf - 1], which at the start of the text would
        // index before it. For "a\r\nb\r\n" the first lf is 2, the line is "a" and the next start
        // is 3. An empty text gives an empty list, not nullopt.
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

bool EndsWith(const std::string& text, const std::string& suffix) {
    // The size check keeps the subtraction below from wrapping round when the suffix is longer
    // than the text.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<std::size_t> FindLine(const std::vector<std::string>& lines,
                                    const std::function<bool(const std::string&)>& is,
                                    std::size_t from) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (is(lines[i])) return i;
    return std::nullopt;
}

void ExpectOwnerOnly(const fs::path& file) {
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0) << file;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
}

void ExpectOwnerOnlyCrLfFiles(const std::vector<fs::path>& files) {
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        ExpectOwnerOnly(file);
        EXPECT_TRUE(CrLfLines(ReadAll(file))) << "a line without CR LF";
    }
}

std::vector<pid_t> ProcessesWith(const std::string& text) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process that ended since the listing reads as empty. The arguments are separated by
        // NUL bytes, which become spaces so that the text may span several of them.
        std::string cmdline = ReadAll(entry.path() / "cmdline");
        for (char& c : cmdline)
            if (c == '\0') c = ' ';
        if (cmdline.find(text) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

Program::Program(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& overrides, const fs::path& workingFolder,
                 const ProgramStreams& streams) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = StartsWith(entry, "QUORVIX_HOME_PAGE=");
        // Both "NAME=value" and a bare "NAME" reduce to "NAME=" here; the equals sign keeps longer
        // names with the same beginning.
        for (const std::string& o : overrides)
            replaced = replaced || StartsWith(entry, o.substr(0, o.find('=')) + "=");
        if (!replaced) environment.push_back(entry);
    }
    for (const std::string& o : overrides)
        if (o.find('=') != std::string::npos) environment.push_back(o);
    // The main window's place goes to a folder of this run's own, never to the user's state
    // folder.
    bool ownState = false;
    for (const std::string& o : overrides) ownState = ownState || StartsWith(o, "XDG_STATE_HOME");
    if (!ownState) {
        static int runs = 0;
        // The process id and the run number keep the folders of parallel test processes and of
        // successive runs apart. The member stays empty otherwise, so the destructor removes only
        // a folder chosen here.
        stateFolder_ =
            fs::temp_directory_path() /
            ("quorvix-program-state-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
        std::erase_if(environment,
                      [](const std::string& e) { return StartsWith(e, "XDG_STATE_HOME="); });
        environment.push_back("XDG_STATE_HOME=" + stateFolder_.string());
    }
    // These arrays point into the strings above, which must not change before execve. They are
    // built before the fork because the test may have other threads, and the child should then do
    // little but system calls.
    std::vector<char*> argv, envp;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        auto redirect = [](const fs::path& path, int fd, int flags) {
            if (path.empty()) return true;
            const int opened = open(path.c_str(), flags, 0600);
            return opened >= 0 && dup2(opened, fd) == fd;
        };
        // Redirection comes before chdir, so relative stream paths start from the test's folder,
        // but a relative executable path starts from the working folder. A failed step shows only
        // as exit code 125, 126 or 127, since the fork itself succeeded. _exit leaves the test's
        // exit handlers and buffered output alone.
        if (!redirect(streams.input, STDIN_FILENO, O_RDONLY) ||
            !redirect(streams.output, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC) ||
            !redirect(streams.error, STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC))
            _exit(125);
        if (chdir(workingFolder.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

Program::~Program() {
    // Once a status is held the child has been reaped and its id may belong to another process, so
    // no signal is sent.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!stateFolder_.empty()) fs::remove_all(stateFolder_, ignored);
}

bool Program::Catches(int signal) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (!StartsWith(line, "SigCgt:")) continue;
        // The mask is hexadecimal, with signal n at bit n - 1: SIGTERM, 15, is bit 14, or 0x4000.
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return (mask >> (signal - 1)) & 1;
    }
    return false;
}

void Program::Signal(int signal) { kill(pid_, signal); }

std::optional<int> Program::Poll() {
    if (!status_ && pid_ > 0) {
        int status = 0;
        // WNOHANG gives 0 while the child runs. The status is kept because a child can be reaped
        // only once.
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    }
    return status_;
}

std::optional<int> Program::WaitForExit(std::chrono::milliseconds limit) {
    if (!WaitUntil([&] { return Poll().has_value(); }, limit)) return std::nullopt;
    // Death by a signal gives nullopt just as a timeout does; Poll tells the two apart.
    if (!WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
}

std::vector<std::string> HeadlessOverrides(const std::filesystem::path& profile) {
    std::filesystem::create_directories(profile);
    return {"QT_QPA_PLATFORM=offscreen", "QUORVIX_BROWSER_ARGS=--headless",
            "QUORVIX_PROFILE=" + profile.string()};
}
