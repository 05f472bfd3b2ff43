/*
 * Builds the JSON text of a batch run: a head with the run's options and outcome, then an object
 * for each page result. BatchSummaryText keeps the rendered text of each page and renders again
 * only those marked stale, so Changed must be called for a page whose result was altered before
 * the next Text. Head and page parts come from separate writers and are joined by hand, so the
 * separators and indents typed here have to match the layout JsonWriter gives at an indent of two.
 * ParseBaselineRun reads this text back as a baseline, which ties the member names to that parser.
 */
#include "core/batch/batch_summary.h"

#include "core/batch/batch_repeat.h"
#include "core/codec/cp932.h"
#include "core/har/har_writer.h"
#include "core/har/json_writer.h"
#include "core/trace/navigation_record.h"

namespace {

const char* StateWord(std::int32_t state) {
    switch (state) {
        case kNavigationWaiting:
            return "waiting";
        case kNavigationReceived:
            return "received";
        case kNavigationComplete:
            return "complete";
    }
    return "unknown";
}

// The key is written even without a value, as null, so a reader can tell "not measured" from zero.
void OptionalInteger(JsonWriter& w, std::string_view key, const std::optional<std::int32_t>& v) {
    w.Key(key);
    if (v) {
        w.Integer(*v);
    } else {
        w.Null();
    }
}

// A row of the timing table: its state, its start after the page's request, its times and URLs
// (the table's texts are CP932).
void Row(JsonWriter& w, const TimingRow& row) {
    w.BeginObject();
    // RowNameOf rebuilds a row's comparison name from "late", "index" and "url", so these must
    // keep giving what ComparedRowName gives: index 2 becomes "[2] URL", a late frame "late URL".
    // An unlisted row gets neither "index" nor "late".
    if (row.place == TimingRow::Place::Frame) w.MemberInteger("index", row.frameIndex);
    if (row.place == TimingRow::Place::LateFrame) w.MemberBool("late", true);
    w.Member("state", StateWord(row.state));
    w.MemberInteger("startMs", row.startMs);
    w.MemberInteger("totalMs", row.totalMs);
    w.MemberInteger("transferMs", row.transferMs);
    w.Member("url", WithoutUserInfo(Cp932ToUtf8(row.url)));
    if (!row.receivedUrl.empty())
        w.Member("receivedUrl", WithoutUserInfo(Cp932ToUtf8(row.receivedUrl)));
    if (!row.completedUrl.empty())
        w.Member("completedUrl", WithoutUserInfo(Cp932ToUtf8(row.completedUrl)));
    w.EndObject();
}

// Table frames come first, then the late ones. The page row is left out because its times stand on
// the page object itself, and unlisted rows go to their own array. Without a table the array holds
// just the late frames, and may be empty.
void Rows(JsonWriter& w, const BatchPageResult& page) {
    w.Key("frames");
    w.BeginArray();
    if (page.table) {
        for (const TimingRow& row : page.table->rows)
            if (row.place == TimingRow::Place::Frame) Row(w, row);
    }
    for (const TimingRow& row : page.lateFrames) Row(w, row);
    w.EndArray();
}

void Reasons(JsonWriter& w, const BatchPageResult& page) {
    w.Key("reasons");
    w.BeginArray();
    for (const std::string& reason : page.reasons) w.String(reason);
    w.EndArray();
}

// Unlike OptionalInteger, a missing count leaves its member out altogether.
void Archive(JsonWriter& w, const BatchPageResult& page) {
    if (page.archiveRequests) w.MemberInteger("archiveRequests", *page.archiveRequests);
    if (page.archiveBytes) w.MemberInteger("archiveBytes", *page.archiveBytes);
}

// Each load of a URL loaded more than once: its run and attempt, status, times and trace.
void Loads(JsonWriter& w, const BatchPageResult& page) {
    // Counts every load, failed ones and retries included: three runs, one of them retried once,
    // give 4.
    w.MemberInteger("attempts", static_cast<std::int64_t>(page.loads.size()));
    std::optional<std::int32_t> least, most;
    for (const BatchPageResult& load : page.loads) {
        const std::optional<std::int32_t> total = load.TotalMs();
        if (!total || load.status != PageStatus::Ok) continue;
        // The first load that counts seeds both ends through value_or. Totals of 120, 90 and 150
        // end as least 90 and most 150, a range of 60.
        least = std::min(least.value_or(*total), *total);
        most = std::max(most.value_or(*total), *total);
    }
    // The spread of the whole-page times of the loads that succeeded.
    w.Key("spread");
    // least and most are set together, so testing one covers both; with no successful load the
    // spread is null.
    if (least) {
        w.BeginObject();
        w.MemberInteger("minMs", *least);
        w.MemberInteger("maxMs", *most);
        w.MemberInteger("rangeMs", *most - *least);
        w.EndObject();
    } else {
        w.Null();
    }
    w.Key("runs");
    w.BeginArray();
    for (const BatchPageResult& load : page.loads) {
        w.BeginObject();
        w.MemberInteger("run", load.run);
        w.MemberInteger("attempt", load.attempt);
        w.Member("status", PageStatusWord(load.status));
        OptionalInteger(w, "totalMs", load.TotalMs());
        OptionalInteger(w, "transferMs", load.TransferMs());
        Archive(w, load);
        // These are the load's own times, while the page's rows hold the medians once several runs
        // have been settled.
        Rows(w, load);
        Reasons(w, load);
        w.Member("trace", load.traceLog);
        w.MemberInteger("elapsedMs", load.elapsedMs);
        w.EndObject();
    }
    w.EndArray();
}

// The member is absent when no row was compared, as for a page that SettleUrl found failed or over
// budget before it reached the baseline.
void Compared(JsonWriter& w, const BatchPageResult& page) {
    if (page.compared.empty()) return;
    w.Key("baseline");
    w.BeginArray();
    for (const BatchPageResult::Compared& c : page.compared) {
        w.BeginObject();
        w.Member("row", c.row);
        w.MemberInteger("baselineMs", c.baselineMs);
        w.MemberInteger("totalMs", c.ms);
        w.MemberBool("regressed", c.regressed);
        w.EndObject();
    }
    w.EndArray();
}

void Page(JsonWriter& w, const BatchPageResult& page, bool repeats) {
    w.BeginObject();
    // The file is a CI artefact: no URL in it keeps a user name and password, as in the archive.
    w.Member("url", WithoutUserInfo(page.url));
    w.Member("status", PageStatusWord(page.status));
    // A page that was not run has nothing but its URL and status. Read back as a baseline it has
    // no total and no rows, so nothing is compared with it.
    if (page.status == PageStatus::NotRun) {
        w.EndObject();
        return;
    }
    w.Member("finalUrl", WithoutUserInfo(page.finalUrl));
    // An httpStatus of 0 means there is none and is written as null.
    OptionalInteger(w, "httpStatus",
                    page.httpStatus ? std::optional<std::int32_t>(page.httpStatus) : std::nullopt);
    OptionalInteger(w, "totalMs", page.TotalMs());
    OptionalInteger(w, "transferMs", page.TransferMs());
    OptionalInteger(w, "maxWaiting", page.table ? page.table->maxWaiting : std::nullopt);
    w.MemberInteger("requests", page.requests);
    Archive(w, page);
    Rows(w, page);
    // The requests of the window that the table could not place (still waiting, or frames whose
    // document could not be matched), as its "---" rows.
    w.Key("unlisted");
    w.BeginArray();
    if (page.table) {
        for (const TimingRow& row : page.table->rows)
            if (row.place == TimingRow::Place::Unlisted) Row(w, row);
    }
    w.EndArray();
    Reasons(w, page);
    w.Member("trace", page.traceLog);
    w.MemberInteger("elapsedMs", page.elapsedMs);
    Compared(w, page);
    if (repeats) Loads(w, page);
    w.EndObject();
}

// Retries alone are enough, since a single run can then hold several loads.
bool Repeats(const BatchRunInfo& run) { return run.repeat.runs > 1 || run.repeat.retries > 0; }

// What comes before the pages' parts, "...\n  \"pages\": [", and what closes the text.
std::string Head(const BatchRunInfo& run) {
    // The root object and the "pages" array are left open on purpose: Text appends the parts and
    // closes both.
    JsonWriter w(2);
    w.BeginObject();
    w.Member("started", IsoUtcTime(run.startedEpochMs));
    w.MemberInteger("settleMs", run.settleMs);
    w.MemberInteger("timeoutSeconds", run.timeoutSeconds);
    OptionalInteger(w, "budgetMs", run.budgetMs);
    w.MemberInteger("jobs", run.jobs);
    const BatchRepeatOptions& r = run.repeat;
    w.MemberInteger("windowsPerBrowser", r.windowsPerBrowser);
    if (r.browserUrl) w.Member("browserUrl", *r.browserUrl);
    w.MemberInteger("runs", r.runs);
    w.MemberInteger("retries", r.retries);
    w.Key("shard");
    // A count of 1 or less is a run of the whole list and gives null.
    if (r.shardCount > 1) {
        w.BeginObject();
        w.MemberInteger("index", r.shardIndex);
        w.MemberInteger("count", r.shardCount);
        w.MemberInteger("first", static_cast<std::int64_t>(run.shardFirst));
        w.MemberInteger("listSize", static_cast<std::int64_t>(run.listSize));
        w.EndObject();
    } else {
        w.Null();
    }
    w.Key("throttle");
    if (r.throttle) {
        w.BeginObject();
        w.Member("preset", r.throttle->name);
        w.MemberBool("offline", r.throttle->offline);
        w.MemberInteger("latencyMs", r.throttle->latencyMs);
        w.MemberInteger("downloadBytesPerSecond", r.throttle->downloadBytesPerSecond);
        w.MemberInteger("uploadBytesPerSecond", r.throttle->uploadBytesPerSecond);
        w.EndObject();
    } else {
        w.Null();
    }
    OptionalInteger(w, "maxRequests", r.maxRequests);
    w.Key("maxBytes");
    if (r.maxBytes) {
        w.Integer(*r.maxBytes);
    } else {
        w.Null();
    }
    w.Key("baseline");
    // The two limits of the comparison are written only when there is a baseline to apply them to.
    if (r.baseline) {
        w.String(*r.baseline);
        w.MemberInteger("maxRegressPct", r.maxRegressPct);
        w.MemberInteger("regressFloorMs", kRegressFloorMs);
    } else {
        w.Null();
    }
    w.Key("results");
    if (run.resultsFile) {
        w.String(*run.resultsFile);
    } else {
        w.Null();
    }
    // ParseBaselineRun looks for this name in the summary's own folder and takes it only if it
    // passes as a plain file name.
    w.Key("har");
    if (run.harFile) {
        w.String(*run.harFile);
    } else {
        w.Null();
    }
    // Without an exit status the run is still going or was cut short, so "finished" is false and
    // "exitStatus" null.
    w.MemberBool("finished", run.exitStatus.has_value());
    w.MemberBool("interrupted", run.interrupted);
    OptionalInteger(w, "exitStatus", run.exitStatus);
    w.Key("pages");
    w.BeginArray();
    return w.Take();
}

// A page's part as it stands in the array, at the depth of the array's items.
std::string PagePart(const BatchPageResult& page, bool repeats) {
    // Two arrays are opened just to bring the writer to the depth of an item of "pages". Their
    // opening text, the ten characters of kDepth, is then cut off, so the part begins at the
    // page's own brace and Text supplies the line break and indent before it.
    JsonWriter w(2);
    w.BeginArray();
    w.BeginArray();
    Page(w, page, repeats);
    std::string text = w.Take();
    constexpr std::string_view kDepth = "[\n  [\n    ";
    return text.substr(kDepth.size());
}

}  // namespace

