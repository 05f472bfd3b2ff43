// A URL loaded more than once and compared with a previous run: which load counts for each run,
// the medians of the page and frame rows, the budgets on the medians, the requests and bytes of
// the archive, and what counts as a regression.
#include "core/batch/batch_repeat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/batch/batch_summary.h"

namespace {

TimingRow Row(TimingRow::Place place, std::int32_t index, std::int32_t total, std::string url) {
    TimingRow row;
    row.place = place;
    row.frameIndex = index;
    row.state = 2;
    row.totalMs = total;
    row.transferMs = total / 10;
    row.url = std::move(url);
    return row;
}

// A load of the frameset http://a/ with its page row and one frame row.
BatchPageResult Load(std::int32_t run, std::int32_t attempt, std::int32_t pageMs,
                     std::int32_t frameMs, PageStatus status = PageStatus::Ok) {
    BatchPageResult load;
    load.url = "http://a/";
    load.finalUrl = "http://a/";
    load.run = run;
    load.attempt = attempt;
    load.status = status;
    if (status != PageStatus::Ok) load.reasons = {"failed " + std::to_string(run)};
    if (status == PageStatus::Ok)
        load.table = TimingTable{{Row(TimingRow::Place::Page, -1, pageMs, "http://a/"),
                                  Row(TimingRow::Place::Frame, 0, frameMs, "http://a/f")},
                                 1};
    load.traceLog = "Mirelo0" + std::to_string(run) + ".txt";
    return load;
}

BatchPageResult Url(std::vector<BatchPageResult> loads) {
    BatchPageResult url;
    url.url = "http://a/";
    url.loads = std::move(loads);
    return url;
}

TEST(BatchRepeat, TheMedianRunCountsWithTheMediansOfEveryRow) {
    BatchPageResult url = Url({Load(1, 1, 300, 40), Load(2, 1, 900, 10), Load(3, 1, 500, 70)});
    SettleUrl(url, BatchRepeatOptions{}, 30, std::nullopt, nullptr);
    EXPECT_EQ(url.status, PageStatus::Ok);
    EXPECT_EQ(url.TotalMs(), 500);
    EXPECT_EQ(url.TransferMs(), 50);
    EXPECT_EQ(url.traceLog, "Mirelo03.txt");  // the load of the median run
    ASSERT_TRUE(url.table);
    EXPECT_EQ(url.table->rows[1].totalMs, 40);  // the frame's own median, of another run
    EXPECT_EQ(url.loads.size(), 3u);
    // An even count: the mean of the two middle ones.
    BatchPageResult even = Url({Load(1, 1, 300, 40), Load(2, 1, 900, 10)});
    SettleUrl(even, BatchRepeatOptions{}, 30, std::nullopt, nullptr);
    EXPECT_EQ(even.TotalMs(), 600);
    EXPECT_EQ(MedianMs({}), 0);
    EXPECT_EQ(MedianMs({7}), 7);
}

TEST(BatchRepeat, ARunCountsItsFirstLoadThatSucceededAndAFailedRunFailsTheUrl) {
    // Run 1 failed once, then loaded.
    BatchPageResult retried =
        Url({Load(1, 1, 0, 0, PageStatus::Failed), Load(1, 2, 400, 40), Load(2, 1, 600, 60)});
    SettleUrl(retried, BatchRepeatOptions{}, 30, std::nullopt, nullptr);
    EXPECT_EQ(retried.status, PageStatus::Ok);
    EXPECT_EQ(retried.TotalMs(), 500);
    EXPECT_TRUE(retried.reasons.empty());
    // Run 2 failed to the end: the URL is that run's last load.
    BatchPageResult failed = Url({Load(1, 1, 400, 40), Load(2, 1, 0, 0, PageStatus::TimedOut),
                                  Load(2, 2, 0, 0, PageStatus::Failed)});
    SettleUrl(failed, BatchRepeatOptions{}, 30, std::nullopt, nullptr);
    EXPECT_EQ(failed.status, PageStatus::Failed);
    EXPECT_EQ(failed.reasons, std::vector<std::string>{"failed 2"});
    EXPECT_EQ(failed.attempt, 2);
    EXPECT_EQ(failed.loads.size(), 3u);
}

TEST(BatchRepeat, BudgetsUseTheMedians) {
    // The slowest run is over the time budget, the median is not; requests and bytes likewise.
    std::vector<BatchPageResult> loads{Load(1, 1, 300, 40), Load(2, 1, 2500, 10),
                                       Load(3, 1, 500, 70)};
    const std::int32_t requests[] = {10, 90, 12};
    const std::int64_t bytes[] = {1000, 9000, 1200};
    for (std::size_t i = 0; i < 3; ++i) {
        loads[i].archiveRequests = requests[i];
        loads[i].archiveBytes = bytes[i];
    }
    struct Case {
        std::optional<std::int32_t> budget, maxRequests;
        std::optional<std::int64_t> maxBytes;
        PageStatus status;
        std::vector<std::string> reasons;
    } cases[] = {
        {1000, 12, 1200, PageStatus::Ok, {}},
        {499, std::nullopt, std::nullopt, PageStatus::OverBudget, {"budget 500 ms > 499 ms"}},
        {std::nullopt, 11, std::nullopt, PageStatus::OverBudget, {"requests 12 > 11"}},
        {std::nullopt, std::nullopt, 1199, PageStatus::OverBudget, {"bytes 1200 > 1199"}},
        {std::nullopt, 11, 1199, PageStatus::OverBudget, {"requests 12 > 11", "bytes 1200 > 1199"}},
    };
    for (const Case& c : cases) {
        BatchRepeatOptions repeat;
        repeat.maxRequests = c.maxRequests;
        repeat.maxBytes = c.maxBytes;
        BatchPageResult url = Url(loads);
        SettleUrl(url, repeat, 30, c.budget, nullptr);
        EXPECT_EQ(url.status, c.status) << PageStatusWord(url.status);
        EXPECT_EQ(url.reasons, c.reasons);
        EXPECT_EQ(url.archiveRequests, 12);
        EXPECT_EQ(url.archiveBytes, 1200);
    }
    // An even count of runs: requests and bytes take the same median as the times.
    std::vector<BatchPageResult> two{Load(1, 1, 300, 40), Load(2, 1, 500, 70)};
    two[0].archiveRequests = 10;
    two[0].archiveBytes = 1000;
    two[1].archiveRequests = 13;
    two[1].archiveBytes = 3001;
    BatchPageResult url = Url(two);
    SettleUrl(url, BatchRepeatOptions{}, 30, std::nullopt, nullptr);
    EXPECT_EQ(url.archiveRequests, 11);
    EXPECT_EQ(url.archiveBytes, 2000);
}

TEST(BatchRepeat, ARegressionIsSlowerByThePercentageAndByTheFloor) {
    struct Case {
        std::int32_t oldMs, newMs, pct;
        bool regressed;
    } cases[] = {
        {100, 111, 10, false},                         // 11 %, but 11 ms: noise
        {100, 121, 10, true},  {200, 220, 10, false},  // exactly 10 %
        {200, 221, 10, true},  {3, 20, 10, false},     // a tiny page
        {0, 21, 10, true},     {500, 490, 0, false},  {500, 521, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsRegression(c.oldMs, c.newMs, c.pct), c.regressed)
            << c.oldMs << " -> " << c.newMs << " at " << c.pct << " %";

    BaselineRun baseline;
    baseline.pages["http://a/"].totalMs = 300;
    baseline.pages["http://a/"].rows["[0] http://a/f"] = 20;
    BatchRepeatOptions repeat;
    repeat.maxRegressPct = 50;
    BatchPageResult url = Url({Load(1, 1, 320, 90)});
    SettleUrl(url, repeat, 30, std::nullopt, &baseline);
    EXPECT_EQ(url.status, PageStatus::Regressed);
    EXPECT_EQ(url.reasons,
              std::vector<std::string>{"regressed [0] http://a/f 90 ms > 20 ms +50% (baseline)"});
    ASSERT_EQ(url.compared.size(), 2u);
    EXPECT_EQ(url.compared[0].row, "page");
    EXPECT_FALSE(url.compared[0].regressed);
    EXPECT_TRUE(url.compared[1].regressed);
    // A page the baseline does not have is not compared.
    BatchPageResult other = Url({Load(1, 1, 900, 90)});
    other.url = "http://b/";
    SettleUrl(other, repeat, 30, std::nullopt, &baseline);
    EXPECT_EQ(other.status, PageStatus::Ok);
    EXPECT_TRUE(other.compared.empty());
}

// The baseline's summary and archive name URLs without user name and password; the URL given
// with them is still the same page and the same frames.
TEST(BatchRepeat, AUrlWithAPasswordIsComparedWithTheBaselineThatNamesItWithout) {
    BaselineRun baseline;
    baseline.pages["http://a/"].totalMs = 300;
    baseline.pages["http://a/"].rows["[0] http://a/f"] = 20;
    BatchRepeatOptions repeat;
    repeat.maxRegressPct = 50;
    BatchPageResult load = Load(1, 1, 320, 90);
    load.url = load.finalUrl = "http://u:secret@a/";
    load.table->rows[1].url = "http://u:secret@a/f";
    BatchPageResult url = Url({load});
    url.url = "http://u:secret@a/";
    SettleUrl(url, repeat, 30, std::nullopt, &baseline);
    EXPECT_EQ(url.status, PageStatus::Regressed);
    EXPECT_EQ(url.reasons,
              std::vector<std::string>{"regressed [0] http://a/f 90 ms > 20 ms +50% (baseline)"});
}

TEST(BatchRepeat, ABaselineIsReadFromAFolderItsSummaryOrAnArchive) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quorvix-baseline-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    BatchRunInfo run;
    run.harFile = "run.har";
    BatchPageResult page = Load(1, 1, 300, 40);
    page.lateFrames = {Row(TimingRow::Place::LateFrame, -1, 700, "http://a/late")};
    std::ofstream(folder / "summary.json") << SummaryJson(run, {page});
    std::ofstream(folder / "run.har")
        << R"({"log": {"pages": [{"id": "Mirelo00/page_1", "title": "A", "_url": "http://a/",
              "pageTimings": {"onLoad": 280.5}}],
              "entries": [{"pageref": "Mirelo00/page_1", "request": {"url": "http://a/"}},
                          {"pageref": "Mirelo00/page_1", "response": {"content": {"text": "body"}},
                           "request": {"headers": [{"name": "url", "value": "no"}],
                                       "postData": {"text": "url=no"}, "url": "http://a/f"},
                           "timings": {"wait": 1}}]}})";
    for (const std::filesystem::path& path : {folder, folder / "summary.json"}) {
        auto read = ReadBaselineRun(path.string());
        ASSERT_TRUE(std::holds_alternative<BaselineRun>(read)) << std::get<std::string>(read);
        const BaselineRun& b = std::get<BaselineRun>(read);
        EXPECT_EQ(b.pages.at("http://a/").totalMs, 300);
        EXPECT_EQ(b.pages.at("http://a/").rows,
                  (std::map<std::string, std::int32_t>{{"[0] http://a/f", 40},
                                                       {"late http://a/late", 700}}));
        EXPECT_TRUE(b.hasArchive);
        EXPECT_EQ(b.requests.at("http://a/"),
                  (std::vector<std::string>{"http://a/", "http://a/f"}));
    }
    auto archive = ReadBaselineRun((folder / "run.har").string());
    ASSERT_TRUE(std::holds_alternative<BaselineRun>(archive));
    EXPECT_EQ(std::get<BaselineRun>(archive).pages.at("http://a/").totalMs, 280);
    std::ofstream(folder / "bad.json") << "{\"pages\": 3";
    for (const std::string& bad : {(folder / "bad.json").string(), (folder / "none").string()}) {
        auto read = ReadBaselineRun(bad);
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << bad;
        EXPECT_NE(std::get<std::string>(read).find(bad), std::string::npos);
    }
    std::filesystem::remove_all(folder);
}

