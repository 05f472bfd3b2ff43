#include "chromium/frame_tree.h"

#include <QTimer>
#include <algorithm>

#include "chromium/chromium_browser.h"
#include "chromium/chromium_host.h"
#include "chromium/protocol_values.h"

namespace {

// A renderer that does not answer the name of a frame must not hold its request for ever.
constexpr int kNameAnswerTimeoutMs = 2000;

}  // namespace

std::shared_ptr<HtmlDocument> FrameDispatch::Document() {
    auto b = browser_.lock();
    return b ? b->DocumentOf(frameId_) : nullptr;
}

void FrameTree::Reset(const QString& topId, const QString& topSession) {
    frames_.clear();
    frameSessions_.clear();
    sessionRoots_.clear();
    sessionRoots_[topSession] = topId;
    FrameState& top = frames_[topId];
    top.id = topId;
    top.session = topSession;
    top.order = nextOrder_++;
}

FrameState* FrameTree::Frame(const QString& frameId) {
    auto it = frames_.find(frameId);
    return it == frames_.end() ? nullptr : &it->second;
}

FrameState& FrameTree::Ensure(const QString& frameId, const QString& parentId,
                              const QString& session) {
    auto [it, added] = frames_.try_emplace(frameId);
    FrameState& f = it->second;
    if (added) {
        f.id = frameId;
        f.order = nextOrder_++;
        f.session = session;
    }
    if (!parentId.isEmpty()) f.parentId = parentId;
    if (frameId != browser_.TargetId() && !f.dispatch) {
        f.dispatch = std::make_shared<FrameDispatch>(browser_.weak_from_this(), frameId);
    }
    return f;
}

FrameState* FrameTree::FindByName(const QString& name) {
    for (auto& [id, f] : frames_) {
        if (id != browser_.TargetId() && f.name == name) return &f;
    }
    return nullptr;
}

