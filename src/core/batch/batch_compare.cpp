/*
 * Compares two batch runs and prints the result as a tab-separated table. RunCompare parses the
 * arguments, reads both runs in the order given (old, then new) and hands them to CompareRuns; its
 * exit code follows from the regressed flag that comes back. CompareRuns pairs pages by URL, frame
 * rows by name and requests by their text. Timed rows go through Line, which both appends the text
 * and raises the flag. The table is printed only once both runs have been read.
 */
#include "core/batch/batch_compare.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>
#include <vector>

namespace {

// The ratio with two decimals, or "-" without an old time to divide by.
std::string Ratio(std::int32_t oldMs, std::int32_t newMs) {
    // Zero is caught here too, so the division below has a positive divisor: 200 to 250 gives
    // "1.25".
    if (oldMs <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(newMs) / oldMs);
    return text;
}

// A negative number brings its own sign from to_string, and zero stays a bare "0".
std::string Signed(std::int64_t value) { return (value > 0 ? "+" : "") + std::to_string(value); }

// Appends one row of six columns. A row with a time on one side only shows "-" for the rest and
// cannot count as a regression.
void Line(BatchComparison& out, const std::string& name, std::optional<std::int32_t> oldMs,
          std::optional<std::int32_t> newMs, std::int32_t pct) {
    auto ms = [](std::optional<std::int32_t> v) { return v ? std::to_string(*v) : "-"; };
    std::string line = TabField(name) + '\t' + ms(oldMs) + '\t' + ms(newMs) + '\t';
    if (oldMs && newMs) {
        const bool regressed = IsRegression(*oldMs, *newMs, pct);
        // Or-ed in, so that a later row within the limit does not clear an earlier regression.
        out.regressed = out.regressed || regressed;
        // Widened to 64 bits before subtracting, since the difference of two 32-bit times may not
        // fit in 32.
        line += Signed(std::int64_t{*newMs} - *oldMs) + '\t' + Ratio(*oldMs, *newMs) + '\t' +
                (regressed ? "regressed" : "");
    } else {
        line += "-\t-\t";
    }
    out.table += line + '\n';
}

}  // namespace

BatchComparison CompareRuns(const BaselineRun& before, const BaselineRun& after,
                            std::int32_t maxRegressPct) {
    BatchComparison out;
    out.table = "ﾍﾟｰｼﾞ/ﾌﾚｰﾑ\t前(ms)\t後(ms)\t差(ms)\t比\t\n";
    // The pages by URL, those of the new run first, then those that only the old one has.
    std::vector<std::string> urls;
    for (const auto& [url, page] : after.pages) urls.push_back(url);
    for (const auto& [url, page] : before.pages)
        if (!after.pages.count(url)) urls.push_back(url);
    for (const std::string& url : urls) {
        const auto o = before.pages.find(url);
        const auto n = after.pages.find(url);
        // Stands in for the side that lacks the page, so the code below needs no separate case for
        // it.
        const BaselinePage none;
        const BaselinePage& oldPage = o == before.pages.end() ? none : o->second;
        const BaselinePage& newPage = n == after.pages.end() ? none : n->second;
        Line(out, url, oldPage.totalMs, newPage.totalMs, maxRegressPct);
        // The union of both sides' row names: each comes once, in sorted order rather than in
        // frame order.
        std::set<std::string> rows;
        for (const auto& [row, ms] : oldPage.rows) rows.insert(row);
        for (const auto& [row, ms] : newPage.rows) rows.insert(row);
        for (const std::string& row : rows) {
            const auto a = oldPage.rows.find(row);
            const auto b = newPage.rows.find(row);
            Line(out, "  " + row,
                 a == oldPage.rows.end() ? std::nullopt : std::optional<std::int32_t>(a->second),
                 b == newPage.rows.end() ? std::nullopt : std::optional<std::int32_t>(b->second),
                 maxRegressPct);
        }
        // With an archive on one side only, every request of the other would look added or
        // removed.
        if (!before.hasArchive || !after.hasArchive) continue;
        // A multiset gives set_difference the sorted input it needs and keeps repeats: a request
        // made once before and three times now yields two "+" lines.
        auto requestsOf = [&](const BaselineRun& run) {
            const auto found = run.requests.find(url);
            return found == run.requests.end()
                       ? std::multiset<std::string>()
                       : std::multiset<std::string>(found->second.begin(), found->second.end());
        };
        const std::multiset<std::string> was = requestsOf(before), is = requestsOf(after);
        std::vector<std::string> added, removed;
        std::set_difference(is.begin(), is.end(), was.begin(), was.end(),
                            std::back_inserter(added));
        std::set_difference(was.begin(), was.end(), is.begin(), is.end(),
                            std::back_inserter(removed));
        // The five tabs keep these lines at six columns. Request changes leave the regressed flag
        // alone.
        for (const std::string& r : added) out.table += "  + " + TabField(r) + "\t\t\t\t\t\n";
        for (const std::string& r : removed) out.table += "  - " + TabField(r) + "\t\t\t\t\t\n";
    }
    return out;
}

int RunCompare(int argc, const char* const* argv) {
    std::vector<std::string> runs;
    std::int32_t pct = 10;
    auto usage = [](const std::string& message) {
        std::fprintf(stderr, "quorvix: %s (使い方: quorvix --help)\n", message.c_str());
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--compare") continue;
        std::string value;
        // As the last argument, without a value, the option falls through to the unknown-option
        // message.
        if (a == "--max-regress" && i + 1 < argc) {
            value = argv[++i];
        } else if (a.rfind("--max-regress=", 0) == 0) {
            value = a.substr(14);
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return usage("不明なｵﾌﾟｼｮﾝです: " + a);
        } else {
            runs.push_back(a);
            continue;
        }
        // The whole value must be consumed, so "10%" and "+5" are refused; when the option is
        // repeated, the last one counts.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), pct);
        if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
            pct < 0 || pct > 10000)
            return usage("ｵﾌﾟｼｮﾝ --max-regress の値 " + value +
                         " は 0 から 10000 までの整数ではありません.");
    }
    if (runs.size() != 2) return usage("--compare には比べる2つの実行を指定して下さい.");
    BaselineRun read[2];
    for (int i = 0; i < 2; ++i) {
        std::variant<BaselineRun, std::string> run =
            ReadBaselineRun(runs[static_cast<std::size_t>(i)]);
        if (const auto* error = std::get_if<std::string>(&run)) {
            std::fprintf(stderr, "quorvix: %s\n", error->c_str());
            return 2;
        }
        read[i] = std::get<BaselineRun>(std::move(run));
    }
    const BatchComparison comparison = CompareRuns(read[0], read[1], pct);
    std::fwrite(comparison.table.data(), 1, comparison.table.size(), stdout);
    std::fflush(stdout);
    return comparison.regressed ? 1 : 0;
}
