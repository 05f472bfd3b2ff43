#pragma once
// The browser port: one browser instance is one top-level browser window that loads pages, reports
// its navigation events (one struct and one handler each) and exposes the loaded HTML document.
// Implemented over Chromium in src/chromium/ and in memory in tests/fakes/. Texts cross this port
// as UTF-8 (the core turns them into CP932 on arrival); request bodies are raw bytes. Objects are
// shared: whoever holds a shared_ptr keeps the object alive. UI thread only; events arrive on it,
// also while a call into the browser or a modal dialog runs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/har/har_log.h"
#include "core/har/har_traffic.h"
#include "core/platform/network_throttle.h"
#include "core/rules/request_rule.h"

class RuleSet;

// Why a navigation ended at its response (NavigationEndedEvent::why).
enum NavigationEnd : int {
    kNavigationEndNoContent = 1,  // the answer has no content to show (204, 205)
    kNavigationEndDownload = 2,   // the browser saves the response instead of showing it
    kNavigationEndRefused = 3,    // the browser refused to start it: no request, no response
};

class Browser;
class HtmlDocument;
class HtmlWindow;

// --- Document model --------------------------------------------------------------------------

struct InputProperties {
    std::optional<std::string> name, type;
};
struct AnchorProperties {
    std::optional<std::string> href, name, target;
};
struct FormProperties {
    std::optional<std::string> name, action, method;
};

// An element of a page. Properties that the element does not give are nullopt.
class HtmlElement {
public:
    virtual ~HtmlElement() = default;
    virtual std::optional<std::string> TagName() = 0;
    virtual std::optional<std::string> Id() = 0;
    virtual std::optional<std::string> ClassName() = 0;
    virtual std::optional<std::string> Title() = 0;
    virtual std::shared_ptr<HtmlElement> Parent() = 0;
    // The input, anchor and form faces; nullopt when the element does not answer that interface.
    virtual std::optional<InputProperties> AsInput() = 0;
    virtual std::optional<AnchorProperties> AsAnchor() = 0;
    virtual std::optional<FormProperties> AsForm() = 0;
};

// The window's current event (valid while a click is being delivered).
class HtmlEventObj {
public:
    virtual ~HtmlEventObj() = default;
    virtual std::shared_ptr<HtmlElement> SrcElement() = 0;
    virtual bool AltKey() = 0;
    virtual bool CtrlKey() = 0;
    virtual bool ShiftKey() = 0;
    virtual std::int32_t KeyCode() = 0;
    virtual std::int32_t OffsetX() = 0;
    virtual std::int32_t OffsetY() = 0;
};

class FramesCollection {
public:
    virtual ~FramesCollection() = default;
    virtual std::int32_t Length() = 0;
    // Item i; nullptr when the item is not a window.
    virtual std::shared_ptr<HtmlWindow> Item(std::int32_t index) = 0;
};

class HtmlWindow {
public:
    virtual ~HtmlWindow() = default;
    virtual std::optional<std::string> Name() = 0;
    virtual std::shared_ptr<HtmlEventObj> Event() = 0;
    virtual std::shared_ptr<HtmlDocument> Document() = 0;
};

// Receives the events of a document: the only one the program listens to is a click.
class DocumentEvents {
public:
    virtual ~DocumentEvents() = default;
    // The user clicked in the document; its window's current event holds the click while this
    // runs. Returns the receiver's result, 0 when it did nothing.
    virtual std::int32_t DocumentClicked() = 0;
};

class HtmlDocument {
public:
    virtual ~HtmlDocument() = default;
    virtual std::optional<std::string> Title() = 0;
    virtual std::optional<std::string> Charset() = 0;
    virtual std::optional<std::string> Security() = 0;
    virtual std::optional<std::string> FileSize() = 0;
    virtual std::optional<std::string> MimeType() = 0;
    virtual std::optional<std::string> FileUpdatedDate() = 0;
    virtual std::optional<std::string> Url() = 0;
    virtual std::shared_ptr<HtmlWindow> ParentWindow() = 0;
    // nullptr when the document has no frames collection.
    virtual std::shared_ptr<FramesCollection> Frames() = 0;
    // Connection point of the document's events; a non-zero cookie, 0 on failure.
    virtual std::uint32_t Advise(DocumentEvents& events) = 0;
    virtual bool Unadvise(std::uint32_t cookie) = 0;
};

