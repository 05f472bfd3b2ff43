#pragma once
// summary.json of a batch run: the run's options and, per URL in the input order, where it ended,
// its status, the whole-page and per-frame times of its timing table, the most requests waiting at
// once, the number of requests and the reasons of a failure. Rewritten whole after every page, so
// that the file is complete at any moment. UTF-8 JSON. Plain functions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_page.h"

struct BatchRunInfo {
    double startedEpochMs = 0;
    std::int32_t settleMs = 0;
    std::int32_t timeoutSeconds = 0;
    std::optional<std::int32_t> budgetMs;
    std::int32_t jobs = 1;
    std::string resultsFile;  // the timing results' file name (UTF-8)
    std::optional<std::string> harFile;
    // Set once the run has ended: every page done, or the run stopped by a signal.
    std::optional<int> exitStatus;
    bool interrupted = false;
};

std::string SummaryJson(const BatchRunInfo& run, const std::vector<BatchPageResult>& pages);
