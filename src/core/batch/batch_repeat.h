#pragma once
// What a batch run makes of a URL loaded more than once and of a previous run: the medians of
// its runs (each run counting its first load that did not fail), its status from them and from
// the budgets of requests and bytes, and the comparison with a baseline run's summary.json.
// Times are milliseconds; texts UTF-8. Plain functions, no state.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/batch/batch_options.h"
#include "core/batch/batch_page.h"
#include "core/har/har_log.h"

// Below this difference a page or frame is never "regressed", whatever the ratio: a page of a
// few milliseconds varies by more than any percentage from load to load.
constexpr std::int32_t kRegressFloorMs = 20;

// A timing row's name for comparisons: "[i] URL" for a frame of the table, "late URL" for a
// frame that finished after it, "page" for the page row.
std::string ComparedRowName(const TimingRow& row);

// The median of the values (the mean of the two middle ones, rounded down, for an even count).
std::int32_t MedianMs(std::vector<std::int32_t> values);

// One page of a previous run: its whole-page time and those of its frame rows, by row name.
struct BaselinePage {
    std::optional<std::int32_t> totalMs;
    std::map<std::string, std::int32_t> rows;
};
// The pages of a previous run by URL, and the archive's requests of each page (request URLs).
struct BaselineRun {
    std::map<std::string, BaselinePage> pages;
    std::map<std::string, std::vector<std::string>> requests;
    bool hasArchive = false;
};

// Reads a previous run from its folder, its summary.json, or an archive (.har, which gives
// requests and the load times of its pages). The reason when it cannot (UTF-8, one line).
std::variant<BaselineRun, std::string> ReadBaselineRun(const std::string& pathUtf8);
// The same from the text of a summary.json or an archive; archiveBeside reads the run's archive
// that a summary names (a plain file name), or gives nothing. name is what the reason names.
std::variant<BaselineRun, std::string> ParseBaselineRun(
    std::string_view text, const std::string& name,
    const std::function<std::optional<std::string>(const std::string&)>& archiveBeside);

// Whether new is slower than old by more than pct percent and by more than the floor.
bool IsRegression(std::int32_t oldMs, std::int32_t newMs, std::int32_t pct);

// The URL's result once every run has ended: loads holds each load in the order they ended, a
// run's later attempts after its earlier ones. A URL whose every run succeeded takes the load of
// the median run (with the median times in its frame rows) and its budgets are checked on the
// medians; one whose run failed to the end takes that run's last load. The budget of time as
// FinishPage checks it, those of requests and bytes, then the baseline's comparison.
void SettleUrl(BatchPageResult& url, const BatchRepeatOptions& repeat, std::int32_t timeoutSeconds,
               std::optional<std::int32_t> budgetMs, const BaselineRun* baseline);

// The archive's count of the requests of a window since a moment (its pages that started then
// or later, frames included), and their bytes on the wire.
struct ArchiveCount {
    std::int32_t requests = 0;
    std::int64_t bytes = 0;
};
ArchiveCount CountArchive(const HarLog& log, double sinceEpochMs);
