#pragma once
// One browser of the port: a page target of Chromium in a window of its own, with its frames.
// Turns the protocol events of its sessions into the port's browser events, in the browser's
// order, and gives them to its receivers through its event line: each event is taken down as
// it happens, with what it must carry read then without blocking, and delivered in order. The
// work is shared among pieces that each own one concern:
//   event_line.h     the events on their way to the receivers, bounded
//   frame_tree.h     frames, their names, commits and document completion
//   request_gate.h   document requests held or announced, Navigate2 rewrites, responses
//   page_listener.h  our isolated world in each document: clicks, the title, evaluations
//   chromium_browser_popups.cpp  window.open popups handed to a new browser, and adoption
// Each event goes to its piece through event_routing.h; the pieces reach the browser only through
// the interfaces it implements (browser_parts.h, FrameTree::Neighbours, PageListener::Neighbours,
// EventLine::Delivery), so each can be made without one. Whoever else wants the raw protocol events
// of the browser (a capture of its traffic) adds a ProtocolObserver. Owned by whoever holds it
// (shared_ptr); the host keeps a weak reference. UI thread only.

#include <QJsonObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chromium/browser_parts.h"
#include "chromium/event_line.h"
#include "chromium/frame_tree.h"
#include "chromium/page_listener.h"
#include "chromium/request_gate.h"
#include "chromium/rule_interceptor.h"
#include "core/platform/browser.h"

class ChromiumHost;
class ChromiumDocument;
class HarCapture;
class CompletionCookies;

// Sees every protocol event of a browser's sessions as it arrives, before the browser handles
// it, in the order Chromium sent them. Not owned: removed before it goes.
class ProtocolObserver {
public:
    virtual ~ProtocolObserver() = default;
    virtual void OnProtocolEvent(const QString& method, const QJsonObject& params,
                                 const QString& session) = 0;
};

class ChromiumBrowser;

// A subframe: its dispatch object. The top frame's dispatch is the browser itself.
class FrameDispatch final : public Dispatch {
public:
    FrameDispatch(std::weak_ptr<ChromiumBrowser> browser, QString frameId)
        : browser_(std::move(browser)), frameId_(std::move(frameId)) {}
    std::shared_ptr<HtmlDocument> Document() override;
    const QString& FrameId() const { return frameId_; }

private:
    std::weak_ptr<ChromiumBrowser> browser_;
    QString frameId_;
};