// --- Browser ---------------------------------------------------------------------------------

// The dispatch object of a navigation event: the browser itself for its own navigation, a frame
// otherwise. Identity is the object's address: there is one stable object per frame.
class Dispatch {
public:
    virtual ~Dispatch() = default;
    // Whether the object answers the web-browser interface (a browser or a frame does).
    virtual bool IsWebBrowser() { return true; }
    // The document loaded in this browser or frame; nullptr when there is none.
    virtual std::shared_ptr<HtmlDocument> Document() = 0;
};

// --- Browser events ------------------------------------------------------------------------
//
// One struct per event. `dispatch` is the browser itself for its own navigation, a frame
// otherwise. `ageMs`: how many milliseconds before its delivery the event happened (the request
// left, the response came, the document completed); the receiver dates it so much earlier, 0 for
// an event delivered as it happens.

// A navigation of the browser or of a frame is about to send its request.
struct BeforeNavigate2Event {
    std::shared_ptr<Dispatch> dispatch;
    std::optional<std::string> url;
    std::int32_t flags = 0;
    std::optional<std::string> targetFrameName;  // the frame's name
    std::optional<std::string> postData;         // the body bytes as sent; nullopt: no body
    std::optional<std::string> headers;          // "Name: value" lines ending in CR LF
    // postData lacks what the browser would not hand over (the contents of an upload's files),
    // or, with no postData, the whole body that was sent.
    bool postDataUnavailable = false;
    // The cookie string (UTF-8) that the request carried; empty when there were none. Absent:
    // the receiver asks the cookie store itself.
    std::optional<std::string> cookies;
    std::int64_t ageMs = 0;
};
// What the receivers answer to BeforeNavigate2: cancel stops the navigation.
struct NavigationAnswer {
    bool cancel = false;
};

// The response of a navigation came and the browser shows its document (or its own page for a
// failure).
struct NavigateComplete2Event {
    std::shared_ptr<Dispatch> dispatch;
    std::optional<std::string> url;
    // The document's HTTP status and status text; 0 when no response came (the server could not
    // be reached).
    std::int32_t httpStatus = 0;
    std::string statusText;
    std::int64_t ageMs = 0;
};

// A document of the browser or of a frame did not load: no response came (reason says why) or
// the response has an HTTP status of 400 or more (reason is its status text). Before the
// NavigateComplete2 of what the browser shows instead; a navigation that is stopped or replaced
// raises none.
struct NavigateErrorEvent {
    std::shared_ptr<Dispatch> dispatch;
    std::optional<std::string> url;
    std::optional<std::string> targetFrameName;
    std::int32_t httpStatus = 0;  // 0: no response came
    std::string reason;
    std::int64_t ageMs = 0;
};

// A navigation of the browser or of a frame ended at its response without a document of its
// own, and the browser stays on the document before it (a 204 or 205 answer, a download), or
// before any request because the browser refused it (httpStatus 0).
struct NavigationEndedEvent {
    std::shared_ptr<Dispatch> dispatch;
    std::optional<std::string> url;
    std::int32_t httpStatus = 0;
    std::string statusText;
    NavigationEnd why = kNavigationEndNoContent;
    std::int64_t ageMs = 0;
};

// The document of the browser or of a frame completed.
struct DocumentCompleteEvent {
    std::shared_ptr<Dispatch> dispatch;
    std::optional<std::string> url;
    // The cookie string (UTF-8) that the store held for the navigation's requested URL when the
    // document completed; empty when there were none. Absent: the receiver asks the store.
    std::optional<std::string> cookies;
    std::int64_t ageMs = 0;
};

// The page opens a new window.
struct NewWindow2Event {
    // The browser that a receiver before this one gave as the window; none while none has.
    std::shared_ptr<Browser> givenWindow;
};
// What the receivers answer to NewWindow2: the browser that becomes the window, or cancel.
struct NewWindowAnswer {
    bool cancel = false;
    std::shared_ptr<Browser> window;
};

