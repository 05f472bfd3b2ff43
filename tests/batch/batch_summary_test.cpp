// summary.json: the run's options, and per page what a script reads there: the final URL,
// status, the page's and frames' times from its timing table (CP932 in the table, UTF-8 here),
// the waiting count, the number of requests and the reasons; a page not run says only that.
#include "core/batch/batch_summary.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/codec/cp932.h"

namespace {

using nlohmann::json;

// The start time is the last member of TimingRow, after the completed URL, which is left empty
// here; an argument out of order would land in a wrong member without an error where the types
// agree.
TimingRow Row(TimingRow::Place place, std::int32_t index, std::int32_t state, std::int32_t total,
              std::int32_t transfer, std::string url, std::string received = {},
              std::int32_t start = 0) {
    return TimingRow{place, index, state, total, transfer, std::move(url), std::move(received),
                     {},    start};
}

TEST(BatchSummary, PagesInTheirOrderWithTheirTablesAndReasons) {
    BatchRunInfo run;
    run.startedEpochMs = 1079343012345.0;  // 2004-03-15 09:30:12.345 UTC
    run.settleMs = 500;
    run.timeoutSeconds = 30;
    run.budgetMs = 2000;
    run.jobs = 2;
    run.resultsFile = "時間計測結果.txt";

    BatchPageResult frameset;
    frameset.url = "http://a/frames.html";
    frameset.finalUrl = "http://a/frames.html";
    frameset.status = PageStatus::Ok;
    frameset.httpStatus = 200;
    frameset.requests = 3;
    frameset.traceLog = "Mirelo00.txt";
    frameset.elapsedMs = 2710;
    // State 2 is written as "complete" and 0 as "waiting". The 1 after the rows becomes
    // maxWaiting. The unlisted URL is CP932 and must be converted, since JSON text is UTF-8.
    frameset.table =
        TimingTable{{Row(TimingRow::Place::Page, -1, 2, 2100, 40, "http://a/frames.html"),
                     Row(TimingRow::Place::Frame, 0, 2, 90, 30, "http://a/l.html", {}, 12),
                     Row(TimingRow::Place::Unlisted, -1, 0, 0, 0, "http://a/" + Sjis("待.html"))},
                    1};
    // A late frame goes into the same "frames" array after the table's frames, marked with "late"
    // in place of an index.
    frameset.lateFrames = {Row(TimingRow::Place::LateFrame, -1, 2, 2050, 2000, "http://a/slow",
                               "http://a/slow?moved", 15)};

    BatchPageResult refused;
    refused.url = "http://b/";
    refused.finalUrl = "http://b/";
    refused.status = PageStatus::Failed;
    refused.requests = 1;
    refused.reasons = {"net::ERR_CONNECTION_REFUSED http://b/"};
    refused.traceLog = "Mirelo01.txt";

    // Only the URL is set, so the initial status not-run decides what is written.
    BatchPageResult later;
    later.url = "http://c/";

    // Parsed before comparing, so that the layout and the order of members do not matter here.
    const json summary = json::parse(SummaryJson(run, {frameset, refused, later}));
    EXPECT_EQ(summary["started"], "2004-03-15T09:30:12.345Z");
    EXPECT_EQ(summary["settleMs"], 500);
    EXPECT_EQ(summary["timeoutSeconds"], 30);
    EXPECT_EQ(summary["budgetMs"], 2000);
    EXPECT_EQ(summary["jobs"], 2);
    EXPECT_EQ(summary["results"], "時間計測結果.txt");
    // An unset value of the run is written as null, not left out, so a script can count on the
    // member being there.
    EXPECT_TRUE(summary["har"].is_null());
    // No exit status yet means the run is still going: a summary can be written before all pages
    // are done.
    EXPECT_EQ(summary["finished"], false);
    EXPECT_TRUE(summary["exitStatus"].is_null());

    const json& pages = summary["pages"];
    ASSERT_EQ(pages.size(), 3u);
    // The whole object is compared, so an extra member fails too. receivedUrl appears only for the
    // late frame, the one row that has it.
    EXPECT_EQ(pages[0], json::parse(R"({"url": "http://a/frames.html", "status": "ok",
                "finalUrl": "http://a/frames.html", "httpStatus": 200, "totalMs": 2100,
                "transferMs": 40, "maxWaiting": 1, "requests": 3,
                "frames": [
                  {"index": 0, "state": "complete", "startMs": 12, "totalMs": 90,
                   "transferMs": 30, "url": "http://a/l.html"},
                  {"late": true, "state": "complete", "startMs": 15, "totalMs": 2050,
                   "transferMs": 2000,
                   "url": "http://a/slow", "receivedUrl": "http://a/slow?moved"}],
                "unlisted": [{"state": "waiting", "startMs": 0, "totalMs": 0, "transferMs": 0,
                              "url": "http://a/待.html"}],
                "reasons": [], "trace": "Mirelo00.txt", "elapsedMs": 2710})"));
    EXPECT_EQ(pages[1]["status"], "failed");
    EXPECT_TRUE(pages[1]["httpStatus"].is_null());
    // Without a table the times are null, which keeps a failed page apart from one that took 0 ms.
    EXPECT_TRUE(pages[1]["totalMs"].is_null());
    EXPECT_TRUE(pages[1]["maxWaiting"].is_null());
    EXPECT_EQ(pages[1]["reasons"], json::array({"net::ERR_CONNECTION_REFUSED http://b/"}));
    // No nulls here: a page not run has just these two members.
    EXPECT_EQ(pages[2], json::parse(R"({"url": "http://c/", "status": "not-run"})"));

    run.exitStatus = 1;
    run.interrupted = true;
    const json ended = json::parse(SummaryJson(run, {}));
    // Setting the exit status is what turns finished to true.
    EXPECT_EQ(ended["finished"], true);
    EXPECT_EQ(ended["interrupted"], true);
    EXPECT_EQ(ended["exitStatus"], 1);
    EXPECT_EQ(ended["pages"], json::array());
}

// The text kept between rewrites is the one written whole: pages marked as changed are written
// again, the others keep their parts, and the run's own members are always new.
TEST(BatchSummary, TheKeptTextIsTheWholeTextAfterEveryChange) {
    BatchRunInfo run;
    run.startedEpochMs = 1079343012345.0;
    std::vector<BatchPageResult> pages(4);
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i].url = "http://a/" + std::to_string(i);
    BatchSummaryText kept;
    // The first text needs no Changed call; nothing is kept yet, so all four pages are written.
    EXPECT_EQ(kept.Text(run, pages), SummaryJson(run, pages));
    // Out of order on purpose of coverage: a middle page, the first, the last, then the other
    // middle one, so that a part is replaced at both ends and between kept neighbours.
    for (std::size_t i : {2u, 0u, 3u, 1u}) {
        pages[i].status = PageStatus::Ok;
        // The control character has to be escaped in JSON; left raw, the parse further down would
        // fail.
        pages[i].finalUrl = pages[i].url + "?\x01";
        pages[i].reasons = {"r" + std::to_string(i)};
        // Must come after the page is altered and before the next Text, or the part kept from the
        // earlier text would be used again.
        kept.Changed(i);
        EXPECT_EQ(kept.Text(run, pages), SummaryJson(run, pages)) << i;
    }
    run.exitStatus = 0;
    run.harFile = "run.har";
    run.repeat.runs = 2;  // every page's part has its loads then
    // The number of runs changes what a page's part holds, though no page changed itself, so all
    // parts are marked.
    for (std::size_t i = 0; i < pages.size(); ++i) kept.Changed(i);
    EXPECT_EQ(kept.Text(run, pages), SummaryJson(run, pages));
    // The expected ending is 14 characters long. An empty list stays on one line, and the text
    // ends with a line feed.
    EXPECT_EQ(SummaryJson(run, {}).substr(SummaryJson(run, {}).size() - 14), "\"pages\": []\n}\n");
    const nlohmann::json parsed = nlohmann::json::parse(kept.Text(run, pages));
    EXPECT_EQ(parsed["pages"][3]["reasons"], nlohmann::json::array({"r3"}));
    // In a page "runs" is the list of its loads, empty here as none were added; at the top level
    // it is the number asked for.
    EXPECT_EQ(parsed["pages"][3]["runs"], nlohmann::json::array());
    EXPECT_EQ(parsed["runs"], 2);
}

}  // namespace
