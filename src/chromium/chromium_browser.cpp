/*
 * Joins one page target of Chromium to the receivers of its browser events. Protocol events enter
 * at OnSessionEvent, pass the observers, then the armed rules for paused requests, then the
 * routing to the pieces; what these put on the event line comes back through Deliver and goes out
 * through Fire. Commands go the other way, over the host's connection, and their answers arrive
 * later, so the callbacks hold a weak pointer and check again that the browser still runs. quit_
 * is the shared end mark: Gone sets it once, flushes the line and raises the quit event last.
 */
#include "chromium/chromium_browser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

#include "chromium/chromium_cookie_store.h"
#include "chromium/chromium_document.h"
#include "chromium/chromium_host.h"
#include "chromium/completion_cookies.h"
#include "chromium/event_routing.h"
#include "chromium/har_capture.h"
#include "chromium/protocol_values.h"
#include "core/har/base64.h"

namespace {

// How long an event waits for the store's cookies; the browser process answers at once.
constexpr int kCookieReadTimeoutMs = 2000;

}  // namespace

// Goes through DocumentOf, so during a delivery it answers with the document of the event being
// delivered. A receiver may keep the dispatch longer than the browser lives; it then gets null.
std::shared_ptr<HtmlDocument> FrameDispatch::Document() {
    auto b = browser_.lock();
    return b ? b->DocumentOf(frameId_) : nullptr;
}

// The pieces take references to this object while it is still being built, and no shared_ptr owns
// it yet: shared_from_this() would throw here and Lifetime() gives an empty pointer. Nothing
// called from this constructor may depend on either.
ChromiumBrowser::ChromiumBrowser(ChromiumHost& host, QString targetId, QString session)
    : host_(host),
      targetId_(std::move(targetId)),
      session_(std::move(session)),
      line_(*this),
      frames_(line_, *this, *this, *this),
      requests_(line_, *this, *this, frames_, host.RequestHolding()),
      listener_(line_, *this, *this, frames_, *this, host.ClickHolding()) {
    frames_.Reset(targetId_, session_);
    HarCapture::Hooks hooks;
    hooks.top = [this] { return std::pair{targetId_, session_}; };
    hooks.topLoader = [](const std::shared_ptr<Dispatch>& dispatch) {
        // The top frame's events have the browser itself as their dispatch.
        auto* browser = dynamic_cast<ChromiumBrowser*>(dispatch.get());
        // A subframe's dispatch is a FrameDispatch, so the cast fails and the empty string says
        // that this is no event of the top frame.
        if (!browser) return QString();
        auto* document = dynamic_cast<ChromiumDocument*>(browser->Document().get());
        return document ? document->LoaderId() : QString();
    };
    hooks.readBody = [this](const QString& requestId, const QString& sessionId,
                            std::function<void(std::optional<std::string>)> done) {
        DevToolsConnection* c = host_.Connection();
        // After the end, or without a connection, done is dropped without being called, so the
        // capture must not count on an answer to each read.
        if (quit_ || !c) return;
        c->Send(S("Network.getRequestPostData"), {{S("requestId"), requestId}}, sessionId,
                [done = std::move(done)](const DevToolsConnection::Reply& r) {
                    if (r.error) {
                        done(std::nullopt);
                    } else {
                        done(PostDataOfReply(r.result));
                    }
                });
    };
    hooks.readResponse = [this](const QString& requestId, const QString& sessionId,
                                std::function<void(std::optional<QJsonObject>)> done) {
        DevToolsConnection* c = host_.Connection();
        if (quit_ || !c) return;
        c->Send(S("Network.getResponseBody"), {{S("requestId"), requestId}}, sessionId,
                [done = std::move(done)](const DevToolsConnection::Reply& r) {
                    // The result goes on whole, not just its body, because the protocol says
                    // beside the body whether it is base64.
                    done(r.error ? std::nullopt : std::optional<QJsonObject>(r.result));
                });
    };
    har_ = std::make_unique<HarCapture>(std::move(hooks));
    // Observers are called in the order they were added: the capture sees a protocol event before
    // the completion cookies do.
    AddObserver(har_.get());
    requests_.SetListener(har_.get());
    // This takes cookie 1, so receivers advised later get 2 and up. Fire goes through the cookies
    // in ascending order, which lets the capture hear each event before them.
    Advise(*har_);
    completionCookies_ = std::make_unique<CompletionCookies>(
        *this, host_, line_, [this](const std::string& url, const EventLine::Handle& entry) {
            ReadCookies(url, entry);
        });
    AddObserver(completionCookies_.get());
}

