#pragma once
// The document requests of one browser on their way out: while a BeforeNavigate2 may stop them
// (a break before sending is set), they are paused in the Fetch domain and go on or fail as the
// event decides; otherwise they are announced from the Network domain as they leave, the event
// dated when the request left and carrying the cookies the request carried. A request held by
// its event stays held until the event has decided, whatever the holding is switched to
// meanwhile. Keeps the decision taken for each request (a redirect hop or a restart gets the
// same one, not a new event), the rewrite of a Navigate2 request with its own body and headers,
// and each document response until its frame commits. Owned by its ChromiumBrowser; it reaches
// the browser only through the small interfaces of browser_parts.h, and the frames through the
// browser's FrameTree. UI thread only.

#include <QJsonObject>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "chromium/browser_parts.h"
#include "chromium/event_line.h"
#include "chromium/frame_tree.h"
#include "chromium/protocol_values.h"

// A request of Navigate2 to be applied to the next document request of its frame.
struct PendingRewrite {
    QString frameId;
    std::optional<std::string> postData;
    std::string headers;
};

// The request a paused one went out as, when Navigate2 rewrote it: its method, body and headers
// instead of the browser's own.
struct SentRewrite {
    std::string method;
    std::optional<std::string> body;
    QJsonObject headers;
};

// Told what became of each document request the gate paused, for whoever records requests as
// they really went out (the window's archive). Not owned; UI thread.
class PausedRequestListener {
public:
    virtual ~PausedRequestListener() = default;
    // The request (its network id) waits for its BeforeNavigate2 to decide, since then; body is
    // its whole body as the paused request has it (the Fetch domain gives files too), if any.
    virtual void OnRequestHeld(const QString& requestId, EventLine::Clock::time_point since,
                               const std::string* body) = 0;
    // Decided: stopped unsent, or sent on, as rewritten when rewritten is given.
    virtual void OnRequestReleased(const QString& requestId, bool stopped,
                                   const SentRewrite* rewritten) = 0;
};

// A map that forgets its oldest keys beyond a bound: what a page that navigates without end
// leaves behind stays small.
template <typename V>
class RecentMap {
public:
    explicit RecentMap(std::size_t bound) : bound_(bound) {}
    void Put(const QString& key, V value) {
        if (map_.insert_or_assign(key, std::move(value)).second) order_.push_back(key);
        while (order_.size() > bound_) {
            map_.erase(order_.front());
            order_.pop_front();
        }
    }
    const V* Find(const QString& key) const {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }
    // Taken out; the key's place in the order goes when it comes round.
    std::optional<V> Take(const QString& key) {
        auto it = map_.find(key);
        if (it == map_.end()) return std::nullopt;
        V value = std::move(it->second);
        map_.erase(it);
        return value;
    }
    void Clear() {
        map_.clear();
        order_.clear();
    }

private:
    std::size_t bound_;
    std::map<QString, V> map_;
    std::deque<QString> order_;
};

class RequestGate {
public:
    // holding: whether BeforeNavigate2 may stop requests from the start (the browser's sessions
    // are set up so).
    RequestGate(EventLine& line, SessionSender& sender, BrowserScope& scope, FrameTree& frames,
                bool holding)
        : line_(line),
          sender_(sender),
          scope_(scope),
          frames_(frames),
          holding_(holding),
          intercepting_(holding) {}

    // Whether BeforeNavigate2 may stop requests (see BrowserFactory::SetRequestHolding).
    void SetHolding(bool hold);
    // Whether the document requests of the browser's sessions are paused for BeforeNavigate2:
    // while holding, and for a Navigate2 whose request is to be rewritten.
    bool Intercepting() const { return intercepting_; }
    // The next document request of the frame is sent with this body and these headers (none:
    // as the browser makes it); then runs once the interception that needs is in force.
    void Rewrite(std::optional<PendingRewrite> rewrite, std::function<void()> then);
    // Whether armed rules pause every request of the sessions: the interception then never goes
    // off, and goes on with their patterns (which take the document requests too).
    void SetRulesArmed(bool armed) { rulesArmed_ = armed; }
    // Who hears of held requests and their decisions; nullptr for nobody.
    void SetListener(PausedRequestListener* listener) { listener_ = listener; }
    // A new target is taken over: nothing of the old one's requests is kept.
    void Reset();

