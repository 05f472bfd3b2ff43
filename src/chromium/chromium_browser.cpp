#include "chromium/chromium_browser.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include "chromium/chromium_document.h"
#include "chromium/chromium_host.h"

namespace {

QString S(const char* text) { return QString::fromLatin1(text); }

// A document read waits this long for a renderer that is busy; the program waits with it.
constexpr int kDocumentReadTimeoutMs = 2000;

// How long an announced request of a new frame waits for the frame to commit (which tells its
// name) before the name is asked of the parent's renderer.
constexpr int kNameWaitMs = 300;

std::string HeadersAsLines(const QJsonObject& headers) {
    std::string lines;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        lines += it.key().toStdString() + ": " + it.value().toString().toStdString() + "\r\n";
    }
    return lines;
}

// The "Name: value" lines that the user wrote, in order.
std::vector<std::pair<std::string, std::string>> ParseHeaderLines(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon != std::string::npos && colon > 0) {
            std::string name = line.substr(0, colon);
            std::string value = line.substr(colon + 1);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
            size_t v = value.find_first_not_of(" \t");
            value = v == std::string::npos ? std::string() : value.substr(v);
            if (!name.empty()) out.emplace_back(name, value);
        }
        pos = end + 1;
    }
    return out;
}

bool SameName(const QString& a, const std::string& b) {
    return a.compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

std::string SecurityText(const QJsonObject& response) {
    std::string text = response.value(S("securityState")).toString().toStdString();
    QJsonObject details = response.value(S("securityDetails")).toObject();
    if (!details.isEmpty()) {
        text += ": " + details.value(S("protocol")).toString().toStdString() + ", " +
                details.value(S("cipher")).toString().toStdString();
        QString group = details.value(S("keyExchangeGroup")).toString();
        if (!group.isEmpty()) text += ", " + group.toStdString();
    }
    return text;
}

std::optional<std::string> HeaderValue(const QJsonObject& headers, const char* name) {
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return it.value().toString().toStdString();
    }
    return std::nullopt;
}

// The name attribute of a DOM.describeNode answer.
QString NameAttribute(const QJsonObject& described) {
    QJsonArray attrs = described.value(S("node")).toObject().value(S("attributes")).toArray();
    for (qsizetype i = 0; i + 1 < attrs.size(); i += 2) {
        if (attrs[i].toString().compare(S("name"), Qt::CaseInsensitive) == 0)
            return attrs[i + 1].toString();
    }
    return {};
}

// The URL of a Network.Request, with its fragment.
std::string RequestUrl(const QJsonObject& request) {
    return (request.value(S("url")).toString() + request.value(S("urlFragment")).toString())
        .toStdString();
}

// The body of a Network.Request exactly as sent (its entries' bytes, not the string form);
// nothing for a request without one.
std::optional<std::string> RequestBody(const QJsonObject& request) {
    if (!request.value(S("hasPostData")).toBool() && !request.contains(S("postDataEntries")))
        return std::nullopt;
    std::string bytes;
    for (const QJsonValue& e : request.value(S("postDataEntries")).toArray()) {
        QByteArray b = QByteArray::fromBase64(e.toObject().value(S("bytes")).toString().toLatin1());
        bytes.append(b.constData(), static_cast<size_t>(b.size()));
    }
    return bytes;
}

ClickInfo ParseClick(const QJsonObject& o) {
    ClickInfo c;
    c.offsetX = o.value(S("x")).toInt();
    c.offsetY = o.value(S("y")).toInt();
    c.keyCode = o.value(S("key")).toInt();
    c.shift = o.value(S("shift")).toBool();
    c.ctrl = o.value(S("ctrl")).toBool();
    c.alt = o.value(S("alt")).toBool();
    auto text = [](const QJsonObject& obj, const char* key) -> std::optional<std::string> {
        QJsonValue v = obj.value(QLatin1String(key));
        if (!v.isString()) return std::nullopt;
        return v.toString().toStdString();
    };
    for (const QJsonValue& v : o.value(S("chain")).toArray()) {
        QJsonObject e = v.toObject();
        ClickElementInfo el;
        el.tag = text(e, "tag");
        el.id = text(e, "id");
        el.className = text(e, "cls");
        el.title = text(e, "title");
        if (e.contains(S("input"))) {
            QJsonObject i = e.value(S("input")).toObject();
            el.input = InputProperties{text(i, "name"), text(i, "type")};
        }
        if (e.contains(S("anchor"))) {
            QJsonObject a = e.value(S("anchor")).toObject();
            el.anchor = AnchorProperties{text(a, "href"), text(a, "name"), text(a, "target")};
        }
        if (e.contains(S("form"))) {
            QJsonObject f = e.value(S("form")).toObject();
            el.form = FormProperties{text(f, "name"), text(f, "action"), text(f, "method")};
        }
        c.chain.push_back(std::move(el));
    }
    return c;
}

}  // namespace