std::vector<QString> FrameTree::Children(const QString& frameId) const {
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

void FrameTree::ReleaseDocuments() {
    for (auto& [id, f] : frames_) f.document.reset();
}

void FrameTree::AddFrameSession(const QString& session, const QString& rootFrame) {
    frameSessions_.insert(session);
    sessionRoots_[session] = rootFrame;
}

void FrameTree::RemoveFrameSession(const QString& session) {
    frameSessions_.erase(session);
    sessionRoots_.erase(session);
}

QString FrameTree::RootOf(const QString& session) const {
    auto it = sessionRoots_.find(session);
    return it == sessionRoots_.end() ? QString() : it->second;
}

void FrameTree::Drop(const QString& frameId) {
    for (const QString& child : Children(frameId)) Drop(child);
    frames_.erase(frameId);
}

// --- Names ------------------------------------------------------------------------------------

void FrameTree::AskName(const QString& frameId, const QString& ownerSession) {
    FrameState* f = Frame(frameId);
    if (!f || f->nameAsked || f->nameKnown || frameId == browser_.TargetId()) return;
    f->nameAsked = true;
    // A frame that has not committed a document yet: its name is its element's name attribute,
    // which only the parent's renderer knows. Asked without waiting, so that the other frames'
    // requests go on meanwhile.
    DevToolsConnection* c = browser_.Host().Connection();
    std::weak_ptr<ChromiumBrowser> weak = browser_.weak_from_this();
    auto resolve = [weak, frameId](const QString& name) {
        if (auto self = weak.lock()) self->frames_.NameKnown(frameId, name);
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
    QTimer::singleShot(kNameAnswerTimeoutMs, c, [resolve] { resolve({}); });
}

void FrameTree::NameKnown(const QString& frameId, const QString& name) {
    auto keep = browser_.shared_from_this();
    FrameState* f = Frame(frameId);
    if (f && !f->nameKnown) {
        f->nameKnown = true;
        if (f->name.isEmpty()) f->name = name;
        auto waiting = std::move(f->waitingPauses);
        f->waitingPauses.clear();
        for (const auto& [params, session] : waiting) {
            if (browser_.HasQuit()) return;
            browser_.requests_.OnRequestPaused(params, session);
        }
    }
    if (!browser_.HasQuit()) browser_.requests_.AnnounceWaiting(frameId);
}

// --- Commit and completion ----------------------------------------------------------------------

void FrameTree::OnFrameNavigated(const QJsonObject& frameJson, const QString& session) {
    const QString frameId = frameJson.value(S("id")).toString();
    if (FrameState* waiting = Frame(frameId); waiting && waiting->waitingAnnouncement) {
        // Its name did not come before its document: the committed frame has it.
        auto keep = browser_.shared_from_this();
        if (waiting->name.isEmpty()) waiting->name = frameJson.value(S("name")).toString();
        browser_.requests_.AnnounceWaiting(frameId);
        if (browser_.HasQuit()) return;
    }
    FrameState& f = Ensure(frameId, frameJson.value(S("parentId")).toString(), session);
    f.session = session;
    f.name = frameJson.value(S("name")).toString();
    f.url = frameJson.value(S("url")).toString() + frameJson.value(S("urlFragment")).toString();
    f.loaderId = frameJson.value(S("loaderId")).toString();
    f.document.reset();
    f.worldContext = 0;
    f.listen = FrameState::ListenState::None;
    f.topWaiting = false;
    f.response = browser_.requests_.TakeResponse(f.loaderId);
    // The frames of the previous document are gone with it.
    for (const QString& child : Children(frameId)) Drop(child);
    auto keep = browser_.shared_from_this();
    const std::string url = f.url.toStdString();
    if (!f.beforeRaised) {
        // A navigation without a network request (about:blank, data:): announce it all the same.
        BrowserEventArgs before;
        before.dispatch = browser_.DispatchOf(frameId);
        before.url = url;
        before.targetFrameName = f.name.toStdString();
        before.headers = std::string();
        bool cancel = false;
        before.cancel = &cancel;
        browser_.Fire(kDispBeforeNavigate2, before);
        if (browser_.HasQuit()) return;
    }
    FrameState* g = Frame(frameId);
    if (!g) return;
    const std::int32_t status = g->response ? g->response->status : 0;
    if (status >= 400) {
        RaiseNavigateError(frameId, url, status, g->response->statusText);
        if (browser_.HasQuit()) return;
        g = Frame(frameId);
        if (!g) return;
    }
    g->beforeRaised = false;
    g->committed = true;
    BrowserEventArgs args;
    args.dispatch = browser_.DispatchOf(frameId);
    args.url = url;
    args.number1 = status;
    browser_.Fire(kDispNavigateComplete2, args);
}

void FrameTree::RaiseNavigateError(const QString& frameId, const std::string& url,
                                   std::int32_t status, const std::string& reason) {
    BrowserEventArgs args;
    args.dispatch = browser_.DispatchOf(frameId);
    args.url = url;
    if (FrameState* f = Frame(frameId)) args.targetFrameName = f->name.toStdString();
    args.number1 = status;
    args.text = reason;
    auto keep = browser_.shared_from_this();
    browser_.Fire(kDispNavigateError, args);
}

bool FrameTree::StillLoading(const QString& frameId) {
    for (const QString& child : Children(frameId)) {
        FrameState* c = Frame(child);
        if (!c) continue;
        if (c->committed || c->beforeRaised || c->topWaiting || c->waitingAnnouncement ||
            StillLoading(child))
            return true;
    }
    return false;
}

void FrameTree::OnFrameStoppedLoading(const QString& frameId) {
    FrameState* f = Frame(frameId);
    if (!f || !f->committed) return;
    if (StillLoading(frameId)) {
        // A document is complete after its frames, also those in other processes.
        f->topWaiting = true;
        return;
    }
    RaiseDocumentComplete(*f);
}

void FrameTree::RaiseDocumentComplete(FrameState& frame) {
    frame.committed = false;
    frame.topWaiting = false;
    const QString id = frame.id;
    const QString parent = frame.parentId;
    // Not waited for: the world takes the renderer some milliseconds to make, and a click
    // comes later than that. Subframes listen once their document is advised.
    if (id == browser_.TargetId()) browser_.listener_.Install(id);
    FrameState* f = Frame(id);
    if (!f || browser_.HasQuit()) return;
    BrowserEventArgs args;
    args.dispatch = browser_.DispatchOf(id);
    args.url = f->url.toStdString();
    auto keep = browser_.shared_from_this();
    browser_.Fire(kDispDocumentComplete, args);
    if (browser_.HasQuit()) return;
    CompleteIfReady(parent);
}

void FrameTree::CompleteIfReady(const QString& frameId) {
    if (frameId.isEmpty()) return;
    FrameState* f = Frame(frameId);
    if (!f) return;
    if (f->topWaiting && !StillLoading(frameId)) RaiseDocumentComplete(*f);
}

void FrameTree::OnFrameDetached(const QString& frameId, const QString& reason) {
    // A swap moves the frame to another process; it lives on there under the same id.
    if (reason == S("swap")) return;
    FrameState* f = Frame(frameId);
    if (!f || frameId == browser_.TargetId()) return;
    const QString parent = f->parentId;
    Drop(frameId);
    CompleteIfReady(parent);
}
