#include "chromium/devtools_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

// One slice of the queue's handling; then Qt's own events (input, repaint, timers, signals) run
// before the next slice.
constexpr auto kDrainSlice = std::chrono::milliseconds(20);

// Messages read but not yet handled beyond which the pipe is not read until the queue is half as
// long: what waits stays in the browser until we can take it.
constexpr size_t kMaxQueued = 20000;

// The least room made at the buffer's end for one read of the pipe.
constexpr qsizetype kReadPiece = 64 * 1024;

// A message from this size on has its duplicate body text taken out before it is parsed.
constexpr qsizetype kLargeMessage = 1 << 20;

// Whether the quote at text[at] is a delimiter (not preceded by an odd run of backslashes).
bool IsUnescapedQuote(std::string_view text, std::size_t at) {
    std::size_t slashes = 0;
    while (slashes < at && text[at - 1 - slashes] == '\\') ++slashes;
    return slashes % 2 == 0;
}

// Gives the whole pages of [begin, end) back to the system: their bytes are of no use any more.
void ReleasePages(char* begin, char* end) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Milliseconds for the message trace.
long long TraceClock() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
               .count() /
           100 % 10000000;
}

// What the WebSocket's thread tells the connection: that the WebSocket is open, or why it never
// was.
struct BridgeState {
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
    bool ended = false;
    std::string error;
};

// Carries messages between a browser's DevTools WebSocket and its end of a socket pair, on a
// thread of its own: each WebSocket message goes to the socket ended by a NUL byte, each message
// read from the socket goes out as a WebSocket message. Its writes to the socket block: while the
// connection does not read, the WebSocket is not read either, and what waits stays in the
// browser.
class WebSocketBridge final : public QObject {
public:
    WebSocketBridge(QUrl url, int fd, int timeoutMs, std::shared_ptr<BridgeState> state)
        : url_(std::move(url)), fd_(fd), timeoutMs_(timeoutMs), state_(std::move(state)) {}
    ~WebSocketBridge() override {
        if (fd_ >= 0) close(fd_);
    }

    // In the bridge's thread, once it runs.
    void Begin() {
        if (url_.scheme() == QLatin1String("ws") || url_.scheme() == QLatin1String("wss")) {
            Open(url_);
            return;
        }
        // The HTTP address names the browser's WebSocket in /json/version.
        http_ = new QNetworkAccessManager(this);
        // The address is the browser's own, as the user gave it: never through a proxy.
        http_->setProxy(QNetworkProxy::NoProxy);
        // Below the address's path, for a browser that a gateway serves under a prefix.
        QUrl version = url_;
        QString path = url_.path();
        while (path.endsWith(QLatin1Char('/'))) path.chop(1);
        version.setPath(path + QStringLiteral("/json/version"));
        QNetworkRequest request(version);
        request.setTransferTimeout(timeoutMs_);
        QNetworkReply* reply = http_->get(request);
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError) {
                End(reply->errorString().toStdString());
                return;
            }
            const QJsonObject info = QJsonDocument::fromJson(reply->readAll()).object();
            const QUrl ws(info.value(QStringLiteral("webSocketDebuggerUrl")).toString());
            if (!ws.isValid() ||
                (ws.scheme() != QLatin1String("ws") && ws.scheme() != QLatin1String("wss"))) {
                End("/json/version names no DevTools WebSocket");
                return;
            }
            Open(ws);
        });
    }