// Runs when the last owner lets go. Unlike Gone, it neither flushes the line nor raises a quit
// event. After Gone there is no session left to detach from, hence the check of quit_.
ChromiumBrowser::~ChromiumBrowser() {
    host_.Forget(this);
    // Let go without closing: the window stays open, untraced, as a released browser does.
    if (!quit_ && host_.Running()) {
        host_.Connection()->Send(S("Target.detachFromTarget"), {{S("sessionId"), session_}});
    }
}

// --- Browser --------------------------------------------------------------------------------

std::shared_ptr<HtmlDocument> ChromiumBrowser::Document() { return DocumentOf(targetId_); }

// Keeps a plain pointer: the receiver must unadvise before it is destroyed. Advising the same
// receiver twice gives two cookies and delivers each event to it twice.
std::uint32_t ChromiumBrowser::Advise(BrowserEvents& events) {
    std::uint32_t cookie = nextCookie_++;
    sinks_[cookie] = &events;
    return cookie;
}

// False for a cookie that was not given out or has been removed already. Allowed from inside an
// event, since Fire looks each cookie up again before using it.
bool ChromiumBrowser::Unadvise(std::uint32_t cookie) { return sinks_.erase(cookie) > 0; }

void ChromiumBrowser::SetVisible(bool) {
    // The page target has its window from creation on; there is nothing to show.
}

void ChromiumBrowser::GoHome() {
    NavigateRequest r;
    r.url = host_.Options().homePage.empty() ? "about:blank" : host_.Options().homePage;
    Navigate2(r);
}

// Picks the frame and its session, hands any body and headers to the request gate, and sends
// Page.navigate from the gate's callback. It returns before the navigation has begun; a refusal
// comes later as an event.
void ChromiumBrowser::Navigate2(const NavigateRequest& request) {
    if (quit_ || !host_.Running()) return;
    QString frameId = targetId_;
    if (!request.targetFrame.empty() && request.targetFrame != "_top" &&
        request.targetFrame != "_self" && request.targetFrame != "_parent") {
        // A name that no frame bears leaves frameId at the top frame, so the navigation then
        // replaces the page itself.
        if (FrameState* named = frames_.FindByName(QString::fromStdString(request.targetFrame)))
            frameId = named->id;
    }
    FrameState* f = Frame(frameId);
    // A frame in a renderer of its own must be commanded on its own session. An unknown frame, or
    // one without a session, falls back to the page's.
    const QString session = f && !f->session.isEmpty() ? f->session : session_;
    std::optional<PendingRewrite> rewrite;
    // Page.navigate has no parameter for a body or for extra headers, so these have to be put into
    // the paused request. With neither, the optional stays empty.
    if (request.postData || !request.headers.empty())
        rewrite = PendingRewrite{frameId, request.postData, request.headers};
    QJsonObject params{{S("url"), QString::fromStdString(request.url)}};
    if (frameId != targetId_) params.insert(S("frameId"), frameId);
    // A request to rewrite must be paused: the navigation starts once the interception is on.
    std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
    // The callback may run after the browser has quit or been destroyed, so it captures copies and
    // a weak pointer, and checks everything again.
    requests_.Rewrite(std::move(rewrite), [weak, params, session, frameId, url = request.url] {
        auto self = weak.lock();
        if (!self || self->quit_ || !self->host_.Running()) return;
        // Never waits: the answer comes only after the request, which may be held at a break.
        self->host_.Connection()->Send(
            S("Page.navigate"), params, session,
            [weak, frameId, url](const DevToolsConnection::Reply& reply) {
                auto browser = weak.lock();
                if (!browser || browser->quit_ || !browser->host_.Running()) return;
                // A navigation that started has a loader, and its own events say how it ended.
                // Without one the browser refused it before any request (a URL longer than it
                // takes, one it cannot parse): nothing else will ever say so.
                std::optional<QString> refusal = reply.error;
                // A navigation within the same document also has no loader but carries no
                // errorText, so it does not count as refused. Both conditions are needed to tell
                // the two apart.
                if (!refusal && !reply.result.contains(S("loaderId")) &&
                    reply.result.contains(S("errorText")))
                    refusal = reply.result.value(S("errorText")).toString();
                if (refusal) browser->frames_.RaiseRefused(frameId, url, refusal->toStdString());
            });
    });
}

