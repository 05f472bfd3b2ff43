#include "chromium/request_gate.h"

#include <QByteArray>
#include <QJsonArray>
#include <QTimer>
#include <memory>
#include <vector>

#include "chromium/chromium_browser.h"
#include "chromium/chromium_host.h"
#include "chromium/protocol_values.h"
#include "core/har/har_writer.h"

namespace {

// A body too large to come with its announcement is waited for this long.
constexpr int kBodyReadTimeoutMs = 2000;

// The extra info of a request (its headers as sent) comes a moment after it, unless the
// response comes from a cache; it is waited for this long. The first request of a new browser
// gets it only with its response's, after the document has loaded.
constexpr int kExtraInfoWaitMs = 2000;
// For a request that did not go out, the store's cookies are read, at most this long.
constexpr int kCookieReadTimeoutMs = 2000;
// Earlier navigations of a frame kept for a late commit: only one commits, the others are
// replaced before they do.
constexpr std::size_t kEarlierRequestsKept = 4;

// The time of a protocol time stamp: Chromium's monotonic clock is ours (CLOCK_MONOTONIC). One
// that is missing or not plausible is replaced by the time the message came.
EventLine::Clock::time_point StampTime(const QJsonValue& seconds,
                                       EventLine::Clock::time_point arrival) {
    if (!seconds.isDouble()) return arrival;
    const auto stamp =
        EventLine::Clock::time_point(std::chrono::duration_cast<EventLine::Clock::duration>(
            std::chrono::duration<double>(seconds.toDouble())));
    if (stamp > arrival || arrival - stamp > std::chrono::minutes(1)) return arrival;
    return stamp;
}

std::size_t SizeOf(const BeforeNavigate2Event& event) {
    // Measured where they lie: value_or would copy a body of many megabytes to learn its size.
    auto size = [](const std::optional<std::string>& text) { return text ? text->size() : 0; };
    return size(event.url) + size(event.headers) + size(event.postData) + 256;
}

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
    documentRequests_.Clear();
    decisions_.Clear();
    sentCookies_.Clear();
    cookieWaiters_.clear();
    uncommitted_.Clear();
    documentBytes_.Clear();
    rewrite_.reset();
    held_ = 0;
    intercepting_ = holding_;
}

void RequestGate::ApplyInterception(std::function<void()> then) {
    // A request held by an open break stays held: the interception goes off only once no event
    // has a paused request left to decide.
    const bool wanted = holding_ || rewrite_.has_value() || held_ > 0;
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
    if (response.value(S("fromDiskCache")).toBool() ||
        response.value(S("fromServiceWorker")).toBool() ||
        response.value(S("fromPrefetchCache")).toBool())
        OnRequestNotSent(params.value(S("requestId")).toString());
}

void RequestGate::OnLoadingEnded(const QJsonObject& params, bool failed) {
    const QString requestId = params.value(S("requestId")).toString();
    // A request that failed may never have gone out. One that loaded did, and its extra info
    // may still come after it.
    if (failed) OnRequestNotSent(requestId);
    auto request = documentRequests_.Take(requestId);
    if (!request) return;
    const auto [frameId, url] = std::move(*request);
    const QString reason = params.value(S("errorText")).toString();
    if (!failed) return;
    if (params.value(S("canceled")).toBool() || reason == S("net::ERR_ABORTED")) {
        // Stopped by us or replaced by another navigation: not a document that failed. Or the
        // browser let it go at its response, which it does not show.
        auto response = responses_.find(requestId);
        if (response == responses_.end()) return;
        ResponseInfo info = std::move(response->second);
        responses_.erase(response);
        const bool* cancelled = decisions_.Find(requestId);
        FrameState* f = browser_.frames_.Frame(frameId);
        if ((cancelled && *cancelled) || !f || !f->beforeRaised || f->pendingRequest != requestId)
            return;
        if (info.status == 204 || info.status == 205) {
            browser_.frames_.RaiseNavigationEnded(frameId, url, info.status, info.statusText,
                                                  kNavigationEndNoContent);
            return;
        }
        // A download says so right after.
        uncommitted_.Put(requestId, {frameId, url, std::move(info)});
        return;
    }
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
    browser_.frames_.RaiseNavigateError(frameId, url, status, text);
}

