// One page of a batch run: when its watch says it is done or out of time, how a finished page
// gets its final URL and status, and its line on the standard output.
#include "core/batch/batch_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codec/cp932.h"

namespace {

using State = BatchPageWatch::State;

// A step of a page's life: at a time, an event, and the state the watch then tells.
struct Step {
    // The test supplies the time in milliseconds, on the same clock as the watch's start of 1000,
    // so no case waits for real time.
    std::int64_t at;
    enum { Check, Request, TopRequest, Activity, TopComplete, TopFailed } what;
    // Loading is the default because a step before the top document completes leaves the watch
    // there; such steps name no state.
    State expected = State::Loading;
};

TEST(BatchPageWatch, SettlesAfterTheTopDocumentOrRunsOutOfTime) {
    // Settle 500 ms, time limit 3000 ms, started at 1000.
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"quiet after the top document",
         {{1000, Step::TopRequest},
          {1200, Step::TopComplete, State::Settling},
          {1699, Step::Check, State::Settling},
          {1700, Step::Check, State::Done}}},
        {"a frame's request restarts the quiet time",
         {{1000, Step::TopRequest},
          {1200, Step::TopComplete, State::Settling},
          {1600, Step::Request, State::Settling},
          {2000, Step::Check, State::Settling},
          {2100, Step::Check, State::Done}}},
        {"a redirect by script waits for the next top document",
         {{1000, Step::TopRequest},
          {1200, Step::TopComplete, State::Settling},
          {1300, Step::TopRequest, State::Loading},
          {1900, Step::Check, State::Loading},
          {2000, Step::TopComplete, State::Settling},
          {2500, Step::Check, State::Done}}},
        {"no top document in time",
         {{1000, Step::TopRequest}, {3999, Step::Check}, {4000, Step::Check, State::TimedOut}}},
        {"never quiet",
         {{1000, Step::TopRequest},
          {1100, Step::TopComplete, State::Settling},
          {1500, Step::Activity, State::Settling},
          {1900, Step::Activity, State::Settling},
          {2300, Step::Activity, State::Settling},
          {2700, Step::Activity, State::Settling},
          {3100, Step::Activity, State::Settling},
          {3500, Step::Activity, State::Settling},
          {3900, Step::Activity, State::Settling},
          {4000, Step::Check, State::TimedOut}}},
        {"the browser's error page is not waited on",
         {{1000, Step::TopRequest}, {1050, Step::TopFailed, State::Done}}},
        {"events after the end change nothing",
         {{1000, Step::TopRequest},
          {1050, Step::TopFailed, State::Done},
          {1060, Step::TopRequest, State::Done},
          {9000, Step::Check, State::Done}}},
    };
    // A new watch for each case, since one that has ended stays ended and would spoil the next
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchPageWatch watch(1000, 500, 3000);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at);
            switch (step.what) {
                case Step::Check:
                    break;
                case Step::Request:
                    // A request that is not for the top document only moves the quiet time: at
                    // 1600 it puts the end from 1200 + 500 = 1700 to 1600 + 500 = 2100.
                    watch.OnRequest(false, step.at);
                    break;
                case Step::TopRequest:
                    // A top request during settling goes back to Loading. After the one at 1300
                    // the check at 1900 is past 1300 + 500, yet still not Done, because the new
                    // document has not completed.
                    watch.OnRequest(true, step.at);
                    break;
                case Step::Activity:
                    // Activity puts off the quiet end but never the limit: the one at 3900 would
                    // settle at 4400, so 1000 + 3000 = 4000 comes first and the page is TimedOut.
                    watch.OnActivity(step.at);
                    break;
                case Step::TopComplete:
                    watch.OnTopComplete(false, step.at);
                    break;
                case Step::TopFailed:
                    // The flag true means the top document failed. The state is Done at the same
                    // moment, 1050, with no 500 ms of settling.
                    watch.OnTopComplete(true, step.at);
                    break;
            }
            // Asked after the event and at the same time, so an event's own effect shows at once.
            // The check at 9000 is far past the limit and must still tell Done, not TimedOut.
            EXPECT_EQ(watch.Check(step.at), step.expected);
        }
    }
}