private:
    void Open(const QUrl& ws) {
        // No Origin header: Chromium refuses a WebSocket whose origin it was not told to allow.
        socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        socket_->setProxy(QNetworkProxy::NoProxy);
        connect(socket_, &QWebSocket::connected, this, [this] {
            notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
            connect(notifier_, &QSocketNotifier::activated, this, &WebSocketBridge::OnReadable);
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->opened = true;
            state_->changed.notify_all();
        });
        connect(socket_, &QWebSocket::textMessageReceived, this,
                [this](const QString& text) { Pass(text.toUtf8()); });
        connect(socket_, &QWebSocket::binaryMessageReceived, this,
                [this](const QByteArray& bytes) { Pass(bytes); });
        connect(socket_, &QWebSocket::disconnected, this, [this] {
            End(socket_->closeReason().isEmpty() ? socket_->errorString().toStdString()
                                                 : socket_->closeReason().toStdString());
        });
        socket_->open(ws);
    }

    void Pass(QByteArray bytes) {
        if (fd_ < 0) return;
        bytes.append('\0');
        const char* p = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = send(fd_, p, static_cast<size_t>(left), MSG_NOSIGNAL);
            if (n > 0) {
                p += n;
                left -= n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // The connection closed its end.
                socket_->close();
                End("closed");
                return;
            }
        }
    }

    void OnReadable() {
        char piece[64 * 1024];
        const ssize_t n = recv(fd_, piece, sizeof piece, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (n <= 0) {
            // The connection is done: the WebSocket closes, and the browser keeps running.
            notifier_->setEnabled(false);
            socket_->close();
            return;
        }
        buffer_.append(piece, n);
        qsizetype start = 0;
        for (qsizetype end; (end = buffer_.indexOf('\0', start)) >= 0; start = end + 1)
            socket_->sendTextMessage(QString::fromUtf8(buffer_.constData() + start, end - start));
        buffer_.remove(0, start);
    }

    // The socket's end tells the connection that the browser is gone.
    void End(std::string why) {
        if (notifier_) notifier_->setEnabled(false);
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (!state_->ended) {
                state_->ended = true;
                state_->error = std::move(why);
            }
            state_->changed.notify_all();
        }
        QThread::currentThread()->quit();
    }

    QUrl url_;
    int fd_;
    int timeoutMs_;
    std::shared_ptr<BridgeState> state_;
    QNetworkAccessManager* http_ = nullptr;
    QWebSocket* socket_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray buffer_;
};

}  // namespace

DevToolsConnection::DevToolsConnection()
    : traceMessages_(std::getenv("QUORVIX_DEVTOOLS_TRACE") != nullptr) {}

DevToolsConnection::~DevToolsConnection() {
    if (pid_ > 0 || fd_ >= 0) Close(2000);
}

bool DevToolsConnection::Start(const std::vector<std::string>& argv, std::string* errorText) {
    if (argv.empty()) return false;
    // One socket pair serves both directions: the child reads fd 3 and writes fd 4, both its end.
    // A socket rather than a pipe lets us write with MSG_NOSIGNAL: a dead browser is an error
    // code, never a SIGPIPE.
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        if (errorText) *errorText = std::strerror(errno);
        return false;
    }
    // Tells the parent why exec failed; closed by a successful exec.
    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0) {
        if (errorText) *errorText = std::strerror(errno);
        close(sv[0]);
        close(sv[1]);
        return false;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();

    pid_t pid = fork();
    if (pid < 0) {
        if (errorText) *errorText = std::strerror(errno);
        close(sv[0]);
        close(sv[1]);
        close(status[0]);
        close(status[1]);
        return false;
    }
    if (pid == 0) {
        // The browser never outlives us, even when we are killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        int end = sv[1];
        // Move our end out of the way of 3 and 4 before placing it there.
        if (end <= 4) end = fcntl(end, F_DUPFD_CLOEXEC, 10);
        int report = status[1];
        if (report <= 4) report = fcntl(report, F_DUPFD_CLOEXEC, 10);
        if (end < 0 || report < 0 || dup2(end, 3) < 0 || dup2(end, 4) < 0) _exit(127);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            if (!getenv("QUORVIX_BROWSER_LOG")) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execvp(args[0], args.data());
        int err = errno;
        (void)!write(report, &err, sizeof err);
        _exit(127);
    }
    close(sv[1]);
    close(status[1]);
    int childErr = 0;
    ssize_t n;
    do {
        n = read(status[0], &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    close(status[0]);
    if (n == static_cast<ssize_t>(sizeof childErr)) {
        if (errorText) *errorText = argv[0] + ": " + std::strerror(childErr);
        close(sv[0]);
        waitpid(pid, nullptr, 0);
        return false;
    }
    pid_ = pid;
    fd_ = sv[0];
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &DevToolsConnection::OnReadable);
    return true;
}

bool DevToolsConnection::Connect(const std::string& url, int timeoutMs, std::string* errorText) {
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = u.scheme();
    if (!u.isValid() || u.host().isEmpty() ||
        (scheme != QLatin1String("ws") && scheme != QLatin1String("wss") &&
         scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        if (errorText) *errorText = "not a ws:// or http:// address";
        return false;
    }
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        if (errorText) *errorText = std::strerror(errno);
        return false;
    }
    auto state = std::make_shared<BridgeState>();
    bridgeThread_ = new QThread;
    auto* bridge = new WebSocketBridge(u, sv[1], timeoutMs, state);
    bridge->moveToThread(bridgeThread_);
    connect(bridgeThread_, &QThread::started, bridge, &WebSocketBridge::Begin);
    connect(bridgeThread_, &QThread::finished, bridge, &QObject::deleteLater);
    bridgeThread_->start();
    remote_ = true;
    fd_ = sv[0];
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return state->opened || state->ended; });
        if (!state->opened) {
            if (errorText)
                *errorText = state->ended ? state->error
                                          : "no answer within " + std::to_string(timeoutMs) + " ms";
        }
    }
    if (!state->opened) {
        ClosePipe();
        return false;
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &DevToolsConnection::OnReadable);
    return true;
}

