#include "chromium/request_gate.h"

#include <QByteArray>
#include <QJsonArray>
#include <QTimer>
#include <memory>
#include <vector>

#include "chromium/chromium_host.h"
#include "chromium/protocol_values.h"
#include "chromium/rule_interceptor.h"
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
EventLine::Clock::time_point StampTime(std::optional<double> seconds,
                                       EventLine::Clock::time_point arrival) {
    if (!seconds) return arrival;
    const auto stamp =
        EventLine::Clock::time_point(std::chrono::duration_cast<EventLine::Clock::duration>(
            std::chrono::duration<double>(*seconds)));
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
    if (wanted == intercepting_ || scope_.Ended()) {
        if (then) then();
        return;
    }
    intercepting_ = wanted;
    std::vector<QString> sessions{scope_.TopSession()};
    const auto& frameSessions = frames_.FrameSessions();
    sessions.insert(sessions.end(), frameSessions.begin(), frameSessions.end());
    if (!wanted) {
        // Armed rules keep every request paused for themselves.
        if (!rulesArmed_)
            for (const QString& s : sessions) sender_.Send(S("Fetch.disable"), {}, s);
        if (then) then();
        return;
    }
    // Fetch.enable is answered once the interception is in force for the session.
    auto left = std::make_shared<size_t>(sessions.size());
    auto done = std::make_shared<std::function<void()>>(std::move(then));
    for (const QString& s : sessions) {
        sender_.Send(S("Fetch.enable"),
                     rulesArmed_ ? RuleInterceptor::EveryRequestPatterns()
                                 : ChromiumHost::DocumentInterception(),
                     s, [left, done](const DevToolsConnection::Reply&) {
                         if (--*left == 0 && *done) (*done)();
                     });
    }
}

void RequestGate::OnResponseReceived(const ResponseReceived& received) {
    if (received.type != S("Document")) return;
    responses_[received.loaderId] = received.response;
    if (received.notSent) OnRequestNotSent(received.requestId);
}

void RequestGate::OnLoadingEnded(const LoadingEnded& ended) {
    const QString& requestId = ended.requestId;
    const bool failed = ended.failed;
    // A request that failed may never have gone out. One that loaded did, and its extra info
    // may still come after it.
    if (failed) OnRequestNotSent(requestId);
    auto request = documentRequests_.Take(requestId);
    if (!request) return;
    const auto [frameId, url] = std::move(*request);
    const QString& reason = ended.errorText;
    if (!failed) return;
    if (ended.canceled || reason == S("net::ERR_ABORTED")) {
        // Stopped by us or replaced by another navigation: not a document that failed. Or the
        // browser let it go at its response, which it does not show.
        auto response = responses_.find(requestId);
        if (response == responses_.end()) return;
        ResponseInfo info = std::move(response->second);
        responses_.erase(response);
        const bool* cancelled = decisions_.Find(requestId);
        FrameState* f = frames_.Frame(frameId);
        if ((cancelled && *cancelled) || !f || !f->beforeRaised || f->pendingRequest != requestId)
            return;
        if (info.status == 204 || info.status == 205) {
            frames_.RaiseNavigationEnded(frameId, url, info.status, info.statusText,
                                         kNavigationEndNoContent);
            return;
        }
        // A download says so right after.
        uncommitted_.Put(requestId, {frameId, url, std::move(info)});
        return;
    }
    if (!frames_.Frame(frameId)) return;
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
    frames_.RaiseNavigateError(frameId, url, status, text);
}

void RequestGate::OnDataReceived(const DataReceived& data) {
    if (!documentRequests_.Find(data.requestId)) return;
    const std::int64_t* sofar = documentBytes_.Find(data.requestId);
    documentBytes_.Put(data.requestId, (sofar ? *sofar : 0) + data.dataLength);
}

std::optional<std::int64_t> RequestGate::BytesReceived(const QString& loaderId) const {
    const std::int64_t* bytes = documentBytes_.Find(loaderId);
    return bytes ? std::optional(*bytes) : std::nullopt;
}

void RequestGate::OnDownloadWillBegin(const QString& frameId) {
    FrameState* f = frames_.Frame(frameId);
    // A download that no navigation of ours began (a link with a download attribute, a blob).
    if (!f || !f->beforeRaised || f->pendingRequest.isEmpty()) return;
    auto ended = uncommitted_.Take(f->pendingRequest);
    if (!ended || ended->frameId != frameId) return;
    frames_.RaiseNavigationEnded(frameId, ended->url, ended->response.status,
                                 ended->response.statusText, kNavigationEndDownload);
}