// The document's title changed.
struct TitleChangeEvent {
    std::string text;
};

// The browser is gone: its window was closed, or (processEnded) the browser's process itself
// ended (killed, crashed). The last event of a browser.
struct BrowserQuitEvent {
    bool processEnded = false;
};

// The process that shows the browser's page, or one of its frames, ended (crashed, killed); the
// window stays, and a reload starts a new one.
struct RendererGoneEvent {};

// The browser left so many navigations out of its events, because they came faster than its
// receivers took them.
struct NavigationsLeftOutEvent {
    std::int32_t count = 0;
};

// A rule of the run acted on a navigation's request (blocked, answered or delayed it). Texts are
// UTF-8. Raised only when a rule acted, so that a run without rules sees no such event.
struct RuleActedEvent {
    std::string ruleName;
    std::string action;  // "block", "respond" or "delay", as the rules file names them
    std::string detail;  // the block's reason, the delay in ms; empty for an answer
    std::string url;
};

// A request that a break rule holds, at its request stage or, for a rule that breaks at the
// response, with the server's answer. Texts are UTF-8, bodies bytes. It waits, never blocking
// the browser, until Browser::DecideHeld decides it, the rule's automatic continue sends it on
// unchanged, or its browser goes away (then it is dropped and DecideHeld says false).
struct RequestHeldEvent {
    std::uint64_t heldId = 0;  // what DecideHeld names; unique within its browser
    std::string ruleName;
    bool atResponse = false;
    std::int32_t autoContinueSeconds = 0;  // 0: it waits for a decision
    std::string url;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    std::string resourceType;  // the browser's word: "Document", "XHR", "Fetch", ...
    std::string frameName;
    bool topFrame = true;
    // At the response stage:
    std::int32_t status = 0;
    std::string statusText;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    std::string responseBody;
    bool responseBodyRead = false;  // false: the browser would not give the body
};

// Receives a browser's events. Each handler does nothing unless a receiver overrides it.
class BrowserEvents {
public:
    virtual ~BrowserEvents() = default;
    virtual NavigationAnswer BeforeNavigate2(const BeforeNavigate2Event&) { return {}; }
    virtual void NavigateComplete2(const NavigateComplete2Event&) {}
    virtual void NavigateError(const NavigateErrorEvent&) {}
    virtual void NavigationEnded(const NavigationEndedEvent&) {}
    virtual void DocumentComplete(const DocumentCompleteEvent&) {}
    virtual NewWindowAnswer NewWindow2(const NewWindow2Event&) { return {}; }
    virtual void TitleChange(const TitleChangeEvent&) {}
    virtual void BrowserQuit(const BrowserQuitEvent&) {}
    virtual void RendererGone(const RendererGoneEvent&) {}
    virtual void NavigationsLeftOut(const NavigationsLeftOutEvent&) {}
    virtual void RuleActed(const RuleActedEvent&) {}
    virtual void RequestHeld(const RequestHeldEvent&) {}
};

// Any one event, for whoever keeps events before giving them (a browser's line of events, a
// scripted browser).
using BrowserEvent = std::variant<BeforeNavigate2Event, NavigateComplete2Event, NavigateErrorEvent,
                                  NavigationEndedEvent, DocumentCompleteEvent, NewWindow2Event,
                                  TitleChangeEvent, BrowserQuitEvent, RendererGoneEvent,
                                  NavigationsLeftOutEvent, RuleActedEvent, RequestHeldEvent>;

// What every receiver of one event answered together: a cancel from any of them stops it; the
// window is the last one given.
struct BrowserEventAnswer {
    bool cancel = false;
    std::shared_ptr<Browser> window;
};

// Gives the event to the receiver's handler of its kind and adds its answer to `answer`.
void DeliverBrowserEvent(BrowserEvents& receiver, const BrowserEvent& event,
                         BrowserEventAnswer& answer);

struct NavigateRequest {
    std::string url;
    std::int32_t flags = 0;
    std::string targetFrame;              // empty: the top-level window
    std::optional<std::string> postData;  // bytes; present makes it a POST
    std::string headers;                  // extra "Name: value" lines, CR LF separated
};

