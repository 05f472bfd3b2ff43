#pragma once
// One navigation of a browser or of one of its frames, from BeforeNavigate2 to DocumentComplete:
// what was requested, the three local times, and what the loaded document says about itself.
//
// Ownership: the sink's `records` list holds each record through a shared_ptr; a break dialog
// may hold another reference, so a record stays valid while a top-level navigation empties the
// list. A record taken off the list is detached at once: no click sink, no dispatch, no `sink`.
// A record owns its click sink and holds its frame's dispatch until the navigation completes.
// Texts are CP932. UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/browser.h"
#include "core/platform/os.h"

class BrowserEventSink;
class DocumentClickSink;

// The values of `NavigationRecord::state`.
enum NavigationState : std::int32_t {
    kNavigationWaiting = 0,   // BeforeNavigate2 seen
    kNavigationReceived = 1,  // NavigateComplete2 seen
    kNavigationComplete = 2,  // DocumentComplete seen
};

// "未", "受", "完" for the three states, "?" otherwise (CP932).
const std::string& StateLetterOf(std::int32_t state);

// The local time so many milliseconds before t (an event that happened before it was
// delivered), across midnight and month ends; the weekday follows the date.
LocalDateTime LocalTimeBefore(const LocalDateTime& t, std::int64_t milliseconds);

// Milliseconds from one time of day to a later one. A later time that reads earlier is across a
// midnight when one really passed (its date is a later day, or without dates the step back is
// more than half a day); otherwise it is the rounding of two readings of the clock a moment
// apart, and no time passed: 0, never negative.
std::int32_t MillisecondsAfter(const LocalDateTime& earlier, const LocalDateTime& later);

class NavigationRecord : public std::enable_shared_from_this<NavigationRecord> {
public:
    NavigationRecord(BrowserEventSink* ownerSink, std::shared_ptr<Dispatch> eventDispatch);
    // Detaches the click sink (and so releases the dispatch).
    virtual ~NavigationRecord();
    NavigationRecord(const NavigationRecord&) = delete;
    NavigationRecord& operator=(const NavigationRecord&) = delete;

    // Back to a fresh navigation of the same frame: charset ' ', no dispatch, sink, click sink,
    // flags, state or durations. Texts and times keep their values.
    virtual void Reset();
    // Replaces the click sink with a new one from `sink->CreateClickSink` connected to the
    // document. Does nothing for a record that has no sink (one taken off its list).
    virtual void AttachClickSink(const std::shared_ptr<HtmlDocument>& document);
    // Disconnects and drops the click sink, then releases the dispatch.
    virtual void DetachClickSink();
    // Reads the URL arguments and cookies of `url`, and with a document its charset letter,
    // security, title and frame name. Without a document `charset` keeps its value.
    // eventCookies: the cookie string (UTF-8) that the browser's event carried; without it the
    // cookie store is asked.
    virtual void FillDetails(const std::shared_ptr<HtmlDocument>& document,
                             const std::optional<std::string>& eventCookies = std::nullopt);
    // `transferMs` and `totalMs` from the times of day; one midnight may lie in between.
    virtual void ComputeDurations();
    virtual void ReleaseDispatch();
    // "未", "受", "完" for the three states, "?" otherwise (CP932).
    virtual const std::string& StateLetter() const;
    // Milliseconds from the other record's request to this one's (negative when this one came
    // first), from the start times of day; one midnight may lie in between.
    std::int32_t StartedAfterMs(const NavigationRecord& other) const;

    std::shared_ptr<Dispatch> dispatch;  // held until the navigation completes
    BrowserEventSink* sink = nullptr;    // owner; none once the record is off its list
    std::int32_t topLevel = 0;           // 1: the navigation of the connected browser itself
    std::int32_t transferMs = 0;         // start to received
    std::int32_t totalMs = 0;            // start to completed
    std::uint8_t listed = 0;             // shown in a timing table
    std::string url;                     // requested
    std::string receivedUrl;             // reported by NavigateComplete2 when it differs
    std::string completedUrl;            // reported by DocumentComplete when it differs from both
    std::int32_t state = kNavigationWaiting;
    LocalDateTime startTime, receivedTime, completedTime;
    std::string targetFrame;
    std::string frameName;  // name of the window that holds the loaded document
    std::string title;
    std::string headers;               // as the browser passed them
    std::string postData;              // the body up to its first zero byte
    bool postDataUnavailable = false;  // the browser kept (part of) the body back
    std::string cookies;               // what the cookie store holds for `url`
    std::string security;
    std::string urlArguments;  // `url` after its first '?'
    // What the response said, or why none came: its HTTP status (0: none) and status text, the
    // browser's reason for a navigation without a response (net::ERR_...), and whether the
    // navigation ended at its response without a document (a NavigationEnd value, else 0).
    std::int32_t httpStatus = 0;
    std::string statusText;
    std::string failure;
    std::int32_t ended = 0;
    std::shared_ptr<DocumentClickSink> clickSink;
    char charset = ' ';
};