void DevToolsConnection::StopBridge(int waitMs) {
    if (!bridgeThread_) return;
    // Our end is closed: the bridge closes the WebSocket and its thread ends; one that does not
    // (a browser that never answers the close) is told to end.
    if (!bridgeThread_->wait(QDeadlineTimer(waitMs))) {
        bridgeThread_->quit();
        bridgeThread_->wait();
    }
    delete bridgeThread_;
    bridgeThread_ = nullptr;
}

bool DevToolsConnection::WriteAll(const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0 && fd_ >= 0) {
        ssize_t n = send(fd_, p, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The browser is slow to read a large command: wait until it can take more, reading
            // what it sends meanwhile so that neither side blocks on a full buffer.
            pollfd pfd{fd_, POLLOUT | POLLIN, 0};
            if (poll(&pfd, 1, 5000) <= 0) return false;
            if (pfd.revents & POLLIN) {
                if (!ReadSome(0)) return false;
            }
            if (pfd.revents & (POLLERR | POLLHUP)) return false;
            continue;
        }
        return false;
    }
    return left == 0;
}

void DevToolsConnection::Send(const QString& method, const QJsonObject& params,
                              const QString& session, ReplyHandler onReply) {
    const int id = nextId_++;
    if (fd_ < 0) {
        if (onReply) {
            // Answer from the queue as if the reply had come, never from inside the caller.
            pending_[id] = std::move(onReply);
            QJsonObject fake{
                {QStringLiteral("id"), id},
                {QStringLiteral("error"),
                 QJsonObject{{QStringLiteral("message"), QStringLiteral("the browser is gone")}}}};
            queue_.push_back({fake, false, Clock::now()});
            ScheduleDrain();
        }
        return;
    }
    QJsonObject msg{{QStringLiteral("id"), id}, {QStringLiteral("method"), method}};
    if (!params.isEmpty()) msg.insert(QStringLiteral("params"), params);
    if (!session.isEmpty()) msg.insert(QStringLiteral("sessionId"), session);
    if (onReply) pending_[id] = std::move(onReply);
    QByteArray bytes = QJsonDocument(msg).toJson(QJsonDocument::Compact);
    if (traceMessages_)
        std::fprintf(stderr, "%lld >> %s\n", TraceClock(), bytes.left(300).constData());
    bytes.append('\0');
    if (!WriteAll(bytes)) MarkClosed();
}

std::optional<QJsonObject> DevToolsConnection::Call(const QString& method,
                                                    const QJsonObject& params,
                                                    const QString& session, int timeoutMs,
                                                    std::string* errorText) {
    if (fd_ < 0) {
        if (errorText) *errorText = "the browser is not running";
        return std::nullopt;
    }
    const int id = nextId_;
    const int outerAwaited = awaitedId_;
    std::optional<QJsonObject> outerReply = std::move(awaitedReply_);
    awaitedId_ = id;
    awaitedReply_.reset();
    Send(method, params, session);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!awaitedReply_ && fd_ >= 0) {
        int left = RemainingMs(deadline);
        if (left == 0) break;
        if (!ReadSome(left)) break;
    }
    std::optional<QJsonObject> reply = std::move(awaitedReply_);
    awaitedId_ = outerAwaited;
    awaitedReply_ = std::move(outerReply);
    if (!queue_.empty()) ScheduleDrain();
    if (!reply) {
        if (errorText) *errorText = fd_ < 0 ? "the browser is gone" : "no answer from the browser";
        return std::nullopt;
    }
    if (reply->contains(QStringLiteral("error"))) {
        if (errorText) {
            *errorText = reply->value(QStringLiteral("error"))
                             .toObject()
                             .value(QStringLiteral("message"))
                             .toString()
                             .toStdString();
        }
        return std::nullopt;
    }
    return reply->value(QStringLiteral("result")).toObject();
}

