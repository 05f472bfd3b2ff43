#pragma once
// One row of a window's request list: a request (one redirect hop) of the archive capture as the
// list shows, sorts and filters it. The row keeps the capture's entry whole (shared, never
// copied again) for the details, and the few values the list reads for every row at every
// keystroke, worked out once when the entry arrives or changes. Plain values; any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/har/har_log.h"

// The resource-type buttons of the list: Chromium's resource types in the groups a user filters
// by. Each group is one bit of a mask.
enum class ResourceGroup : std::uint8_t {
    Document,  // documents of the page and its frames
    Stylesheet,
    Script,
    XhrFetch,  // XHR, fetch, EventSource, preflights, pings
    Image,
    Font,
    Media,
    Socket,  // WebSocket
    Other,
};
inline constexpr int kResourceGroupCount = 9;
inline constexpr unsigned kAllResourceGroups = (1u << kResourceGroupCount) - 1;
constexpr unsigned GroupBit(ResourceGroup g) { return 1u << static_cast<unsigned>(g); }
// The group of a resource type as the protocol names it ("Document", "XHR", ...); unknown and
// empty types are Other.
ResourceGroup ResourceGroupOf(std::string_view resourceType);

// The status classes of the list's filter. A request still under way, and one answered with a
// 1xx status (a WebSocket's 101), is of none of these: Pending and Other pass whenever the
// status filter lets every class through.
enum class StatusClass : std::uint8_t {
    Ok2xx,
    Redirect3xx,
    Client4xx,
    Server5xx,
    Failed,
    Pending,
    Other,
};
inline constexpr unsigned kFilterStatusClasses = 0x1F;  // the five classes with buttons
constexpr unsigned StatusBit(StatusClass c) { return 1u << static_cast<unsigned>(c); }
StatusClass StatusClassOf(const HarEntry& entry);

// The phases of a row on its page's time axis, in milliseconds from the page's start; the
// phases as the archive has them, -1 where one did not happen.
struct RowTiming {
    double offsetMs = 0;  // start of the request after its page's start
    HarTimings phases;
    // The request's whole time: the phases that ran (not the time it was held at a break,
    // which offsetMs already holds).
    double TotalMs() const;
};

struct RequestRow {
    std::uint64_t number = 0;  // 1 for the window's first request, counting every one seen
    std::shared_ptr<const HarEntry> entry;
    // Of the URL, for the text filter: ASCII letters folded to lower case.
    std::string lowerUrl;
    ResourceGroup group = ResourceGroup::Other;
    StatusClass status = StatusClass::Pending;
    RowTiming timing;

    // A row of an entry: number, the entry, and the start of the entry's page (wall clock, ms
    // since 1970, as HarEntry::startedEpochMs) for its place on the time axis.
    static RequestRow Of(std::uint64_t number, std::shared_ptr<const HarEntry> entry,
                         double pageStartEpochMs);
    // Whether the request is one of those the trace shows: a navigation of the window or of
    // one of its frames.
    bool IsNavigation() const { return group == ResourceGroup::Document; }
};

// The list's texts of a row, UTF-8 as the capture keeps them.
// The status column: the status code, or the browser's reason for a failure, or "待機中" while
// the request is under way.
std::string StatusText(const HarEntry& entry);
// What a rule did to the request, in the trace's words ("遮断 ﾙｰﾙ=名前", "応答 ...", "遅延 ...");
// empty when no rule acted. UTF-8.
std::string RuleText(const HarEntry& entry);
// The size column: the body's decoded bytes ("12,345"), "(ｷｬｯｼｭ)" after it when it came from
// the browser's cache; empty while under way without any.
std::string SizeText(const HarEntry& entry);
// A duration in ms as the list shows it: "12 ms", "1.25 s"; empty for a negative one.
std::string DurationText(double ms);
