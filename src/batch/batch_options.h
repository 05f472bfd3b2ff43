#pragma once
// The command line of a batch run, `quorvix --batch [options] URL...`: what the run is asked to
// do, or the one-line reason why it cannot run (a usage error, exit status 2). Also the texts of
// --help and --version, which the program prints with or without --batch. Arguments are UTF-8 as
// POSIX gives them; paths are kept as given. Plain functions, no state.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct BatchOptions {
    // The pages in the order given; the lines of standard input stand where "-" stood.
    std::vector<std::string> urls;
    bool readsStandardInput = false;          // "-" was given: ReadUrlLines fills its place
    std::size_t standardInputAt = 0;          // the index in urls where those lines go
    std::optional<std::string> settingsFile;  // -p
    bool xdg = false;  // -xdg: settings and log root in the XDG folders, as the desktop launcher
    std::optional<std::string> outFolder;  // --out; none: a new run folder under the log root
    std::int32_t settleMs = 500;           // quiet time after the top-level document
    std::int32_t timeoutSeconds = 30;      // a page not done by then has failed
    std::optional<std::int32_t> budgetMs;  // a page whose whole-page time is above it fails
    std::int32_t jobs = 1;                 // pages loaded at a time, one window each
};

enum class BatchRequest { None, Help, Version, Run };

// What the command line asks for: --help or --version (wherever they stand, they win), a batch
// run (--batch among the arguments), or neither (the program starts as usual).
BatchRequest ClassifyCommandLine(int argc, const char* const* argv);

struct BatchUsageError {
    std::string message;  // one line, UTF-8, naming the problem
};

// The options of a batch run; argv holds --batch somewhere. A later option of the same name
// overrides an earlier one. After "--" every argument is a URL.
std::variant<BatchOptions, BatchUsageError> ParseBatchOptions(int argc, const char* const* argv);

// Puts the URLs read from the stream (one a line; blank lines and lines beginning with '#' are
// skipped, spaces around a URL dropped) where "-" stood. A line that is not a URL, or no URL at
// all in the end, is a usage error.
std::optional<BatchUsageError> ReadUrlLines(std::istream& in, BatchOptions& options);

// Whether the text is a URL the run can load: a scheme followed by "://", or an about: or data:
// URL; without spaces or control characters.
bool IsLoadableUrl(std::string_view text);

// The texts that --help and --version print (UTF-8, ending in a line feed).
std::string HelpText();
std::string VersionText();
// The program's version, "1.01".
std::string_view ProgramVersion();