void RequestGate::OnDataReceived(const QJsonObject& params) {
    const QString requestId = params.value(S("requestId")).toString();
    if (!documentRequests_.Find(requestId)) return;
    const auto length = static_cast<std::int64_t>(params.value(S("dataLength")).toDouble());
    const std::int64_t* sofar = documentBytes_.Find(requestId);
    documentBytes_.Put(requestId, (sofar ? *sofar : 0) + length);
}

std::optional<std::int64_t> RequestGate::BytesReceived(const QString& loaderId) const {
    const std::int64_t* bytes = documentBytes_.Find(loaderId);
    return bytes ? std::optional(*bytes) : std::nullopt;
}

void RequestGate::OnDownloadWillBegin(const QJsonObject& params) {
    const QString frameId = params.value(S("frameId")).toString();
    FrameState* f = browser_.frames_.Frame(frameId);
    // A download that no navigation of ours began (a link with a download attribute, a blob).
    if (!f || !f->beforeRaised || f->pendingRequest.isEmpty()) return;
    auto ended = uncommitted_.Take(f->pendingRequest);
    if (!ended || ended->frameId != frameId) return;
    browser_.frames_.RaiseNavigationEnded(frameId, ended->url, ended->response.status,
                                          ended->response.statusText, kNavigationEndDownload);
}

std::optional<ResponseInfo> RequestGate::TakeResponse(const QString& loaderId) {
    auto r = responses_.find(loaderId);
    if (r == responses_.end()) return std::nullopt;
    std::optional<ResponseInfo> info = std::move(r->second);
    responses_.erase(r);
    return info;
}

void RequestGate::OnRequestExtraInfo(const QJsonObject& params) {
    const QString requestId = params.value(S("requestId")).toString();
    const std::string cookie =
        HeaderValue(params.value(S("headers")).toObject(), "Cookie").value_or(std::string());
    auto waiter = cookieWaiters_.find(requestId);
    if (waiter != cookieWaiters_.end()) {
        auto give = std::move(waiter->second);
        cookieWaiters_.erase(waiter);
        give(SentCookies::kSent, cookie);
        return;
    }
    // Its request may come after it; only document requests announced from here ask.
    if (!intercepting_) sentCookies_.Put(requestId, cookie);
}

void RequestGate::OnRequestNotSent(const QString& requestId) {
    GiveCookies(requestId, SentCookies::kNotSent);
}

void RequestGate::GiveCookies(const QString& requestId, SentCookies kind) {
    auto waiter = cookieWaiters_.find(requestId);
    if (waiter == cookieWaiters_.end()) return;
    auto give = std::move(waiter->second);
    cookieWaiters_.erase(waiter);
    give(kind, std::string());
}

void RequestGate::SentCookiesInto(const QString& requestId, const std::string& url,
                                  const EventLine::Handle& entry) {
    if (auto sent = sentCookies_.Take(requestId)) {
        entry->Cookies() = std::move(*sent);
        return;
    }
    auto done = browser_.line_.Wait(entry, kExtraInfoWaitMs + kCookieReadTimeoutMs,
                                    [](EventLine::Entry& e) {
                                        if (!e.Cookies()) e.Cookies() = std::string();
                                    });
    std::weak_ptr<ChromiumBrowser> weak = browser_.weak_from_this();
    std::weak_ptr<EventLine::Entry> weakEntry = entry;
    auto give = [weak, weakEntry, url, done](SentCookies kind, const std::string& cookie) {
        auto e = weakEntry.lock();
        auto self = weak.lock();
        if (!e || !self) {
            done();
            return;
        }
        if (kind == SentCookies::kNotSent) {
            // Answered without going out, or failed: the store's cookies are those it would
            // have carried, and no response of it can have changed them.
            self->ReadCookies(url, e);
        } else {
            // As sent; or, when the headers as sent never came, not known: the store has
            // changed since the request left, and its cookies now are not the request's.
            e->Cookies() = cookie;
        }
        done();
    };
    cookieWaiters_[requestId] = give;
    std::weak_ptr<ChromiumBrowser> weakSelf = browser_.weak_from_this();
    QTimer::singleShot(kExtraInfoWaitMs, [weakSelf, requestId] {
        if (auto self = weakSelf.lock())
            self->requests_.GiveCookies(requestId, SentCookies::kNotKnown);
    });
}

