#include "chromium/page_listener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <memory>

#include "chromium/chromium_document.h"
#include "chromium/chromium_host.h"
#include "chromium/protocol_values.h"

namespace {
// The listener script's own name (the sourceURL at its end): the one script whose debugger
// statement pauses.
constexpr char kListenerScriptUrl[] = "quorvix-listener";
}  // namespace

const char kClickListenerScript[] = R"JS((() => {
  if (globalThis.__quorvixListening) return;
  globalThis.__quorvixListening = true;
  const text = (v) => (typeof v === 'string' ? v : '');
  const send = (message) => {
    const binding = globalThis.__quorvixEvent;
    if (typeof binding === 'function') binding(JSON.stringify(message));
  };
  // At the window in the capture phase: before the page's own listeners, but for those that
  // the page set on its window before the document was parsed.
  window.addEventListener('click', (e) => {
    const chain = [];
    let el = e.target;
    if (el && !(el instanceof Element)) el = el.parentElement;
    for (; el; el = el.parentElement) {
      const tag = el.tagName;
      const item = {tag, id: text(el.id), cls: text(el.getAttribute('class') || ''),
                    title: text(el.title)};
      if (tag === 'INPUT') item.input = {name: text(el.name), type: text(el.type)};
      if (tag === 'A' || tag === 'AREA')
        item.anchor = {href: text(el.href), name: text(el.getAttribute('name') || ''),
                       target: text(el.target)};
      if (tag === 'FORM')
        item.form = {name: text(el.getAttribute('name') || ''), action: text(el.action),
                     method: text(el.method)};
      chain.push(item);
    }
    send({kind: 'click', x: e.offsetX, y: e.offsetY, shift: e.shiftKey, ctrl: e.ctrlKey,
          alt: e.altKey, key: 0, chain});
    // While clicks are held the renderer pauses here, after the report and before the page
    // sees the click; without the debugger on this does nothing.
    debugger;
  }, true);
  // The window's title: once the document is parsed, then whenever it changes.
  if (window === window.top) {
    let last = null;
    const report = () => {
      const t = document.title;
      if (t !== last) { last = t; send({kind: 'title', title: t}); }
    };
    const watch = () => {
      report();
      if (document.head)
        new MutationObserver(report).observe(document.head,
            {subtree: true, childList: true, characterData: true});
    };
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watch);
    else watch();
  }
})();
//# sourceURL=quorvix-listener)JS";

