#pragma once
// The frame tree of one browser: every frame of its page, in this renderer or in another, with
// its name, its committed document and the response that brought it; the sessions whose
// renderers hold its frames; and the completion of documents: NavigateComplete2 at a commit,
// DocumentComplete once a document and all its frames have loaded, each taken down in the
// browser's event line. Owned by its ChromiumBrowser; it reaches the browser through the small
// interfaces of browser_parts.h and its other pieces through Neighbours. UI thread only.

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chromium/browser_parts.h"
#include "chromium/event_line.h"
#include "chromium/protocol_values.h"
#include "core/platform/browser.h"

class ChromiumDocument;

struct FrameState {
    QString id;
    QString parentId;  // empty for the top frame
    QString name;
    bool nameAsked = false;  // its element's name was asked of the parent's renderer
    bool nameKnown = false;  // the answer came (the name may be empty)
    // Events that wait for the frame's name; each is told it once it is known.
    std::vector<std::function<void(const QString&)>> nameWaiters;
    QString url;
    QString loaderId;
    QString session;                     // the session whose renderer holds the frame's document
    int order = 0;                       // attach order: document order of the frames of one parent
    std::shared_ptr<Dispatch> dispatch;  // subframes only
    bool beforeRaised = false;           // BeforeNavigate2 raised for the navigation under way
    bool committed = false;              // NavigateComplete2 raised, DocumentComplete not yet
    bool topWaiting = false;             // the top frame finished but waits for its frames
    bool leftOut = false;                // the navigation under way was left out of the events
    QString pendingRequest;              // the announced request of the navigation under way
    std::string requestUrl;              // the URL of the last BeforeNavigate2's request
    // Navigations announced before the one under way: one of them may still commit (its
    // response was in when the next began), and its commit is no new navigation.
    struct EarlierRequest {
        QString id;
        std::string url;
        bool leftOut = false;
    };
    std::vector<EarlierRequest> earlier;
    std::string documentRequest;  // the request URL of the committed document, for its cookies
    std::shared_ptr<ChromiumDocument> document;  // of the committed document, made on demand
    int worldContext = 0;  // our isolated world in the current document, 0 while unknown
    // Our listener in the current document: not yet, asked for, there.
    enum class ListenState { None, Pending, Done } listen = ListenState::None;
    std::optional<ResponseInfo> response;
};

class FrameTree {
public:
    // What the tree needs of the browser's other pieces and of its document model.
    class Neighbours {
    public:
        // The dispatch object of a subframe, made once for the frame's life.
        virtual std::shared_ptr<Dispatch> MakeDispatch(const QString& frameId) = 0;
        // The document model of a committed document of the frame.
        virtual std::shared_ptr<ChromiumDocument> MakeDocument(
            const QString& frameId, const QString& loaderId,
            const std::optional<ResponseInfo>& response) = 0;
        // The response that brought the loader's document, taken at its commit (the gate's).
        virtual std::optional<ResponseInfo> TakeResponse(const QString& loaderId) = 0;
        // Sets up our listener in the frame's current document (the page listener's).
        virtual void InstallListener(const QString& frameId) = 0;
        // Reads the properties of the frame's document of that loader without waiting; nothing
        // when it went first (the page listener's).
        virtual void ReadSnapshot(const QString& frameId, const QString& loaderId,
                                  std::function<void(const std::optional<QJsonObject>&)> done) = 0;
        // A document committed whose completion carries the cookies of url; and that completion
        // (the completion cookies').
        virtual void DocumentCommitted(const QString& frameId, const QString& loaderId,
                                       const std::string& url) = 0;
        virtual void CompletionCookiesInto(const QString& frameId, const QString& loaderId,
                                           const std::string& url,
                                           const EventLine::Handle& entry) = 0;

    protected:
        ~Neighbours() = default;
    };

    FrameTree(EventLine& line, SessionSender& sender, BrowserScope& scope, Neighbours& neighbours)
        : line_(line), sender_(sender), scope_(scope), neighbours_(neighbours) {}