EventLine::Handle RequestGate::AddRequestEvent(const QString& frameId, const QString& session,
                                               const QString& requestId, const QJsonObject& request,
                                               std::optional<std::string> body,
                                               const QJsonObject& headers,
                                               EventLine::Clock::time_point happened) {
    FrameTree& frames = browser_.frames_;
    FrameState& f =
        frames.Ensure(frameId, {}, frameId == browser_.TargetId() ? browser_.Session() : QString());
    EventLine& line = browser_.line_;
    if (f.beforeRaised && !f.pendingRequest.isEmpty() && f.pendingRequest != requestId) {
        // The navigation before this one may still commit.
        f.earlier.push_back({f.pendingRequest, f.requestUrl, f.leftOut});
        if (f.earlier.size() > kEarlierRequestsKept) f.earlier.erase(f.earlier.begin());
    }
    if (line.Full() || frames.LeftOut(f.parentId)) {
        // The trace cannot follow: this navigation is left out, and so is what follows from it.
        f.leftOut = true;
        f.beforeRaised = true;
        f.pendingRequest = requestId;
        f.requestUrl = RequestUrl(request);
        line.LeaveOut();
        return nullptr;
    }
    f.leftOut = false;
    f.beforeRaised = true;
    f.pendingRequest = requestId;
    f.requestUrl = RequestUrl(request);
    BeforeNavigate2Event event;
    event.dispatch = browser_.FrameDispatchOf(frameId);
    event.url = f.requestUrl;
    event.postData = std::move(body);
    event.headers = HeadersAsLines(headers);
    const std::size_t bytes = SizeOf(event);
    auto e = line.Add(std::move(event), frameId, happened);
    e->bytes = bytes;
    frames.NameInto(frameId, session, e);
    return e;
}

void RequestGate::OnRequestWillBeSent(const QJsonObject& params, const QString& session) {
    // Only navigations: their request is the document's loader. A paused request is announced
    // when it pauses; a redirect hop was announced with its first request.
    const QString requestId = params.value(S("requestId")).toString();
    if (params.value(S("type")).toString() == S("Document")) {
        documentRequests_.Put(requestId, {params.value(S("frameId")).toString(),
                                          RequestUrl(params.value(S("request")).toObject())});
    }
    if (intercepting_ || params.value(S("type")).toString() != S("Document") ||
        params.value(S("loaderId")).toString() != requestId ||
        params.contains(S("redirectResponse")) || decisions_.Find(requestId)) {
        return;
    }
    const QString frameId = params.value(S("frameId")).toString();
    QJsonObject request = params.value(S("request")).toObject();
    std::optional<std::string> body = RequestBody(request);
    const bool bodyToRead = body && body->empty() && request.value(S("hasPostData")).toBool();
    decisions_.Put(requestId, false);
    // Dated when it left, not when we read of it.
    auto e = AddRequestEvent(frameId, session, requestId, request, std::move(body),
                             request.value(S("headers")).toObject(),
                             StampTime(params.value(S("timestamp")), browser_.ArrivalTime()));
    if (!e) return;
    SentCookiesInto(requestId, RequestUrl(request), e);
    if (bodyToRead) {
        ReadLeftOutBody(e, requestId, session, request);
    } else if (BodyEntriesLeaveOut(request)) {
        e->As<BeforeNavigate2Event>().postDataUnavailable = true;
    }
    std::weak_ptr<ChromiumBrowser> weak = browser_.weak_from_this();
    e->then = [weak, requestId, frameId, session](EventLine::Entry& entry, bool dropped) {
        auto self = weak.lock();
        if (!self || dropped || !entry.answer.cancel) return;
        self->requests_.decisions_.Put(requestId, true);
        FrameState* f = self->frames_.Frame(frameId);
        // Already on its way: stopped as far as it still can be, unless the frame has gone on
        // to another navigation meanwhile.
        if (!f || (f->pendingRequest != requestId && f->loaderId != requestId)) return;
        if (f->pendingRequest == requestId) f->beforeRaised = false;
        if (self->HasQuit() || !self->Host().Running()) return;
        const QString owner = !f->session.isEmpty() ? f->session : session;
        self->Host().Connection()->Send(S("Page.stopLoading"), {}, owner);
    };
}

