#include "core/batch/batch_repeat.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "core/app/file_name_rule.h"
#include "core/codec/cp932.h"
#include "core/har/har_writer.h"

namespace {

using nlohmann::json;

// The member, or null when there is none. In place: an archive's entries, with their bodies, can
// be hundreds of megabytes, and a copy of them per read doubles that.
const json& MemberOf(const json& object, const char* key) {
    static const json kNone;
    const auto found = object.find(key);
    return found == object.end() ? kNone : *found;
}

// An integer member as the program's milliseconds: one past their range is the nearest end of
// it, never what its low 32 bits happen to give.
std::optional<std::int32_t> IntegerOf(const json& object, const char* key) {
    using Limits = std::numeric_limits<std::int32_t>;
    const json& value = MemberOf(object, key);
    if (value.is_number_unsigned())
        return static_cast<std::int32_t>(
            std::min<std::uint64_t>(value.get<std::uint64_t>(), Limits::max()));
    if (!value.is_number_integer()) return std::nullopt;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value.get<std::int64_t>(), Limits::min(), Limits::max()));
}

std::string StringOf(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A frame row of summary.json by the name ComparedRowName gives the row it came from.
std::string RowNameOf(const json& row) {
    if (row.value("late", false)) return "late " + StringOf(row, "url");
    return "[" + std::to_string(IntegerOf(row, "index").value_or(-1)) + "] " + StringOf(row, "url");
}

std::optional<std::string> ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Straight into room for the whole file: a previous run's archive can be hundreds of
    // megabytes, and a string stream would hold it twice.
    std::string text;
    std::error_code error;
    if (const std::uintmax_t size = std::filesystem::file_size(path, error); !error)
        text.reserve(static_cast<std::size_t>(size));
    char piece[1 << 16];
    while (in.read(piece, sizeof piece) || in.gcount() > 0)
        text.append(piece, static_cast<std::size_t>(in.gcount()));
    return text;
}

// The requests of an archive by the URL of the page they belong to; false for a "log" that is
// not an object.
bool ReadArchive(const json& har, BaselineRun& run, bool withTimes) {
    const json& log = har.at("log");
    if (!log.is_object()) return false;
    std::map<std::string, std::string> pageUrls;
    for (const json& page : MemberOf(log, "pages")) {
        const std::string id = StringOf(page, "id");
        // The program's archives name the page's URL; others only its title.
        std::string url = StringOf(page, "_url");
        if (url.empty()) url = StringOf(page, "title");
        pageUrls[id] = url;
        if (!withTimes) continue;
        const json& onLoad = MemberOf(MemberOf(page, "pageTimings"), "onLoad");
        if (onLoad.is_number() && onLoad.get<double>() >= 0)
            run.pages[url].totalMs =
                static_cast<std::int32_t>(std::min(onLoad.get<double>(), 2147483647.0));
    }
    for (const json& entry : MemberOf(log, "entries")) {
        const auto page = pageUrls.find(StringOf(entry, "pageref"));
        if (page == pageUrls.end()) continue;
        run.requests[page->second].push_back(StringOf(MemberOf(entry, "request"), "url"));
    }
    run.hasArchive = true;
    return true;
}

// Parses a summary.json or an archive without what no comparison reads: the responses (with
// every body of the run), the timings and the headers, cookies, arguments and bodies of the
// requests are skipped while parsing, so that an archive of a long run is not held as a
// document of many times its size. None of these names is a member of a summary.json.
json ParseWithoutBodies(std::string_view text) {
    static const std::set<std::string, std::less<>> kSkipped = {
        "response", "timings", "cache", "headers", "cookies", "queryString", "postData"};
    return json::parse(text, [](int, json::parse_event_t event, json& parsed) {
        return event != json::parse_event_t::key || !parsed.is_string() ||
               !kSkipped.count(parsed.get_ref<const std::string&>());
    });
}

void Regress(BatchPageResult& page, const std::string& row, std::int32_t oldMs, std::int32_t newMs,
             std::int32_t pct) {
    const bool regressed = IsRegression(oldMs, newMs, pct);
    page.compared.push_back({row, oldMs, newMs, regressed});
    if (!regressed) return;
    page.reasons.push_back("regressed " + (row == "page" ? std::string() : row + " ") +
                           std::to_string(newMs) + " ms > " + std::to_string(oldMs) + " ms +" +
                           std::to_string(pct) + "% (baseline)");
    page.status = PageStatus::Regressed;
}

// The median of every count and time of the runs: the mean of the two middle values, rounded
// down, for an even count.
std::int64_t Median(std::vector<std::int64_t> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n % 2) return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