std::shared_ptr<HtmlDocument> FrameDispatch::Document() {
    auto b = browser_.lock();
    return b ? b->DocumentOf(frameId_) : nullptr;
}

ChromiumBrowser::ChromiumBrowser(ChromiumHost& host, QString targetId, QString session)
    : host_(host),
      targetId_(std::move(targetId)),
      session_(std::move(session)),
      holding_(host.RequestHolding()),
      intercepting_(holding_) {
    FrameState& top = frames_[targetId_];
    top.id = targetId_;
    top.session = session_;
    top.order = nextOrder_++;
    sessionRoots_[session_] = targetId_;
}

ChromiumBrowser::~ChromiumBrowser() {
    host_.Forget(this);
    // Let go without closing: the window stays open, untraced, as a released browser does.
    if (!quit_ && host_.Running()) {
        host_.Connection()->Send(S("Target.detachFromTarget"), {{S("sessionId"), session_}});
    }
}

// --- Browser --------------------------------------------------------------------------------

std::shared_ptr<HtmlDocument> ChromiumBrowser::Document() { return DocumentOf(targetId_); }

std::uint32_t ChromiumBrowser::Advise(BrowserEvents& events) {
    std::uint32_t cookie = nextCookie_++;
    sinks_[cookie] = &events;
    return cookie;
}

bool ChromiumBrowser::Unadvise(std::uint32_t cookie) { return sinks_.erase(cookie) > 0; }

void ChromiumBrowser::SetVisible(bool) {
    // The page target has its window from creation on; there is nothing to show.
}

void ChromiumBrowser::GoHome() {
    NavigateRequest r;
    r.url = host_.Options().homePage.empty() ? "about:blank" : host_.Options().homePage;
    Navigate2(r);
}

void ChromiumBrowser::Navigate2(const NavigateRequest& request) {
    if (quit_ || !host_.Running()) return;
    QString frameId = targetId_;
    if (!request.targetFrame.empty() && request.targetFrame != "_top" &&
        request.targetFrame != "_self" && request.targetFrame != "_parent") {
        const QString wanted = QString::fromStdString(request.targetFrame);
        for (const auto& [id, f] : frames_) {
            if (id != targetId_ && f.name == wanted) {
                frameId = id;
                break;
            }
        }
    }
    FrameState* f = Frame(frameId);
    const QString session = f && !f->session.isEmpty() ? f->session : session_;
    if (request.postData || !request.headers.empty()) {
        rewrite_ = PendingRewrite{frameId, request.postData, request.headers};
    } else {
        rewrite_.reset();
    }
    QJsonObject params{{S("url"), QString::fromStdString(request.url)}};
    if (frameId != targetId_) params.insert(S("frameId"), frameId);
    // A request to rewrite must be paused: the navigation starts once the interception is on.
    std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
    ApplyInterception([weak, params, session] {
        auto self = weak.lock();
        if (!self || self->quit_ || !self->host_.Running()) return;
        // Never waits: the answer comes only after the request, which may be held at a break.
        self->host_.Connection()->Send(S("Page.navigate"), params, session);
    });
}

void ChromiumBrowser::SetHolding(bool hold) {
    holding_ = hold;
    ApplyInterception();
}