// A request sent again from the page itself: a fetch in the script context of the window's top
// document, or of the document of the frame of that name, with the method, headers and body
// given. Headers a page may not set (Cookie, Host, the lengths) are the browser's, as for any
// fetch of the page.
struct PageFetchRequest {
    std::string method;
    std::string url;
    std::string frameName;  // empty, or a frame that is gone: the top document
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;  // bytes
};

// How a held request goes on.
struct HeldRequestDecision {
    enum class Kind {
        Continue,  // as it was
        Change,    // the request sent as given here (request stage)
        Fail,      // the page sees a network error with this reason
        Answer,    // the page gets the response given here (either stage; the server's is dropped)
    };
    Kind kind = Kind::Continue;
    // Change: the request as it goes out.
    std::string url;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    // Fail.
    RuleBlockReason failReason = RuleBlockReason::Failed;
    // Answer.
    std::int32_t status = 200;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    std::string responseBody;
};

class Browser : public Dispatch {
public:
    // Connection point: events go to the receiver until Unadvise. A non-zero cookie, 0 on failure.
    virtual std::uint32_t Advise(BrowserEvents& events) = 0;
    virtual bool Unadvise(std::uint32_t cookie) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void GoHome() = 0;
    virtual void Navigate2(const NavigateRequest& request) = 0;
    // Closes the window; BrowserQuit follows.
    virtual void Quit() = 0;
    // A copy of every request of this window's pages so far, as the browser recorded them
    // without holding any (at most a bounded number, the oldest dropped first and counted).
    virtual HarLog HarSnapshot() = 0;
    // The same requests live, for a view that lists them as they come; null where the browser
    // keeps none. Owned by the browser, valid while it is.
    virtual HarTraffic* Traffic() { return nullptr; }
    // Starts the fetch (its request goes out, traced and archived like any other); false when
    // the browser cannot run one (no page, gone).
    virtual bool FetchFromPage(const PageFetchRequest& request) {
        (void)request;
        return false;
    }
    // The network that this window's pages and frames see from now on, across its navigations
    // and in a popup it takes over; none: the network as it is. False where the browser cannot
    // limit it (gone, or a browser without the means).
    virtual bool SetNetworkThrottle(const std::optional<NetworkThrottle>& throttle) {
        (void)throttle;
        return false;
    }
    // Sends a request held by a rule on as decided, without waiting; false when it is no longer
    // held (decided, continued automatically, or its browser gone).
    virtual bool DecideHeld(std::uint64_t heldId, const HeldRequestDecision& decision) {
        (void)heldId;
        (void)decision;
        return false;
    }
};

class BrowserFactory {
public:
    virtual ~BrowserFactory() = default;
    // A new, hidden browser; nullptr on failure, with the reason in errorText when given.
    virtual std::shared_ptr<Browser> CreateBrowser(std::string* errorText = nullptr) = 0;
    // Whether receivers of BeforeNavigate2 may cancel a request or keep it waiting while a dialog
    // is open (a break before sending is set). While they may not, a browser may announce its
    // requests without stopping them, which costs every page load less; a Cancel then stops the
    // load only as far as it still can. Open and new browsers follow the last value; on until
    // set.
    virtual void SetRequestHolding(bool hold) { (void)hold; }
    // The rules that act on every request of every browser (blocking, answering, delaying);
    // nullptr or a set with none armed: requests go as without rules, at no cost. Open and new
    // browsers follow the last value; none until set.
    virtual void SetRules(std::shared_ptr<const RuleSet> rules) { (void)rules; }
    // Whether receivers of a document's onclick may keep the click waiting while a dialog is open
    // (a break on a click is set, with click tracing on): while they may, the clicked page is
    // held from the click until they return, with no navigation, form submission or page script
    // of the click before that; then the click goes on once. Otherwise a click goes on while
    // they handle it, and holding costs the pages nothing. A click held when this changes stays
    // held until its receivers return. Open and new browsers follow the last value; off until
    // set.
    virtual void SetClickHolding(bool hold) { (void)hold; }
};

// The process-wide browser factory (not owned). Until one is installed, creation fails.
BrowserFactory& CurrentBrowserFactory();
BrowserFactory* SetBrowserFactory(BrowserFactory* factory);
