#pragma once
// Our listener in the pages of one browser: an isolated world of our own in each document (never
// the page's own world), the script in it that reports clicks and the top document's title
// through a binding, the click being delivered to the document's receivers, and the evaluation of
// our expressions in that world. While clicks are held (a break on a click is set), a click's
// renderer stays paused in our listener until its receivers have returned. Owned by its
// ChromiumBrowser; it reaches the browser through the small interfaces of browser_parts.h, the
// frames through the browser's FrameTree, and the completion cookies through Neighbours. UI
// thread only.

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chromium/browser_parts.h"
#include "chromium/event_line.h"
#include "chromium/frame_tree.h"
#include "chromium/protocol_values.h"
#include "core/platform/browser.h"

// The script that our isolated world runs in each document once it is parsed: reports clicks
// and the top document's title through the binding, and holds at a debugger statement after a
// click's report (which pauses only while the renderer's debugger is on).
extern const char kClickListenerScript[];
inline constexpr char kWorldName[] = "quorvix";
inline constexpr char kEventBinding[] = "__quorvixEvent";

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

class PageListener {
public:
    // What the listener tells the browser's other pieces.
    class Neighbours {
    public:
        // The document's document.cookie after its last load listener; nothing for an opaque
        // origin (the completion cookies').
        virtual void DocumentCookie(const QString& frameId, const QString& loaderId,
                                    const std::optional<QString>& cookie) = 0;

    protected:
        ~Neighbours() = default;
    };

    // holding: whether clicks are held from the start (the browser's session is set up so).
    PageListener(EventLine& line, SessionSender& sender, BrowserScope& scope, FrameTree& frames,
                 Neighbours& neighbours, bool holding);

    // The commands that turn holding on or off in a session's renderer: the debugger on with
    // every script but ours ignored (a page's own debugger statements never pause), or off.
    static std::vector<std::pair<QString, QJsonObject>> HoldCommands(bool hold);
    // Whether a click holds its renderer until the document's receivers have returned (see
    // BrowserFactory::SetClickHolding). A click held now stays held until its delivery ends.
    void SetHolding(bool hold);
    // A renderer of the browser paused: ours after a click's report, held until the click has
    // been delivered; any other pause goes on at once.
    void OnPaused(const QString& session);

    // Sets up the click and title listener in our world of the frame's current document.
    void Install(const QString& frameId);
    // Whether the listener is set up in the frame's current document.
    bool Listening(const QString& frameId);
    // The click being delivered in the frame, for the window's event object.
    const ClickInfo* CurrentClick(const QString& frameId) const;
    // A call of our binding: a click (delivered to the document's receivers) or a new title.
    void OnBindingCalled(const BindingCalled& call, const QString& session);
    // Evaluates the expression in our world of the frame's document and waits for its value.
    std::optional<QJsonObject> Evaluate(const QString& frameId, const QString& expression);
    // Reads the properties of the frame's document of that loader without waiting: the answer
    // comes to done, nothing when the document went before it could be read (never another
    // document's values).
    void ReadSnapshot(const QString& frameId, const QString& loaderId,
                      std::function<void(const std::optional<QJsonObject>&)> done);
    // Our world's context in a new document, and its end: the context tells the document of
    // what the binding reports.
    void OnContextCreated(const ContextCreated& context, const QString& session);
    void OnContextDestroyed(int contextId, const QString& session);
    void OnContextsCleared(const QString& session);
    void OnSessionDetached(const QString& session);
    // A new target is taken over: its worlds and sessions are new.
    void Reset();

private:
    // A click of a session on its way to the receivers, with its renderer paused or about to be.
    struct HeldClick {
        int clicks = 0;       // reported, not yet delivered to the end
        bool paused = false;  // the renderer's pause has come
        int context = 0;      // our world of the clicked document
    };
    void Release(const QString& session);
    // The debugger of a session goes off once holding is off and no click of it is held.
    void StopHoldingIfOff(const QString& session);
    void Send(const std::vector<std::pair<QString, QJsonObject>>& commands, const QString& session);

    EventLine& line_;
    SessionSender& sender_;
    BrowserScope& scope_;
    FrameTree& frames_;
    Neighbours& neighbours_;
    bool holding_ = false;
    std::set<QString> holdingSessions_;        // sessions with the debugger on for holding
    std::map<QString, HeldClick> heldClicks_;  // by session
    std::set<QString> listenerSessions_;       // frame sessions with the listener's domains on
    // (session, context) -> the frame and loader of the document it belongs to
    std::map<std::pair<QString, int>, std::pair<QString, QString>> contextFrames_;
    std::map<QString, ClickInfo> currentClicks_;  // frame -> click being delivered
    QString title_;
};
