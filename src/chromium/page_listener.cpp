#include "chromium/page_listener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <memory>

#include "chromium/chromium_browser.h"
#include "chromium/chromium_document.h"
#include "chromium/chromium_host.h"
#include "chromium/protocol_values.h"

const char kClickListenerScript[] = R"JS((() => {
  if (globalThis.__quorvixListening) return;
  globalThis.__quorvixListening = true;
  const text = (v) => (typeof v === 'string' ? v : '');
  const send = (message) => {
    const binding = globalThis.__quorvixEvent;
    if (typeof binding === 'function') binding(JSON.stringify(message));
  };
  document.addEventListener('click', (e) => {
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
})();)JS";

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

void PageListener::Reset() {
    contextFrames_.clear();
    listenerSessions_.clear();
}

void PageListener::OnSessionDetached(const QString& session) { listenerSessions_.erase(session); }

std::optional<QJsonObject> PageListener::Evaluate(const QString& frameId,
                                                  const QString& expression) {
    FrameState* f = browser_.frames_.Frame(frameId);
    if (!f || browser_.HasQuit() || !browser_.Host().Running()) return std::nullopt;
    DevToolsConnection* c = browser_.Host().Connection();
    const QString session = f->session.isEmpty() ? browser_.Session() : f->session;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (f->worldContext == 0) {
            auto world = c->Call(S("Page.createIsolatedWorld"),
                                 {{S("frameId"), frameId}, {S("worldName"), S(kWorldName)}},
                                 session, kEvaluateTimeoutMs);
            f = browser_.frames_.Frame(frameId);
            if (!world || !f) return std::nullopt;
            f->worldContext = world->value(S("executionContextId")).toInt();
            contextFrames_[{session, f->worldContext}] = frameId;
        }
        auto r = c->Call(S("Runtime.evaluate"),
                         {{S("expression"), expression},
                          {S("contextId"), f->worldContext},
                          {S("returnByValue"), true}},
                         session, kEvaluateTimeoutMs);
        f = browser_.frames_.Frame(frameId);
        if (!f) return std::nullopt;
        if (r && !r->contains(S("exceptionDetails"))) {
            return r->value(S("result")).toObject().value(S("value")).toObject();
        }
        f->worldContext = 0;  // the context went away with its document: make a new one
    }
    return std::nullopt;
}

void PageListener::Install(const QString& frameId) {
    FrameState* f = browser_.frames_.Frame(frameId);
    if (!f || f->loaderId.isEmpty() || browser_.HasQuit() || !browser_.Host().Running()) return;
    if (f->listen != FrameState::ListenState::None) return;
    // Set up once the document is parsed rather than in every new document: off the path of the
    // page's requests, and not in the empty documents that new frames start with.
    DevToolsConnection* c = browser_.Host().Connection();
    const QString session = f->session.isEmpty() ? browser_.Session() : f->session;
    const QString script = QString::fromUtf8(kClickListenerScript);
    f->listen = FrameState::ListenState::Pending;
    if (session != browser_.Session() && listenerSessions_.insert(session).second) {
        for (const auto& [method, params] : ChromiumHost::ListenerDomains())
            c->Send(method, params, session);
    }
    const QString loader = f->loaderId;
    std::weak_ptr<ChromiumBrowser> weak = browser_.weak_from_this();
    auto done = [weak, frameId, loader](const DevToolsConnection::Reply& r) {
        auto self = weak.lock();
        FrameState* g = self ? self->frames_.Frame(frameId) : nullptr;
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
                FrameState* g = self ? self->frames_.Frame(frameId) : nullptr;
                if (r.error || !g || g->loaderId != loader) return;
                const int context = r.result.value(S("executionContextId")).toInt();
                self->listener_.contextFrames_[{session, context}] = frameId;
                if (g->worldContext == 0) g->worldContext = context;
                evaluate(context);
            });
}

bool PageListener::Listening(const QString& frameId) {
    FrameState* f = browser_.frames_.Frame(frameId);
    return f && f->listen == FrameState::ListenState::Done;
}

const ClickInfo* PageListener::CurrentClick(const QString& frameId) const {
    auto it = currentClicks_.find(frameId);
    return it == currentClicks_.end() ? nullptr : &it->second;
}

void PageListener::OnBindingCalled(const QJsonObject& params, const QString& session) {
    if (params.value(S("name")).toString() != S(kEventBinding)) return;
    QJsonObject payload =
        QJsonDocument::fromJson(params.value(S("payload")).toString().toUtf8()).object();
    if (payload.value(S("kind")).toString() == S("title")) {
        QString title = payload.value(S("title")).toString();
        if (title == title_) return;
        title_ = title;
        BrowserEventArgs args;
        args.text = title.toStdString();
        browser_.Fire(kDispTitleChange, args);
        return;
    }
    auto ctx = contextFrames_.find({session, params.value(S("executionContextId")).toInt()});
    if (ctx == contextFrames_.end()) return;
    const QString frameId = ctx->second;
    FrameState* f = browser_.frames_.Frame(frameId);
    if (!f || !f->document) return;  // nobody has asked for the document, so nobody listens
    std::shared_ptr<ChromiumDocument> document = f->document;
    auto keep = browser_.shared_from_this();
    currentClicks_[frameId] = ParseClick(payload);
    document->DeliverClick();
    currentClicks_.erase(frameId);
}