    void OnRequestPaused(const RequestPaused& paused, const QString& session);
    void OnRequestWillBeSent(const RequestWillBeSent& sent, const QString& session);
    // The headers a request was sent with, its Cookie header among them.
    void OnRequestExtraInfo(const RequestExtraInfo& info);
    // A request was answered without going out (from a cache, by a service worker) or failed:
    // no extra info follows.
    void OnRequestNotSent(const QString& requestId);
    void OnResponseReceived(const ResponseReceived& received);
    // Network.loadingFinished and loadingFailed: a document request that failed without being
    // stopped or replaced raises NavigateError for its frame.
    void OnLoadingEnded(const LoadingEnded& ended);
    // Network.dataReceived: the body bytes of a document request so far.
    void OnDataReceived(const DataReceived& data);
    // The body bytes that arrived for the loader's document; nothing when none were counted.
    std::optional<std::int64_t> BytesReceived(const QString& loaderId) const;
    // Page.downloadWillBegin: the frame's navigation under way became a download.
    void OnDownloadWillBegin(const QString& frameId);
    // The response that brought the loader's document, taken at its commit.
    std::optional<ResponseInfo> TakeResponse(const QString& loaderId);

private:
    // What became of the Cookie header of an announced request.
    enum class SentCookies { kSent, kNotSent, kNotKnown };
    // Answers the event that waits for the request's Cookie header, if one does.
    void GiveCookies(const QString& requestId, SentCookies kind);
    // Pauses or lets go the document requests of every session as holding, a pending rewrite and
    // the requests still held need; then runs once the change is in force.
    void ApplyInterception(std::function<void()> then = {});
    // The BeforeNavigate2 of a document request of the frame, at the end of the line; nothing
    // when the line is full and the navigation is left out.
    EventLine::Handle AddRequestEvent(const QString& frameId, const QString& session,
                                      const QString& requestId, const std::string& url,
                                      std::optional<std::string> body, const QJsonObject& headers,
                                      EventLine::Clock::time_point happened);
    // The event waits for the body its request event left out, read from the browser.
    void ReadLeftOutBody(const EventLine::Handle& entry, const QString& requestId,
                         const QString& session, const ProtocolRequest& request);
    // The event carries the cookies that its announced request carried: from the request's extra
    // info; when the request did not go out (a response from the cache), what the store holds
    // then; when the extra info does not come in time, none, since the store's cookies by then
    // may have been set after the request left.
    void SentCookiesInto(const QString& requestId, const std::string& url,
                         const EventLine::Handle& entry);

    EventLine& line_;
    SessionSender& sender_;
    BrowserScope& scope_;
    FrameTree& frames_;
    PausedRequestListener* listener_ = nullptr;
    bool holding_ = true;
    bool intercepting_ = true;
    bool rulesArmed_ = false;
    int held_ = 0;  // paused requests whose event has not decided yet
    std::optional<PendingRewrite> rewrite_;
    std::map<QString, ResponseInfo> responses_;  // by loader id
    // Navigations whose request ended at a response that did not commit, until the browser says
    // whether it saves them: network id -> frame, URL and that response.
    struct Uncommitted {
        QString frameId;
        std::string url;
        ResponseInfo response;
    };
    RecentMap<Uncommitted> uncommitted_{16};
    // Body bytes of the latest document requests, by loader id.
    RecentMap<std::int64_t> documentBytes_{64};
    RecentMap<bool> decisions_{4096};  // network id -> cancelled
    // Document requests under way (request id = loader id) -> frame and URL of the latest hop.
    RecentMap<std::pair<QString, std::string>> documentRequests_{4096};
    // Cookie headers of extra infos that came before their request.
    RecentMap<std::string> sentCookies_{256};
    // Announced requests whose event waits for the extra info: given it, or nothing.
    std::map<QString, std::function<void(SentCookies, const std::string&)>> cookieWaiters_;
};
