/*
 * Turns a captured entry into a list row and its display texts. RequestRow::Of works out once the
 * folded URL, resource group, status class and timing, and keeps the entry itself through a shared
 * pointer. The text functions read the entry directly and put their parts together as UTF-8, so a
 * word that comes as CP932 is converted first.
 */
#include "core/requests/request_row.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "core/codec/cp932.h"
#include "core/trace/trace_lines.h"

namespace {

bool Is(std::string_view a, std::string_view b) { return a == b; }

}  // namespace

ResourceGroup ResourceGroupOf(std::string_view type) {
    struct Named {
        std::string_view type;
        ResourceGroup group;
    };
    static constexpr std::array<Named, 14> kGroups{{
        {"Document", ResourceGroup::Document},
        {"Stylesheet", ResourceGroup::Stylesheet},
        {"Script", ResourceGroup::Script},
        {"XHR", ResourceGroup::XhrFetch},
        {"Fetch", ResourceGroup::XhrFetch},
        {"EventSource", ResourceGroup::XhrFetch},
        {"Preflight", ResourceGroup::XhrFetch},
        {"Ping", ResourceGroup::XhrFetch},
        {"Image", ResourceGroup::Image},
        {"Font", ResourceGroup::Font},
        {"Media", ResourceGroup::Media},
        {"TextTrack", ResourceGroup::Media},
        {"WebSocket", ResourceGroup::Socket},
        {"Manifest", ResourceGroup::Other},
    }};
    // The comparison is case-sensitive; a type not in the table, an empty one included, falls to
    // Other.
    for (const Named& n : kGroups)
        if (Is(n.type, type)) return n.group;
    return ResourceGroup::Other;
}

StatusClass StatusClassOf(const HarEntry& entry) {
    const int status = entry.response.status;
    // A status that arrived outweighs an error: 200 with an error text is still Ok2xx, while
    // status 0 with one is Failed even before the entry is complete.
    if (!entry.response.error.empty() && status == 0) return StatusClass::Failed;
    if (status == 0) return entry.complete ? StatusClass::Failed : StatusClass::Pending;
    if (status >= 200 && status < 300) return StatusClass::Ok2xx;
    if (status >= 300 && status < 400) return StatusClass::Redirect3xx;
    if (status >= 400 && status < 500) return StatusClass::Client4xx;
    if (status >= 500 && status < 600) return StatusClass::Server5xx;
    return StatusClass::Other;
}

// Negative phases count as zero: blocked -1, dns 5, connect 10, send 1, wait 20 and receive 4 give
// 40.
double RowTiming::TotalMs() const {
    double total =
        std::max(0.0, phases.send) + std::max(0.0, phases.wait) + std::max(0.0, phases.receive);
    for (double p : {phases.blocked, phases.dns, phases.connect})
        if (p > 0) total += p;
    return total;
}

RequestRow RequestRow::Of(std::uint64_t number, std::shared_ptr<const HarEntry> entry,
                          double pageStartEpochMs) {
    RequestRow row;
    row.number = number;
    row.lowerUrl = entry->request.url;
    for (char& c : row.lowerUrl)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    row.group = ResourceGroupOf(entry->resourceType);
    row.status = StatusClassOf(*entry);
    // Clamped before the held time is added, so an early start does not eat into it: page start
    // 1000, entry start 1250 and 500 held give 750.
    row.timing.offsetMs = std::max(0.0, entry->startedEpochMs - pageStartEpochMs);
    row.timing.phases = entry->timings;
    // A request held at its break went out that much later: its phases begin after it.
    row.timing.offsetMs += entry->heldMs;
    // Moved last, since the lines above still read the entry.
    row.entry = std::move(entry);
    return row;
}

std::string StatusText(const HarEntry& entry) {
    if (entry.response.status != 0) return std::to_string(entry.response.status);
    if (!entry.response.error.empty()) return entry.response.error;
    return entry.complete ? "failed" : "待機中";
}

std::string RuleText(const HarEntry& entry) {
    if (entry.rule.empty()) return {};
    return Cp932ToUtf8(trace_lines::RuleActionWord(entry.ruleAction)) + " ﾙｰﾙ=" + entry.rule;
}

namespace {

std::string Grouped(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits remains: 1234567 has 6 left at i = 1
        // and 3 at i = 4, giving 1,234,567.
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

}  // namespace

std::string SizeText(const HarEntry& entry) {
    const HarResponse& r = entry.response;
    // A complete entry without content shows 0; the blank is for one still under way with nothing
    // counted.
    if (!entry.complete && r.contentSize == 0) return {};
    std::string text = Grouped(r.contentSize);
    if (r.fromCache) text += " (ｷｬｯｼｭ)";
    return text;
}

std::string DurationText(double ms) {
    // NaN passes the first comparison, so isfinite has to catch it along with infinity.
    if (ms < 0 || !std::isfinite(ms)) return {};
    char buffer[32];
    if (ms < 1000)
        std::snprintf(buffer, sizeof buffer, "%.0f ms", ms);
    else
        std::snprintf(buffer, sizeof buffer, "%.2f s", ms / 1000.0);
    return buffer;
}
