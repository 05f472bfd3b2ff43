#include "chromium/request_gate.h"

#include <QByteArray>
#include <QJsonArray>
#include <QTimer>
#include <memory>
#include <vector>

#include "chromium/chromium_browser.h"
#include "chromium/chromium_host.h"
#include "chromium/protocol_values.h"

namespace {

// A body too large to come with its announcement is waited for this long.
constexpr int kBodyReadTimeoutMs = 2000;

// How long an announced request of a new frame waits for the frame to commit (which tells its
// name) before the name is asked of the parent's renderer.
constexpr int kNameWaitMs = 300;

}  // namespace

void RequestGate::SetHolding(bool hold) {
    holding_ = hold;
    ApplyInterception();
}

void RequestGate::Rewrite(std::optional<PendingRewrite> rewrite, std::function<void()> then) {
    rewrite_ = std::move(rewrite);
    ApplyInterception(std::move(then));
}

void RequestGate::Reset() {
    responses_.clear();
    documentRequests_.clear();
    decisions_.clear();
    rewrite_.reset();
    intercepting_ = holding_;
}

void RequestGate::ApplyInterception(std::function<void()> then) {
    const bool wanted = holding_ || rewrite_.has_value();
    DevToolsConnection* c = browser_.Host().Connection();
    if (wanted == intercepting_ || browser_.HasQuit() || !c) {
        if (then) then();
        return;
    }
    intercepting_ = wanted;
    std::vector<QString> sessions{browser_.Session()};
    const auto& frameSessions = browser_.frames_.FrameSessions();
    sessions.insert(sessions.end(), frameSessions.begin(), frameSessions.end());
    if (!wanted) {
        for (const QString& s : sessions) c->Send(S("Fetch.disable"), {}, s);
        if (then) then();
        return;
    }
    // Fetch.enable is answered once the interception is in force for the session.
    auto left = std::make_shared<size_t>(sessions.size());
    auto done = std::make_shared<std::function<void()>>(std::move(then));
    for (const QString& s : sessions) {
        c->Send(S("Fetch.enable"), ChromiumHost::DocumentInterception(), s,
                [left, done](const DevToolsConnection::Reply&) {
                    if (--*left == 0 && *done) (*done)();
                });
    }
}

void RequestGate::OnResponseReceived(const QJsonObject& params) {
    if (params.value(S("type")).toString() != S("Document")) return;
    QJsonObject response = params.value(S("response")).toObject();
    QJsonObject headers = response.value(S("headers")).toObject();
    ResponseInfo info{SecurityText(response),
                      response.value(S("mimeType")).toString().toStdString(),
                      HeaderValue(headers, "Last-Modified"), response.value(S("status")).toInt(),
                      response.value(S("statusText")).toString().toStdString()};
    responses_[params.value(S("loaderId")).toString()] = std::move(info);
}

void RequestGate::OnLoadingEnded(const QJsonObject& params, bool failed) {
    const QString requestId = params.value(S("requestId")).toString();
    auto request = documentRequests_.find(requestId);
    if (request == documentRequests_.end()) return;
    const auto [frameId, url] = std::move(request->second);
    documentRequests_.erase(request);
    // Stopped by us or replaced by another navigation: not a document that failed.
    const QString reason = params.value(S("errorText")).toString();
    if (!failed || params.value(S("canceled")).toBool() || reason == S("net::ERR_ABORTED")) return;
    if (!browser_.frames_.Frame(frameId)) return;
    // A response that the browser refused to show (an error status without a body): its status
    // is the reason, and the browser's error page that commits under this loader has none.
    std::int32_t status = 0;
    std::string text = reason.toStdString();
    if (auto response = responses_.find(requestId); response != responses_.end()) {
        if (response->second.status >= 400) {
            status = response->second.status;
            text = response->second.statusText;
        }
        responses_.erase(response);
    }
    auto keep = browser_.shared_from_this();
    // A request still waiting for its frame's name is announced first.
    AnnounceWaiting(frameId);
    if (browser_.HasQuit() || !browser_.frames_.Frame(frameId)) return;
    browser_.frames_.RaiseNavigateError(frameId, url, status, text);
}

std::optional<ResponseInfo> RequestGate::TakeResponse(const QString& loaderId) {
    auto r = responses_.find(loaderId);
    if (r == responses_.end()) return std::nullopt;
    std::optional<ResponseInfo> info = std::move(r->second);
    responses_.erase(r);
    return info;
}

