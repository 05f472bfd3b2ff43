#pragma once
// One page of a batch run: its result as it builds up from the window's events, and the watch
// that tells when the page is over. A page is done once its top-level document is complete and no
// navigation of the window has come for the settle time; it has failed when the time limit passes
// first. Texts are UTF-8 (URLs as the browser port gives them); times are milliseconds of a
// steady clock, given by the caller. Plain; UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/trace/trace_writing.h"

enum class PageStatus { NotRun, Ok, Failed, TimedOut, OverBudget, Interrupted, Regressed };

// The word of the standard output and of summary.json: "ok", "failed", "timeout",
// "over-budget", "interrupted", "regressed" ("not-run" for a page that never started).
const char* PageStatusWord(PageStatus status);

struct BatchPageResult {
    std::string url;       // as the run was given it
    std::string finalUrl;  // where the page ended: after redirects, the URL that failed
    PageStatus status = PageStatus::NotRun;
    std::int32_t httpStatus = 0;  // of the top-level document; 0 when no response came
    // The last page table of the window's top-level document (rows in CP932, as written), and the
    // frames that completed after it.
    std::optional<TimingTable> table;
    std::vector<TimingRow> lateFrames;
    std::int32_t requests = 0;         // navigation requests of the page and its frames
    std::vector<std::string> reasons;  // why it is not ok, one line each
    std::string traceLog;              // the file of the trace window that loaded it
    std::int64_t elapsedMs = 0;        // from the request to the end of the watch

    // Which load of the URL this is (--runs, --retries), from 1.
    std::int32_t run = 1;
    std::int32_t attempt = 1;
    // The archive capture's count of the page's requests (frames included) and their bytes;
    // none when no request or byte budget asked for them.
    std::optional<std::int32_t> archiveRequests;
    std::optional<std::int64_t> archiveBytes;
    // Of a URL loaded more than once: every load in the order they ended, and the medians of
    // the runs that count, which the whole-page and transfer times then give (batch_repeat.h).
    std::vector<BatchPageResult> loads;
    std::optional<std::int32_t> medianTotalMs;
    std::optional<std::int32_t> medianTransferMs;
    // Compared with a baseline: the page row and each frame row found in both.
    struct Compared {
        std::string row;  // "page", or the frame row's "[i] URL" / "late URL"
        std::int32_t baselineMs = 0;
        std::int32_t ms = 0;
        bool regressed = false;
    };
    std::vector<Compared> compared;

    // The whole-page and transfer times of the page row; none without a table.
    std::optional<std::int32_t> TotalMs() const;
    std::optional<std::int32_t> TransferMs() const;
    // Frame rows of the table and late frames.
    std::int32_t FrameCount() const;
};

class BatchPageWatch {
public:
    BatchPageWatch(std::int64_t startMs, std::int32_t settleMs, std::int32_t timeoutMs);

    // Any navigation event of the window: the quiet time starts again. A top-level request
    // after the top-level document was complete (a redirect by script or refresh) makes the page
    // wait for its next top-level document.
    void OnRequest(bool topLevel, std::int64_t nowMs);
    void OnActivity(std::int64_t nowMs);
    // The top-level document is complete; failed: the browser shows its error page, which is not
    // waited on (it reloads itself now and then).
    void OnTopComplete(bool failed, std::int64_t nowMs);

    enum class State { Loading, Settling, Done, TimedOut };
    // The state at this moment: Done once settled, TimedOut once the limit passed first.
    State Check(std::int64_t nowMs);
    // When Check may give another answer next; for a watch that has ended, a time that has
    // passed.
    std::int64_t NextCheckMs() const;
    std::int64_t StartMs() const { return startMs_; }

private:
    std::int64_t startMs_;
    std::int32_t settleMs_;
    std::int32_t timeoutMs_;
    std::int64_t lastActivityMs_;
    State state_ = State::Loading;
};

// How a page's watch ended.
enum class PageEnd { Settled, TimedOut, Interrupted };

// Settles a page that has ended: its final URL from the table (unless the failed request gave
// it), its status from how it ended and its reasons, its whole-page time against the budget.
void FinishPage(BatchPageResult& page, PageEnd end, std::int32_t timeoutSeconds,
                std::optional<std::int32_t> budgetMs);

// The text as one field of a tab-separated line: a control character (a tab, a line break among
// them) becomes a space.
std::string TabField(std::string_view text);

// The page's reasons joined by "; ".
std::string JoinedReasons(const BatchPageResult& page);

// One line of the standard output, tab-separated and ending in a line feed:
// URL, status word, whole-page ms, transfer ms, frames, reasons joined by "; ". A value that is
// not there is "-"; control characters in texts become spaces, so the line stays one line.
std::string StandardOutputLine(const BatchPageResult& page);

// 0 when every page is ok, else 1.
int BatchExitStatus(const std::vector<BatchPageResult>& pages);
