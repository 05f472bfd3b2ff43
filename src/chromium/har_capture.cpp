/*
 * Builds an HTTP archive of a browser's traffic from its Network and Page protocol events. Events
 * go through HandleEvent, which makes or updates one item per hop of a request, and Tell then
 * reports the changes to the watchers in one batch. A request's hops are tied together by its
 * flow, which also holds ExtraInfo events until the hop they belong to is known. Items are
 * numbered in a row from firstSeq_, so that an id stays valid while older entries are dropped, and
 * bodies asked of the browser find their item again by that id. Account and AddContent keep the
 * byte totals by which Enforce and EnforceContent drop the oldest entries or contents. Snapshot
 * and Entry work out the derived sizes on copies, so that details arriving after an entry's end
 * still count.
 */
#include "chromium/har_capture.h"

#include <QJsonArray>
#include <algorithm>
#include <cstdlib>

#include "chromium/protocol_values.h"
#include "core/har/base64.h"
#include "core/har/har_writer.h"

namespace {

// Copied into a capture by the constructor that takes hooks alone, so a change here reaches only
// captures made afterwards.
HarCapture::Limits g_defaultLimits;

// Bounds the events kept for requests not seen yet (the protocol sends the ExtraInfo events of a
// request before or after the request itself).
constexpr std::size_t kWaitingExtras = 512;

// Where Chromium shows its own page for a navigation that failed.
constexpr char kErrorPage[] = "chrome-error://";

// A missing key and a value that is not a string both give an empty string, which callers take as
// "not told".
std::string Text(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString().toStdString();
}

// The fallback also stands in for a value of another type. The default of -1 lets callers tell an
// absent number from a real 0, which matters for line numbers and timing offsets.
double Number(const QJsonObject& o, const char* key, double fallback = -1) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

// A protocol headers object as header lines; a value holding several lines (repeated headers,
// Set-Cookie above all) gives one line each.
std::vector<HarHeader> HeaderList(const QJsonObject& headers) {
    // An empty value still gives one line. "a=1\nb=2" gives two lines with the same name: the
    // first pass stops at index 3, the second starts at 4, finds no further break and takes the
    // rest, since substr cuts an overlong count at the end of the string.
    std::vector<HarHeader> list;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        const std::string name = it.key().toStdString();
        const std::string value = it.value().toString().toStdString();
        std::size_t from = 0;
        for (;;) {
            const std::size_t at = value.find('\n', from);
            list.push_back({name, value.substr(from, at - from)});
            if (at == std::string::npos) break;
            from = at + 1;
        }
    }
    return list;
}

// Only the names matched here are rewritten: "http/1.1" becomes "HTTP/1.1", while an unknown
// protocol passes through as it came. An empty one stays empty, which tells ApplyResponse to leave
// the version alone.
std::string HttpVersion(const QString& protocol) {
    const QString p = protocol.toLower();
    if (p == S("h2")) return "HTTP/2";
    if (p == S("h3") || p.startsWith(S("h3-")) || p == S("quic")) return "HTTP/3";
    if (p.startsWith(S("http/"))) return p.toUpper().toStdString();
    return protocol.toStdString();
}

