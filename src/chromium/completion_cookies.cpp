#include "chromium/completion_cookies.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <vector>

#include "chromium/chromium_cookie_store.h"
#include "chromium/chromium_host.h"
#include "chromium/protocol_values.h"

namespace {

// The document reports its document.cookie right after its last load listener, in the same task
// of its renderer as the report that completes it; if it does not come by then, the store is read.
constexpr int kReportWaitMs = 50;
// How long the completion may wait in all, the read at completion included.
constexpr int kCompletionWaitMs = kReportWaitMs + 2000;
// Requests followed at once; beyond, the oldest are given up and early reads are not trusted.
constexpr std::size_t kPendingBound = 4096;
// Frames with an early read kept at once (frames that went leave theirs behind).
constexpr std::size_t kEarlyBound = 256;

bool IsHttp(const QString& url) {
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

// The cookies as document.cookie lists them: name=value, or the value alone for a cookie
// without a name; sorted, since the order is not what is compared.
std::vector<QString> Items(const QString& cookieString) {
    std::vector<QString> items;
    for (const QString& part : cookieString.split(QLatin1String("; "), Qt::SkipEmptyParts))
        items.push_back(part);
    std::sort(items.begin(), items.end());
    return items;
}

std::vector<QString> ScriptVisible(const QJsonArray& cookies) {
    std::vector<QString> items;
    for (const QJsonValue& v : cookies) {
        const QJsonObject c = v.toObject();
        if (c.value(S("httpOnly")).toBool()) continue;
        const QString name = c.value(S("name")).toString();
        const QString value = c.value(S("value")).toString();
        items.push_back(name.isEmpty() ? value : name + QLatin1Char('=') + value);
    }
    std::sort(items.begin(), items.end());
    return items;
}

bool AnyExpired(const QJsonArray& cookies) {
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    for (const QJsonValue& v : cookies) {
        const double expires = v.toObject().value(S("expires")).toDouble(-1);
        if (expires > 0 && expires <= now) return true;
    }
    return false;
}

bool HasSetCookie(const QJsonObject& headers) {
    for (auto it = headers.begin(); it != headers.end(); ++it)
        if (it.key().compare(S("Set-Cookie"), Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

CompletionCookies::CompletionCookies(
    ChromiumBrowser& browser, ChromiumHost& host, EventLine& line,
    std::function<void(const std::string&, const EventLine::Handle&)> readNow)
    : browser_(browser), host_(host), line_(line), readNow_(std::move(readNow)) {}

bool CompletionCookies::Vouches(const QString& frameId, const std::string& url) {
    auto sameOrigin = [](const QUrl& a, const QUrl& b) {
        return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
    };
    FrameState* f = browser_.Frame(frameId);
    FrameState* top = browser_.Frame(browser_.TargetId());
    if (!f || !top) return false;
    const QUrl read(QString::fromStdString(url));
    const QUrl document(f->url);
    if (!sameOrigin(read, document) || read.path() != document.path()) return false;
    const QUrl topUrl(top->url);
    for (FrameState* g = f; g; g = g->parentId.isEmpty() ? nullptr : browser_.Frame(g->parentId))
        if (!sameOrigin(QUrl(g->url), topUrl)) return false;
    return true;
}

void CompletionCookies::Reset() {
    early_.clear();
    committedDocuments_.Clear();
    pending_.clear();
    ++lost_;
}

void CompletionCookies::OnSessionGone(const QString& session) {
    bool erased = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.session == session) {
            it = pending_.erase(it);
            erased = true;
        } else {
            ++it;
        }
    }
    if (erased) ++lost_;
}

void CompletionCookies::Settle(const QString& requestId) { pending_.erase(requestId); }

bool CompletionCookies::AnyPending() const {
    // Below zero: headers told of a request whose announcement has not come (or never will, as
    // for one that is not ours); nothing of it is still to come.
    return std::any_of(pending_.begin(), pending_.end(),
                       [](const auto& p) { return p.second.hops > 0; });
}

void CompletionCookies::OnProtocolEvent(const QString& method, const QJsonObject& params,
                                        const QString& session) {
    if (!method.startsWith(QLatin1String("Network."))) return;
    const QString requestId = params.value(S("requestId")).toString();
    if (method == QLatin1String("Network.requestWillBeSent")) {
        if (!IsHttp(params.value(S("request")).toObject().value(S("url")).toString())) return;
        Pending& p = pending_[requestId];
        p.session = session;
        if (++p.hops == 0) pending_.erase(requestId);
        if (pending_.size() > kPendingBound) {
            pending_.erase(pending_.begin());
            ++lost_;
        }
    } else if (method == QLatin1String("Network.responseReceivedExtraInfo")) {
        // A committed document's own response set its cookies before it was handed to the
        // renderer, so before any read sent at the commit: only the others count.
        if (HasSetCookie(params.value(S("headers")).toObject()) &&
            !committedDocuments_.Find(requestId))
            host_.NoteCookieWrite();
        // It may come before its request's announcement: the count goes below zero until then.
        Pending& p = pending_[requestId];
        p.session = session;
        if (--p.hops == 0) pending_.erase(requestId);
    } else if (method == QLatin1String("Network.responseReceived")) {
        const QJsonObject response = params.value(S("response")).toObject();
        // Answered without going out: no headers of its response will be told.
        if (response.value(S("fromDiskCache")).toBool() ||
            response.value(S("fromServiceWorker")).toBool() ||
            response.value(S("fromPrefetchCache")).toBool() ||
            response.value(S("fromEarlyHints")).toBool())
            Settle(requestId);
    } else if (method == QLatin1String("Network.requestServedFromCache") ||
               method == QLatin1String("Network.loadingFailed")) {
        Settle(requestId);
    }
}

void CompletionCookies::OnCommitted(const QString& frameId, const QString& loaderId,
                                    const std::string& url) {
    early_.erase(frameId);
    committedDocuments_.Put(loaderId, true);
    DevToolsConnection* c = host_.Connection();
    if (!c || !host_.Running() || !host_.Options().earlyCookieRead ||
        !IsHttp(QString::fromStdString(url)) || !Vouches(frameId, url))
        return;
    if (early_.size() >= kEarlyBound) early_.erase(early_.begin());
    Early& e = early_[frameId];
    e.loaderId = loaderId;
    e.url = url;
    e.writes = host_.CookieWrites();
    e.lost = lost_;
    // The answer is told to whichever early read of the frame is there then: only its own.
    std::weak_ptr<bool> alive = alive_;
    c->Send(S("Network.getCookies"), {{S("urls"), QJsonArray{QString::fromStdString(url)}}},
            browser_.Session(),
            [this, alive, frameId, loaderId](const DevToolsConnection::Reply& r) {
                if (alive.expired()) return;
                auto it = early_.find(frameId);
                if (it == early_.end() || it->second.loaderId != loaderId) return;
                it->second.answered = true;
                if (!r.error) it->second.cookies = r.result.value(S("cookies")).toArray();
                if (it->second.done) Decide(frameId, false);
            });
}

void CompletionCookies::OnDocumentCookie(const QString& frameId, const QString& loaderId,
                                         const std::optional<QString>& cookie) {
    auto it = early_.find(frameId);
    if (it == early_.end() || it->second.loaderId != loaderId || it->second.cookieKnown) return;
    it->second.cookieKnown = true;
    it->second.documentCookie = cookie;
    if (it->second.done) Decide(frameId, false);
}

bool CompletionCookies::StillTheStores(const Early& e) const {
    return e.answered && e.cookies && e.cookieKnown && e.documentCookie &&
           e.writes == host_.CookieWrites() && e.lost == lost_ && !AnyPending() &&
           !AnyExpired(*e.cookies) && ScriptVisible(*e.cookies) == Items(*e.documentCookie);
}

void CompletionCookies::Into(const QString& frameId, const QString& loaderId,
                             const std::string& url, const EventLine::Handle& entry) {
    auto it = early_.find(frameId);
    // An early read that the browser has not answered yet is not waited for: the browser is
    // busy, and a read now is answered as soon.
    if (it == early_.end() || it->second.loaderId != loaderId || it->second.url != url ||
        !it->second.answered) {
        if (it != early_.end()) early_.erase(it);
        ++readAtCompletion_;
        readNow_(url, entry);
        return;
    }
    Early& e = it->second;
    e.entry = entry;
    e.done = line_.Wait(entry, kCompletionWaitMs, [](EventLine::Entry& waiting) {
        if (!waiting.Cookies()) waiting.Cookies() = std::string();
    });
    if (e.cookieKnown) {
        Decide(frameId, false);
        return;
    }
    std::weak_ptr<EventLine::Entry> weak = entry;
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(kReportWaitMs, [this, alive, frameId, weak] {
        if (alive.expired()) return;
        auto waiting = early_.find(frameId);
        if (waiting == early_.end() || weak.expired() ||
            waiting->second.entry.lock() != weak.lock())
            return;
        Decide(frameId, true);
    });
}

void CompletionCookies::Decide(const QString& frameId, bool giveUp) {
    auto it = early_.find(frameId);
    if (it == early_.end() || !it->second.done) return;
    if (!giveUp && !(it->second.answered && it->second.cookieKnown)) return;
    Early e = std::move(it->second);
    early_.erase(it);
    auto entry = e.entry.lock();
    if (entry && !entry->Cookies()) {
        if (StillTheStores(e)) {
            ++earlyUsed_;
            entry->Cookies() = CookieStringOf(*e.cookies).value_or(std::string());
        } else {
            ++readAtCompletion_;
            readNow_(e.url, entry);
        }
    }
    e.done();
}