void RequestGate::AnnounceWaiting(const QString& frameId) {
    FrameState* f = browser_.frames_.Frame(frameId);
    if (!f || !f->waitingAnnouncement) return;
    auto [params, session] = std::move(*f->waitingAnnouncement);
    f->waitingAnnouncement.reset();
    AnnounceSentRequest(params, session);
}

void RequestGate::OnRequestWillBeSent(const QJsonObject& params, const QString& session) {
    // Only navigations: their request is the document's loader. A paused request is announced
    // when it pauses; a redirect hop was announced with its first request.
    const QString requestId = params.value(S("requestId")).toString();
    if (params.value(S("type")).toString() == S("Document")) {
        documentRequests_[requestId] = {params.value(S("frameId")).toString(),
                                        RequestUrl(params.value(S("request")).toObject())};
    }
    if (intercepting_ || params.value(S("type")).toString() != S("Document") ||
        params.value(S("loaderId")).toString() != requestId ||
        params.contains(S("redirectResponse")) || decisions_.count(requestId)) {
        return;
    }
    const QString frameId = params.value(S("frameId")).toString();
    if (frameId != browser_.TargetId()) {
        FrameState& f = browser_.frames_.Ensure(frameId, {}, QString());
        if (f.name.isEmpty() && !f.nameKnown) {
            // The event waits for the frame's name, the request does not. A request that
            // replaced a waiting one announces that one first.
            if (f.waitingAnnouncement) {
                AnnounceWaiting(frameId);
                if (browser_.HasQuit()) return;
            }
            if (FrameState* g = browser_.frames_.Frame(frameId); g && !g->nameKnown) {
                // The parent's renderer is asked only for a frame that does not commit soon:
                // asking costs the loading page time, and the committed frame has its name.
                g->waitingAnnouncement.emplace(params, session);
                std::weak_ptr<ChromiumBrowser> weak = browser_.weak_from_this();
                QTimer::singleShot(
                    kNameWaitMs, browser_.Host().Connection(), [weak, frameId, session, requestId] {
                        auto self = weak.lock();
                        FrameState* w = self ? self->frames_.Frame(frameId) : nullptr;
                        if (w && w->waitingAnnouncement &&
                            w->waitingAnnouncement->first.value(S("requestId")) == requestId)
                            self->frames_.AskName(frameId, session);
                    });
                return;
            }
        }
    }
    AnnounceSentRequest(params, session);
}

void RequestGate::AnnounceSentRequest(const QJsonObject& params, const QString& session) {
    const QString requestId = params.value(S("requestId")).toString();
    const QString frameId = params.value(S("frameId")).toString();
    QJsonObject request = params.value(S("request")).toObject();
    std::optional<std::string> body = RequestBody(request);
    if (body && body->empty() && request.value(S("hasPostData")).toBool()) {
        // Too large to come with the event.
        if (auto r = browser_.Host().Connection()->Call(S("Network.getRequestPostData"),
                                                        {{S("requestId"), requestId}}, session,
                                                        kBodyReadTimeoutMs)) {
            QString data = r->value(S("postData")).toString();
            QByteArray bytes = r->value(S("base64Encoded")).toBool()
                                   ? QByteArray::fromBase64(data.toLatin1())
                                   : data.toUtf8();
            body = std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
        }
        if (browser_.HasQuit()) return;
    }
    auto keep = browser_.shared_from_this();
    const bool cancel =
        AnnounceRequest(frameId, request, std::move(body), request.value(S("headers")).toObject());
    decisions_[requestId] = cancel;
    if (cancel && !browser_.HasQuit() && browser_.Host().Running()) {
        // Already on its way: stopped as far as it still can be.
        FrameState* f = browser_.frames_.Frame(frameId);
        const QString owner = f && !f->session.isEmpty() ? f->session : session;
        browser_.Host().Connection()->Send(S("Page.stopLoading"), {}, owner);
    }
}

bool RequestGate::AnnounceRequest(const QString& frameId, const QJsonObject& request,
                                  std::optional<std::string> body, const QJsonObject& headers) {
    FrameTree& frames = browser_.frames_;
    frames.Ensure(frameId, {}, frameId == browser_.TargetId() ? browser_.Session() : QString());
    BrowserEventArgs args;
    args.dispatch = browser_.DispatchOf(frameId);
    args.url = RequestUrl(request);
    if (FrameState* f = frames.Frame(frameId)) args.targetFrameName = f->name.toStdString();
    args.postData = std::move(body);
    args.headers = HeadersAsLines(headers);
    bool cancel = false;
    args.cancel = &cancel;
    if (FrameState* f = frames.Frame(frameId)) f->beforeRaised = true;
    auto keep = browser_.shared_from_this();
    browser_.Fire(kDispBeforeNavigate2, args);
    if (cancel) {
        if (FrameState* f = frames.Frame(frameId)) f->beforeRaised = false;
    }
    return cancel;
}