std::optional<QJsonObject> DevToolsConnection::WaitForEvent(
    const std::function<bool(const QString&, const QJsonObject&)>& match, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t seen = 0;
    for (;;) {
        for (; seen < queue_.size(); ++seen) {
            const QJsonObject& m = queue_[seen].message;
            if (queue_[seen].closed || !m.contains(QStringLiteral("method"))) continue;
            QJsonObject params = m.value(QStringLiteral("params")).toObject();
            if (match(m.value(QStringLiteral("method")).toString(), params)) {
                ScheduleDrain();
                return params;
            }
        }
        int left = RemainingMs(deadline);
        if (left == 0 || fd_ < 0 || !ReadSome(left)) break;
    }
    if (!queue_.empty()) ScheduleDrain();
    return std::nullopt;
}

qsizetype DropRequestPostDataText(char* begin, qsizetype size) {
    const std::string_view text(begin, static_cast<std::size_t>(size));
    if (text.find("\"postDataEntries\":") == std::string_view::npos) return 0;
    // An unescaped quote before the key opens it: inside a string every quote is escaped, and
    // after a string's closing quote no name can follow.
    constexpr std::string_view kKey = "\"postData\":\"";
    std::size_t key = text.find(kKey);
    while (key != std::string_view::npos && !IsUnescapedQuote(text, key))
        key = text.find(kKey, key + 1);
    if (key == std::string_view::npos) return 0;
    const std::size_t value = key + kKey.size();
    std::size_t close = text.find('"', value);
    while (close != std::string_view::npos && !IsUnescapedQuote(text, close))
        close = text.find('"', close + 1);
    if (close == std::string_view::npos) return 0;
    const std::size_t dropped = close - value;
    if (dropped == 0) return 0;
    std::memmove(begin + dropped, begin, value);
    return static_cast<qsizetype>(dropped);
}