void ChromiumBrowser::ApplyInterception(std::function<void()> then) {
    const bool wanted = holding_ || rewrite_.has_value();
    DevToolsConnection* c = host_.Connection();
    if (wanted == intercepting_ || quit_ || !c) {
        if (then) then();
        return;
    }
    intercepting_ = wanted;
    std::vector<QString> sessions{session_};
    sessions.insert(sessions.end(), frameSessions_.begin(), frameSessions_.end());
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

void ChromiumBrowser::Quit() {
    if (quit_ || !host_.Running()) {
        Gone();
        return;
    }
    host_.Connection()->Send(S("Target.closeTarget"), {{S("targetId"), targetId_}});
}

// --- Events -----------------------------------------------------------------------------------

void ChromiumBrowser::Fire(int dispid, BrowserEventArgs& args) {
    // A receiver may unadvise itself or drop the last reference to us while it runs.
    auto keep = shared_from_this();
    std::vector<std::uint32_t> cookies;
    for (const auto& [cookie, sink] : sinks_) cookies.push_back(cookie);
    for (std::uint32_t cookie : cookies) {
        auto it = sinks_.find(cookie);
        if (it != sinks_.end()) it->second->InvokeBrowserEvent(dispid, args);
    }
}

FrameState* ChromiumBrowser::Frame(const QString& frameId) {
    auto it = frames_.find(frameId);
    return it == frames_.end() ? nullptr : &it->second;
}

FrameState& ChromiumBrowser::EnsureFrame(const QString& frameId, const QString& parentId,
                                         const QString& session) {
    auto [it, added] = frames_.try_emplace(frameId);
    FrameState& f = it->second;
    if (added) {
        f.id = frameId;
        f.order = nextOrder_++;
        f.session = session;
    }
    if (!parentId.isEmpty()) f.parentId = parentId;
    if (frameId != targetId_ && !f.dispatch) {
        f.dispatch = std::make_shared<FrameDispatch>(weak_from_this(), frameId);
    }
    return f;
}

std::shared_ptr<Dispatch> ChromiumBrowser::DispatchOf(const QString& frameId) {
    if (frameId == targetId_) return shared_from_this();
    FrameState* f = Frame(frameId);
    return f ? f->dispatch : nullptr;
}

std::shared_ptr<HtmlDocument> ChromiumBrowser::DocumentOf(const QString& frameId) {
    FrameState* f = Frame(frameId);
    if (!f || f->loaderId.isEmpty() || quit_) return nullptr;
    if (!f->document) f->document = std::make_shared<ChromiumDocument>(weak_from_this(), frameId);
    return f->document;
}

std::vector<QString> ChromiumBrowser::ChildFrames(const QString& frameId) {
    std::vector<const FrameState*> children;
    for (const auto& [id, f] : frames_) {
        if (f.parentId == frameId) children.push_back(&f);
    }
    std::sort(children.begin(), children.end(),
              [](const FrameState* a, const FrameState* b) { return a->order < b->order; });
    std::vector<QString> ids;
    for (const FrameState* f : children) ids.push_back(f->id);
    return ids;
}

std::optional<QJsonObject> ChromiumBrowser::EvaluateInFrame(const QString& frameId,
                                                            const QString& expression) {
    FrameState* f = Frame(frameId);
    if (!f || quit_ || !host_.Running()) return std::nullopt;
    DevToolsConnection* c = host_.Connection();
    const QString session = f->session.isEmpty() ? session_ : f->session;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (f->worldContext == 0) {
            auto world = c->Call(S("Page.createIsolatedWorld"),
                                 {{S("frameId"), frameId}, {S("worldName"), S(kWorldName)}},
                                 session, kDocumentReadTimeoutMs);
            f = Frame(frameId);
            if (!world || !f) return std::nullopt;
            f->worldContext = world->value(S("executionContextId")).toInt();
            contextFrames_[{session, f->worldContext}] = frameId;
        }
        auto r = c->Call(S("Runtime.evaluate"),
                         {{S("expression"), expression},
                          {S("contextId"), f->worldContext},
                          {S("returnByValue"), true}},
                         session, kDocumentReadTimeoutMs);
        f = Frame(frameId);
        if (!f) return std::nullopt;
        if (r && !r->contains(S("exceptionDetails"))) {
            return r->value(S("result")).toObject().value(S("value")).toObject();
        }
        f->worldContext = 0;  // the context went away with its document: make a new one
    }
    return std::nullopt;
}