std::string ComparedRowName(const TimingRow& row) {
    switch (row.place) {
        case TimingRow::Place::Page:
            return "page";
        case TimingRow::Place::LateFrame:
            return "late " + WithoutUserInfo(Cp932ToUtf8(row.url));
        default:
            return "[" + std::to_string(row.frameIndex) + "] " +
                   WithoutUserInfo(Cp932ToUtf8(row.url));
    }
}

std::int32_t MedianMs(std::vector<std::int32_t> values) {
    return static_cast<std::int32_t>(
        Median(std::vector<std::int64_t>(values.begin(), values.end())));
}

bool IsRegression(std::int32_t oldMs, std::int32_t newMs, std::int32_t pct) {
    const std::int64_t difference = std::int64_t{newMs} - oldMs;
    return difference > kRegressFloorMs &&
           std::int64_t{newMs} * 100 > std::int64_t{oldMs} * (100 + pct);
}

std::variant<BaselineRun, std::string> ReadBaselineRun(const std::string& pathUtf8) {
    namespace fs = std::filesystem;
    const fs::path given = fs::u8path(pathUtf8);
    std::error_code error;
    fs::path summary = given;
    if (fs::is_directory(given, error)) summary = given / "summary.json";
    const std::optional<std::string> text = ReadText(summary);
    if (!text) return "[" + pathUtf8 + "] を読み込めません.";
    return ParseBaselineRun(*text, pathUtf8, [&](const std::string& har) {
        return ReadText(summary.parent_path() / har);
    });
}

std::variant<BaselineRun, std::string> ParseBaselineRun(
    std::string_view text, const std::string& name,
    const std::function<std::optional<std::string>(const std::string&)>& archiveBeside) {
    const std::string unreadable =
        "[" + name + "] は quorvix の summary.json でも HAR でもありません.";
    BaselineRun run;
    try {
        const json read = ParseWithoutBodies(text);
        if (read.is_object() && read.contains("log")) {
            if (!ReadArchive(read, run, true)) return unreadable;
            return run;
        }
        for (const json& page : read.at("pages")) {
            BaselinePage& p = run.pages[StringOf(page, "url")];
            p.totalMs = IntegerOf(page, "totalMs");
            for (const json& row : page.value("frames", json::array())) {
                if (const std::optional<std::int32_t> ms = IntegerOf(row, "totalMs"))
                    p.rows[RowNameOf(row)] = *ms;
            }
        }
        // The run's archive beside its summary, for the requests: a plain file name of its folder
        // only, by the rule of every name the program puts in its folders.
        const std::string har = StringOf(read, "har");
        if (!har.empty() && !FileNameFault(Utf8ToCp932(har))) {
            if (const std::optional<std::string> archive = archiveBeside(har))
                if (!ReadArchive(ParseWithoutBodies(*archive), run, false)) return unreadable;
        }
    } catch (const json::exception&) {
        return unreadable;
    }
    return run;
}