std::optional<ResponseInfo> RequestGate::TakeResponse(const QString& loaderId) {
    auto r = responses_.find(loaderId);
    if (r == responses_.end()) return std::nullopt;
    std::optional<ResponseInfo> info = std::move(r->second);
    responses_.erase(r);
    return info;
}

void RequestGate::OnRequestExtraInfo(const RequestExtraInfo& info) {
    const QString& requestId = info.requestId;
    const std::string& cookie = info.cookie;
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
    auto done = line_.Wait(entry, kExtraInfoWaitMs + kCookieReadTimeoutMs, [](EventLine::Entry& e) {
        if (!e.Cookies()) e.Cookies() = std::string();
    });
    std::weak_ptr<const void> life = scope_.Lifetime();
    BrowserScope* scope = &scope_;
    std::weak_ptr<EventLine::Entry> weakEntry = entry;
    auto give = [life, scope, weakEntry, url, done](SentCookies kind, const std::string& cookie) {
        auto e = weakEntry.lock();
        auto keep = life.lock();
        if (!e || !keep) {
            done();
            return;
        }
        if (kind == SentCookies::kNotSent) {
            // Answered without going out, or failed: the store's cookies are those it would
            // have carried, and no response of it can have changed them.
            scope->ReadCookies(url, e);
        } else {
            // As sent; or, when the headers as sent never came, not known: the store has
            // changed since the request left, and its cookies now are not the request's.
            e->Cookies() = cookie;
        }
        done();
    };
    cookieWaiters_[requestId] = give;
    QTimer::singleShot(kExtraInfoWaitMs, [life, self = this, requestId] {
        if (auto keep = life.lock()) self->GiveCookies(requestId, SentCookies::kNotKnown);
    });
}

EventLine::Handle RequestGate::AddRequestEvent(const QString& frameId, const QString& session,
                                               const QString& requestId, const std::string& url,
                                               std::optional<std::string> body,
                                               const QJsonObject& headers,
                                               EventLine::Clock::time_point happened) {
    FrameTree& frames = frames_;
    FrameState& f = frames.Ensure(frameId, {},
                                  frameId == scope_.TopFrameId() ? scope_.TopSession() : QString());
    EventLine& line = line_;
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
        f.requestUrl = url;
        line.LeaveOut();
        return nullptr;
    }
    f.leftOut = false;
    f.beforeRaised = true;
    f.pendingRequest = requestId;
    f.requestUrl = url;
    BeforeNavigate2Event event;
    event.dispatch = frames.EventDispatch(frameId);
    event.url = f.requestUrl;
    event.postData = std::move(body);
    event.headers = HeadersAsLines(headers);
    const std::size_t bytes = SizeOf(event);
    auto e = line.Add(std::move(event), frameId, happened);
    e->bytes = bytes;
    frames.NameInto(frameId, session, e);
    return e;
}

void RequestGate::OnRequestWillBeSent(const RequestWillBeSent& sent, const QString& session) {
    // Only navigations: their request is the document's loader. A paused request is announced
    // when it pauses; a redirect hop was announced with its first request.
    const QString& requestId = sent.requestId;
    const ProtocolRequest& request = sent.request;
    if (sent.type == S("Document")) documentRequests_.Put(requestId, {sent.frameId, request.url});
    if (intercepting_ || sent.type != S("Document") || sent.loaderId != requestId ||
        sent.redirect || decisions_.Find(requestId)) {
        return;
    }
    const QString& frameId = sent.frameId;
    std::optional<std::string> body = RequestBody(request.object);
    const bool bodyToRead = body && body->empty() && request.hasPostData;
    decisions_.Put(requestId, false);
    // Dated when it left, not when we read of it.
    auto e = AddRequestEvent(frameId, session, requestId, request.url, std::move(body),
                             request.headers, StampTime(sent.timestamp, scope_.ArrivalTime()));
    if (!e) return;
    SentCookiesInto(requestId, request.url, e);
    if (bodyToRead) {
        ReadLeftOutBody(e, requestId, session, request);
    } else if (BodyEntriesLeaveOut(request.object)) {
        e->As<BeforeNavigate2Event>().postDataUnavailable = true;
    }
    e->then = [life = scope_.Lifetime(), self = this, requestId, frameId, session](
                  EventLine::Entry& entry, bool dropped) {
        auto keep = life.lock();
        if (!keep || dropped || !entry.answer.cancel) return;
        self->decisions_.Put(requestId, true);
        FrameState* f = self->frames_.Frame(frameId);
        // Already on its way: stopped as far as it still can be, unless the frame has gone on
        // to another navigation meanwhile.
        if (!f || (f->pendingRequest != requestId && f->loaderId != requestId)) return;
        if (f->pendingRequest == requestId) f->beforeRaised = false;
        if (!self->sender_.Open()) return;
        const QString owner = !f->session.isEmpty() ? f->session : session;
        self->sender_.Send(S("Page.stopLoading"), {}, owner);
    };
}