void ChromiumBrowser::InstallListener(const QString& frameId) {
    FrameState* f = Frame(frameId);
    if (!f || f->loaderId.isEmpty() || quit_ || !host_.Running()) return;
    if (f->listen != FrameState::ListenState::None) return;
    // Set up once the document is parsed rather than in every new document: off the path of the
    // page's requests, and not in the empty documents that new frames start with.
    DevToolsConnection* c = host_.Connection();
    const QString session = f->session.isEmpty() ? session_ : f->session;
    const QString script = QString::fromUtf8(kClickListenerScript);
    f->listen = FrameState::ListenState::Pending;
    if (session != session_ && listenerSessions_.insert(session).second) {
        for (const auto& [method, params] : ChromiumHost::ListenerDomains())
            c->Send(method, params, session);
    }
    const QString loader = f->loaderId;
    std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
    auto done = [weak, frameId, loader](const DevToolsConnection::Reply& r) {
        auto self = weak.lock();
        FrameState* g = self ? self->Frame(frameId) : nullptr;
        if (g && g->loaderId == loader && !r.error) g->listen = FrameState::ListenState::Done;
    };
    auto evaluate = [c, session, script, done](int context) {
        c->Send(S("Runtime.evaluate"), {{S("expression"), script}, {S("contextId"), context}},
                session, done);
    };
    if (f->worldContext != 0) {
        evaluate(f->worldContext);
        return;
    }
    c->Send(S("Page.createIsolatedWorld"),
            {{S("frameId"), frameId}, {S("worldName"), S(kWorldName)}}, session,
            [weak, frameId, session, loader, evaluate](const DevToolsConnection::Reply& r) {
                auto self = weak.lock();
                FrameState* g = self ? self->Frame(frameId) : nullptr;
                if (r.error || !g || g->loaderId != loader) return;
                const int context = r.result.value(S("executionContextId")).toInt();
                self->contextFrames_[{session, context}] = frameId;
                if (g->worldContext == 0) g->worldContext = context;
                evaluate(context);
            });
}

bool ChromiumBrowser::Listening(const QString& frameId) {
    FrameState* f = Frame(frameId);
    return f && f->listen == FrameState::ListenState::Done;
}

const ClickInfo* ChromiumBrowser::CurrentClick(const QString& frameId) const {
    auto it = currentClicks_.find(frameId);
    return it == currentClicks_.end() ? nullptr : &it->second;
}

void ChromiumBrowser::OnSessionEvent(const QString& method, const QJsonObject& params,
                                     const QString& session) {
    if (quit_) return;
    if (method == QLatin1String("Fetch.requestPaused")) {
        OnRequestPaused(params, session);
    } else if (method == QLatin1String("Page.frameNavigated")) {
        OnFrameNavigated(params.value(S("frame")).toObject(), session);
    } else if (method == QLatin1String("Page.frameStoppedLoading")) {
        OnFrameStoppedLoading(params.value(S("frameId")).toString());
    } else if (method == QLatin1String("Page.frameAttached")) {
        const QString frameId = params.value(S("frameId")).toString();
        EnsureFrame(frameId, params.value(S("parentFrameId")).toString(), session);
        // A held request needs the name at once; an announced one can wait for the commit.
        if (intercepting_) AskFrameName(frameId, session);
    } else if (method == QLatin1String("Page.frameDetached")) {
        OnFrameDetached(params.value(S("frameId")).toString(),
                        params.value(S("reason")).toString());
    } else if (method == QLatin1String("Network.requestWillBeSent")) {
        OnRequestWillBeSent(params, session);
    } else if (method == QLatin1String("Network.responseReceived")) {
        if (params.value(S("type")).toString() != S("Document")) return;
        QJsonObject response = params.value(S("response")).toObject();
        QJsonObject headers = response.value(S("headers")).toObject();
        ResponseInfo info{SecurityText(response),
                          response.value(S("mimeType")).toString().toStdString(),
                          HeaderValue(headers, "Last-Modified")};
        responses_[params.value(S("loaderId")).toString()] = std::move(info);
    } else if (method == QLatin1String("Page.domContentEventFired")) {
        // The window's document is parsed: its title is there. The other frames listen once
        // someone advises their document.
        auto root = sessionRoots_.find(session);
        if (root != sessionRoots_.end() && root->second == targetId_) InstallListener(targetId_);
    } else if (method == QLatin1String("Page.loadEventFired")) {
        // The load event of the session's own top document: complete, as its frames are (they
        // load before it). frameStoppedLoading, which comes some time later, finds it done.
        auto root = sessionRoots_.find(session);
        if (root != sessionRoots_.end()) OnFrameStoppedLoading(root->second);
    } else if (method == QLatin1String("Runtime.bindingCalled")) {
        OnBindingCalled(params, session);
    }
}