void SettleUrl(BatchPageResult& url, const BatchRepeatOptions& repeat, std::int32_t timeoutSeconds,
               std::optional<std::int32_t> budgetMs, const BaselineRun* baseline) {
    if (url.loads.empty()) return;
    // The load that counts for each run: its first that did not fail, else its last.
    std::map<std::int32_t, const BatchPageResult*> counted;
    for (const BatchPageResult& load : url.loads) {
        const BatchPageResult*& run = counted[load.run];
        if (!run || run->status != PageStatus::Ok) run = &load;
    }
    std::vector<const BatchPageResult*> runs;
    for (const auto& [number, load] : counted) runs.push_back(load);
    const auto failed = std::find_if(runs.begin(), runs.end(), [](const BatchPageResult* load) {
        return load->status != PageStatus::Ok;
    });
    std::vector<BatchPageResult> loads = std::move(url.loads);
    const auto keep = [&](const BatchPageResult& chosen) {
        const std::string given = url.url;
        url = chosen;
        url.url = given;
        url.loads = std::move(loads);
    };
    if (failed != runs.end()) {
        keep(**failed);
        return;
    }
    // Every run succeeded: the median run's load, with the medians of every row.
    std::vector<std::int32_t> totals, transfers;
    for (const BatchPageResult* load : runs) {
        totals.push_back(load->TotalMs().value_or(0));
        transfers.push_back(load->TransferMs().value_or(0));
    }
    const std::int32_t medianTotal = MedianMs(totals);
    const BatchPageResult* median = *std::min_element(
        runs.begin(), runs.end(), [&](const BatchPageResult* a, const BatchPageResult* b) {
            return std::abs(a->TotalMs().value_or(0) - medianTotal) <
                   std::abs(b->TotalMs().value_or(0) - medianTotal);
        });
    std::vector<std::int32_t> requests;
    std::vector<std::int64_t> bytes;
    for (const BatchPageResult* load : runs) {
        if (load->archiveRequests) requests.push_back(*load->archiveRequests);
        if (load->archiveBytes) bytes.push_back(*load->archiveBytes);
    }
    const bool several = runs.size() > 1;
    const BatchPageResult chosen = *median;
    keep(chosen);
    url.status = PageStatus::Ok;
    if (several) {
        url.medianTotalMs = medianTotal;
        url.medianTransferMs = MedianMs(transfers);
        // Each load's rows by place and name, named once: a page of many frames with long URLs
        // would otherwise name every row of every load again for each row of the table.
        using RowKey = std::pair<TimingRow::Place, std::string>;
        std::vector<std::map<RowKey, std::pair<std::int32_t, std::int32_t>>> timesOf;
        timesOf.reserve(runs.size());
        for (const BatchPageResult* load : runs) {
            auto& times = timesOf.emplace_back();
            auto add = [&times](const TimingRow& r) {
                times.try_emplace({r.place, ComparedRowName(r)}, r.totalMs, r.transferMs);
            };
            for (const TimingRow& r : load->lateFrames) add(r);
            if (load->table)
                for (const TimingRow& r : load->table->rows) add(r);
        }
        auto medianOfRow = [&](const TimingRow& row) {
            const RowKey key{row.place, ComparedRowName(row)};
            std::vector<std::int32_t> total, transfer;
            for (const auto& times : timesOf) {
                const auto found = times.find(key);
                if (found == times.end()) continue;
                total.push_back(found->second.first);
                transfer.push_back(found->second.second);
            }
            return std::pair(MedianMs(total), MedianMs(transfer));
        };
        auto toMedian = [&](TimingRow& row) {
            if (row.place == TimingRow::Place::Unlisted) return;
            std::tie(row.totalMs, row.transferMs) = medianOfRow(row);
        };
        if (url.table)
            for (TimingRow& row : url.table->rows) toMedian(row);
        for (TimingRow& row : url.lateFrames) toMedian(row);
        if (!requests.empty()) url.archiveRequests = MedianMs(requests);
        if (!bytes.empty()) url.archiveBytes = Median(bytes);
    }
    FinishPage(url, PageEnd::Settled, timeoutSeconds, budgetMs);
    if (url.status != PageStatus::Ok) return;
    if (repeat.maxRequests && url.archiveRequests && *url.archiveRequests > *repeat.maxRequests) {
        url.reasons.push_back("requests " + std::to_string(*url.archiveRequests) + " > " +
                              std::to_string(*repeat.maxRequests));
        url.status = PageStatus::OverBudget;
    }
    if (repeat.maxBytes && url.archiveBytes && *url.archiveBytes > *repeat.maxBytes) {
        url.reasons.push_back("bytes " + std::to_string(*url.archiveBytes) + " > " +
                              std::to_string(*repeat.maxBytes));
        url.status = PageStatus::OverBudget;
    }
    if (url.status != PageStatus::Ok || !baseline) return;
    // The baseline's files name the URL without its user name and password.
    const auto old = baseline->pages.find(WithoutUserInfo(url.url));
    if (old == baseline->pages.end()) return;
    if (old->second.totalMs && url.TotalMs())
        Regress(url, "page", *old->second.totalMs, *url.TotalMs(), repeat.maxRegressPct);
    std::vector<TimingRow> rows = url.lateFrames;
    if (url.table) rows.insert(rows.begin(), url.table->rows.begin(), url.table->rows.end());
    for (const TimingRow& row : rows) {
        if (row.place != TimingRow::Place::Frame && row.place != TimingRow::Place::LateFrame)
            continue;
        const std::string name = ComparedRowName(row);
        const auto oldRow = old->second.rows.find(name);
        if (oldRow != old->second.rows.end())
            Regress(url, name, oldRow->second, row.totalMs, repeat.maxRegressPct);
    }
}

ArchiveCount CountArchive(const HarLog& log, double sinceEpochMs) {
    std::vector<const std::string*> pages;
    for (const HarPage& page : log.pages)
        if (page.startedEpochMs >= sinceEpochMs) pages.push_back(&page.id);
    ArchiveCount count;
    for (const HarEntry& entry : log.entries) {
        const bool ours = entry.pageRef.empty()
                              ? entry.startedEpochMs >= sinceEpochMs
                              : std::any_of(pages.begin(), pages.end(), [&](const std::string* id) {
                                    return *id == entry.pageRef;
                                });
        if (!ours) continue;
        ++count.requests;
        const HarResponse& r = entry.response;
        count.bytes += r.transferSize >= 0 ? r.transferSize
                                           : std::max<std::int64_t>(r.bodySize, 0) +
                                                 std::max<std::int64_t>(r.headersSize, 0);
    }
    return count;
}
