#pragma once
// One browser of the port: a page target of Chromium in a window of its own, with its frames.
// Turns the protocol events of its sessions into DWebBrowserEvents2 events, in the browser's
// order. Owned by whoever holds it (shared_ptr); the host keeps a weak reference. UI thread only.

#include <QJsonObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/browser.h"

class ChromiumHost;
class ChromiumBrowser;
class ChromiumDocument;

// What the document response said, kept per loader until the frame commits.
struct ResponseInfo {
    std::string security;
    std::string mimeType;
    std::optional<std::string> lastModified;
};

// A click as the listener in the page reported it, with the element and its parents.
struct ClickElementInfo {
    std::optional<std::string> tag, id, className, title;
    std::optional<InputProperties> input;
    std::optional<AnchorProperties> anchor;
    std::optional<FormProperties> form;
};
struct ClickInfo {
    std::int32_t offsetX = 0, offsetY = 0, keyCode = 0;
    bool shift = false, ctrl = false, alt = false;
    std::vector<ClickElementInfo> chain;  // the source element first, then its parents
};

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

struct FrameState {
    QString id;
    QString parentId;  // empty for the top frame
    QString name;
    bool nameAsked = false;  // its element's name was asked of the parent's renderer
    bool nameKnown = false;  // the answer came (the name may be empty)
    // Paused requests of the frame held until its name is known: params and session.
    std::vector<std::pair<QJsonObject, QString>> waitingPauses;
    // A request announced without holding it, waiting for the frame's name: the event and its
    // session. Raised when the name comes, at the latest when the frame commits.
    std::optional<std::pair<QJsonObject, QString>> waitingAnnouncement;
    QString url;
    QString loaderId;
    QString session;  // the session whose renderer holds the frame's document
    int order = 0;    // attach order: document order of the frames of one parent
    std::shared_ptr<FrameDispatch> dispatch;  // subframes only
    bool beforeRaised = false;                // BeforeNavigate2 raised for the navigation under way
    bool committed = false;                   // NavigateComplete2 raised, DocumentComplete not yet
    bool topWaiting = false;                  // the top frame finished but waits for its frames
    std::shared_ptr<ChromiumDocument> document;  // of the committed document, made on demand
    int worldContext = 0;  // our isolated world in the current document, 0 while unknown
    // Our listener in the current document: not yet, asked for, there.
    enum class ListenState { None, Pending, Done } listen = ListenState::None;
    std::optional<ResponseInfo> response;
};

// A request of Navigate2 to be applied to the next document request of its frame.
struct PendingRewrite {
    QString frameId;
    std::optional<std::string> postData;
    std::string headers;
};

class ChromiumBrowser final : public Browser, public std::enable_shared_from_this<ChromiumBrowser> {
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

    const QString& TargetId() const { return targetId_; }
    const QString& Session() const { return session_; }
    bool HasQuit() const { return quit_; }
    // Whether BeforeNavigate2 may stop requests (see BrowserFactory::SetRequestHolding).
    void SetHolding(bool hold);
    // Whether the document requests of this browser's sessions are paused for BeforeNavigate2:
    // while holding, and for a Navigate2 whose request is to be rewritten.
    bool Intercepting() const { return intercepting_; }

    // From the host: a protocol event of one of this browser's sessions.
    void OnSessionEvent(const QString& method, const QJsonObject& params, const QString& session);
    // A new session for a frame of this browser (an out-of-process frame).
    void OnFrameSessionAttached(const QString& session, const QJsonObject& targetInfo);
    void OnSessionDetached(const QString& session);
    // A popup that this page opened, attached and waiting: raise NewWindow2 and hand it over.
    void OnPopupAttached(const QString& session, const QJsonObject& targetInfo);
    // Takes over another target (a popup): this browser's own target closes.
    void Adopt(const QString& targetId, const QString& session);
    // The browser is gone: OnQuit once.
    void Gone();

    // For the document model.
    FrameState* Frame(const QString& frameId);
    std::shared_ptr<Dispatch> DispatchOf(const QString& frameId);
    std::shared_ptr<HtmlDocument> DocumentOf(const QString& frameId);
    std::vector<QString> ChildFrames(const QString& frameId);
    std::optional<QJsonObject> EvaluateInFrame(const QString& frameId, const QString& expression);
    ChromiumHost& Host() { return host_; }
    // Sets up the click and title listener in our isolated world of the frame's document; the
    // document calls it when its events are first advised.
    void InstallListener(const QString& frameId);
    // Whether our click listener is set up in the frame's current document.
    bool Listening(const QString& frameId);
    // The click being delivered, for the window's event object.
    const ClickInfo* CurrentClick(const QString& frameId) const;

private:
    void Fire(int dispid, BrowserEventArgs& args);
    FrameState& EnsureFrame(const QString& frameId, const QString& parentId,
                            const QString& session);
    void OnRequestPaused(const QJsonObject& params, const QString& session);
    void OnRequestWillBeSent(const QJsonObject& params, const QString& session);
    // BeforeNavigate2 for a Network.requestWillBeSent, with the name the frame has now.
    void AnnounceSentRequest(const QJsonObject& params, const QString& session);
    // BeforeNavigate2 for a document request of the frame; whether it was cancelled.
    bool AnnounceRequest(const QString& frameId, const QJsonObject& request,
                         std::optional<std::string> body, const QJsonObject& headers);
    // Pauses or lets go the document requests of every session as holding and a pending rewrite
    // need; then runs once the change is in force.
    void ApplyInterception(std::function<void()> then = {});
    // Raises the BeforeNavigate2 that waited for the frame's name, if one did.
    void AnnounceWaiting(const QString& frameId);
    void OnFrameNavigated(const QJsonObject& frame, const QString& session);
    void OnFrameStoppedLoading(const QString& frameId);
    void OnFrameDetached(const QString& frameId, const QString& reason);
    void OnBindingCalled(const QJsonObject& params, const QString& session);
    void CompleteIfReady(const QString& frameId);
    bool FramesStillLoading(const QString& frameId);
    void RaiseDocumentComplete(FrameState& frame);
    void AskFrameName(const QString& frameId, const QString& ownerSession);
    void FrameNameKnown(const QString& frameId, const QString& name);
    void DropFrame(const QString& frameId);

    ChromiumHost& host_;
    QString targetId_;
    QString session_;
    std::set<QString> frameSessions_;
    std::set<QString> listenerSessions_;  // frame sessions with the listener's domains on
    std::map<std::uint32_t, BrowserEvents*> sinks_;
    std::uint32_t nextCookie_ = 1;
    std::map<QString, FrameState> frames_;
    int nextOrder_ = 0;
    std::map<QString, ResponseInfo> responses_;                 // by loader id
    std::map<QString, bool> decisions_;                         // network id -> cancelled
    std::map<QString, QString> redirectDecisionKey_;            // interception id -> network id
    std::map<std::pair<QString, int>, QString> contextFrames_;  // (session, context) -> frame
    std::map<QString, QString> sessionRoots_;                   // session -> the frame at its root
    std::optional<PendingRewrite> rewrite_;
    std::map<QString, ClickInfo> currentClicks_;  // frame -> click being delivered
    bool holding_ = true;
    bool intercepting_ = true;
    QString title_;
    bool quit_ = false;
    bool adopting_ = false;
};