TEST(BatchPageWatch, TellsWhenToAskAgain) {
    BatchPageWatch watch(1000, 500, 3000);
    watch.OnRequest(true, 1000);
    // With no top document yet only the limit can end the watch: 1000 + 3000.
    EXPECT_EQ(watch.NextCheckMs(), 4000);
    watch.OnTopComplete(false, 1200);
    // Settling ends at 1200 + 500, which is before the limit, so the earlier of the two is given.
    EXPECT_EQ(watch.NextCheckMs(), 1700);
    watch.OnActivity(3800);  // the limit comes before the quiet time would end
    // 3800 + 500 would be 4300; the answer is capped at the limit.
    EXPECT_EQ(watch.NextCheckMs(), 4000);

    // The browser's error page ends the watch at once: ask again now, not at the limit.
    BatchPageWatch failed(1000, 500, 3000);
    failed.OnRequest(true, 1000);
    failed.OnTopComplete(true, 1100);
    // Any time not after the failure makes the caller ask at once, so the exact value is left
    // open.
    EXPECT_LE(failed.NextCheckMs(), 1100);
}

// The state is fixed at 2, a completed row. Empty received and completed URLs stand for a document
// that kept the URL it was asked for.
TimingRow Row(TimingRow::Place place, std::int32_t index, std::int32_t total, std::int32_t transfer,
              std::string url, std::string received = {}, std::string completed = {}) {
    return TimingRow{place,
                     index,
                     2,
                     total,
                     transfer,
                     std::move(url),
                     std::move(received),
                     std::move(completed)};
}

// The page's own row comes first, and its total and transfer are what the budget and the output
// line use; the cases below also change its URLs through rows[0].
BatchPageResult PageWithTable(std::int32_t total, std::int32_t transfer) {
    BatchPageResult page;
    page.url = "http://a/top";
    page.table = TimingTable{{Row(TimingRow::Place::Page, -1, total, transfer, "http://a/top"),
                              Row(TimingRow::Place::Frame, 0, 100, 50, "http://a/l"),
                              Row(TimingRow::Place::Frame, 1, 200, 60, "http://a/r"),
                              Row(TimingRow::Place::Unlisted, -1, 0, 0, "http://a/w")},
                             1};
    return page;
}