namespace {

// An evaluation waits this long for a renderer that is busy; the program waits with it.
constexpr int kEvaluateTimeoutMs = 2000;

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

PageListener::PageListener(EventLine& line, SessionSender& sender, BrowserScope& scope,
                           FrameTree& frames, Neighbours& neighbours, bool holding)
    : line_(line),
      sender_(sender),
      scope_(scope),
      frames_(frames),
      neighbours_(neighbours),
      holding_(holding) {
    if (holding_) holdingSessions_.insert(scope_.TopSession());
}

void PageListener::Reset() {
    contextFrames_.clear();
    listenerSessions_.clear();
    heldClicks_.clear();
    // The new target's session is set up with the host's holding, which is ours.
    holdingSessions_.clear();
    if (holding_) holdingSessions_.insert(scope_.TopSession());
}

void PageListener::OnSessionDetached(const QString& session) {
    listenerSessions_.erase(session);
    holdingSessions_.erase(session);
    heldClicks_.erase(session);
    OnContextsCleared(session);
}

void PageListener::OnContextCreated(const ContextCreated& context, const QString& session) {
    if (context.name != S(kWorldName)) return;
    const QString& frameId = context.frameId;
    FrameState* f = frames_.Frame(frameId);
    if (!f) return;
    // Made as the document was: after its commit, so the frame shows it now.
    const int id = context.id;
    contextFrames_[{session, id}] = {frameId, f->loaderId};
    if (f->worldContext == 0) f->worldContext = id;
}

void PageListener::OnContextDestroyed(int contextId, const QString& session) {
    contextFrames_.erase({session, contextId});
}

void PageListener::OnContextsCleared(const QString& session) {
    for (auto it = contextFrames_.begin(); it != contextFrames_.end();) {
        if (it->first.first == session) {
            it = contextFrames_.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<std::pair<QString, QJsonObject>> PageListener::HoldCommands(bool hold) {
    if (!hold) return {{S("Debugger.disable"), {}}};
    // Scripts the debugger need not keep for us may be collected, and a page's own debugger
    // statements (any script but ours, anonymous ones too) pass as they do without a debugger.
    const QString notOurs = S("^(?!") + S(kListenerScriptUrl) + S("$)");
    return {
        {S("Debugger.enable"), {{S("maxScriptsCacheSize"), 0}}},
        {S("Debugger.setBlackboxPatterns"),
         {{S("patterns"), QJsonArray{notOurs}}, {S("skipAnonymous"), true}}},
    };
}

void PageListener::Send(const std::vector<std::pair<QString, QJsonObject>>& commands,
                        const QString& session) {
    if (!sender_.Open()) return;
    for (const auto& [method, params] : commands) sender_.Send(method, params, session);
}

void PageListener::SetHolding(bool hold) {
    if (hold == holding_) return;
    holding_ = hold;
    std::set<QString> sessions = listenerSessions_;
    sessions.insert(scope_.TopSession());
    for (const QString& session : sessions) {
        if (hold) {
            if (holdingSessions_.insert(session).second) Send(HoldCommands(true), session);
        } else {
            // A click held now keeps its renderer paused until it is delivered (Release).
            StopHoldingIfOff(session);
        }
    }
}

void PageListener::OnPaused(const QString& session) {
    auto held = heldClicks_.find(session);
    if (held != heldClicks_.end()) {
        held->second.paused = true;
        return;
    }
    // Not a click on its way (its delivery ended before the pause came, or a page script that
    // took our script's name): the renderer goes on.
    Send({{S("Debugger.resume"), {}}}, session);
}

void PageListener::Release(const QString& session) {
    auto held = heldClicks_.find(session);
    if (held == heldClicks_.end() || --held->second.clicks > 0) return;
    const HeldClick click = held->second;
    heldClicks_.erase(held);
    if (click.paused && sender_.Open()) {
        // A click held longer than the browser's few seconds of user activation would lose it,
        // and with it the popups and other things that the page may do only for a click: the
        // clicked document gets it again as the click goes on. The renderer takes a resume
        // before commands sent ahead of it, so it goes on only once the activation is there.
        sender_.Send(
            S("Runtime.evaluate"),
            {{S("expression"), S("0")}, {S("contextId"), click.context}, {S("userGesture"), true}},
            session,
            [life = scope_.Lifetime(), self = this, session](const DevToolsConnection::Reply&) {
                if (auto keep = life.lock()) {
                    self->Send({{S("Debugger.resume"), {}}}, session);
                    self->StopHoldingIfOff(session);
                }
            });
        return;
    }
    StopHoldingIfOff(session);
}

void PageListener::StopHoldingIfOff(const QString& session) {
    if (!holding_ && !heldClicks_.count(session) && holdingSessions_.erase(session))
        Send(HoldCommands(false), session);
}

std::optional<QJsonObject> PageListener::Evaluate(const QString& frameId,
                                                  const QString& expression) {
    FrameState* f = frames_.Frame(frameId);
    if (!f || !sender_.Open()) return std::nullopt;
    const QString session = f->session.isEmpty() ? scope_.TopSession() : f->session;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (f->worldContext == 0) {
            auto world = sender_.Call(S("Page.createIsolatedWorld"),
                                      {{S("frameId"), frameId}, {S("worldName"), S(kWorldName)}},
                                      session, kEvaluateTimeoutMs);
            f = frames_.Frame(frameId);
            if (!world || !f) return std::nullopt;
            f->worldContext = world->value(S("executionContextId")).toInt();
            contextFrames_[{session, f->worldContext}] = {frameId, f->loaderId};
        }
        auto r = sender_.Call(S("Runtime.evaluate"),
                              {{S("expression"), expression},
                               {S("contextId"), f->worldContext},
                               {S("returnByValue"), true}},
                              session, kEvaluateTimeoutMs);
        f = frames_.Frame(frameId);
        if (!f) return std::nullopt;
        if (r && !r->contains(S("exceptionDetails"))) {
            return r->value(S("result")).toObject().value(S("value")).toObject();
        }
        f->worldContext = 0;  // the context went away with its document: make a new one
    }
    return std::nullopt;
}

void PageListener::Install(const QString& frameId) {
    FrameState* f = frames_.Frame(frameId);
    if (!f || f->loaderId.isEmpty() || !sender_.Open()) return;
    if (f->listen != FrameState::ListenState::None) return;
    // Set up once the document is parsed rather than in every new document: off the path of the
    // page's requests, and not in the empty documents that new frames start with.
    SessionSender* sender = &sender_;
    const QString session = f->session.isEmpty() ? scope_.TopSession() : f->session;
    const QString script = QString::fromUtf8(kClickListenerScript);
    f->listen = FrameState::ListenState::Pending;
    if (session != scope_.TopSession() && listenerSessions_.insert(session).second) {
        Send(ChromiumHost::ListenerDomains(), session);
        // A frame in another process holds its clicks once its listener is there.
        if (holding_ && holdingSessions_.insert(session).second) Send(HoldCommands(true), session);
    }
    const QString loader = f->loaderId;
    std::weak_ptr<const void> life = scope_.Lifetime();
    auto done = [life, self = this, frameId, loader](const DevToolsConnection::Reply& r) {
        auto keep = life.lock();
        FrameState* g = keep ? self->frames_.Frame(frameId) : nullptr;
        if (g && g->loaderId == loader && !r.error) g->listen = FrameState::ListenState::Done;
    };
    auto evaluate = [sender, session, script, done](int context) {
        sender->Send(S("Runtime.evaluate"), {{S("expression"), script}, {S("contextId"), context}},
                     session, done);
    };
    if (f->worldContext != 0) {
        evaluate(f->worldContext);
        return;
    }
    sender_.Send(S("Page.createIsolatedWorld"),
                 {{S("frameId"), frameId}, {S("worldName"), S(kWorldName)}}, session,
                 [life, self = this, frameId, session, loader,
                  evaluate](const DevToolsConnection::Reply& r) {
                     auto keep = life.lock();
                     FrameState* g = keep ? self->frames_.Frame(frameId) : nullptr;
                     if (r.error || !g || g->loaderId != loader) return;
                     const int context = r.result.value(S("executionContextId")).toInt();
                     self->contextFrames_[{session, context}] = {frameId, loader};
                     if (g->worldContext == 0) g->worldContext = context;
                     evaluate(context);
                 });
}

bool PageListener::Listening(const QString& frameId) {
    FrameState* f = frames_.Frame(frameId);
    return f && f->listen == FrameState::ListenState::Done;
}

const ClickInfo* PageListener::CurrentClick(const QString& frameId) const {
    auto it = currentClicks_.find(frameId);
    return it == currentClicks_.end() ? nullptr : &it->second;
}

void PageListener::OnBindingCalled(const BindingCalled& call, const QString& session) {
    if (call.name != S(kEventBinding)) return;
    QJsonObject payload = QJsonDocument::fromJson(call.payload.toUtf8()).object();
    if (payload.value(S("kind")).toString() == S("title")) {
        QString title = payload.value(S("title")).toString();
        // A page that changes its title faster than the trace follows: the changes beyond the
        // line's bound are left out.
        if (title == title_ || line_.Full()) return;
        title_ = title;
        line_.Add(TitleChangeEvent{title.toStdString()}, QString(), scope_.ArrivalTime());
        return;
    }
    auto ctx = contextFrames_.find({session, call.executionContextId});
    if (ctx == contextFrames_.end()) return;
    const auto [frameId, loader] = ctx->second;
    if (payload.value(S("kind")).toString() == S("snapshot")) {
        frames_.SnapshotArrived(frameId, loader, payload);
        return;
    }
    if (payload.value(S("kind")).toString() == S("cookie")) {
        const QJsonValue cookie = payload.value(S("cookie"));
        neighbours_.DocumentCookie(
            frameId, loader, cookie.isString() ? std::optional(cookie.toString()) : std::nullopt);
        return;
    }
    FrameState* f = frames_.Frame(frameId);
    // Nobody has asked for the document, so nobody listens; or it is gone already; or the page
    // clicks faster than the trace follows (beyond the line's bound).
    if (!f || !f->document || f->document->LoaderId() != loader || line_.Full()) return;
    auto e = line_.AddClick(frameId, scope_.ArrivalTime());
    e->document = f->document;
    auto click = std::make_shared<ClickInfo>(ParseClick(payload));
    std::weak_ptr<const void> life = scope_.Lifetime();
    e->deliver = [life, self = this, click](EventLine::Entry& entry) {
        auto keep = life.lock();
        if (!keep) return;
        PageListener& listener = *self;
        listener.currentClicks_[entry.frameId] = *click;
        entry.document->DeliverClick();
        listener.currentClicks_.erase(entry.frameId);
    };
    // The renderer pauses right after the report (the pause comes after it): it is held from
    // here until the click has been delivered, or dropped with the line.
    if (holdingSessions_.count(session)) {
        HeldClick& held = heldClicks_[session];
        ++held.clicks;
        held.context = call.executionContextId;
        e->then = [life, self = this, session](EventLine::Entry&, bool) {
            if (auto keep = life.lock()) self->Release(session);
        };
    }
}

void PageListener::ReadSnapshot(const QString& frameId, const QString& loaderId,
                                std::function<void(const std::optional<QJsonObject>&)> done) {
    FrameState* f = frames_.Frame(frameId);
    if (!f || f->loaderId != loaderId || !sender_.Open()) {
        done(std::nullopt);
        return;
    }
    SessionSender* sender = &sender_;
    const QString session = f->session.isEmpty() ? scope_.TopSession() : f->session;
    std::weak_ptr<const void> life = scope_.Lifetime();
    // Each answer counts only while the frame still shows that document: the renderer answers
    // in order with its commits, so an answer after the next commit may be the next page's.
    auto current = [life, self = this, frameId, loaderId]() -> FrameState* {
        auto keep = life.lock();
        FrameState* g = keep ? self->frames_.Frame(frameId) : nullptr;
        return g && g->loaderId == loaderId ? g : nullptr;
    };
    auto evaluate = [sender, session, current, done](int context) {
        sender->Send(S("Runtime.evaluate"),
                     {{S("expression"), ChromiumDocument::SnapshotExpression()},
                      {S("contextId"), context},
                      {S("returnByValue"), true}},
                     session, [current, done](const DevToolsConnection::Reply& r) {
                         if (r.error || r.result.contains(S("exceptionDetails")) || !current()) {
                             done(std::nullopt);
                             return;
                         }
                         done(r.result.value(S("result")).toObject().value(S("value")).toObject());
                     });
    };
    if (f->worldContext != 0) {
        evaluate(f->worldContext);
        return;
    }
    sender_.Send(S("Page.createIsolatedWorld"),
                 {{S("frameId"), frameId}, {S("worldName"), S(kWorldName)}}, session,
                 [life, self = this, frameId, loaderId, session, current, evaluate,
                  done](const DevToolsConnection::Reply& r) {
                     FrameState* g = current();
                     if (r.error || !g) {
                         done(std::nullopt);
                         return;
                     }
                     const int context = r.result.value(S("executionContextId")).toInt();
                     if (auto keep = life.lock())
                         self->contextFrames_[{session, context}] = {frameId, loaderId};
                     if (g->worldContext == 0) g->worldContext = context;
                     evaluate(context);
                 });
}
