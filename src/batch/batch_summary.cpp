/*
 * Builds the text of summary.json from the run's options and its page results. SummaryJson writes
 * the members of the run, then has Page write each page, and Page has Row write the timing rows;
 * all of them append to the one JsonWriter, so the order of the calls is the order in the file. No
 * state is kept between calls: the whole text is built anew each time.
 */
#include "batch/batch_summary.h"

#include "codec/cp932.h"
#include "har/har_writer.h"
#include "har/json_writer.h"
#include "trace/navigation_record.h"

namespace {

// A state outside the three cases falls out of the switch and gives "unknown", so the row still
// has its state member.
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

// Writes the key in both cases, so a missing value reads as null and stays distinct from a real 0.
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
    // Late frames share the "frames" array with the table's frames: they carry "late" instead of
    // an index. Unlisted rows get neither.
    if (row.place == TimingRow::Place::Frame) w.MemberInteger("index", row.frameIndex);
    if (row.place == TimingRow::Place::LateFrame) w.MemberBool("late", true);
    w.Member("state", StateWord(row.state));
    w.MemberInteger("startMs", row.startMs);
    w.MemberInteger("totalMs", row.totalMs);
    w.MemberInteger("transferMs", row.transferMs);
    w.Member("url", Cp932ToUtf8(row.url));
    if (!row.receivedUrl.empty()) w.Member("receivedUrl", Cp932ToUtf8(row.receivedUrl));
    if (!row.completedUrl.empty()) w.Member("completedUrl", Cp932ToUtf8(row.completedUrl));
    w.EndObject();
}

void Page(JsonWriter& w, const BatchPageResult& page) {
    w.BeginObject();
    w.Member("url", page.url);
    w.Member("status", PageStatusWord(page.status));
    // A page that did not run has only its URL and status, so a reader must check the status
    // before looking for other members.
    if (page.status == PageStatus::NotRun) {
        w.EndObject();
        return;
    }
    w.Member("finalUrl", page.finalUrl);
    OptionalInteger(w, "httpStatus",
                    page.httpStatus ? std::optional<std::int32_t>(page.httpStatus) : std::nullopt);
    OptionalInteger(w, "totalMs", page.TotalMs());
    OptionalInteger(w, "transferMs", page.TransferMs());
    OptionalInteger(w, "maxWaiting", page.table ? page.table->maxWaiting : std::nullopt);
    w.MemberInteger("requests", page.requests);
    w.Key("frames");
    w.BeginArray();
    // Rows that are neither Frame nor Unlisted are passed over in both arrays.
    if (page.table) {
        for (const TimingRow& row : page.table->rows)
            if (row.place == TimingRow::Place::Frame) Row(w, row);
    }
    // Late frames are kept outside the table, so they are written even for a page without one.
    for (const TimingRow& row : page.lateFrames) Row(w, row);
    w.EndArray();
    // The requests of the window that the table could not place (still waiting, or frames whose
    // document could not be matched), as its "---" rows.
    w.Key("unlisted");
    w.BeginArray();
    if (page.table) {
        for (const TimingRow& row : page.table->rows)
            if (row.place == TimingRow::Place::Unlisted) Row(w, row);
    }
    w.EndArray();
    w.Key("reasons");
    w.BeginArray();
    for (const std::string& reason : page.reasons) w.String(reason);
    w.EndArray();
    w.Member("trace", page.traceLog);
    w.MemberInteger("elapsedMs", page.elapsedMs);
    w.EndObject();
}

}  // namespace

std::string SummaryJson(const BatchRunInfo& run, const std::vector<BatchPageResult>& pages) {
    JsonWriter w(2);
    w.BeginObject();
    w.Member("started", IsoUtcTime(run.startedEpochMs));
    w.MemberInteger("settleMs", run.settleMs);
    w.MemberInteger("timeoutSeconds", run.timeoutSeconds);
    OptionalInteger(w, "budgetMs", run.budgetMs);
    w.MemberInteger("jobs", run.jobs);
    w.Member("results", run.resultsFile);
    w.Key("har");
    if (run.harFile) {
        w.String(*run.harFile);
    } else {
        w.Null();
    }
    // Tests for presence, not value: an exit status of 0 gives finished true, and during the run
    // finished is false beside a null exitStatus.
    w.MemberBool("finished", run.exitStatus.has_value());
    w.MemberBool("interrupted", run.interrupted);
    OptionalInteger(w, "exitStatus", run.exitStatus);
    w.Key("pages");
    w.BeginArray();
    for (const BatchPageResult& page : pages) Page(w, page);
    w.EndArray();
    w.EndObject();
    std::string text = w.Take();
    text += '\n';
    return text;
}