class ChromiumBrowser final : public Browser,
                              public std::enable_shared_from_this<ChromiumBrowser>,
                              private EventLine::Delivery,
                              private SessionSender,
                              private BrowserScope,
                              private FrameTree::Neighbours,
                              private PageListener::Neighbours,
                              private RuleInterceptorHost {
public:
    ChromiumBrowser(ChromiumHost& host, QString targetId, QString session);
    ~ChromiumBrowser() override;

    // Browser
    std::shared_ptr<HtmlDocument> Document() override;
    std::uint32_t Advise(BrowserEvents& events) override;
    bool Unadvise(std::uint32_t cookie) override;
    void SetVisible(bool visible) override;
    void GoHome() override;
    void Navigate2(const NavigateRequest& request) override;
    void Quit() override;
    HarLog HarSnapshot() override;
    HarTraffic* Traffic() override;
    bool FetchFromPage(const PageFetchRequest& request) override;
    bool SetNetworkThrottle(const std::optional<NetworkThrottle>& throttle) override;
    bool DecideHeld(std::uint64_t heldId, const HeldRequestDecision& decision) override;

    const QString& TargetId() const { return targetId_; }
    const QString& Session() const { return session_; }
    bool HasQuit() const { return quit_; }
    // Whether BeforeNavigate2 may stop requests (see BrowserFactory::SetRequestHolding).
    void SetHolding(bool hold) { requests_.SetHolding(hold); }
    // Whether the document requests of this browser's sessions are paused for BeforeNavigate2.
    bool Intercepting() const { return requests_.Intercepting(); }
    // Whether a click holds its page until its receivers return (see
    // BrowserFactory::SetClickHolding).
    void SetClickHolding(bool hold) { listener_.SetHolding(hold); }
    // The rules of every request from now on (see BrowserFactory::SetRules); the interception of
    // the browser's sessions follows.
    void SetRules(std::shared_ptr<const RuleSet> rules);
    // The network of this browser's sessions: its own once given one, else the host's.
    std::optional<NetworkThrottle> Network() const;

    void AddObserver(ProtocolObserver* observer);
    void RemoveObserver(ProtocolObserver* observer);
    // Events taken down but not yet delivered.
    std::size_t EventsWaiting() const { return line_.Size(); }

    // From the host: a protocol event of one of this browser's sessions.
    void OnSessionEvent(const QString& method, const QJsonObject& params, const QString& session);
    // A new session for a frame of this browser (an out-of-process frame).
    void OnFrameSessionAttached(const QString& session, const QJsonObject& targetInfo);
    void OnSessionDetached(const QString& session);
    // A popup that this page opened, attached and waiting: raise NewWindow2 and hand it over.
    void OnPopupAttached(const QString& session, const QJsonObject& targetInfo);
    // After NewWindow2: the popup goes to the browser that the receivers gave, or is discarded.
    void HandOver(const QString& session, const QJsonObject& targetInfo, bool cancel,
                  const std::shared_ptr<Browser>& newWindow);
    // Takes over another target (a popup): this browser's own target closes.
    void Adopt(const QString& targetId, const QString& session);
    // The browser is gone: OnQuit once, saying whether Chromium itself went (killed, crashed).
    void Gone(bool processEnded = false);

    // For the document model.
    FrameState* Frame(const QString& frameId) { return frames_.Frame(frameId); }
    std::shared_ptr<Dispatch> DispatchOf(const QString& frameId);
    std::shared_ptr<HtmlDocument> DocumentOf(const QString& frameId);
    std::vector<QString> ChildFrames(const QString& frameId) { return frames_.Children(frameId); }
    std::optional<QJsonObject> EvaluateInFrame(const QString& frameId, const QString& expression) {
        return listener_.Evaluate(frameId, expression);
    }
    ChromiumHost& Host() { return host_; }
    // The body bytes that arrived for the document of that loader, when they were counted.
    std::optional<std::int64_t> BytesReceived(const QString& loaderId) const {
        return requests_.BytesReceived(loaderId);
    }
    // Sets up the click and title listener in our isolated world of the frame's document; the
    // document calls it when its events are first advised.
    void InstallListener(const QString& frameId) override { listener_.Install(frameId); }
    // Whether our click listener is set up in the frame's current document.
    bool Listening(const QString& frameId) { return listener_.Listening(frameId); }
    // The click being delivered, for the window's event object.
    const ClickInfo* CurrentClick(const QString& frameId) const {
        return listener_.CurrentClick(frameId);
    }

private:
    // Gives the event to every receiver; they may unadvise or drop the browser meanwhile.
    void Fire(const BrowserEvent& event, BrowserEventAnswer& answer);
    // EventLine::Delivery: an event of the line, dated, its dispatch answering the event's
    // document.
    void Deliver(EventLine::Entry& entry) override;
    // EventLine::Delivery and BrowserScope.
    bool Ended() const override { return quit_; }
    std::shared_ptr<const void> KeepAlive() override { return shared_from_this(); }
    // SessionSender: on the host's connection.
    void Send(const QString& method, const QJsonObject& params, const QString& session,
              DevToolsConnection::ReplyHandler onReply) override;
    std::optional<QJsonObject> Call(const QString& method, const QJsonObject& params,
                                    const QString& session, int timeoutMs) override;
    bool Open() const override;
    // BrowserScope.
    const QString& TopFrameId() const override { return targetId_; }
    const QString& TopSession() const override { return session_; }
    EventLine::Clock::time_point ArrivalTime() override;
    std::weak_ptr<const void> Lifetime() override { return weak_from_this(); }
    void ReadCookies(const std::string& url, const EventLine::Handle& entry) override;
    // FrameTree::Neighbours.
    std::shared_ptr<Dispatch> MakeDispatch(const QString& frameId) override;
    std::shared_ptr<ChromiumDocument> MakeDocument(
        const QString& frameId, const QString& loaderId,
        const std::optional<ResponseInfo>& response) override;
    std::optional<ResponseInfo> TakeResponse(const QString& loaderId) override {
        return requests_.TakeResponse(loaderId);
    }
    void ReadSnapshot(const QString& frameId, const QString& loaderId,
                      std::function<void(const std::optional<QJsonObject>&)> done) override {
        listener_.ReadSnapshot(frameId, loaderId, std::move(done));
    }
    void DocumentCommitted(const QString& frameId, const QString& loaderId,
                           const std::string& url) override;
    void CompletionCookiesInto(const QString& frameId, const QString& loaderId,
                               const std::string& url, const EventLine::Handle& entry) override;
    // PageListener::Neighbours.
    void DocumentCookie(const QString& frameId, const QString& loaderId,
                        const std::optional<QString>& cookie) override;
    // RuleInterceptorHost (chromium_browser_rules.cpp).
    std::string FrameNameOf(const QString& frameId) override;
    bool IsTopFrame(const QString& frameId) override;
    void PassOn(const RequestPaused& paused, const QString& session) override;
    void RuleActed(const RequestPaused& paused, const RequestRule& rule) override;
    bool Gated(const RequestPaused& paused) override;
    bool BreaksHeld() override;
    void Held(RequestHeldEvent event, const QString& frameId) override;

    ChromiumHost& host_;
    QString targetId_;
    QString session_;
    std::map<std::uint32_t, BrowserEvents*> sinks_;
    std::uint32_t nextCookie_ = 1;
    std::vector<ProtocolObserver*> observers_;
    EventLine line_;
    // Documents of the events being delivered, by frame: what the frame's dispatch answers then.
    std::map<QString, std::vector<std::shared_ptr<ChromiumDocument>>> delivering_;
    FrameTree frames_;
    RequestGate requests_;
    PageListener listener_;
    RuleInterceptor rules_{*this, *this};
    std::unique_ptr<HarCapture> har_;  // every request of the window, for its archive
    // The cookies of each DocumentComplete, read early when that is provably the same.
    std::unique_ptr<CompletionCookies> completionCookies_;
    bool quit_ = false;
    bool adopting_ = false;
    bool ownNetwork_ = false;  // SetNetworkThrottle was called: network_ holds, not the host's
    std::optional<NetworkThrottle> network_;
};