void ChromiumBrowser::AskFrameName(const QString& frameId, const QString& ownerSession) {
    FrameState* f = Frame(frameId);
    if (!f || f->nameAsked || f->nameKnown || frameId == targetId_) return;
    f->nameAsked = true;
    // A frame that has not committed a document yet: its name is its element's name attribute,
    // which only the parent's renderer knows. Asked without waiting, so that the other frames'
    // requests go on meanwhile.
    DevToolsConnection* c = host_.Connection();
    std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
    auto resolve = [weak, frameId](const QString& name) {
        if (auto self = weak.lock()) self->FrameNameKnown(frameId, name);
    };
    c->Send(S("DOM.getFrameOwner"), {{S("frameId"), frameId}}, ownerSession,
            [c, ownerSession, resolve](const DevToolsConnection::Reply& owner) {
                if (owner.error) {
                    resolve({});
                    return;
                }
                c->Send(S("DOM.describeNode"),
                        {{S("backendNodeId"), owner.result.value(S("backendNodeId")).toInt()}},
                        ownerSession, [resolve](const DevToolsConnection::Reply& node) {
                            resolve(node.error ? QString() : NameAttribute(node.result));
                        });
            });
    // A renderer that does not answer must not hold the request for ever.
    QTimer::singleShot(kDocumentReadTimeoutMs, c, [resolve] { resolve({}); });
}

void ChromiumBrowser::FrameNameKnown(const QString& frameId, const QString& name) {
    auto keep = shared_from_this();
    FrameState* f = Frame(frameId);
    if (f && !f->nameKnown) {
        f->nameKnown = true;
        if (f->name.isEmpty()) f->name = name;
        auto waiting = std::move(f->waitingPauses);
        f->waitingPauses.clear();
        for (const auto& [params, session] : waiting) {
            if (quit_) return;
            OnRequestPaused(params, session);
        }
    }
    if (!quit_) AnnounceWaiting(frameId);
}

void ChromiumBrowser::AnnounceWaiting(const QString& frameId) {
    FrameState* f = Frame(frameId);
    if (!f || !f->waitingAnnouncement) return;
    auto [params, session] = std::move(*f->waitingAnnouncement);
    f->waitingAnnouncement.reset();
    AnnounceSentRequest(params, session);
}

void ChromiumBrowser::OnRequestWillBeSent(const QJsonObject& params, const QString& session) {
    // Only navigations: their request is the document's loader. A paused request is announced
    // when it pauses; a redirect hop was announced with its first request.
    const QString requestId = params.value(S("requestId")).toString();
    if (intercepting_ || params.value(S("type")).toString() != S("Document") ||
        params.value(S("loaderId")).toString() != requestId ||
        params.contains(S("redirectResponse")) || decisions_.count(requestId)) {
        return;
    }
    const QString frameId = params.value(S("frameId")).toString();
    if (frameId != targetId_) {
        FrameState& f = EnsureFrame(frameId, {}, QString());
        if (f.name.isEmpty() && !f.nameKnown) {
            // The event waits for the frame's name, the request does not. A request that
            // replaced a waiting one announces that one first.
            if (f.waitingAnnouncement) {
                AnnounceWaiting(frameId);
                if (quit_) return;
            }
            if (FrameState* g = Frame(frameId); g && !g->nameKnown) {
                // The parent's renderer is asked only for a frame that does not commit soon:
                // asking costs the loading page time, and the committed frame has its name.
                g->waitingAnnouncement.emplace(params, session);
                std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
                QTimer::singleShot(
                    kNameWaitMs, host_.Connection(), [weak, frameId, session, requestId] {
                        auto self = weak.lock();
                        FrameState* w = self ? self->Frame(frameId) : nullptr;
                        if (w && w->waitingAnnouncement &&
                            w->waitingAnnouncement->first.value(S("requestId")) == requestId)
                            self->AskFrameName(frameId, session);
                    });
                return;
            }
        }
    }
    AnnounceSentRequest(params, session);
}