// A forged summary names the archive beside it: only a plain file name of the folder is read,
// by the rule every name of a file in the program's folders follows. A NUL in the name would
// have opened the file named by the bytes before it.
TEST(BatchRepeat, ASummaryNamesItsArchiveByAPlainFileNameOnly) {
    const char* const refused[] = {"../run.har",   "a/run.har",          "..",       ".",
                                   "a\\\\run.har", "run.har\\u0000../x", "run\\nhar"};
    for (const char* name : refused) {
        std::vector<std::string> asked;
        const std::string summary =
            std::string(R"({"pages": [{"url": "http://a/", "totalMs": 5}], "har": ")") + name +
            "\"}";
        const auto read = ParseBaselineRun(summary, "s", [&](const std::string& har) {
            asked.push_back(har);
            return std::optional<std::string>(R"({"log": {"pages": [], "entries": []}})");
        });
        ASSERT_TRUE(std::holds_alternative<BaselineRun>(read)) << name;
        EXPECT_TRUE(asked.empty()) << name;
        EXPECT_FALSE(std::get<BaselineRun>(read).hasArchive) << name;
    }
    std::vector<std::string> asked;
    const auto read =
        ParseBaselineRun(R"({"pages": [], "har": "run.har"})", "s", [&](const std::string& har) {
            asked.push_back(har);
            return std::optional<std::string>(R"({"log": {"pages": [], "entries": []}})");
        });
    EXPECT_EQ(asked, std::vector<std::string>{"run.har"});
    EXPECT_TRUE(std::get<BaselineRun>(read).hasArchive);
}

// A time past the range of the program's milliseconds is read as the largest, never as what
// its low 32 bits happen to give (2^32 + 100 read as 100 would make every page regress).
TEST(BatchRepeat, ABaselineTimePastTheIntegerRangeIsClampedNotWrapped) {
    const auto read = ParseBaselineRun(
        R"({"pages": [{"url": "http://a/", "totalMs": 4294967396,
                       "frames": [{"index": 4294967296, "url": "http://a/f", "totalMs": -4294967196},
                                  {"index": 0, "url": "http://a/g", "totalMs": 18446744073709551615}]}]})",
        "s", [](const std::string&) { return std::nullopt; });
    ASSERT_TRUE(std::holds_alternative<BaselineRun>(read));
    const BaselinePage& page = std::get<BaselineRun>(read).pages.at("http://a/");
    EXPECT_EQ(page.totalMs, 2147483647);
    EXPECT_EQ(page.rows,
              (std::map<std::string, std::int32_t>{{"[2147483647] http://a/f", -2147483647 - 1},
                                                   {"[0] http://a/g", 2147483647}}));
}

TEST(BatchRepeat, TheArchiveCountsThePagesWindowSinceItsStart) {
    HarLog log;
    log.pages = {HarPage{"p1", "", "http://old/", 1000, -1, -1},
                 HarPage{"p2", "", "http://a/", 2000, -1, -1}};
    auto entry = [](std::string page, double started, std::int64_t transfer, std::int64_t body,
                    std::int64_t headers) {
        HarEntry e;
        e.pageRef = std::move(page);
        e.startedEpochMs = started;
        e.response.transferSize = transfer;
        e.response.bodySize = body;
        e.response.headersSize = headers;
        return e;
    };
    // The page before, even what it sent late; the page's own; one without a page after start.
    log.entries = {entry("p1", 1500, 100, -1, -1), entry("p1", 2100, 100, -1, -1),
                   entry("p2", 2000, 500, -1, -1), entry("p2", 2050, -1, 300, 50),
                   entry("", 2200, 7, -1, -1),     entry("", 1900, 1000, -1, -1)};
    const ArchiveCount count = CountArchive(log, 2000);
    EXPECT_EQ(count.requests, 3);
    EXPECT_EQ(count.bytes, 500 + 350 + 7);
}

}  // namespace