    // Starts again with the top frame alone (a new browser, or a target taken over).
    void Reset(const QString& topId, const QString& topSession);
    FrameState* Frame(const QString& frameId);
    // The frame, made when it is new; a parent or session given is recorded.
    FrameState& Ensure(const QString& frameId, const QString& parentId, const QString& session);
    // The dispatch an event of the frame keeps on the line: a subframe's; none for the top frame,
    // whose dispatch is the browser itself and is given at delivery (the line must not hold it).
    std::shared_ptr<Dispatch> EventDispatch(const QString& frameId);
    // The subframe named so, or nullptr.
    FrameState* FindByName(const QString& name);
    // The frames of a parent, in document order.
    std::vector<QString> Children(const QString& frameId) const;
    // Every frame's committed document lets go (the browser is gone).
    void ReleaseDocuments();
    // The frame's current document, made when nobody has asked for it yet; none before its
    // commit or once the browser has ended.
    std::shared_ptr<ChromiumDocument> CurrentDocument(const QString& frameId);

    // A session of a frame in another process, with the frame (a child of parentId) at its root:
    // the frame's document is that session's from now on, in a world of ours not yet made.
    void AddFrameSession(const QString& session, const QString& rootFrame, const QString& parentId);
    void RemoveFrameSession(const QString& session);
    const std::set<QString>& FrameSessions() const { return frameSessions_; }
    // The frame at the root of a session; empty when the session is not ours.
    QString RootOf(const QString& session) const;

    // Asks the parent's renderer for the name of a frame that has not committed yet.
    void AskName(const QString& frameId, const QString& ownerSession);
    // The event carries the frame's name as its target: now when it is known, else once the
    // parent's renderer (asked now if it was not) or the frame's commit tells it.
    void NameInto(const QString& frameId, const QString& ownerSession,
                  const std::shared_ptr<EventLine::Entry>& entry);
    // Whether the frame's navigation under way, or one of a frame above it, was left out.
    bool LeftOut(const QString& frameId);

    // A document restored from the back/forward cache is complete as it is shown.
    void OnFrameNavigated(const FrameNavigated& navigated, const QString& session);
    // NavigateError for a document of the frame that did not load: its HTTP status, or 0 with the
    // browser's reason when no response came.
    void RaiseNavigateError(const QString& frameId, const std::string& url, std::int32_t status,
                            const std::string& reason);
    // The frame's navigation under way ended at its response without a document (see
    // NavigationEnded): the frame stays on its document, and a parent that waited for it
    // completes.
    void RaiseNavigationEnded(const QString& frameId, const std::string& url, std::int32_t status,
                              const std::string& statusText, NavigationEnd why);
    // The browser refused to start a navigation asked of the frame (no request was made): it is
    // announced, fails with the browser's reason and ends, and the frame stays on its document.
    void RaiseRefused(const QString& frameId, const std::string& url, const std::string& reason);
    void OnFrameStoppedLoading(const QString& frameId);
    void OnFrameDetached(const QString& frameId, const QString& reason);
    // A document reported its properties from our world (its frame and loader as our world's
    // context was made for it).
    void SnapshotArrived(const QString& frameId, const QString& loaderId, const QJsonObject& value);
    // Whether a frame below this one is still loading (a document completes after its frames).
    bool StillLoading(const QString& frameId);

private:
    void NameKnown(const QString& frameId, const QString& name);
    void RaiseDocumentComplete(FrameState& frame);
    // Reads the document's properties for its completion event, unless it has them.
    void ReadInto(const std::shared_ptr<ChromiumDocument>& document,
                  const std::shared_ptr<EventLine::Entry>& entry);
    void CompleteIfReady(const QString& frameId);
    void Drop(const QString& frameId);

    EventLine& line_;
    SessionSender& sender_;
    BrowserScope& scope_;
    Neighbours& neighbours_;
    std::map<QString, FrameState> frames_;
    int nextOrder_ = 0;
    std::set<QString> frameSessions_;
    // The responses of the documents left last (loader, response): one of them may come back
    // from the back/forward cache, which loads nothing and so brings no response of its own.
    std::vector<std::pair<QString, ResponseInfo>> leftResponses_;
    std::map<QString, QString> sessionRoots_;  // session -> the frame at its root
};