void ChromiumBrowser::AnnounceSentRequest(const QJsonObject& params, const QString& session) {
    const QString requestId = params.value(S("requestId")).toString();
    const QString frameId = params.value(S("frameId")).toString();
    QJsonObject request = params.value(S("request")).toObject();
    std::optional<std::string> body = RequestBody(request);
    if (body && body->empty() && request.value(S("hasPostData")).toBool()) {
        // Too large to come with the event.
        if (auto r = host_.Connection()->Call(S("Network.getRequestPostData"),
                                              {{S("requestId"), requestId}}, session,
                                              kDocumentReadTimeoutMs)) {
            QString data = r->value(S("postData")).toString();
            QByteArray bytes = r->value(S("base64Encoded")).toBool()
                                   ? QByteArray::fromBase64(data.toLatin1())
                                   : data.toUtf8();
            body = std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
        }
        if (quit_) return;
    }
    auto keep = shared_from_this();
    const bool cancel =
        AnnounceRequest(frameId, request, std::move(body), request.value(S("headers")).toObject());
    decisions_[requestId] = cancel;
    if (cancel && !quit_ && host_.Running()) {
        // Already on its way: stopped as far as it still can be.
        FrameState* f = Frame(frameId);
        const QString owner = f && !f->session.isEmpty() ? f->session : session;
        host_.Connection()->Send(S("Page.stopLoading"), {}, owner);
    }
}

bool ChromiumBrowser::AnnounceRequest(const QString& frameId, const QJsonObject& request,
                                      std::optional<std::string> body, const QJsonObject& headers) {
    EnsureFrame(frameId, {}, frameId == targetId_ ? session_ : QString());
    BrowserEventArgs args;
    args.dispatch = DispatchOf(frameId);
    args.url = RequestUrl(request);
    if (FrameState* f = Frame(frameId)) args.targetFrameName = f->name.toStdString();
    args.postData = std::move(body);
    args.headers = HeadersAsLines(headers);
    bool cancel = false;
    args.cancel = &cancel;
    if (FrameState* f = Frame(frameId)) f->beforeRaised = true;
    auto keep = shared_from_this();
    Fire(kDispBeforeNavigate2, args);
    if (cancel) {
        if (FrameState* f = Frame(frameId)) f->beforeRaised = false;
    }
    return cancel;
}