// A new BatchSummaryText has no parts yet, so every page is rendered.
std::string SummaryJson(const BatchRunInfo& run, const std::vector<BatchPageResult>& pages) {
    BatchSummaryText text;
    return text.Text(run, pages);
}

void BatchSummaryText::Changed(std::size_t page) {
    // An index beyond the known pages can be ignored: Text marks every page stale when the number
    // of pages differs from what it holds.
    if (page < stale_.size()) stale_[page] = true;
}

// The reference is to text_, which the next call overwrites.
const std::string& BatchSummaryText::Text(const BatchRunInfo& run,
                                          const std::vector<BatchPageResult>& pages) {
    // Only a change in the number of pages is noticed here; other results in a vector of the same
    // size need Changed for each.
    if (parts_.size() != pages.size()) {
        parts_.assign(pages.size(), std::string());
        stale_.assign(pages.size(), true);
    }
    const bool repeats = Repeats(run);
    // Into the storage of the last text, which holds this one but for the last page's growth.
    text_.clear();
    // The head is rendered on every call, because the exit status and the other run details change
    // without a call of Changed.
    text_ += Head(run);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (stale_[i]) {
            // The part keeps the value of repeats it was rendered with, so the run's repeat
            // options must stay the same between calls.
            parts_[i] = PagePart(pages[i], repeats);
            stale_[i] = false;
        }
        text_ += i ? ",\n    " : "\n    ";
        text_ += parts_[i];
    }
    // With no pages the bracket closes right after the head's, giving "pages": [] on one line.
    text_ += pages.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return text_;
}