// The charset parameter of a Content-Type value.
std::string CharsetParameter(const std::string& contentType) {
    // The lowered copy serves only the search. The value is cut from the original at the same
    // offset, so "text/html; Charset=UTF-8" gives "UTF-8" with its case kept.
    std::string lower = contentType;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t at = lower.find("charset=");
    if (at == std::string::npos) return {};
    std::string value = contentType.substr(at + 8);
    const std::size_t end = value.find_first_of("; \t");
    if (end != std::string::npos) value.resize(end);
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// Names compare without regard to case, and the first match wins. An absent header and an empty
// one look the same to the caller.
std::string HeaderValue(const std::vector<HarHeader>& headers, const char* name) {
    for (const HarHeader& h : headers)
        if (QString::fromStdString(h.name).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return h.value;
    return {};
}

// A time of the event line on the protocol's monotonic clock (seconds): both are CLOCK_MONOTONIC.
double MonoSeconds(EventLine::Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The initiator of a requestWillBeSent: the script of the innermost call frame where the request
// came from a script, else the URL and line the event names.
HarInitiator InitiatorOf(const QJsonObject& initiator) {
    HarInitiator i;
    i.type = Text(initiator, "type");
    i.url = Text(initiator, "url");
    double line = Number(initiator, "lineNumber");
    // Walks from the stack to its parents until one has call frames. A stack without frames is
    // passed over, and when none has frames the URL and line of the event itself stay.
    for (QJsonObject stack = initiator.value(S("stack")).toObject(); !stack.isEmpty();
         stack = stack.value(S("parent")).toObject()) {
        const QJsonArray frames = stack.value(S("callFrames")).toArray();
        if (frames.isEmpty()) continue;
        const QJsonObject top = frames.first().toObject();
        i.url = Text(top, "url");
        line = Number(top, "lineNumber");
        break;
    }
    // The protocol counts lines from 0.
    if (line >= 0) i.line = static_cast<std::int32_t>(line) + 1;
    return i;
}

// An IPv6 address told as "[::1]" becomes "::1"; an address without both brackets stays as it is.
std::string WithoutBrackets(std::string ip) {
    if (ip.size() >= 2 && ip.front() == '[' && ip.back() == ']') ip = ip.substr(1, ip.size() - 2);
    return ip;
}

}  // namespace

// Returns the limits that were in force, so that a caller can put them back afterwards.
HarCapture::Limits HarCapture::SetDefaultLimits(Limits limits) {
    Limits previous = g_defaultLimits;
    g_defaultLimits = limits;
    return previous;
}

HarCapture::HarCapture(Hooks hooks) : HarCapture(std::move(hooks), g_defaultLimits) {}

HarCapture::HarCapture(Hooks hooks, Limits limits)
    : top_(std::move(hooks.top)),
      topLoader_(std::move(hooks.topLoader)),
      limits_(limits),
      readBody_(std::move(hooks.readBody)),
      readResponse_(std::move(hooks.readResponse)) {}

// The observer is kept as a bare pointer and not owned: it must outlive its registration, which
// ends with Unwatch and the cookie returned here.
std::uint32_t HarCapture::Watch(HarTrafficObserver& observer) {
    const std::uint32_t cookie = nextWatch_++;
    watchers_[cookie] = &observer;
    return cookie;
}

void HarCapture::Unwatch(std::uint32_t cookie) { watchers_.erase(cookie); }

// Tells the watchers what happened since the last call, in the order dropped, changed, added. Say
// they were told of ids 0 to 4 and items 2 to 6 are held now: they hear that everything before 2
// is gone, then the changes among 2 to 4, then 5 and 6 as added.
void HarCapture::Tell() {
    const std::uint64_t first = FirstId(), next = NextId();
    // The marks move on even when nobody listens. Otherwise the first Tell after a Watch would
    // announce as new all the entries that came before it.
    if (watchers_.empty()) {
        touched_.clear();
        toldFirst_ = first;
        toldNext_ = next;
        return;
    }
    // One event may touch an entry several times; sorting and removing repeats makes that a single
    // change notice.
    std::sort(touched_.begin(), touched_.end());
    touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
    // The list is taken out and emptied before a watcher runs, so that entries touched during the
    // calls gather for a later Tell and do not disturb this loop.
    const std::vector<std::uint64_t> touched = std::move(touched_);
    touched_.clear();
    // A watcher may unwatch (itself or another) while it is told: each is looked up again.
    std::vector<std::uint32_t> cookies;
    for (const auto& [cookie, observer] : watchers_) cookies.push_back(cookie);
    auto each = [&](auto&& tell) {
        for (std::uint32_t cookie : cookies)
            if (auto it = watchers_.find(cookie); it != watchers_.end()) tell(*it->second);
    };
    if (first > toldFirst_) each([&](HarTrafficObserver& o) { o.EntriesDropped(first); });
    // Changes of entries the watchers know of; entries new to them are told once, as added.
    for (std::uint64_t id : touched)
        if (id >= first && id < toldNext_) each([&](HarTrafficObserver& o) { o.EntryChanged(id); });
    // Starts no lower than the first entry still held: one that was added and dropped between two
    // calls is never announced. With 5 told so far, first 7 and next 9, only 7 and 8 are added.
    for (std::uint64_t id = std::max(toldNext_, first); id < next; ++id)
        each([&](HarTrafficObserver& o) { o.EntryAdded(id); });
    toldFirst_ = first;
    toldNext_ = next;
}

// Searches from the newest page back. Null means that the loader made no page here or that its
// page was already dropped.
HarCapture::Page* HarCapture::PageOfLoader(const QString& loaderId) {
    if (loaderId.isEmpty()) return nullptr;
    for (auto it = pages_.rbegin(); it != pages_.rend(); ++it)
        if (it->loaderId == loaderId) return &*it;
    return nullptr;
}

void HarCapture::NavigateComplete2(const NavigateComplete2Event& event) {
    const QString loader = topLoader_ ? topLoader_(event.dispatch) : QString();
    // An empty loader leaves the shown document as it was, so an event for which the hook names no
    // loader does not change where titles go.
    if (!loader.isEmpty()) shownLoader_ = loader;
}

void HarCapture::DocumentComplete(const DocumentCompleteEvent& event) {
    const QString loader = topLoader_ ? topLoader_(event.dispatch) : QString();
    if (loader.isEmpty()) return;
    // Recorded before the error page is sorted out, so that later title events are looked up by
    // the document that is really shown and not by the one before it.
    shownLoader_ = loader;
    // The title of Chromium's error page (the host's name) is not the site's.
    if (event.url && event.url->rfind(kErrorPage, 0) == 0) return;
    Page* page = PageOfLoader(loader);
    if (!page) return;  // a page restored from the cache has no request of its own
    // Its properties as read at completion: the title events come when the renderer sends them,
    // after the page may have ended.
    if (auto title = event.dispatch->Document()->Title()) page->page.title = *title;
}

void HarCapture::TitleChange(const TitleChangeEvent& event) {
    // The title of Chromium's error page (the host's name) is not the site's; one of a document
    // that no page has is dropped.
    // Before the browser has told any document, the last page is the one.
    Page* page = shownLoader_.isEmpty() ? (pages_.empty() ? nullptr : &pages_.back())
                                        : PageOfLoader(shownLoader_);
    if (page && !topShowsError_) page->page.title = event.text;
}

void HarCapture::OnRuleActed(const QString& requestId, const std::string& rule,
                             const std::string& action) {
    // The rule may act before or after the request's own event. With a live item it is written at
    // once; otherwise it waits in pendingRules_ until OnRequestWillBeSent takes it for the same
    // id.
    if (Item* item = Live(requestId)) {
        item->entry.rule = rule;
        item->entry.ruleAction = action;
        return;
    }
    pendingRules_.Put(requestId, {rule, action});
}

void HarCapture::OnRequestHeld(const QString& requestId, EventLine::Clock::time_point since,
                               const std::string* body) {
    Item* item = Live(requestId);
    if (!item) return;
    // OnRequestReleased turns this mark into held time. Both ends are read from the event line's
    // clock, so their difference does not depend on when protocol events arrive.
    item->heldSinceMono = MonoSeconds(since);
    if (body && item->bodyAsked) {
        // The Network domain left (part of) it out; the paused request has it whole.
        HarRequest& r = item->entry.request;
        // The part beyond the limit is not kept, but its length is: a body of 1500 bytes under a
        // limit of 1000 keeps 1000 and reports 500 left out.
        const std::size_t kept = std::min(body->size(), limits_.bodyBytes);
        r.body = body->substr(0, kept);
        r.bodyLeftOut = body->size() - kept;
        r.bodyUnavailable = 0;
        // Clearing the flag does two things: an answer of ReadLeftOutBody still on its way is
        // ignored, and EntryOf no longer compares this body with the Content-Length.
        item->bodyAsked = false;
        Account(*item);
        Enforce();
        Tell();
    }
}

void HarCapture::OnRequestReleased(const QString& requestId, bool stopped,
                                   const SentRewrite* rewritten) {
    Item* item = Live(requestId);
    if (!item) return;
    HarEntry& e = item->entry;
    if (item->heldSinceMono >= 0) {
        // Added up, since a request can be held more than once. ApplyResponse and Finish take the
        // sum off the waiting times, so that a user's pause is not shown as a slow network.
        e.heldMs +=
            std::max(0.0, (MonoSeconds(EventLine::Clock::now()) - item->heldSinceMono) * 1000.0);
        // Back to "not held", so that a second release without a new hold adds nothing.
        item->heldSinceMono = -1;
    }
    e.stoppedByUser = stopped;
    if (rewritten) {
        // Chromium's own events still tell the request it was asked to make.
        e.request.method = rewritten->method;
        e.request.headers = HeaderList(rewritten->headers);
        // The body of the original request is cleared first, so a rewrite without a body is shown
        // without one. The bodyAsked flag goes too, or a late answer with the original body would
        // overwrite the rewritten one.
        e.request.body.reset();
        e.request.bodyLeftOut = 0;
        e.request.bodyUnavailable = 0;
        item->bodyAsked = false;
        if (rewritten->body) {
            const std::string& body = *rewritten->body;
            const std::size_t kept = std::min(body.size(), limits_.bodyBytes);
            e.request.body = body.substr(0, kept);
            e.request.bodyLeftOut = body.size() - kept;
        }
    }
    Account(*item);
    Enforce();
    Tell();
}

// Items are stored without gaps, so the index is the distance from firstSeq_: with firstSeq_ 10
// and three items, 12 is index 2 and 13 gives null. The first comparison must come before the
// subtraction, which would wrap round for a dropped id.
HarCapture::Item* HarCapture::At(std::uint64_t seq) {
    if (seq < firstSeq_ || seq - firstSeq_ >= items_.size()) return nullptr;
    return &items_[static_cast<std::size_t>(seq - firstSeq_)];
}

const HarCapture::Item* HarCapture::At(std::uint64_t seq) const {
    if (seq < firstSeq_ || seq - firstSeq_ >= items_.size()) return nullptr;
    return &items_[static_cast<std::size_t>(seq - firstSeq_)];
}

// Only the last hop of a request can be live, and only until Finish. Events that come after the
// end, or for an entry already dropped, get null and are ignored by the callers.
HarCapture::Item* HarCapture::Live(const QString& requestId) {
    auto it = flows_.find(requestId);
    if (it == flows_.end() || it->second.hops.empty()) return nullptr;
    Item* item = At(it->second.hops.back());
    return item && !item->entry.complete ? item : nullptr;
}

// ExtraInfo events do not say which hop they mean, so they are matched by order: the first goes to
// the first hop, the second to the hop after the redirect. One that comes before its hop stays
// queued, and a hop whose item was dropped still uses up its request extra, so that later ones do
// not shift.
void HarCapture::Drain(Flow& flow) {
    while (!flow.waitingRequest.empty() && flow.requestExtras < flow.hops.size()) {
        if (Item* item = At(flow.hops[flow.requestExtras])) {
            ApplyRequestExtra(*item, flow.waitingRequest.front());
        }
        ++flow.requestExtras;
        flow.waitingRequest.pop_front();
    }
    // Held back until ApplyResponse has run for the hop, as only the response says whether an
    // extra belongs to it. If hop 0 expects none and hop 1 does, the counter passes hop 0 without
    // taking the queued event, which then goes to hop 1.
    while (!flow.waitingResponse.empty() && flow.responseExtras < flow.responses) {
        Item* item = At(flow.hops[flow.responseExtras++]);
        if (!item || !item->expectResponseExtra) continue;  // this hop gets none
        ApplyResponseExtra(*item, flow.waitingResponse.front());
        flow.waitingResponse.pop_front();
    }
}

void HarCapture::OnProtocolEvent(const QString& method, const QJsonObject& params,
                                 const QString& session) {
    // Only the two domains; every other event leaves at the first compares.
    if (!method.startsWith(QLatin1String("Network.")) && !method.startsWith(QLatin1String("Page.")))
        return;
    HandleEvent(method, params, session);
    // Called once after the whole event is handled, so that watchers see the entries after the
    // limits were enforced and not in a half-changed state.
    Tell();
}

void HarCapture::HandleEvent(const QString& method, const QJsonObject& params,
                             const QString& session) {
    if (method.startsWith(QLatin1String("Network."))) {
        const QString id = params.value(S("requestId")).toString();
        if (method == QLatin1String("Network.requestWillBeSent")) {
            OnRequestWillBeSent(params, session);
        } else if (method == QLatin1String("Network.requestWillBeSentExtraInfo") ||
                   method == QLatin1String("Network.responseReceivedExtraInfo")) {
            // An extra that comes before its request makes an empty flow. Such ids are listed in
            // waitingFlows_, through which Enforce bounds the flows whose request never comes.
            auto [it, added] = flows_.try_emplace(id);
            if (added) waitingFlows_.push_back(id);
            (method == QLatin1String("Network.requestWillBeSentExtraInfo")
                 ? it->second.waitingRequest
                 : it->second.waitingResponse)
                .push_back(params);
            Drain(it->second);
            Enforce();
        } else if (method == QLatin1String("Network.responseReceived")) {
            if (Item* item = Live(id)) {
                const QJsonObject response = params.value(S("response")).toObject();
                ApplyResponse(*item, response, Number(params, "timestamp", 0),
                              params.value(S("hasExtraInfo")).toBool(true));
                if (params.value(S("type")).toString() == S("Document")) {
                    // Three sources in order: the protocol's own field, the Content-Type header,
                    // the MIME type. The result is kept by frame for the requests that this
                    // document sends later. An empty result is stored too and replaces the charset
                    // of the frame's previous document.
                    std::string charset = Text(response, "charset");
                    if (charset.empty())
                        charset = CharsetParameter(
                            HeaderValue(item->entry.response.headers, "Content-Type"));
                    if (charset.empty()) charset = CharsetParameter(Text(response, "mimeType"));
                    frameCharsets_[item->frameId] = charset;
                }
            }
        } else if (method == QLatin1String("Network.dataReceived")) {
            if (Item* item = Live(id)) {
                Touch(*item);
                // dataLength adds up to the decoded size of the content. The encoded lengths are
                // kept apart, as EntryOf needs them only when no total was told at the end.
                item->entry.response.contentSize +=
                    static_cast<std::int64_t>(Number(params, "dataLength", 0));
                item->encodedBody +=
                    static_cast<std::int64_t>(Number(params, "encodedDataLength", 0));
            }
        } else if (method == QLatin1String("Network.loadingFinished")) {
            if (Item* item = Live(id)) {
                HarResponse& r = item->entry.response;
                r.transferSize = static_cast<std::int64_t>(Number(params, "encodedDataLength", -1));
                // Finish marks the entry complete, after which Live no longer finds it. The item
                // pointer in hand still serves to ask for the body, which needs the content size
                // gathered so far.
                Finish(*item, Number(params, "timestamp", 0));
                ReadResponseBody(*item, session);
            }
        } else if (method == QLatin1String("Network.loadingFailed")) {
            if (Item* item = Live(id)) {
                // Puts the reasons behind the error text, so a cancelled load reads
                // "net::ERR_ABORTED (canceled)". A failure told without any reason still gets a
                // text, because the entry would otherwise show no error.
                std::string error = Text(params, "errorText");
                const std::string blocked = Text(params, "blockedReason");
                if (!blocked.empty()) error += " (blocked: " + blocked + ")";
                if (params.value(S("canceled")).toBool()) error += " (canceled)";
                item->entry.response.error = error.empty() ? "failed" : error;
                if (item->entry.stoppedByUser)
                    item->entry.response.error = "stopped by the user before it was sent (" +
                                                 item->entry.response.error + ")";
                Finish(*item, Number(params, "timestamp", 0));
            }
        } else if (method == QLatin1String("Network.eventSourceMessageReceived")) {
            if (Item* item = Live(id)) {
                HarMessage m;
                m.data = Text(params, "data");
                m.eventName = Text(params, "eventName");
                m.eventId = Text(params, "eventId");
                // Without a timestamp the message is placed at the start of its request.
                AddMessage(*item, std::move(m), Number(params, "timestamp", item->startMono));
            }
        } else if (method.startsWith(QLatin1String("Network.webSocket"))) {
            OnWebSocketEvent(method, params, session);
        } else if (method == QLatin1String("Network.requestServedFromCache")) {
            if (Item* item = Live(id)) {
                item->entry.response.fromCache = true;
                Touch(*item);
            }
        }
        return;
    }
    if (!method.startsWith(QLatin1String("Page."))) return;
    if (method == QLatin1String("Page.frameNavigated")) {
        const QJsonObject frame = params.value(S("frame")).toObject();
        const QString frameId = frame.value(S("id")).toString();
        // Kept by frame and looked up when an entry is read, so an entry shows the name its frame
        // had at its latest navigation, even one after the request.
        frameNames_[frameId] = frame.value(S("name")).toString();
        if (frameId == top_().first)
            topShowsError_ = !frame.value(S("unreachableUrl")).toString().isEmpty() ||
                             frame.value(S("url")).toString().startsWith(QLatin1String(kErrorPage));
    } else if (method == QLatin1String("Page.domContentEventFired") ||
               method == QLatin1String("Page.loadEventFired")) {
        // The page times belong to the top document alone: events of another session are about
        // other frames, and those of an error page are not the site's.
        if (session != top_().second || pages_.empty() || topShowsError_) return;
        Page& p = pages_.back();
        // Monotonic seconds become milliseconds since the page's request: a start of 100.0 and an
        // event at 101.25 give 1250.
        const double ms = (Number(params, "timestamp", 0) - p.startMono) * 1000.0;
        if (ms < 0) return;  // the previous page's, arriving late
        (method == QLatin1String("Page.loadEventFired") ? p.page.onLoadMs
                                                        : p.page.onContentLoadMs) = ms;
    }
}

void HarCapture::OnRequestWillBeSent(const QJsonObject& params, const QString& session) {
    // The requests of Chromium's own error page (its images, as data: URLs) are not the site's.
    if (params.value(S("documentURL")).toString().startsWith(QLatin1String(kErrorPage))) return;
    const QString id = params.value(S("requestId")).toString();
    const QJsonObject request = params.value(S("request")).toObject();
    const double timestamp = Number(params, "timestamp", 0);
    const std::string url = RequestUrl(request);
    // A redirect reuses the request id. If the last hop is still open, either this event ends it
    // with its redirect response and a new hop follows, or it repeats the same URL and is dropped.
    // Anything else goes on and becomes a further hop of the flow.
    if (Item* previous = Live(id)) {
        if (params.contains(S("redirectResponse"))) {
            // The hop before ends with its redirect.
            ApplyResponse(*previous, params.value(S("redirectResponse")).toObject(), timestamp,
                          params.value(S("redirectHasExtraInfo")).toBool(true));
            // Set after ApplyResponse, which may have filled in the Location header: that one can
            // be relative, while this is the URL really requested next.
            previous->entry.response.redirectUrl = url;
            Finish(*previous, timestamp);
        } else if (!previous->entry.complete && previous->entry.request.url == url) {
            return;  // the same request told by a second session
        }
    }
    const QString frameId = params.value(S("frameId")).toString();
    const QString type = params.value(S("type")).toString();
    topFrame_ = top_().first;
    // Chromium gives the main request of a navigation the id of its loader, which is how it is
    // told from other requests of the top frame. Redirected hops are kept out below, so the page
    // keeps the URL and start time of its first hop.
    const bool top = !frameId.isEmpty() && frameId == topFrame_;
    if (top && type == S("Document") && params.value(S("loaderId")).toString() == id &&
        !params.contains(S("redirectResponse"))) {
        // A top-level navigation: a page of its own.
        Page p;
        p.number = nextPage_++;
        p.page.id = "page_" + std::to_string(p.number);
        p.page.url = url;
        p.page.startedEpochMs = Number(params, "wallTime", 0) * 1000.0;
        p.startMono = timestamp;
        p.loaderId = id;
        pages_.push_back(std::move(p));
        // Entries of the dropped page stay in items_ for now, but EntryOf withholds them once
        // their page number is below the oldest page kept.
        if (pages_.size() > limits_.pages) {
            pages_.pop_front();
            ++droppedPages_;
        }
    }

    Item item;
    HarEntry& e = item.entry;
    item.requestId = id;
    item.frameId = frameId;
    item.startMono = timestamp;
    // Requests are filed under the newest page, whichever frame sends them. A navigation's own
    // request lands on the page just made for it.
    if (!pages_.empty()) {
        e.pageRef = pages_.back().page.id;
        item.page = pages_.back().number;
    }
    e.startedEpochMs = Number(params, "wallTime", 0) * 1000.0;
    e.request.method = Text(request, "method");
    e.request.url = url;
    e.request.headers = HeaderList(request.value(S("headers")).toObject());
    e.request.body = RequestBody(request, limits_.bodyBytes, &e.request.bodyLeftOut);
    e.resourceType = type.toStdString();
    e.topFrame = top;
    e.initiator = InitiatorOf(params.value(S("initiator")).toObject());
    // The data of a request is in the charset of the document that sends it: the frame's, and
    // for a frame without a document yet the window's.
    auto charset = frameCharsets_.find(frameId);
    if (charset == frameCharsets_.end() || charset->second.empty())
        charset = frameCharsets_.find(topFrame_);
    if (charset != frameCharsets_.end()) e.charset = charset->second;

    // Chromium leaves a body out of the event when it is large or holds a Blob or a file.
    const bool leftOut =
        request.value(S("hasPostData")).toBool() && !request.contains(S("postDataEntries"));

    // Takes what OnRuleActed left for this id, and takes it out, so that a later hop with the same
    // id does not inherit it.
    if (auto acted = pendingRules_.Take(id)) {
        e.rule = std::move(acted->first);
        e.ruleAction = std::move(acted->second);
    }
    Account(item);
    // This sum keeps the numbering without gaps on which At relies: with firstSeq_ 10 and three
    // items the new one is 13. Nothing may add or drop items between here and the push.
    item.seq = firstSeq_ + items_.size();
    items_.push_back(std::move(item));
    if (leftOut) {
        // Only after the item is stored, since the answer finds it through its sequence number.
        ReadLeftOutBody(items_.back(), session);
    } else if (BodyEntriesLeaveOut(request)) {
        items_.back().bodyAsked = true;  // what the files lack, the sent length tells
    }
    Flow& flow = flows_[id];
    flow.hops.push_back(items_.back().seq);
    // Extras that came before this event can be applied now that the hop is listed. Enforce
    // follows last, as it may drop items.
    Drain(flow);
    Enforce();
}

// Asks the browser for a body that the event did not carry. Until an answer comes, and for good if
// it brings nothing, the request shows its body as unavailable with an unknown size (-1).
void HarCapture::ReadLeftOutBody(Item& item, const QString& session) {
    item.bodyAsked = true;
    item.entry.request.body.reset();
    item.entry.request.bodyUnavailable = -1;  // until the browser hands it over
    if (!readBody_) return;
    // The answer may come after the capture is gone. The weak pointer is checked before any member
    // is used, and the item is looked up again by number and id instead of being held by
    // reference.
    std::weak_ptr<bool> alive = alive_;
    const std::uint64_t seq = item.seq;
    const QString id = item.requestId;
    readBody_(id, session, [this, alive, seq, id](std::optional<std::string> body) {
        if (alive.expired() || !body) return;
        Item* at = At(seq);
        if (!at || at->requestId != id) return;  // dropped meanwhile
        if (!at->bodyAsked) return;              // had whole from the paused request
        HarRequest& r = at->entry.request;
        const std::size_t kept = std::min(body->size(), limits_.bodyBytes);
        // Worked out before the resize, which would otherwise lose the full length.
        r.bodyLeftOut = body->size() - kept;
        body->resize(kept);
        r.body = std::move(*body);
        r.bodyUnavailable = 0;
        Account(*at);
        Enforce();
        Tell();
    });
}

void HarCapture::ApplyRequestExtra(Item& item, const QJsonObject& params) {
    const QJsonObject headers = params.value(S("headers")).toObject();
    // The headers of the extra replace those of the first event, but an empty set does not wipe
    // out what is known.
    if (!headers.isEmpty()) item.entry.request.headers = HeaderList(headers);
    // The cookies that went with it as the store holds them; blocked ones did not go.
    std::vector<HarStoredCookie>& stored = item.entry.request.storedCookies;
    stored.clear();
    for (const QJsonValue& v : params.value(S("associatedCookies")).toArray()) {
        const QJsonObject associated = v.toObject();
        if (!associated.value(S("blockedReasons")).toArray().isEmpty()) continue;
        const QJsonObject c = associated.value(S("cookie")).toObject();
        HarStoredCookie cookie;
        cookie.name = Text(c, "name");
        cookie.value = Text(c, "value");
        cookie.domain = Text(c, "domain");
        cookie.path = Text(c, "path");
        // A cookie that does not say is taken as a session cookie and gets no expiry. The
        // protocol's seconds become the archive's milliseconds.
        if (!c.value(S("session")).toBool(true))
            cookie.expiresEpochMs = Number(c, "expires") * 1000.0;
        cookie.httpOnly = c.value(S("httpOnly")).toBool();
        cookie.secure = c.value(S("secure")).toBool();
        cookie.sameSite = Text(c, "sameSite");
        stored.push_back(std::move(cookie));
    }
    Account(item);
}

// Fills in a hop's response, from its own event or from the redirect that ended it, and then lets
// waiting extras through. Fields an earlier event may have set are mostly filled only while empty.
void HarCapture::ApplyResponse(Item& item, const QJsonObject& response, double timestamp,
                               bool hasExtraInfo) {
    HarEntry& e = item.entry;
    HarResponse& r = e.response;
    item.responded = true;
    r.status = response.value(S("status")).toInt();
    if (r.statusText.empty()) r.statusText = Text(response, "statusText");
    // Headers already taken from an extra are kept; the ones in this event are the lesser source.
    if (!item.responseExtra) r.headers = HeaderList(response.value(S("headers")).toObject());
    r.mimeType = Text(response, "mimeType");
    const std::string version = HttpVersion(response.value(S("protocol")).toString());
    if (!version.empty()) r.httpVersion = version;
    if (e.request.httpVersion.empty()) e.request.httpVersion = r.httpVersion;
    // The old value is part of the test, so that a cache mark set earlier by
    // requestServedFromCache is not lost.
    r.fromCache = response.value(S("fromDiskCache")).toBool() ||
                  response.value(S("fromPrefetchCache")).toBool() ||
                  response.value(S("fromServiceWorker")).toBool() || r.fromCache;
    e.serverIpAddress = WithoutBrackets(Text(response, "remoteIPAddress"));
    const double connectionId = Number(response, "connectionId", 0);
    if (connectionId > 0) e.connection = std::to_string(static_cast<std::int64_t>(connectionId));
    if (r.headersSize < 0) {
        const std::string headersText = Text(response, "headersText");
        if (!headersText.empty()) r.headersSize = static_cast<std::int64_t>(headersText.size());
    }
    if (r.redirectUrl.empty()) r.redirectUrl = HeaderValue(r.headers, "Location");

    // The phases as Chromium measured them: offsets in ms from requestTime, -1 when not run.
    HarTimings& t = e.timings;
    const QJsonObject timing = response.value(S("timing")).toObject();
    if (!timing.isEmpty()) {
        // requestTime is in seconds while the offsets next to it are in milliseconds; all sums
        // below are in milliseconds.
        const double base = Number(timing, "requestTime", item.startMono) * 1000.0;
        auto phase = [&](const char* from, const char* to) {
            const double a = Number(timing, from), b = Number(timing, to);
            return a >= 0 && b >= a ? b - a : -1.0;
        };
        t.dns = phase("dnsStart", "dnsEnd");
        t.connect = phase("connectStart", "connectEnd");
        t.ssl = phase("sslStart", "sslEnd");
        const double sendStart = Number(timing, "sendStart", 0);
        const double sendEnd = Number(timing, "sendEnd", sendStart);
        const double headersEnd = Number(timing, "receiveHeadersEnd", sendEnd);
        double firstStart = sendStart;
        for (const char* key : {"connectStart", "dnsStart"}) {
            const double v = Number(timing, key);
            if (v >= 0) firstStart = std::min(firstStart, v);
        }
        // From the request event to the first phase that ran, less the time held. With a start at
        // 10.000 s, requestTime 10.005, dnsStart 2, connectStart 8 and sendStart 20, the first
        // phase is at 2, so 10005 + 2 - 10000 gives 7 ms; a hold of 3 ms makes it 4.
        t.blocked = std::max(0.0, base + firstStart - item.startMono * 1000.0 - e.heldMs);
        t.send = std::max(0.0, sendEnd - sendStart);
        t.wait = std::max(0.0, headersEnd - sendEnd);
        item.headersEndMono = (base + headersEnd) / 1000.0;
    } else {
        // No network timing (a cache, a data URL): all of it was waiting.
        t.blocked = -1;
        t.wait = std::max(0.0, (timestamp - item.startMono) * 1000.0 - e.heldMs);
        item.headersEndMono = timestamp;
    }
    // What had come when the response's headers were in: the body is what came after.
    const double before = Number(response, "encodedDataLength", -1);
    item.receivedBeforeBody = before >= 0 ? static_cast<std::int64_t>(before) : -1;
    // Must be set before the Drain below, which reads it to decide whether a queued extra belongs
    // to this hop.
    item.expectResponseExtra = hasExtraInfo;
    Account(item);
    auto flow = flows_.find(item.requestId);
    if (flow != flows_.end()) {
        const auto& hops = flow->second.hops;
        // Records how many hops have had their response, as the hop's position plus one: an answer
        // for the second hop makes it 2. Taking the larger value keeps the count from going back.
        const auto at = std::find(hops.begin(), hops.end(), item.seq);
        if (at != hops.end())
            flow->second.responses = std::max<std::size_t>(
                flow->second.responses, static_cast<std::size_t>(at - hops.begin()) + 1);
        Drain(flow->second);
    }
}

void HarCapture::ApplyResponseExtra(Item& item, const QJsonObject& params) {
    HarResponse& r = item.entry.response;
    // From here on ApplyResponse leaves the headers alone, should it run again for this item.
    item.responseExtra = true;
    const std::string headersText = Text(params, "headersText");
    if (!headersText.empty()) {
        // The block as it came: order and repeated names kept.
        r.headers = HarHeaderLines(headersText);
        r.headersSize = static_cast<std::int64_t>(headersText.size());
        const std::string version = HarStatusLineVersion(headersText);
        if (!version.empty()) r.httpVersion = version;
    } else {
        const QJsonObject headers = params.value(S("headers")).toObject();
        if (!headers.isEmpty()) r.headers = HeaderList(headers);
    }
    // The status of the response event wins; the extra only fills the gap when there was none.
    if (r.status == 0) r.status = params.value(S("statusCode")).toInt();
    if (r.redirectUrl.empty()) r.redirectUrl = HeaderValue(r.headers, "Location");
    Account(item);
}

void HarCapture::Finish(Item& item, double timestamp) {
    Touch(item);
    HarEntry& e = item.entry;
    e.complete = true;
    if (!item.responded) {
        // Failed before any answer: the time it took is all it tells.
        e.timings.blocked = std::max(0.0, (timestamp - item.startMono) * 1000.0 - e.heldMs);
        return;
    }
    // The end of the headers, recorded by the response, is where receiving begins. Without that
    // moment the phase keeps its default.
    if (item.headersEndMono >= 0)
        e.timings.receive = std::max(0.0, (timestamp - item.headersEndMono) * 1000.0);
}

void HarCapture::ReadResponseBody(Item& item, const QString& session) {
    HarResponse& r = item.entry.response;
    // A stream's body is its messages; a response without content has none.
    if (!item.responded || !readResponse_ || item.entry.resourceType == "EventSource" ||
        r.status == 204 || r.status == 205)
        return;
    // A body already known to be too large is not asked for, which spares the transfer. TakeBody
    // checks again, since the size counted from the data events may fall short.
    if (r.contentSize > static_cast<std::int64_t>(limits_.responseBytes)) {
        r.bodyState = HarBodyState::kTooLarge;
        return;
    }
    // This state also marks a place in the queue: ReadWaitingBodies skips an entry whose state has
    // changed since.
    r.bodyState = HarBodyState::kReading;
    toRead_.emplace_back(item.seq, session);
    // A page that ends responses faster than the browser hands their bodies over: the oldest
    // waiting ones are let go, counted.
    while (toRead_.size() > limits_.readsWaiting) {
        // A queue entry whose item is already gone is just removed; only a body really given up is
        // counted.
        if (Item* waiting = At(toRead_.front().first);
            waiting && waiting->entry.response.bodyState == HarBodyState::kReading) {
            waiting->entry.response.bodyState = HarBodyState::kDropped;
            ++droppedBodies_;
            Touch(*waiting);
        }
        toRead_.pop_front();
    }
    ReadWaitingBodies();
}

// Starts reads until readsAtOnce are under way. Each answer frees its slot and calls this again,
// so the queue empties without a timer.
void HarCapture::ReadWaitingBodies() {
    while (reading_ < limits_.readsAtOnce && !toRead_.empty()) {
        // Named copies, not a structured binding: the lambda below captures the sequence number,
        // which clang 14 does not allow for a binding.
        const auto seq = toRead_.front().first;
        const auto session = toRead_.front().second;
        toRead_.pop_front();
        Item* item = At(seq);
        if (!item || item->entry.response.bodyState != HarBodyState::kReading) continue;
        // Counted before the call, so that the number is right even if the hook answers at once.
        ++reading_;
        std::weak_ptr<bool> alive = alive_;
        const QString id = item->requestId;
        readResponse_(id, session, [this, alive, seq, id](std::optional<QJsonObject> result) {
            if (alive.expired()) return;
            --reading_;
            TakeBody(seq, id, std::move(result));
            ReadWaitingBodies();
            Tell();
        });
    }
}

void HarCapture::TakeBody(std::uint64_t seq, const QString& id, std::optional<QJsonObject> result) {
    Item* at = At(seq);
    if (!at || at->requestId != id) return;  // dropped meanwhile
    HarResponse& response = at->entry.response;
    Touch(*at);
    if (!result) {
        response.bodyState = HarBodyState::kUnavailable;
        return;
    }
    const QString body = result->value(S("body")).toString();
    const bool base64 = result->value(S("base64Encoded")).toBool();
    std::string bytes;
    std::uint64_t over = 0;
    if (base64) {
        // Base64 is plain ASCII, so Latin-1 loses nothing. The decoder is given the limit and
        // reports what lies beyond it, which keeps a huge body from being decoded in full.
        const QByteArray text = body.toLatin1();
        Base64Decoder decoder(bytes, limits_.responseBytes);
        decoder.Feed(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        over = decoder.LeftOut();
    } else {
        bytes = body.toStdString();
    }
    // A body over the limit is left out whole, not cut as request bodies are.
    if (over > 0 || bytes.size() > limits_.responseBytes) {
        response.bodyState = HarBodyState::kTooLarge;
        return;
    }
    // Read before the move, which leaves the string without its content.
    const std::size_t size = bytes.size();
    response.body = std::make_shared<const std::string>(std::move(bytes));
    response.bodyIsText = !base64;
    response.bodyState = HarBodyState::kKept;
    AddContent(*at, size);
    // Runs after the body is counted and may let go of this very body if the older contents do not
    // free enough.
    EnforceContent();
}

void HarCapture::OnWebSocketEvent(const QString& method, const QJsonObject& params,
                                  const QString& session) {
    const QString id = params.value(S("requestId")).toString();
    const double timestamp = Number(params, "timestamp", 0);
    if (method == QLatin1String("Network.webSocketCreated")) {
        if (Live(id)) return;  // told by a second session
        // No frame is told: the session's top frame, or a frame of its own process.
        topFrame_ = top_().first;
        // The start time and headers are not known yet; the handshake event that follows brings
        // them. Until then the entry has only its URL and page.
        Item item;
        HarEntry& e = item.entry;
        item.requestId = id;
        item.frameId = session == top_().second ? topFrame_ : QString();
        if (!pages_.empty()) {
            e.pageRef = pages_.back().page.id;
            item.page = pages_.back().number;
        }
        e.request.method = "GET";
        e.request.url = Text(params, "url");
        e.request.httpVersion = "HTTP/1.1";
        e.resourceType = "WebSocket";
        e.topFrame = session == top_().second;
        auto charset = frameCharsets_.find(topFrame_);
        if (charset != frameCharsets_.end()) e.charset = charset->second;
        Account(item);
        item.seq = firstSeq_ + items_.size();
        items_.push_back(std::move(item));
        Flow& flow = flows_[id];
        flow.hops.push_back(items_.back().seq);
        Enforce();
        return;
    }
    Item* item = Live(id);
    if (!item) return;
    HarEntry& e = item->entry;
    if (method == QLatin1String("Network.webSocketWillSendHandshakeRequest")) {
        // The connection's clock starts at the handshake. Message times are worked out from this
        // pair of monotonic and wall time, so both must be set together.
        item->startMono = timestamp;
        e.startedEpochMs = Number(params, "wallTime", 0) * 1000.0;
        e.request.headers =
            HeaderList(params.value(S("request")).toObject().value(S("headers")).toObject());
        Account(*item);
    } else if (method == QLatin1String("Network.webSocketHandshakeResponseReceived")) {
        const QJsonObject response = params.value(S("response")).toObject();
        HarResponse& r = e.response;
        item->responded = true;
        r.status = response.value(S("status")).toInt();
        r.statusText = Text(response, "statusText");
        r.httpVersion = "HTTP/1.1";
        const std::string headersText = Text(response, "headersText");
        r.headers = headersText.empty() ? HeaderList(response.value(S("headers")).toObject())
                                        : HarHeaderLines(headersText);
        if (!headersText.empty()) r.headersSize = static_cast<std::int64_t>(headersText.size());
        // The handshake as it went out, where the network process told it.
        const QJsonObject sent = response.value(S("requestHeaders")).toObject();
        if (!sent.isEmpty()) e.request.headers = HeaderList(sent);
        const std::string sentText = Text(response, "requestHeadersText");
        if (!sentText.empty()) e.request.headersSize = static_cast<std::int64_t>(sentText.size());
        e.timings.blocked = -1;
        e.timings.wait = std::max(0.0, (timestamp - item->startMono) * 1000.0);
        item->headersEndMono = timestamp;
        Account(*item);
    } else if (method == QLatin1String("Network.webSocketFrameSent") ||
               method == QLatin1String("Network.webSocketFrameReceived")) {
        const QJsonObject frame = params.value(S("response")).toObject();
        HarMessage m;
        m.sent = method == QLatin1String("Network.webSocketFrameSent");
        // A frame without an opcode is taken as text (1), whose payload comes as it is.
        m.opcode = static_cast<std::int32_t>(Number(frame, "opcode", 1));
        const QString payload = frame.value(S("payloadData")).toString();
        if (m.opcode == 1) {
            m.data = payload.toStdString();
        } else {
            // Any other frame's payload comes in base64.
            const QByteArray text = payload.toLatin1();
            Base64Decoder decoder(m.data, limits_.responseBytes);
            decoder.Feed(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        }
        AddMessage(*item, std::move(m), timestamp);
    } else if (method == QLatin1String("Network.webSocketFrameError")) {
        // An error does not end the entry; webSocketClosed does, so messages between the two are
        // still taken.
        e.response.error = Text(params, "errorMessage");
        Touch(*item);
    } else if (method == QLatin1String("Network.webSocketClosed")) {
        Finish(*item, timestamp);
    }
}

void HarCapture::AddMessage(Item& item, HarMessage message, double timestamp) {
    // Carries the monotonic time over to wall time: an entry started at 1000000 ms with clock 50.0
    // puts a message at 52.5 to 1002500 ms.
    message.epochMs = item.entry.startedEpochMs + (timestamp - item.startMono) * 1000.0;
    // The same formula is used below when a message is removed. The two must stay alike, or the
    // byte totals drift.
    const std::size_t size = message.data.size() + message.eventName.size() +
                             message.eventId.size() + sizeof(HarMessage);
    if (size > limits_.responseBytes) {
        // One message beyond the connection's whole bound is not kept, only counted.
        ++item.entry.messagesDropped;
        Touch(item);
        return;
    }
    item.messages.push_back(std::move(message));
    item.messageBytes += size;
    AddContent(item, size);
    // The connection's own bound: its oldest messages go first.
    while (item.messages.size() > 1 &&
           (item.messages.size() > limits_.messages || item.messageBytes > limits_.responseBytes)) {
        // The newest message stays whatever the limits, as the loop stops at one. Three totals go
        // down together: the connection's messages, the item's content and the capture's content;
        // each is clamped so that an unsigned count cannot wrap.
        const HarMessage& oldest = item.messages.front();
        const std::size_t gone = oldest.data.size() + oldest.eventName.size() +
                                 oldest.eventId.size() + sizeof(HarMessage);
        item.messageBytes -= std::min(item.messageBytes, gone);
        item.contentBytes -= std::min(item.contentBytes, gone);
        contentBytes_ -= std::min(contentBytes_, gone);
        item.messages.pop_front();
        ++item.entry.messagesDropped;
    }
    Touch(item);
    EnforceContent();
}

void HarCapture::AddContent(Item& item, std::size_t bytes) {
    item.contentBytes += bytes;
    contentBytes_ += bytes;
    // An item is listed once, at its first content, so a long-lived connection is among the oldest
    // however recent its last message.
    if (!item.contentListed) {
        contentOrder_.push_back(item.seq);
        item.contentListed = true;
    }
}

// Drops an item's body and messages but keeps the entry itself. Clearing contentListed lets a
// connection that is still open be listed again, at the back, with its next message.
void HarCapture::LetContentGo(Item& item) {
    contentBytes_ -= std::min(contentBytes_, item.contentBytes);
    item.contentBytes = 0;
    item.contentListed = false;
    HarResponse& r = item.entry.response;
    if (r.body) {
        r.body.reset();
        r.bodyState = HarBodyState::kDropped;
        ++droppedBodies_;
    }
    item.entry.messagesDropped += item.messages.size();
    item.messages.clear();
    item.messageBytes = 0;
    Touch(item);
}

void HarCapture::EnforceContent() {
    while (contentBytes_ > limits_.contentBytes && !contentOrder_.empty()) {
        const std::uint64_t seq = contentOrder_.front();
        contentOrder_.pop_front();
        // The number may belong to an entry already dropped; it is then just taken off the list.
        if (Item* item = At(seq); item && item->contentListed) LetContentGo(*item);
    }
}

void HarCapture::Account(Item& item) {
    std::size_t bytes = 256 + item.entry.request.url.size() + item.entry.initiator.url.size() +
                        (item.entry.request.body ? item.entry.request.body->size() : 0);
    for (const auto* list : {&item.entry.request.headers, &item.entry.response.headers})
        for (const HarHeader& h : *list) bytes += h.name.size() + h.value.size() + 16;
    // Takes off what the item counted for before and adds its new size: a total of 1000 with an
    // item going from 300 to 450 becomes 1150. It must therefore run after changes to the headers,
    // URL or request body. Response bodies and messages are counted apart, in contentBytes_.
    bytes_ = bytes_ - std::min(bytes_, item.bytes) + bytes;
    item.bytes = bytes;
    Touch(item);
}

void HarCapture::Enforce() {
    while (!items_.empty() &&
           (items_.size() > limits_.entries || (bytes_ > limits_.bytes && items_.size() > 1))) {
        // Drops from the front while there are too many entries or bytes; the byte limit alone
        // never removes the last one. Pointers to items taken before this call may no longer hold.
        Item& oldest = items_.front();
        // The oldest item's number is firstSeq_, which is raised only further down. A flow whose
        // last hop is later than that still has an item and must stay, or its events would find
        // nothing.
        auto flow = flows_.find(oldest.requestId);
        if (flow != flows_.end() && !flow->second.hops.empty() &&
            flow->second.hops.back() <= firstSeq_)
            flows_.erase(flow);  // none of its hops is kept any more
        bytes_ -= std::min(bytes_, oldest.bytes);
        contentBytes_ -= std::min(contentBytes_, oldest.contentBytes);
        items_.pop_front();
        ++firstSeq_;
        ++droppedEntries_;
    }
    // The holders of content that went with their entries.
    while (!contentOrder_.empty() && contentOrder_.front() < firstSeq_) contentOrder_.pop_front();
    // The list follows the order in which content came, not the numbering: entry 5 may stand
    // before entry 3, so the loop above can leave dropped ones in the middle. They are swept once
    // the list outgrows the items, which keeps the cost low.
    if (contentOrder_.size() > 2 * items_.size() + 64) {
        std::erase_if(contentOrder_, [&](std::uint64_t seq) { return seq < firstSeq_; });
    }
    while (waitingFlows_.size() > kWaitingExtras) {
        auto flow = flows_.find(waitingFlows_.front());
        // Only a flow still without a hop is forgotten. If its request came meanwhile, just the
        // mark is removed.
        if (flow != flows_.end() && flow->second.hops.empty()) flows_.erase(flow);
        waitingFlows_.pop_front();
    }
    // Frames that no entry names any more are forgotten, so that a page that makes frames
    // without end does not grow the tables.
    if (frameNames_.size() + frameCharsets_.size() > 4 * limits_.entries + 64) {
        std::map<QString, QString> names;
        std::map<QString, std::string> charsets;
        for (const Item& i : items_) {
            if (auto n = frameNames_.find(i.frameId); n != frameNames_.end()) names.insert(*n);
            if (auto c = frameCharsets_.find(i.frameId); c != frameCharsets_.end())
                charsets.insert(*c);
        }
        // The top frame's charset is kept even when no entry names that frame, because requests of
        // frames without a charset fall back on it.
        if (auto c = frameCharsets_.find(topFrame_); c != frameCharsets_.end()) charsets.insert(*c);
        frameNames_ = std::move(names);
        frameCharsets_ = std::move(charsets);
    }
}

std::optional<HarEntry> HarCapture::EntryOf(const Item& i) const {
    // An entry goes with its page: the archive never points at a page it does not hold.
    const std::uint64_t oldestPage = pages_.empty() ? nextPage_ : pages_.front().number;
    if (i.page != 0 && i.page < oldestPage) return std::nullopt;
    HarEntry e = i.entry;
    // The body's bytes on the wire: all that came less the header block where both are
    // known (ExtraInfo may come after the end), else the chunks as they came.
    HarResponse& r = e.response;
    // Of 5300 bytes in all with 300 received before the body, 5000 are the body's. A result below
    // zero is raised to 0.
    if (r.transferSize >= 0 && i.receivedBeforeBody > 0)
        r.bodySize = std::max<std::int64_t>(0, r.transferSize - i.receivedBeforeBody);
    else if (r.transferSize >= 0 && r.headersSize >= 0)
        r.bodySize = std::max<std::int64_t>(0, r.transferSize - r.headersSize);
    else if (i.encodedBody > 0)
        r.bodySize = i.encodedBody;
    if (i.bodyAsked && e.request.bodyUnavailable == 0 && e.request.body) {
        // What the browser handed over lacks what it never gives (the files of an upload):
        // the length it sent tells how much.
        const std::string length = HeaderValue(e.request.headers, "Content-Length");
        char* end = nullptr;
        // The length is used only if it is a number to its very end. With a Content-Length of
        // 10000 and 1200 bytes known, 8800 are reported as unavailable; a length no larger than
        // what is known changes nothing.
        const unsigned long long sent = std::strtoull(length.c_str(), &end, 10);
        const std::uint64_t have = e.request.body->size() + e.request.bodyLeftOut;
        if (!length.empty() && end && *end == '\0' && sent > have)
            e.request.bodyUnavailable = static_cast<std::int64_t>(sent - have);
    }
    if (auto n = frameNames_.find(i.frameId); n != frameNames_.end())
        e.frameName = n->second.toStdString();
    e.messages.assign(i.messages.begin(), i.messages.end());
    return e;
}

std::optional<HarEntry> HarCapture::Entry(std::uint64_t id) const {
    const Item* item = At(id);
    // Empty both for an id that is not held and for an entry whose page is gone.
    return item ? EntryOf(*item) : std::nullopt;
}

std::vector<HarPage> HarCapture::Pages() const {
    std::vector<HarPage> pages;
    pages.reserve(pages_.size());
    for (const Page& p : pages_) pages.push_back(p.page);
    return pages;
}

HarLog HarCapture::Snapshot() const {
    HarLog log;
    log.browserName = "Chromium";
    log.droppedEntries = droppedEntries_;
    log.droppedPages = droppedPages_;
    log.droppedBodies = droppedBodies_;
    log.pages = Pages();
    log.entries.reserve(items_.size());
    for (const Item& i : items_) {
        std::optional<HarEntry> e = EntryOf(i);
        if (!e) {
            // Counted in this log only. The item is still held, and the lasting counter takes it
            // when Enforce drops it, so it is not counted twice there.
            ++log.droppedEntries;
            continue;
        }
        if (log.browserVersion.empty()) {
            // The version the browser tells every server.
            const std::string agent = HeaderValue(e->request.headers, "User-Agent");
            // The first entry with such a header settles it: "Chrome/1.2.3 Safari" gives "1.2.3",
            // from behind the slash up to the space, or to the end when no space follows.
            const std::size_t at = agent.find("Chrome/");
            if (at != std::string::npos)
                log.browserVersion = agent.substr(at + 7, agent.find(' ', at) - at - 7);
        }
        log.entries.push_back(std::move(*e));
    }
    return log;
}