// With Chromium running this just asks the target to close and leaves quit_ false, so events are
// still delivered meanwhile. The detached session then leads through OnSessionDetached to Gone.
// Without Chromium no such event would come, so Gone is called directly; after an earlier end it
// does nothing.
void ChromiumBrowser::Quit() {
    if (quit_ || !host_.Running()) {
        Gone();
        return;
    }
    rules_.AbortHeld();
    host_.Connection()->Send(S("Target.closeTarget"), {{S("targetId"), targetId_}});
}

HarLog ChromiumBrowser::HarSnapshot() { return har_->Snapshot(); }

HarTraffic* ChromiumBrowser::Traffic() { return har_.get(); }

// Builds one script and runs it in the named frame, or in the page when the name is empty or
// unknown. True means that the command was sent; the script swallows a failed fetch, so its
// outcome is not reported.
bool ChromiumBrowser::FetchFromPage(const PageFetchRequest& request) {
    if (quit_ || !host_.Running()) return false;
    // The values go in as JSON strings, so that nothing of them is read as script; the body
    // as base64, so that its bytes arrive as they are.
    auto quoted = [](const std::string& text) {
        // A QJsonDocument takes an array or an object but no bare string, so the text is wrapped
        // in an array and the brackets cut off. For a"b the array is ["a\"b"], 8 characters, and
        // mid(1, 6) leaves the quoted "a\"b".
        const QByteArray json =
            QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(json.mid(1, json.size() - 2));
    };
    QString headers;
    for (const auto& [name, value] : request.headers) {
        // The test for an empty name must come first, as front() on an empty string is undefined.
        if (name.empty() || name.front() == ':') continue;  // HTTP/2's own
        // Headers.append throws on a name or value it does not accept. A try around each call
        // loses that one header instead of the whole request.
        headers += S("try{h.append(") + quoted(name) + S(",") + quoted(value) + S(");}catch(e){}");
    }
    QString body = S("undefined");
    // atob gives one character for each byte, and the mapping turns its code back into the byte:
    // FF 00 travels as "/wA=" and arrives as 255, 0. As plain text, bytes that are not valid UTF-8
    // would be replaced.
    if (request.body)
        body = S("Uint8Array.from(atob(") + quoted(Base64Encoded(*request.body)) +
               S("),c=>c.charCodeAt(0))");
    // The function returns true at once rather than the promise, so the evaluation does not last
    // as long as the fetch. Reading arrayBuffer() takes the response to its end.
    const QString script =
        S("(()=>{const h=new Headers();") + headers + S("fetch(") + quoted(request.url) +
        S(",{method:") + quoted(request.method) + S(",headers:h,body:") + body +
        S(",credentials:'include'}).then(r=>r.arrayBuffer()).catch(()=>{});return true;})()");
    FrameState* frame = request.frameName.empty()
                            ? nullptr
                            : frames_.FindByName(QString::fromStdString(request.frameName));
    if (!frame || frame->id == targetId_) {
        host_.Connection()->Send(S("Runtime.evaluate"), {{S("expression"), script}}, session_);
        return true;
    }
    if (!frame->session.isEmpty() && frame->session != session_) {
        // A frame of another site has a renderer, and a session, of its own.
        host_.Connection()->Send(S("Runtime.evaluate"), {{S("expression"), script}},
                                 frame->session);
        return true;
    }
    // A frame in the top document's renderer: a world of its own in that frame, which fetches
    // as the frame's document (its origin, its cookies, its address as the referrer).
    std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
    // A context id holds only within the session that created it. The copy keeps both commands on
    // one session even if session_ has changed by the time the answer comes.
    const QString session = session_;
    host_.Connection()->Send(
        S("Page.createIsolatedWorld"),
        {{S("frameId"), frame->id}, {S("worldName"), S("quorvix-resend")}}, session,
        [weak, script, session](const DevToolsConnection::Reply& reply) {
            auto self = weak.lock();
            if (!self || self->quit_ || !self->host_.Running() || reply.error) return;
            const QJsonValue context = reply.result.value(S("executionContextId"));
            // A missing id reads as undefined, which fails this test; evaluating without an id
            // would run the script in the page's top document instead.
            if (!context.isDouble()) return;
            self->host_.Connection()->Send(S("Runtime.evaluate"),
                                           {{S("expression"), script}, {S("contextId"), context}},
                                           session);
        });
    return true;
}

