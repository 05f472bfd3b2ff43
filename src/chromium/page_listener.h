#pragma once
// Our listener in the pages of one browser: an isolated world of our own in each document (never
// the page's own world), the script in it that reports clicks and the top document's title
// through a binding, the click being delivered to the document's receivers, and the evaluation of
// our expressions in that world. Owned by its ChromiumBrowser. UI thread only.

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

#include "platform/browser.h"

class ChromiumBrowser;

// The script that our isolated world runs in each document once it is parsed: reports clicks
// and the top document's title through the binding.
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
    explicit PageListener(ChromiumBrowser& browser) : browser_(browser) {}

    // Sets up the click and title listener in our world of the frame's current document.
    void Install(const QString& frameId);
    // Whether the listener is set up in the frame's current document.
    bool Listening(const QString& frameId);
    // The click being delivered in the frame, for the window's event object.
    const ClickInfo* CurrentClick(const QString& frameId) const;
    // A call of our binding: a click (delivered to the document's receivers) or a new title.
    void OnBindingCalled(const QJsonObject& params, const QString& session);
    // Evaluates the expression in our world of the frame's document and waits for its value.
    std::optional<QJsonObject> Evaluate(const QString& frameId, const QString& expression);
    // Reads the properties of the frame's document of that loader without waiting: the answer
    // comes to done, nothing when the document went before it could be read (never another
    // document's values).
    void ReadSnapshot(const QString& frameId, const QString& loaderId,
                      std::function<void(const std::optional<QJsonObject>&)> done);
    // Our world's context in a new document, and its end: the context tells the document of
    // what the binding reports.
    void OnContextCreated(const QJsonObject& params, const QString& session);
    void OnContextDestroyed(const QJsonObject& params, const QString& session);
    void OnContextsCleared(const QString& session);
    void OnSessionDetached(const QString& session);
    // A new target is taken over: its worlds and sessions are new.
    void Reset();

private:
    ChromiumBrowser& browser_;
    std::set<QString> listenerSessions_;  // frame sessions with the listener's domains on
    // (session, context) -> the frame and loader of the document it belongs to
    std::map<std::pair<QString, int>, std::pair<QString, QString>> contextFrames_;
    std::map<QString, ClickInfo> currentClicks_;  // frame -> click being delivered
    QString title_;
};