void ChromiumBrowser::OnRequestPaused(const QJsonObject& params, const QString& session) {
    DevToolsConnection* c = host_.Connection();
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

    if (frameId != targetId_) {
        FrameState& f = EnsureFrame(frameId, {}, QString());
        if (f.name.isEmpty() && !f.nameKnown) {
            // Held until the frame's name is known; its document and its parent's wait for it.
            f.beforeRaised = true;
            f.waitingPauses.emplace_back(params, session);
            AskFrameName(frameId, session);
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
                if (SameName(it.key(), name)) {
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

    auto keep = shared_from_this();
    const bool cancel = AnnounceRequest(frameId, request, std::move(body), headers);
    if (!networkId.isEmpty()) decisions_[networkId] = cancel;
    if (quit_) return;
    if (cancel) {
        fail();
    } else {
        goOn(overrides);
    }
    // The rewrite was the only reason to pause: the next requests run on.
    if (rewritten) ApplyInterception();
}

void ChromiumBrowser::OnFrameNavigated(const QJsonObject& frameJson, const QString& session) {
    const QString frameId = frameJson.value(S("id")).toString();
    if (FrameState* waiting = Frame(frameId); waiting && waiting->waitingAnnouncement) {
        // Its name did not come before its document: the committed frame has it.
        auto keep = shared_from_this();
        if (waiting->name.isEmpty()) waiting->name = frameJson.value(S("name")).toString();
        AnnounceWaiting(frameId);
        if (quit_) return;
    }
    FrameState& f = EnsureFrame(frameId, frameJson.value(S("parentId")).toString(), session);
    f.session = session;
    f.name = frameJson.value(S("name")).toString();
    f.url = frameJson.value(S("url")).toString() + frameJson.value(S("urlFragment")).toString();
    f.loaderId = frameJson.value(S("loaderId")).toString();
    f.document.reset();
    f.worldContext = 0;
    f.listen = FrameState::ListenState::None;
    f.topWaiting = false;
    auto r = responses_.find(f.loaderId);
    if (r != responses_.end()) {
        f.response = std::move(r->second);
        responses_.erase(r);
    } else {
        f.response.reset();
    }
    // The frames of the previous document are gone with it.
    for (const QString& child : ChildFrames(frameId)) DropFrame(child);
    auto keep = shared_from_this();
    const std::string url = f.url.toStdString();
    if (!f.beforeRaised) {
        // A navigation without a network request (about:blank, data:): announce it all the same.
        BrowserEventArgs before;
        before.dispatch = DispatchOf(frameId);
        before.url = url;
        before.targetFrameName = f.name.toStdString();
        before.headers = std::string();
        bool cancel = false;
        before.cancel = &cancel;
        Fire(kDispBeforeNavigate2, before);
        if (quit_) return;
    }
    FrameState* g = Frame(frameId);
    if (!g) return;
    g->beforeRaised = false;
    g->committed = true;
    BrowserEventArgs args;
    args.dispatch = DispatchOf(frameId);
    args.url = url;
    Fire(kDispNavigateComplete2, args);
}

bool ChromiumBrowser::FramesStillLoading(const QString& frameId) {
    for (const QString& child : ChildFrames(frameId)) {
        FrameState* c = Frame(child);
        if (!c) continue;
        if (c->committed || c->beforeRaised || c->topWaiting || c->waitingAnnouncement ||
            FramesStillLoading(child))
            return true;
    }
    return false;
}

void ChromiumBrowser::OnFrameStoppedLoading(const QString& frameId) {
    FrameState* f = Frame(frameId);
    if (!f || !f->committed) return;
    if (FramesStillLoading(frameId)) {
        // A document is complete after its frames, also those in other processes.
        f->topWaiting = true;
        return;
    }
    RaiseDocumentComplete(*f);
}

void ChromiumBrowser::RaiseDocumentComplete(FrameState& frame) {
    frame.committed = false;
    frame.topWaiting = false;
    const QString id = frame.id;
    const QString parent = frame.parentId;
    // Not waited for: the world takes the renderer some milliseconds to make, and a click
    // comes later than that. Subframes listen once their document is advised.
    if (id == targetId_) InstallListener(id);
    FrameState* f = Frame(id);
    if (!f || quit_) return;
    BrowserEventArgs args;
    args.dispatch = DispatchOf(id);
    args.url = f->url.toStdString();
    auto keep = shared_from_this();
    Fire(kDispDocumentComplete, args);
    if (quit_) return;
    CompleteIfReady(parent);
}

void ChromiumBrowser::CompleteIfReady(const QString& frameId) {
    if (frameId.isEmpty()) return;
    FrameState* f = Frame(frameId);
    if (!f) return;
    if (f->topWaiting && !FramesStillLoading(frameId)) {
        RaiseDocumentComplete(*f);
    }
}

void ChromiumBrowser::DropFrame(const QString& frameId) {
    for (const QString& child : ChildFrames(frameId)) DropFrame(child);
    frames_.erase(frameId);
}

void ChromiumBrowser::OnFrameDetached(const QString& frameId, const QString& reason) {
    // A swap moves the frame to another process; it lives on there under the same id.
    if (reason == S("swap")) return;
    FrameState* f = Frame(frameId);
    if (!f || frameId == targetId_) return;
    const QString parent = f->parentId;
    DropFrame(frameId);
    CompleteIfReady(parent);
}

void ChromiumBrowser::OnBindingCalled(const QJsonObject& params, const QString& session) {
    if (params.value(S("name")).toString() != S(kEventBinding)) return;
    QJsonObject payload =
        QJsonDocument::fromJson(params.value(S("payload")).toString().toUtf8()).object();
    if (payload.value(S("kind")).toString() == S("title")) {
        QString title = payload.value(S("title")).toString();
        if (title == title_) return;
        title_ = title;
        BrowserEventArgs args;
        args.text = title.toStdString();
        Fire(kDispTitleChange, args);
        return;
    }
    auto ctx = contextFrames_.find({session, params.value(S("executionContextId")).toInt()});
    if (ctx == contextFrames_.end()) return;
    const QString frameId = ctx->second;
    FrameState* f = Frame(frameId);
    if (!f || !f->document) return;  // nobody has asked for the document, so nobody listens
    std::shared_ptr<ChromiumDocument> document = f->document;
    auto keep = shared_from_this();
    currentClicks_[frameId] = ParseClick(payload);
    document->DeliverClick();
    currentClicks_.erase(frameId);
}

void ChromiumBrowser::OnFrameSessionAttached(const QString& session,
                                             const QJsonObject& targetInfo) {
    frameSessions_.insert(session);
    const QString frameId = targetInfo.value(S("targetId")).toString();
    sessionRoots_[session] = frameId;
    FrameState& f = EnsureFrame(frameId, targetInfo.value(S("parentFrameId")).toString(), session);
    f.session = session;
    f.worldContext = 0;
}

void ChromiumBrowser::OnSessionDetached(const QString& session) {
    if (session == session_) {
        if (!adopting_) Gone();
        return;
    }
    frameSessions_.erase(session);
    listenerSessions_.erase(session);
    sessionRoots_.erase(session);
}

void ChromiumBrowser::OnPopupAttached(const QString& session, const QJsonObject& targetInfo) {
    const QString popupTarget = targetInfo.value(S("targetId")).toString();
    DevToolsConnection* c = host_.Connection();
    std::shared_ptr<Browser> newWindow;
    bool cancel = false;
    BrowserEventArgs args;
    args.cancel = &cancel;
    args.newWindow = &newWindow;
    auto keep = shared_from_this();
    Fire(kDispNewWindow2, args);
    auto adopter = std::dynamic_pointer_cast<ChromiumBrowser>(newWindow);
    if (cancel || !host_.Running()) {
        if (adopter && adopter.get() != this) adopter->Quit();
        host_.Discard(session, targetInfo);
        return;
    }
    if (adopter && !adopter->HasQuit() && adopter.get() != this) {
        adopter->Adopt(popupTarget, session);
        return;
    }
    // Nobody takes the window: it runs on untraced.
    c->Send(S("Runtime.runIfWaitingForDebugger"), {}, session);
    c->Send(S("Target.detachFromTarget"), {{S("sessionId"), session}});
}

void ChromiumBrowser::Adopt(const QString& targetId, const QString& session) {
    DevToolsConnection* c = host_.Connection();
    // Our own blank window goes; its end must not look like ours.
    adopting_ = true;
    const QString oldTarget = targetId_;
    const QString oldSession = session_;
    host_.UnbindSession(oldSession);
    c->Send(S("Target.closeTarget"), {{S("targetId"), oldTarget}});
    frames_.clear();
    responses_.clear();
    decisions_.clear();
    contextFrames_.clear();
    listenerSessions_.clear();
    sessionRoots_.clear();
    rewrite_.reset();
    targetId_ = targetId;
    session_ = session;
    sessionRoots_[session_] = targetId_;
    FrameState& top = frames_[targetId_];
    top.id = targetId_;
    top.session = session_;
    top.order = nextOrder_++;
    adopting_ = false;
    host_.BindSession(session_, this);
    intercepting_ = holding_;
    host_.SetUpSession(session_, ChromiumHost::SetUp::AfterInterception, intercepting_);
}

void ChromiumBrowser::Gone() {
    if (quit_) return;
    quit_ = true;
    host_.Forget(this);
    for (auto& [id, f] : frames_) f.document.reset();
    BrowserEventArgs args;
    auto keep = shared_from_this();
    Fire(kDispOnQuit, args);
}
