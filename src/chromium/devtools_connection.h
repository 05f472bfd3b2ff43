#pragma once
// One Chromium process and the DevTools pipe to it: our commands go to the child's fd 3, its
// replies and events come on its fd 4, each message JSON ended by a NUL byte. The pipe is read
// through a socket notifier on the Qt event loop. Incoming messages pass through one queue in
// arrival order, each stamped with the moment it was read; a synchronous call reads the pipe
// itself until its answer comes and leaves everything else in the queue for after the current
// handler, so it never re-enters the caller. The queue is handled in slices that yield to Qt's
// own events, and reading stops while it is very long, so a browser that sends faster than the
// handlers follow neither starves the loop nor grows the queue without bound. UI thread only.
//
// A browser that runs already (Connect) is reached over its DevTools WebSocket instead. A thread
// of ours carries the WebSocket's messages to and from a local socket pair, in the pipe's own
// form: everything above reads that socket as it reads the pipe, with the same queue and the
// same bounded waits, so a synchronous call never runs the Qt loop there either.

#include <sys/types.h>

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;
class QThread;
class QTimer;

class DevToolsConnection final : public QObject {
public:
    // The reply of one command: its "result" object, or the error text.
    struct Reply {
        QJsonObject result;
        std::optional<QString> error;
    };
    using ReplyHandler = std::function<void(const Reply&)>;
    // An event: method, params, the session it belongs to (empty: the browser).
    using EventHandler = std::function<void(const QString& method, const QJsonObject& params,
                                            const QString& session)>;

    DevToolsConnection();
    ~DevToolsConnection() override;

    // Starts the process (argv[0] is the binary, looked up on PATH). false with a reason on
    // failure.
    bool Start(const std::vector<std::string>& argv, std::string* errorText);
    // Reaches a browser that runs already: its WebSocket URL (ws://HOST:PORT/devtools/browser/ID)
    // or its HTTP address (http://HOST:PORT), whose /json/version names that URL. false with a
    // reason when nothing answers within timeoutMs.
    bool Connect(const std::string& url, int timeoutMs, std::string* errorText);
    // A browser that Connect reached: it is not ours to end.
    bool IsRemote() const { return remote_; }
    bool IsOpen() const { return fd_ >= 0; }
    pid_t Pid() const { return pid_; }

    // Sends a command; the handler (when given) runs from the event queue when the reply arrives,
    // or with an error when the pipe closes first.
    void Send(const QString& method, const QJsonObject& params, const QString& session = {},
              ReplyHandler onReply = {});
    // Sends a command and waits for its reply at most timeoutMs; nullopt on error, timeout or a
    // closed pipe (errorText says which).
    std::optional<QJsonObject> Call(const QString& method, const QJsonObject& params,
                                    const QString& session = {}, int timeoutMs = 5000,
                                    std::string* errorText = nullptr);

    // Reads the pipe (queueing what comes) until a queued event satisfies the predicate or the
    // time is up; its params, or nullopt. The event stays queued for its ordinary delivery.
    std::optional<QJsonObject> WaitForEvent(
        const std::function<bool(const QString& method, const QJsonObject& params)>& match,
        int timeoutMs);

    // Asks the browser to close and waits for it to go, at most waitMs in all: an orderly end for
    // most of that time, then SIGTERM, then SIGKILL. A browser that Connect reached keeps
    // running: only the WebSocket closes.
    void Close(int waitMs);

    // While a message is handled: the moment it was read from the pipe; otherwise now.
    std::chrono::steady_clock::time_point CurrentMessageTime() const;

    EventHandler onEvent;
    // Runs once, from the event queue, after the pipe closed (the browser died or quit).
    std::function<void()> onClosed;

private:
    struct Incoming {
        QJsonObject message;
        bool closed = false;  // the end of the pipe
        std::chrono::steady_clock::time_point received;
    };
    void OnReadable();
    // Reads what is available (or waits up to timeoutMs); false when the pipe closed.
    bool ReadSome(int timeoutMs);
    void SplitMessages();
    void ScheduleDrain();
    void Drain();
    // Watches the pipe again once the queue is short enough.
    void ResumeReading();
    void Deliver(const Incoming& in);
    // Closes our end of the pipe and stops watching it.
    void ClosePipe();
    void MarkClosed();
    // Waits for the process to end, at most waitMs; SIGTERM after termAfterMs (never when
    // negative), SIGKILL at the end.
    void Reap(int waitMs, int termAfterMs = -1);
    bool WriteAll(const QByteArray& bytes);
    // Ends the WebSocket's thread, at most waitMs.
    void StopBridge(int waitMs);

    pid_t pid_ = -1;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QThread* bridgeThread_ = nullptr;
    bool remote_ = false;
    QByteArray buffer_;
    qsizetype scanned_ = 0;  // bytes of buffer_ known to hold no message end
    std::deque<Incoming> queue_;
    std::map<int, ReplyHandler> pending_;
    int nextId_ = 1;
    // An id whose reply a synchronous call waits for; the reply is kept here rather than queued.
    int awaitedId_ = 0;
    std::optional<QJsonObject> awaitedReply_;
    bool drainScheduled_ = false;
    bool readingPaused_ = false;
    std::optional<std::chrono::steady_clock::time_point> delivering_;
    bool closedQueued_ = false;
    // QUORVIX_DEVTOOLS_TRACE set: every message goes to stderr, for diagnosis.
    bool traceMessages_ = false;
};

// A request's body comes twice in its event (Network.requestWillBeSent, Fetch.requestPaused): as
// the postData text and as base64 in postDataEntries, which is what the adapter reads. In the
// message text at [begin, begin + size) that holds both, the postData text is taken out by moving
// what comes before it up to it; returns how many bytes later the message now begins (0 when it
// holds no such text). The bytes it leaves behind are of no use. Any thread.
qsizetype DropRequestPostDataText(char* begin, qsizetype size);