void RequestGate::OnRequestPaused(const QJsonObject& params, const QString& session) {
    DevToolsConnection* c = browser_.Host().Connection();
    const QString requestId = params.value(S("requestId")).toString();
    const QString networkId = params.value(S("networkId")).toString();
    const QString frameId = params.value(S("frameId")).toString();
    const QString pausedSession = session;
    auto fail = [c, requestId, pausedSession] {
        c->Send(S("Fetch.failRequest"),
                {{S("requestId"), requestId}, {S("errorReason"), S("Aborted")}}, pausedSession);
    };
    auto goOn = [c, requestId, pausedSession](QJsonObject overrides) {
        overrides.insert(S("requestId"), requestId);
        c->Send(S("Fetch.continueRequest"), overrides, pausedSession);
    };
    if (params.value(S("resourceType")).toString() != S("Document")) {
        goOn({});
        return;
    }
    // A redirect hop or a restart of a request already decided: the same decision, no new event.
    auto known = decisions_.find(networkId);
    if (!networkId.isEmpty() && known != decisions_.end()) {
        if (known->second) {
            fail();
        } else {
            goOn({});
        }
        return;
    }
    const QString redirected = params.value(S("redirectedRequestId")).toString();
    if (!redirected.isEmpty()) {
        goOn({});
        return;
    }

    if (frameId != browser_.TargetId()) {
        FrameState& f = browser_.frames_.Ensure(frameId, {}, QString());
        if (f.name.isEmpty() && !f.nameKnown) {
            // Held until the frame's name is known; its document and its parent's wait for it.
            f.beforeRaised = true;
            f.waitingPauses.emplace_back(params, session);
            browser_.frames_.AskName(frameId, session);
            return;
        }
    }

    QJsonObject request = params.value(S("request")).toObject();
    QJsonObject headers = request.value(S("headers")).toObject();
    std::optional<std::string> body = RequestBody(request);

    QJsonObject overrides;
    bool rewritten = false;
    if (rewrite_ && rewrite_->frameId == frameId) {
        PendingRewrite rw = std::move(*rewrite_);
        rewrite_.reset();
        rewritten = true;
        // Our headers replace the browser's own, so merge the user's lines into them.
        QJsonObject merged;
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            if (it.key().compare(S("Cookie"), Qt::CaseInsensitive) == 0) continue;
            merged.insert(it.key(), it.value());
        }
        auto lines = ParseHeaderLines(rw.headers);
        for (const auto& [name, value] : lines) {
            for (auto it = merged.begin(); it != merged.end();) {
                if (SameHeaderName(it.key(), name)) {
                    it = merged.erase(it);
                } else {
                    ++it;
                }
            }
            merged.insert(QString::fromStdString(name), QString::fromStdString(value));
        }
        if (rw.postData) {
            bool hasType = false;
            for (auto it = merged.begin(); it != merged.end(); ++it) {
                if (it.key().compare(S("Content-Type"), Qt::CaseInsensitive) == 0) hasType = true;
            }
            if (!hasType) merged.insert(S("Content-Type"), S("application/x-www-form-urlencoded"));
            overrides.insert(S("method"), S("POST"));
            overrides.insert(
                S("postData"),
                QString::fromLatin1(
                    QByteArray(rw.postData->data(), static_cast<qsizetype>(rw.postData->size()))
                        .toBase64()));
            body = rw.postData;
        }
        QJsonArray entries;
        for (auto it = merged.begin(); it != merged.end(); ++it) {
            entries.append(QJsonObject{{S("name"), it.key()}, {S("value"), it.value().toString()}});
        }
        overrides.insert(S("headers"), entries);
        headers = merged;
    }

    auto keep = browser_.shared_from_this();
    const bool cancel = AnnounceRequest(frameId, request, std::move(body), headers);
    if (!networkId.isEmpty()) decisions_[networkId] = cancel;
    if (browser_.HasQuit()) return;
    if (cancel) {
        fail();
    } else {
        goOn(overrides);
    }
    // The rewrite was the only reason to pause: the next requests run on.
    if (rewritten) ApplyInterception();
}
