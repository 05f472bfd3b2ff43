#pragma once
// `quorvix --compare A B`: two runs (their folders, summary.json files or archives) side by side
// as a table on standard output, tab-separated: per page and frame row the old and new
// whole-page times, their difference and ratio, and "regressed" where the new one is slower by
// more than --max-regress percent (default 10) and the floor; then the requests of each page
// that only one run's archive has ("+" added, "-" removed). Plain; UTF-8.

#include <string>
#include <variant>

#include "core/batch/batch_options.h"
#include "core/batch/batch_repeat.h"

// The table of two runs and whether a page or frame regressed.
struct BatchComparison {
    std::string table;
    bool regressed = false;
};
BatchComparison CompareRuns(const BaselineRun& before, const BaselineRun& after,
                            std::int32_t maxRegressPct);

// The command: 0 nothing regressed, 1 something did, 2 a usage error or a run that cannot be
// read (its message on standard error).
int RunCompare(int argc, const char* const* argv);