void RequestGate::ReadLeftOutBody(const EventLine::Handle& entry, const QString& requestId,
                                  const QString& session, const ProtocolRequest& request) {
    // Too large to come with the event, or a Blob or files: read from the browser, which never
    // gives the contents of files. Not had until it answers.
    entry->As<BeforeNavigate2Event>().postDataUnavailable = true;
    const std::string type = HeaderValue(request.headers, "Content-Type").value_or("");
    auto done = line_.Wait(entry, kBodyReadTimeoutMs);
    std::weak_ptr<EventLine::Entry> weak = entry;
    sender_.Send(S("Network.getRequestPostData"), {{S("requestId"), requestId}}, session,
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

void RequestGate::OnRequestPaused(const RequestPaused& paused, const QString& session) {
    SessionSender* sender = &sender_;
    const QString& requestId = paused.requestId;
    const QString& networkId = paused.networkId;
    const QString& frameId = paused.frameId;
    const QString pausedSession = session;
    auto fail = [sender, requestId, pausedSession] {
        sender->Send(S("Fetch.failRequest"),
                     {{S("requestId"), requestId}, {S("errorReason"), S("Aborted")}},
                     pausedSession);
    };
    auto goOn = [sender, requestId, pausedSession](QJsonObject overrides) {
        overrides.insert(S("requestId"), requestId);
        sender->Send(S("Fetch.continueRequest"), overrides, pausedSession);
    };
    if (paused.resourceType != S("Document")) {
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
    if (!paused.redirectedRequestId.isEmpty()) {
        goOn({});
        return;
    }

    const ProtocolRequest& request = paused.request;
    QJsonObject headers = request.headers;
    std::optional<std::string> body = RequestBody(request.object);
    const bool bodyToRead =
        body && body->empty() && request.hasPostData && !request.hasPostDataEntries;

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
        sent = SentRewrite{rw.postData ? std::string("POST") : request.method, body, merged};
        QJsonArray entries;
        for (auto it = merged.begin(); it != merged.end(); ++it) {
            entries.append(QJsonObject{{S("name"), it.key()}, {S("value"), it.value().toString()}});
        }
        overrides.insert(S("headers"), entries);
        headers = merged;
    }

    auto e = AddRequestEvent(frameId, session, networkId, request.url, std::move(body), headers,
                             scope_.ArrivalTime());
    if (!e) {
        // Left out: not held either.
        if (!networkId.isEmpty()) decisions_.Put(networkId, false);
        goOn(overrides);
        if (listener_ && sent) listener_->OnRequestReleased(networkId, false, &*sent);
        if (rewritten) ApplyInterception();
        return;
    }
    // Held: the store's cookies now are those the request will carry.
    scope_.ReadCookies(request.url, e);
    if (bodyToRead && !rewritten && !networkId.isEmpty()) {
        ReadLeftOutBody(e, networkId, session, request);
    } else if (!rewritten && BodyEntriesLeaveOut(request.object)) {
        e->As<BeforeNavigate2Event>().postDataUnavailable = true;
    }
    ++held_;
    if (listener_) {
        const auto& postData = e->As<BeforeNavigate2Event>().postData;
        const bool whole = postData && !bodyToRead && !BodyEntriesLeaveOut(request.object);
        listener_->OnRequestHeld(networkId, scope_.ArrivalTime(),
                                 whole && !rewritten ? &*postData : nullptr);
    }
    e->then = [life = scope_.Lifetime(), self = this, networkId, frameId, fail, goOn, overrides,
               sent = std::move(sent)](EventLine::Entry& entry, bool dropped) {
        auto keep = life.lock();
        if (!keep) return;
        RequestGate& gate = *self;
        if (gate.held_ > 0) --gate.held_;
        const bool cancel = !dropped && entry.answer.cancel;
        if (!networkId.isEmpty()) gate.decisions_.Put(networkId, cancel);
        if (cancel) {
            if (FrameState* f = gate.frames_.Frame(frameId); f && f->pendingRequest == networkId)
                f->beforeRaised = false;
        }
        if (gate.scope_.Ended()) return;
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