void RequestGate::ReadLeftOutBody(const EventLine::Handle& entry, const QString& requestId,
                                  const QString& session, const QJsonObject& request) {
    // Too large to come with the event, or a Blob or files: read from the browser, which never
    // gives the contents of files. Not had until it answers.
    entry->As<BeforeNavigate2Event>().postDataUnavailable = true;
    const std::string type =
        HeaderValue(request.value(S("headers")).toObject(), "Content-Type").value_or("");
    auto done = browser_.line_.Wait(entry, kBodyReadTimeoutMs);
    std::weak_ptr<EventLine::Entry> weak = entry;
    browser_.Host().Connection()->Send(
        S("Network.getRequestPostData"), {{S("requestId"), requestId}}, session,
        [weak, done, type](const DevToolsConnection::Reply& r) {
            auto e = weak.lock();
            if (e && !r.error) {
                auto& before = e->As<BeforeNavigate2Event>();
                before.postData = PostDataOfReply(r.result);
                e->bytes += before.postData->size();
                bool files = false;
                const std::string boundary = HarMultipartBoundary(type);
                if (!boundary.empty()) {
                    for (const HarMultipartParam& p :
                         HarMultipartParams(*before.postData, boundary))
                        files = files || (p.fileName && !p.fileName->empty());
                }
                before.postDataUnavailable = files;
            }
            done();
        });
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
    if (const bool* known = networkId.isEmpty() ? nullptr : decisions_.Find(networkId)) {
        if (*known) {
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

    QJsonObject request = params.value(S("request")).toObject();
    QJsonObject headers = request.value(S("headers")).toObject();
    std::optional<std::string> body = RequestBody(request);
    const bool bodyToRead = body && body->empty() && request.value(S("hasPostData")).toBool() &&
                            !request.contains(S("postDataEntries"));

    QJsonObject overrides;
    bool rewritten = false;
    std::optional<SentRewrite> sent;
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
        sent = SentRewrite{
            rw.postData ? std::string("POST") : request.value(S("method")).toString().toStdString(),
            body, merged};
        QJsonArray entries;
        for (auto it = merged.begin(); it != merged.end(); ++it) {
            entries.append(QJsonObject{{S("name"), it.key()}, {S("value"), it.value().toString()}});
        }
        overrides.insert(S("headers"), entries);
        headers = merged;
    }

    auto e = AddRequestEvent(frameId, session, networkId, request, std::move(body), headers,
                             browser_.ArrivalTime());
    if (!e) {
        // Left out: not held either.
        if (!networkId.isEmpty()) decisions_.Put(networkId, false);
        goOn(overrides);
        if (listener_ && sent) listener_->OnRequestReleased(networkId, false, &*sent);
        if (rewritten) ApplyInterception();
        return;
    }
    // Held: the store's cookies now are those the request will carry.
    browser_.ReadCookies(RequestUrl(request), e);
    if (bodyToRead && !rewritten && !networkId.isEmpty()) {
        ReadLeftOutBody(e, networkId, session, request);
    } else if (!rewritten && BodyEntriesLeaveOut(request)) {
        e->As<BeforeNavigate2Event>().postDataUnavailable = true;
    }
    ++held_;
    if (listener_) {
        const auto& postData = e->As<BeforeNavigate2Event>().postData;
        const bool whole = postData && !bodyToRead && !BodyEntriesLeaveOut(request);
        listener_->OnRequestHeld(networkId, browser_.ArrivalTime(),
                                 whole && !rewritten ? &*postData : nullptr);
    }
    std::weak_ptr<ChromiumBrowser> weak = browser_.weak_from_this();
    e->then = [weak, networkId, frameId, fail, goOn, overrides, sent = std::move(sent)](
                  EventLine::Entry& entry, bool dropped) {
        auto self = weak.lock();
        if (!self) return;
        RequestGate& gate = self->requests_;
        if (gate.held_ > 0) --gate.held_;
        const bool cancel = !dropped && entry.answer.cancel;
        if (!networkId.isEmpty()) gate.decisions_.Put(networkId, cancel);
        if (cancel) {
            if (FrameState* f = self->frames_.Frame(frameId); f && f->pendingRequest == networkId)
                f->beforeRaised = false;
        }
        if (self->HasQuit()) return;
        if (cancel) {
            fail();
        } else {
            goOn(overrides);
        }
        if (gate.listener_)
            gate.listener_->OnRequestReleased(networkId, cancel, sent ? &*sent : nullptr);
        // The rewrite, or this held request, may have been the last reason to pause.
        gate.ApplyInterception();
    };
}