bool DevToolsConnection::ReadSome(int timeoutMs) {
    if (fd_ < 0) return false;
    pollfd pfd{fd_, POLLIN, 0};
    int r;
    do {
        r = poll(&pfd, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return r == 0;
    for (;;) {
        // Read straight onto the end of the buffer (whose storage grows by doubling): the bytes
        // of a message of many megabytes are copied once, by the kernel. A larger piece once the
        // buffer holds much, so that a large message takes fewer reads.
        const qsizetype had = buffer_.size();
        const qsizetype room = std::max(kReadPiece, had / 4);
        buffer_.resize(had + room);
        const ssize_t n = read(fd_, buffer_.data() + had, static_cast<size_t>(room));
        buffer_.resize(had + std::max<ssize_t>(n, 0));
        if (n > 0) {
            if (n < room) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        SplitMessages();
        MarkClosed();
        return false;
    }
    SplitMessages();
    return true;
}

void DevToolsConnection::SplitMessages() {
    qsizetype start = 0;
    for (;;) {
        // A message of many megabytes arrives in pieces: only the bytes not yet looked at are
        // searched for its end, and it is parsed where it lies.
        qsizetype end = buffer_.indexOf('\0', std::max(start, scanned_));
        if (end < 0) break;
        QJsonParseError err{};
        if (end - start >= kLargeMessage) {
            // The body's text would be parsed and kept for nothing beside its base64 entries:
            // taken out, and its pages given back before the parse makes its own copy.
            const qsizetype dropped = DropRequestPostDataText(buffer_.data() + start, end - start);
            ReleasePages(buffer_.data() + start, buffer_.data() + start + dropped);
            start += dropped;
        }
        const QByteArray raw = QByteArray::fromRawData(buffer_.constData() + start, end - start);
        QJsonDocument doc = QJsonDocument::fromJson(raw, &err);
        start = end + 1;
        if (!doc.isObject()) continue;
        QJsonObject msg = doc.object();
        if (traceMessages_) {
            std::fprintf(stderr, "%lld << %s\n", TraceClock(), raw.left(300).constData());
        }
        if (awaitedId_ != 0 && msg.value(QStringLiteral("id")).toInt() == awaitedId_ &&
            !msg.contains(QStringLiteral("method"))) {
            awaitedReply_ = std::move(msg);
            continue;
        }
        queue_.push_back({std::move(msg), false, Clock::now()});
    }
    buffer_.remove(0, start);
    // A buffer grown for a message of many megabytes gives its memory back once it is empty.
    if (buffer_.isEmpty() && buffer_.capacity() > (1 << 20)) buffer_ = QByteArray();
    scanned_ = buffer_.size();
    if (queue_.size() > kMaxQueued && notifier_ && !readingPaused_) {
        readingPaused_ = true;
        notifier_->setEnabled(false);
    }
}

void DevToolsConnection::OnReadable() {
    if (!ReadSome(0)) {
        ScheduleDrain();
        return;
    }
    Drain();
}

void DevToolsConnection::ScheduleDrain() {
    if (drainScheduled_) return;
    drainScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        drainScheduled_ = false;
        Drain();
    });
}

void DevToolsConnection::Drain() {
    // Each message is handled to its end before the next; a handler that runs a nested event loop
    // lets the following messages be delivered from inside it, still in order. A slice ends after
    // a while, and the rest waits for the next turn of the loop.
    const auto end = Clock::now() + kDrainSlice;
    while (!queue_.empty()) {
        if (Clock::now() >= end) {
            ScheduleDrain();
            break;
        }
        Incoming in = std::move(queue_.front());
        queue_.pop_front();
        const auto outer = delivering_;
        delivering_ = in.received;
        Deliver(in);
        delivering_ = outer;
    }
    ResumeReading();
}

void DevToolsConnection::ResumeReading() {
    if (!readingPaused_ || queue_.size() > kMaxQueued / 2) return;
    readingPaused_ = false;
    if (notifier_) {
        notifier_->setEnabled(true);
        // What came while the notifier was off is read at once.
        QTimer::singleShot(0, this, [this] {
            if (fd_ >= 0 && !readingPaused_) OnReadable();
        });
    }
}

std::chrono::steady_clock::time_point DevToolsConnection::CurrentMessageTime() const {
    return delivering_ ? *delivering_ : Clock::now();
}

void DevToolsConnection::Deliver(const Incoming& in) {
    if (in.closed) {
        // Fail every command still waiting, then tell the owner.
        auto pending = std::move(pending_);
        pending_.clear();
        for (auto& [id, handler] : pending) {
            if (handler) handler(Reply{{}, QStringLiteral("the browser is gone")});
        }
        if (onClosed) onClosed();
        return;
    }
    const QJsonObject& msg = in.message;
    if (msg.contains(QStringLiteral("method"))) {
        if (onEvent) {
            onEvent(msg.value(QStringLiteral("method")).toString(),
                    msg.value(QStringLiteral("params")).toObject(),
                    msg.value(QStringLiteral("sessionId")).toString());
        }
        return;
    }
    const int id = msg.value(QStringLiteral("id")).toInt();
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    ReplyHandler handler = std::move(it->second);
    pending_.erase(it);
    Reply reply;
    if (msg.contains(QStringLiteral("error"))) {
        reply.error = msg.value(QStringLiteral("error"))
                          .toObject()
                          .value(QStringLiteral("message"))
                          .toString();
    } else {
        reply.result = msg.value(QStringLiteral("result")).toObject();
    }
    if (handler) handler(reply);
}

void DevToolsConnection::ClosePipe() {
    if (fd_ < 0) return;
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    close(fd_);
    fd_ = -1;
    StopBridge(500);
}

void DevToolsConnection::MarkClosed() {
    if (fd_ >= 0) {
        ClosePipe();
        Reap(3000);
    }
    if (!closedQueued_) {
        closedQueued_ = true;
        queue_.push_back({{}, true, Clock::now()});
        ScheduleDrain();
    }
}

void DevToolsConnection::Reap(int waitMs, int termAfterMs) {
    if (pid_ <= 0) return;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(waitMs);
    const auto termAt = start + std::chrono::milliseconds(termAfterMs < 0 ? waitMs : termAfterMs);
    bool termed = false;
    for (;;) {
        pid_t r = waitpid(pid_, nullptr, WNOHANG);
        if (r == pid_ || (r < 0 && errno != EINTR)) break;
        if (RemainingMs(deadline) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            break;
        }
        if (!termed && Clock::now() >= termAt) {
            // Chromium's own quick way out, which does not wait for a busy page.
            kill(pid_, SIGTERM);
            termed = true;
        }
        usleep(5000);
    }
    pid_ = -1;
}

void DevToolsConnection::Close(int waitMs) {
    // An orderly end first (the profile is saved), for most of the time; a renderer busy with a
    // page can hold that up, so then SIGTERM, and SIGKILL at the end of the time.
    const auto start = Clock::now();
    const auto orderly = start + std::chrono::milliseconds(waitMs / 2);
    if (fd_ >= 0 && remote_) {
        // Not ours to end: the WebSocket closes, the browser runs on.
        ClosePipe();
        return;
    }
    if (fd_ >= 0) {
        // Not waited for: the pipe's end tells that the browser goes.
        Send(QStringLiteral("Browser.close"), {});
        while (fd_ >= 0 && RemainingMs(orderly) > 0) {
            if (!ReadSome(RemainingMs(orderly))) break;
        }
        ClosePipe();
    }
    const int left = std::max(
        0, waitMs - static_cast<int>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                            .count()));
    Reap(left, RemainingMs(orderly));
}
