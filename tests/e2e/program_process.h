#pragma once
// What the end-to-end tests of the quorvix executable share: the program started as a user starts
// it (its own environment, working folder and, when asked, standard input and output files),
// bounded waiting, file reading, CR LF lines, and finding the processes of its Chromium.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Polls until the predicate holds or the time is up; the predicate's last value.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds every = std::chrono::milliseconds(100));

std::string ReadAll(const std::filesystem::path& path);

// The file's lines without their CR LF; a text whose line ends are not all CR LF, or whose last
// line has none, gives nothing.
std::optional<std::vector<std::string>> CrLfLines(const std::string& text);

bool StartsWith(const std::string& text, const std::string& prefix);
bool EndsWith(const std::string& text, const std::string& suffix);

// The index of the first line that satisfies the predicate, from `from` on.
std::optional<std::size_t> FindLine(const std::vector<std::string>& lines,
                                    const std::function<bool(const std::string&)>& is,
                                    std::size_t from = 0);

// Every file whole: every line ends in CR LF, and only its owner may read it (they hold request
// data and cookies). Test expectations.
void ExpectOwnerOnlyCrLfFiles(const std::vector<std::filesystem::path>& files);
// Only its owner may read and write the file. A test expectation.
void ExpectOwnerOnly(const std::filesystem::path& file);

// The processes whose command line holds the text (Chromium's, found by its profile folder).
std::vector<pid_t> ProcessesWith(const std::string& text);

// The overrides of a run with no display, on headless Chromium whose profile is the folder given
// (made when it is missing).
std::vector<std::string> HeadlessOverrides(const std::filesystem::path& profile);

// Where the program's standard streams go; empty: the test's own.
struct ProgramStreams {
    std::filesystem::path input, output, error;
};

// The program run with its own environment (the test's, without $QUORVIX_HOME_PAGE, with the
// overrides "NAME=value" put in and the variables of overrides "NAME" taken out, and
// $XDG_STATE_HOME in a folder of its own unless an override names it) and working folder; killed
// at the end if it is still there.
class Program {
public:
    Program(const std::vector<std::string>& arguments, const std::vector<std::string>& overrides,
            const std::filesystem::path& workingFolder, const ProgramStreams& streams = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Whether the program has installed a handler for the signal (SigCgt of its status).
    bool Catches(int signal) const;
    bool Running() { return !Poll(); }
    void Signal(int signal);
    // The wait status once the program has ended.
    std::optional<int> Poll();
    // The exit code once it has ended within the limit by itself (not by a signal).
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path stateFolder_;  // $XDG_STATE_HOME of the run, removed at the end
};