TEST(BatchPage, FinishingGivesTheFinalUrlStatusAndReasons) {
    struct Case {
        const char* name;
        BatchPageResult page;
        PageEnd end;
        // No value means no budget is judged.
        std::optional<std::int32_t> budget;
        PageStatus status;
        std::string finalUrl;
        std::vector<std::string> reasons;
    };
    BatchPageResult redirected = PageWithTable(900, 300);
    // With only a received URL set, that one becomes the final URL.
    redirected.table->rows[0].receivedUrl = "http://a/moved";
    BatchPageResult laidOutElsewhere = PageWithTable(900, 300);
    laidOutElsewhere.table->rows[0].receivedUrl = "http://a/moved";
    // The completed URL wins over the received one. It is in CP932 as the table holds it, while
    // the expected final URL is UTF-8, so finishing has to convert it. The second CP932 byte of
    // this character is a backslash.
    laidOutElsewhere.table->rows[0].completedUrl = "http://a/" + Sjis("表");
    BatchPageResult refused;
    refused.url = "http://b/";
    refused.finalUrl = "http://b/";
    // A reason recorded before finishing is what makes a settled page Failed. There is no table,
    // so the budget of 10 has no time to be compared with and adds no reason.
    refused.reasons = {"net::ERR_CONNECTION_REFUSED http://b/"};
    BatchPageResult noTable;
    // With neither a table nor a final URL, finishing falls back to the URL asked for.
    noTable.url = "http://c/";
    const Case cases[] = {
        {"loaded",
         PageWithTable(900, 300),
         PageEnd::Settled,
         std::nullopt,
         PageStatus::Ok,
         "http://a/top",
         {}},
        {"redirected",
         redirected,
         PageEnd::Settled,
         std::nullopt,
         PageStatus::Ok,
         "http://a/moved",
         {}},
        {"laid out under a third URL",
         laidOutElsewhere,
         PageEnd::Settled,
         std::nullopt,
         PageStatus::Ok,
         "http://a/表",
         {}},
        {"within its budget",
         PageWithTable(900, 300),
         PageEnd::Settled,
         900,
         PageStatus::Ok,
         "http://a/top",
         {}},
        {"over its budget",
         PageWithTable(901, 300),
         PageEnd::Settled,
         900,
         PageStatus::OverBudget,
         "http://a/top",
         {"budget 901 ms > 900 ms"}},
        {"failed",
         refused,
         PageEnd::Settled,
         10,
         PageStatus::Failed,
         "http://b/",
         {"net::ERR_CONNECTION_REFUSED http://b/"}},
        {"out of time",
         noTable,
         PageEnd::TimedOut,
         std::nullopt,
         PageStatus::TimedOut,
         "http://c/",
         {"timeout 30 s"}},
        {"out of time while settling",
         PageWithTable(900, 300),
         PageEnd::TimedOut,
         10000,
         PageStatus::TimedOut,
         "http://a/top",
         {"timeout 30 s"}},
        {"interrupted while settling, over its budget",
         PageWithTable(900, 300),
         PageEnd::Interrupted,
         10,
         PageStatus::Interrupted,
         "http://a/top",
         {"interrupted"}},
    };
    // Copied, because FinishPage writes the status, final URL and reasons into the page itself.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        // The 30 is the time limit in seconds, seen here in the timeout reason. How the page ended
        // is judged before its budget: the interrupted page has 900 ms against 10 and still lists
        // only "interrupted". The budget itself may be reached, 900 of 900, but not passed.
        FinishPage(c.page, c.end, 30, c.budget);
        EXPECT_EQ(c.page.status, c.status);
        EXPECT_EQ(c.page.finalUrl, c.finalUrl);
        EXPECT_EQ(c.page.reasons, c.reasons);
    }
}

TEST(BatchPage, StandardOutputLineAndExitStatus) {
    BatchPageResult ok = PageWithTable(1234, 56);
    ok.lateFrames.push_back(Row(TimingRow::Place::LateFrame, -1, 2000, 70, "http://a/late"));
    FinishPage(ok, PageEnd::Settled, 30, std::nullopt);
    // Six fields with a tab between them. The last one, the reasons, is empty here but keeps its
    // tab, so a script finds the same number of fields. Of the four rows besides the page's own
    // (two frames, one unlisted, one late) the fifth field counts three.
    EXPECT_EQ(StandardOutputLine(ok), "http://a/top\tok\t1234\t56\t3\t\n");

    BatchPageResult failed;
    failed.url = "http://b/";
    // The tab and the line feed inside a reason would split the line into false fields or lines,
    // so both come out as spaces. Several reasons are joined with "; ".
    failed.reasons = {"HTTP 404 Not Found http://b/x", "net::ERR_FAILED\thttp://b/\ny"};
    FinishPage(failed, PageEnd::Settled, 30, std::nullopt);
    EXPECT_EQ(StandardOutputLine(failed),
              "http://b/\tfailed\t-\t-\t0\tHTTP 404 Not Found http://b/x; net::ERR_FAILED "
              "http://b/ y\n");

    BatchPageResult notRun;
    notRun.url = "http://c/";
    // Never passed to FinishPage, so it keeps the initial status; without a table both times are
    // "-", not 0.
    EXPECT_EQ(StandardOutputLine(notRun), "http://c/\tnot-run\t-\t-\t0\t\n");

    // A run without pages has nothing that failed and gives 0.
    EXPECT_EQ(BatchExitStatus({}), 0);
    EXPECT_EQ(BatchExitStatus({ok}), 0);
    EXPECT_EQ(BatchExitStatus({ok, failed}), 1);
    // A page that was not run counts against the run just as a failed one does.
    EXPECT_EQ(BatchExitStatus({ok, notRun}), 1);
}

}  // namespace