// The setting is stored before the check, so it is kept even when false is returned. An empty
// throttle means no throttling for this browser, not a return to the host's setting, because
// ownNetwork_ stays true.
bool ChromiumBrowser::SetNetworkThrottle(const std::optional<NetworkThrottle>& throttle) {
    ownNetwork_ = true;
    network_ = throttle;
    if (quit_ || !host_.Running()) return false;
    // Every session has a network of its own: the page's, and each frame's in another renderer.
    // Frames that attach later, and a popup this browser adopts, get it at their set-up.
    const auto [method, params] = ChromiumHost::NetworkCommand(network_);
    for (const QString& session : host_.SessionsOf(this))
        host_.Connection()->Send(method, params, session);
    return true;
}

std::optional<NetworkThrottle> ChromiumBrowser::Network() const {
    return ownNetwork_ ? network_ : host_.Options().network;
}

void ChromiumBrowser::AddObserver(ProtocolObserver* observer) { observers_.push_back(observer); }

// Removes each occurrence, so one call is enough even for an observer added twice.
void ChromiumBrowser::RemoveObserver(ProtocolObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// --- Events -----------------------------------------------------------------------------------

void ChromiumBrowser::Fire(const BrowserEvent& event, BrowserEventAnswer& answer) {
    // A receiver may unadvise itself or drop the last reference to us while it runs.
    auto keep = shared_from_this();
    // The cookies are copied because a receiver may change sinks_ while it runs. With 1, 2 and 3
    // advised, if 1 unadvises 2, then 2 is skipped and 3 still called; a receiver added meanwhile
    // starts with the next event. All share one answer, so later receivers see what earlier ones
    // set.
    std::vector<std::uint32_t> cookies;
    for (const auto& [cookie, sink] : sinks_) cookies.push_back(cookie);
    for (std::uint32_t cookie : cookies) {
        auto it = sinks_.find(cookie);
        if (it != sinks_.end()) DeliverBrowserEvent(*it->second, event, answer);
    }
}

std::shared_ptr<Dispatch> ChromiumBrowser::DispatchOf(const QString& frameId) {
    if (frameId == targetId_) return shared_from_this();
    FrameState* f = Frame(frameId);
    return f ? f->dispatch : nullptr;
}

// Events are delivered after they happened, when the frame may already show another document. The
// innermost event's document therefore comes before the frame's current one.
std::shared_ptr<HtmlDocument> ChromiumBrowser::DocumentOf(const QString& frameId) {
    auto pinned = delivering_.find(frameId);
    if (pinned != delivering_.end() && !pinned->second.empty()) return pinned->second.back();
    return frames_.CurrentDocument(frameId);
}

// The dispatch holds the browser weakly, so a receiver that keeps a frame's dispatch does not keep
// the browser alive.
std::shared_ptr<Dispatch> ChromiumBrowser::MakeDispatch(const QString& frameId) {
    return std::make_shared<FrameDispatch>(weak_from_this(), frameId);
}

std::shared_ptr<ChromiumDocument> ChromiumBrowser::MakeDocument(
    const QString& frameId, const QString& loaderId, const std::optional<ResponseInfo>& response) {
    return std::make_shared<ChromiumDocument>(weak_from_this(), frameId, loaderId, response);
}

void ChromiumBrowser::DocumentCommitted(const QString& frameId, const QString& loaderId,
                                        const std::string& url) {
    completionCookies_->OnCommitted(frameId, loaderId, url);
}

void ChromiumBrowser::DocumentCookie(const QString& frameId, const QString& loaderId,
                                     const std::optional<QString>& cookie) {
    completionCookies_->OnDocumentCookie(frameId, loaderId, cookie);
}

void ChromiumBrowser::CompletionCookiesInto(const QString& frameId, const QString& loaderId,
                                            const std::string& url,
                                            const EventLine::Handle& entry) {
    completionCookies_->Into(frameId, loaderId, url, entry);
}

EventLine::Clock::time_point ChromiumBrowser::ArrivalTime() {
    DevToolsConnection* c = host_.Connection();
    return c ? c->CurrentMessageTime() : EventLine::Clock::now();
}

void ChromiumBrowser::ReadCookies(const std::string& url, const EventLine::Handle& entry) {
    DevToolsConnection* c = host_.Connection();
    if (quit_ || !c || !host_.Running()) {
        // An empty string means read and none found, while an unset value means not read yet.
        // Setting it here leaves the entry nothing to wait for.
        entry->Cookies() = std::string();
        return;
    }
    // Cookies are the browser process's: the call does not wait for a busy renderer.
    auto done = line_.Wait(entry, kCookieReadTimeoutMs, [](EventLine::Entry& e) {
        auto& cookies = e.Cookies();
        if (!cookies) cookies = std::string();
    });
    // The pending answer must not keep the entry alive. Whichever value is set first stays: an
    // answer that comes after the empty fallback changes nothing.
    std::weak_ptr<EventLine::Entry> weak = entry;
    c->Send(S("Network.getCookies"), {{S("urls"), QJsonArray{QString::fromStdString(url)}}},
            session_, [weak, done](const DevToolsConnection::Reply& r) {
                if (auto e = weak.lock()) {
                    auto& cookies = e->Cookies();
                    if (!cookies) {
                        cookies = r.error ? std::string()
                                          : CookieStringOf(r.result.value(S("cookies")).toArray())
                                                .value_or(std::string());
                    }
                }
                done();
            });
}

void ChromiumBrowser::Send(const QString& method, const QJsonObject& params, const QString& session,
                           DevToolsConnection::ReplyHandler onReply) {
    if (DevToolsConnection* c = host_.Connection())
        c->Send(method, params, session, std::move(onReply));
}

std::optional<QJsonObject> ChromiumBrowser::Call(const QString& method, const QJsonObject& params,
                                                 const QString& session, int timeoutMs) {
    DevToolsConnection* c = host_.Connection();
    return c ? c->Call(method, params, session, timeoutMs) : std::nullopt;
}

bool ChromiumBrowser::Open() const { return !quit_ && host_.Running(); }

// Completes an entry at the moment of delivery with its age and, for the top frame, its dispatch,
// pins its document for the time the receivers run, and then undoes both.
void ChromiumBrowser::Deliver(EventLine::Entry& entry) {
    // Gone sets quit_ before it flushes, so the flush must still get through here; other
    // deliveries after the end are dropped.
    if (quit_ && !line_.Flushing()) return;
    const auto age = EventLine::Clock::now() - entry.happened;
    // An event from 350 ms ago gets 350; a time that lies ahead of the clock counts as 0 rather
    // than as a negative age.
    const std::int64_t ageMs = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(age).count());
    // A navigation event of the top frame has the browser as its dispatch, only while it is
    // delivered.
    bool topDispatch = false;
    if (entry.event) {
        std::visit(
            [&](auto& e) {
                // Decided at compile time for each event type: those without a dispatch member
                // pass through unchanged.
                if constexpr (requires { e.dispatch; }) {
                    e.ageMs = ageMs;
                    if (!e.dispatch && entry.frameId == targetId_) {
                        e.dispatch = shared_from_this();
                        topDispatch = true;
                    }
                }
            },
            *entry.event);
    }
    auto keep = shared_from_this();
    const bool pin = entry.document != nullptr;
    // A stack, since a receiver may run a loop in which another event of the same frame is
    // delivered. While B is delivered inside A the frame answers with B's document, and afterwards
    // with A's again.
    if (pin) delivering_[entry.frameId].push_back(entry.document);
    if (entry.deliver) {
        entry.deliver(entry);
    } else if (entry.event) {
        Fire(*entry.event, entry.answer);
    }
    // The entry must not go on holding a strong pointer to the browser, which would keep it alive
    // for as long as the entry exists.
    if (topDispatch) {
        std::visit(
            [](auto& e) {
                if constexpr (requires { e.dispatch; }) e.dispatch.reset();
            },
            *entry.event);
    }
    if (pin) {
        // Looked up anew because receivers ran in between. Erasing the empty stack makes
        // DocumentOf answer with the current document again.
        auto it = delivering_.find(entry.frameId);
        if (it != delivering_.end()) {
            if (!it->second.empty()) it->second.pop_back();
            if (it->second.empty()) delivering_.erase(it);
        }
    }
}

