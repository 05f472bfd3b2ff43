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

#include "core/platform/network_throttle.h"

// What a run repeats, splits, limits and compares beyond the first options.
struct BatchRepeatOptions {
    std::int32_t runs = 1;     // loads of each URL; statuses and budgets use the median
    std::int32_t retries = 0;  // loads again of a load that failed or timed out
    // --shard I/N: the I-th (from 1) of N parts of the URL list.
    std::int32_t shardIndex = 1;
    std::int32_t shardCount = 1;
    std::optional<std::int32_t> maxRequests;  // per page, from the archive capture
    std::optional<std::int64_t> maxBytes;
    std::optional<std::string> baseline;  // a previous run's folder or its summary.json
    std::int32_t maxRegressPct = 10;      // with a baseline: slower by more than this fails
    std::optional<std::string> junitFile;
    std::optional<NetworkThrottle> throttle;  // the network of every window (--throttle)
    // --jobs windows go to Chromium processes of this many windows each.
    std::int32_t windowsPerBrowser = 4;
    // --browser-url: a browser that runs already (ws://... or http://...), used instead of
    // starting Chromium; every window is a target there.
    std::optional<std::string> browserUrl;
    // --rules: a rules file (UTF-8 path as given) applied to every window without its breaks.
    std::optional<std::string> rulesFile;
};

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
    bool harContent = false;               // --har-content: run.har holds the response bodies
    BatchRepeatOptions repeat;             // --runs, --retries, --shard, budgets, baseline
};

enum class BatchRequest { None, Help, Version, Run, Compare };

// What the command line asks for: --help or --version (wherever they stand, they win), a batch
// run (--batch among the arguments), the comparison of two runs (--compare), or neither (the
// program starts as usual).
BatchRequest ClassifyCommandLine(int argc, const char* const* argv);

struct BatchUsageError {
    std::string message;  // one line, UTF-8, naming the problem
};

// The options of a batch run; argv holds --batch somewhere. A later option of the same name
// overrides an earlier one. After "--" every argument is a URL.
std::variant<BatchOptions, BatchUsageError> ParseBatchOptions(int argc, const char* const* argv);

// Keeps only the URLs of the shard: the I-th of N consecutive parts of the list, in their order
// (the first parts one longer when N does not divide the list). The index in the whole list of
// each URL kept.
std::vector<std::size_t> KeepShard(BatchOptions& options);

// Puts the URLs read from the stream (one a line; blank lines and lines beginning with '#' are
// skipped, spaces around a URL dropped) where "-" stood. A line that is not a URL, or no URL at
// all in the end, is a usage error.
std::optional<BatchUsageError> ReadUrlLines(std::istream& in, BatchOptions& options);

// Whether the text is a URL the run can load: a scheme followed by "://", or an about: or data:
// URL; without spaces or control characters.
bool IsLoadableUrl(std::string_view text);

// An argument as a message on standard error names it: on one line (a control character as
// \xNN) and at most about 200 bytes, so that a name cannot forge a line of the run's own.
std::string ShownArgument(std::string_view text);

// The texts that --help and --version print (UTF-8, ending in a line feed).
std::string HelpText();
std::string VersionText();
// The program's version, "1.01".
std::string_view ProgramVersion();
