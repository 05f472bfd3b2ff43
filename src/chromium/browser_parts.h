#pragma once
// What the pieces of a ChromiumBrowser (its frame tree, request gate and page listener) need of
// the browser they belong to, as small interfaces that the browser implements and a test can
// stand in for: commands on the browser's sessions, and the browser as a piece sees it (its top
// frame and session, its clock, whether it has ended, its lifetime, its store's cookies). Neither
// owns anything. UI thread only.

#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "chromium/devtools_connection.h"
#include "chromium/event_line.h"

// Commands to the browser's sessions.
class SessionSender {
public:
    // Sends on the session; the answer comes to onReply from the connection's queue, never from
    // inside the call (an error when Chromium has gone).
    virtual void Send(const QString& method, const QJsonObject& params, const QString& session,
                      DevToolsConnection::ReplyHandler onReply = {}) = 0;
    // Sends and waits for the answer, at most timeoutMs, reading the pipe without running the
    // loop; nothing on an error or a timeout.
    virtual std::optional<QJsonObject> Call(const QString& method, const QJsonObject& params,
                                            const QString& session, int timeoutMs) = 0;
    // Whether a command is still worth sending: the browser has not quit and Chromium runs.
    virtual bool Open() const = 0;

protected:
    ~SessionSender() = default;
};

// The browser as its pieces see it.
class BrowserScope {
public:
    // The page target's id, which is its top frame's, and its session.
    virtual const QString& TopFrameId() const = 0;
    virtual const QString& TopSession() const = 0;
    // Whether the browser has quit.
    virtual bool Ended() const = 0;
    // When the protocol message being handled came (now, outside one): when its event happened.
    virtual EventLine::Clock::time_point ArrivalTime() = 0;
    // The browser's lifetime: a piece's answer or timer runs only while this locks, and keeps
    // the browser (and so the piece) alive while it runs.
    virtual std::weak_ptr<const void> Lifetime() = 0;
    // The entry carries the store's cookies of the URL as they are now, read without waiting.
    virtual void ReadCookies(const std::string& url, const EventLine::Handle& entry) = 0;

protected:
    ~BrowserScope() = default;
};
