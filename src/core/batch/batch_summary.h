#pragma once
// summary.json of a batch run: the run's options and, per URL in the input order, where it ended,
// its status, the whole-page and per-frame times of its timing table, the most requests waiting at
// once, the number of requests and the reasons of a failure; of a URL loaded more than once, each
// load. Rewritten whole as pages end, so that the file is complete at any moment; each page's
// part is kept written, so that a rewrite costs the copy of the text and the one page that
// changed, not the writing of every page. UTF-8 JSON. Plain; UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/batch/batch_options.h"
#include "core/batch/batch_page.h"

struct BatchRunInfo {
    double startedEpochMs = 0;
    std::int32_t settleMs = 0;
    std::int32_t timeoutSeconds = 0;
    std::optional<std::int32_t> budgetMs;
    std::int32_t jobs = 1;
    BatchRepeatOptions repeat;
    std::size_t listSize = 0;    // URLs in the whole list, before --shard
    std::size_t shardFirst = 0;  // the index in that list of the shard's first URL
    // The timing results' file name (UTF-8); none once the run ends without the whole file.
    std::optional<std::string> resultsFile;
    std::optional<std::string> harFile;
    // Set once the run has ended: every page done, or the run stopped by a signal.
    std::optional<int> exitStatus;
    bool interrupted = false;
};

std::string SummaryJson(const BatchRunInfo& run, const std::vector<BatchPageResult>& pages);

// The same text, kept between calls: a page's part is written again only once it was marked.
class BatchSummaryText {
public:
    void Changed(std::size_t page);
    const std::string& Text(const BatchRunInfo& run, const std::vector<BatchPageResult>& pages);

private:
    std::vector<std::string> parts_;
    std::vector<bool> stale_;
    std::string text_;
};