void ChromiumBrowser::OnSessionEvent(const QString& method, const QJsonObject& params,
                                     const QString& session) {
    if (quit_) return;
    if (!observers_.empty()) {
        auto keep = shared_from_this();
        // Goes through a copy, as an observer may add or remove others while it runs; the search
        // skips one that was removed before its turn.
        for (ProtocolObserver* o : std::vector<ProtocolObserver*>(observers_)) {
            if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
                o->OnProtocolEvent(method, params, session);
        }
        // An observer may have ended the browser; the event must then not reach the pieces.
        if (quit_) return;
    }
    // While rules are armed every paused request is theirs first; they pass on what they leave.
    if (rules_.Armed() && method == QLatin1String("Fetch.requestPaused")) {
        rules_.OnRequestPaused(ParseRequestPaused(params), session);
        return;
    }
    RouteProtocolEvent({line_, frames_, requests_, listener_, *this}, method, params, session);
}

void ChromiumBrowser::OnFrameSessionAttached(const QString& session,
                                             const QJsonObject& targetInfo) {
    frames_.AddFrameSession(session, targetInfo.value(S("targetId")).toString(),
                            targetInfo.value(S("parentFrameId")).toString());
}

// For the page's own session this is the end of the browser, except during an adoption, when the
// old target closes while the browser lives on with another. For a frame's session, the pieces
// that keep something for it let go of it.
void ChromiumBrowser::OnSessionDetached(const QString& session) {
    if (session == session_) {
        if (!adopting_) Gone();
        return;
    }
    frames_.RemoveFrameSession(session);
    listener_.OnSessionDetached(session);
    completionCookies_->OnSessionGone(session);
}

// The order matters: quit_ goes first, so that a call from inside a receiver returns at once and
// the quit event is raised just once. The events still waiting come before it, so receivers hear
// of the end last.
void ChromiumBrowser::Gone(bool processEnded) {
    if (quit_) return;
    quit_ = true;
    host_.Forget(this);
    rules_.DropHeld();
    // What happened before the end still reaches the receivers, without what could not be read
    // any more.
    auto keep = shared_from_this();
    line_.Flush();
    // Comes after the flush, so that the documents are still there for the receivers of the last
    // events.
    frames_.ReleaseDocuments();
    BrowserEventAnswer ignored;
    Fire(BrowserQuitEvent{processEnded}, ignored);
}
