#include "chromium/frame_tree.h"

#include <QTimer>
#include <algorithm>

#include "chromium/chromium_document.h"
#include "chromium/protocol_values.h"

namespace {

// A renderer that does not answer the name of a frame must not hold its request for ever.
constexpr int kNameAnswerTimeoutMs = 2000;

// How long a completion event waits for its document's properties from a busy renderer.
constexpr int kDocumentReadTimeoutMs = 2000;
// How long it waits for the document to report them before it asks.
constexpr int kReportWaitMs = 150;
// Chromium keeps a few pages in its back/forward cache (six by default); their frames add more.
constexpr std::size_t kLeftResponsesKept = 32;

}  // namespace

void FrameTree::Reset(const QString& topId, const QString& topSession) {
    for (auto& [id, f] : frames_) {
        auto waiters = std::move(f.nameWaiters);
        for (auto& w : waiters) w(f.name);
    }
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
    if (frameId != scope_.TopFrameId() && !f.dispatch) {
        f.dispatch = neighbours_.MakeDispatch(frameId);
    }
    return f;
}

std::shared_ptr<Dispatch> FrameTree::EventDispatch(const QString& frameId) {
    if (frameId == scope_.TopFrameId()) return nullptr;
    FrameState* f = Frame(frameId);
    return f ? f->dispatch : nullptr;
}

FrameState* FrameTree::FindByName(const QString& name) {
    for (auto& [id, f] : frames_) {
        if (id != scope_.TopFrameId() && f.name == name) return &f;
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

std::shared_ptr<ChromiumDocument> FrameTree::CurrentDocument(const QString& frameId) {
    FrameState* f = Frame(frameId);
    if (!f || f->loaderId.isEmpty() || scope_.Ended()) return nullptr;
    if (!f->document) f->document = neighbours_.MakeDocument(frameId, f->loaderId, f->response);
    return f->document;
}

void FrameTree::AddFrameSession(const QString& session, const QString& rootFrame,
                                const QString& parentId) {
    frameSessions_.insert(session);
    sessionRoots_[session] = rootFrame;
    FrameState& f = Ensure(rootFrame, parentId, session);
    f.session = session;
    f.worldContext = 0;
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
    auto it = frames_.find(frameId);
    if (it == frames_.end()) return;
    // Events that waited for its name go on with what it has.
    auto waiters = std::move(it->second.nameWaiters);
    const QString name = it->second.name;
    frames_.erase(it);
    for (auto& w : waiters) w(name);
}

bool FrameTree::LeftOut(const QString& frameId) {
    for (FrameState* f = Frame(frameId); f;
         f = f->parentId.isEmpty() ? nullptr : Frame(f->parentId)) {
        if (f->leftOut) return true;
    }
    return false;
}

// --- Names ------------------------------------------------------------------------------------

void FrameTree::AskName(const QString& frameId, const QString& ownerSession) {
    FrameState* f = Frame(frameId);
    if (!f || f->nameAsked || f->nameKnown || frameId == scope_.TopFrameId()) return;
    f->nameAsked = true;
    // A frame that has not committed a document yet: its name is its element's name attribute,
    // which only the parent's renderer knows. Asked without waiting, so that the other frames'
    // requests go on meanwhile.
    auto resolve = [life = scope_.Lifetime(), self = this, frameId](const QString& name) {
        if (auto keep = life.lock()) self->NameKnown(frameId, name);
    };
    SessionSender* sender = &sender_;
    sender_.Send(S("DOM.getFrameOwner"), {{S("frameId"), frameId}}, ownerSession,
                 [sender, ownerSession, resolve](const DevToolsConnection::Reply& owner) {
                     if (owner.error) {
                         resolve({});
                         return;
                     }
                     sender->Send(
                         S("DOM.describeNode"),
                         {{S("backendNodeId"), owner.result.value(S("backendNodeId")).toInt()}},
                         ownerSession, [resolve](const DevToolsConnection::Reply& node) {
                             resolve(node.error ? QString() : NameAttribute(node.result));
                         });
                 });
    QTimer::singleShot(kNameAnswerTimeoutMs, [resolve] { resolve({}); });
}

void FrameTree::NameKnown(const QString& frameId, const QString& name) {
    FrameState* f = Frame(frameId);
    if (!f || f->nameKnown) return;
    f->nameKnown = true;
    if (f->name.isEmpty()) f->name = name;
    auto waiters = std::move(f->nameWaiters);
    f->nameWaiters.clear();
    const QString known = f->name;
    for (auto& w : waiters) w(known);
}

void FrameTree::NameInto(const QString& frameId, const QString& ownerSession,
                         const std::shared_ptr<EventLine::Entry>& entry) {
    FrameState* f = Frame(frameId);
    if (!f || frameId == scope_.TopFrameId() || f->nameKnown || !f->name.isEmpty()) {
        entry->As<BeforeNavigate2Event>().targetFrameName =
            f ? f->name.toStdString() : std::string();
        return;
    }
    auto done = line_.Wait(entry, kNameAnswerTimeoutMs + 500);
    std::weak_ptr<EventLine::Entry> weak = entry;
    f->nameWaiters.push_back([weak, done](const QString& name) {
        if (auto e = weak.lock())
            e->As<BeforeNavigate2Event>().targetFrameName = name.toStdString();
        done();
    });
    AskName(frameId, ownerSession);
}

// --- Commit and completion ----------------------------------------------------------------------

void FrameTree::OnFrameNavigated(const FrameNavigated& navigated, const QString& session) {
    const QString& frameId = navigated.frameId;
    const bool restored = navigated.restored;
    if (FrameState* old = Frame(frameId); old && old->committed && old->document &&
                                          old->document->LoadReported() && !StillLoading(frameId)) {
        // The document before this one reached its load event and left from it before Chromium
        // said it was complete: complete it now, with what it reported.
        RaiseDocumentComplete(*old);
    }
    FrameState& f = Ensure(frameId, navigated.parentId, session);
    const QString& name = navigated.name;
    if (!f.nameKnown) {
        // Its name did not come before its document: the committed frame has it.
        f.name = name;
        NameKnown(frameId, name);
    }
    f.session = session;
    f.name = name;
    f.url = navigated.url;
    if (f.response && !f.loaderId.isEmpty()) {
        leftResponses_.emplace_back(f.loaderId, *f.response);
        if (leftResponses_.size() > kLeftResponsesKept)
            leftResponses_.erase(leftResponses_.begin());
    }
    f.loaderId = navigated.loaderId;
    f.document.reset();
    f.worldContext = 0;
    f.listen = FrameState::ListenState::None;
    f.topWaiting = false;
    f.response = neighbours_.TakeResponse(f.loaderId);
    if (restored && !f.response) {
        // The kept document is the one its loader brought: its response still says what it is.
        auto kept = std::find_if(leftResponses_.rbegin(), leftResponses_.rend(),
                                 [&](const auto& left) { return left.first == f.loaderId; });
        if (kept != leftResponses_.rend()) f.response = kept->second;
    }
    // The frames of the previous document are gone with it.
    for (const QString& child : Children(frameId)) Drop(child);
    EventLine& line = line_;
    const auto now = scope_.ArrivalTime();
    const std::string url = f.url.toStdString();
    // The commit of a navigation announced before the one under way (its response was in when
    // the next began): announced with its request, and the one under way is still to come.
    std::optional<FrameState::EarlierRequest> late;
    if (auto it = std::find_if(f.earlier.begin(), f.earlier.end(),
                               [&](const auto& r) { return r.id == f.loaderId; });
        it != f.earlier.end()) {
        late = *it;
        f.earlier.erase(f.earlier.begin(), it + 1);
    }
    if (late) {
        f.documentRequest = late->url;
    } else if (!f.beforeRaised) {
        // A navigation without a network request (about:blank, data:): announced all the same,
        // when it has already happened.
        if (line.Full() || LeftOut(f.parentId)) {
            f.leftOut = true;
            line.LeaveOut();
        } else {
            f.leftOut = false;
            f.requestUrl = url;
            f.documentRequest = url;
            BeforeNavigate2Event event;
            event.dispatch = EventDispatch(frameId);
            event.url = url;
            event.targetFrameName = f.name.toStdString();
            event.headers = std::string();
            auto before = line.Add(std::move(event), frameId, now);
            scope_.ReadCookies(url, before);
        }
    } else {
        f.documentRequest = f.requestUrl;
    }
    // Its completion's cookies, read now when that can be shown to hold then.
    neighbours_.DocumentCommitted(frameId, f.loaderId, f.documentRequest);
    FrameState* g = Frame(frameId);
    if (!g) return;
    const std::int32_t status = g->response ? g->response->status : 0;
    if (status >= 400) {
        RaiseNavigateError(frameId, url, status, g->response->statusText);
        if (scope_.Ended()) return;
        g = Frame(frameId);
        if (!g) return;
    }
    g->committed = true;
    if (!late) {
        g->beforeRaised = false;
        g->pendingRequest.clear();
        g->earlier.clear();
    }
    if (late ? late->leftOut || LeftOut(g->parentId) : LeftOut(frameId)) return;
    NavigateComplete2Event event;
    event.dispatch = EventDispatch(frameId);
    event.url = url;
    event.httpStatus = status;
    if (g->response) event.statusText = g->response->statusText;
    auto e = line.Add(std::move(event), frameId, now);
    e->document = CurrentDocument(frameId);
    // A page kept in the back/forward cache loads nothing and fires no load event: it is
    // complete as it is shown again (Chromium said it stopped loading before this).
    if (restored) RaiseDocumentComplete(*g);
}

void FrameTree::RaiseNavigateError(const QString& frameId, const std::string& url,
                                   std::int32_t status, const std::string& reason) {
    FrameState* f = Frame(frameId);
    if (!f || LeftOut(frameId)) return;
    NavigateErrorEvent event;
    event.dispatch = EventDispatch(frameId);
    event.url = url;
    event.targetFrameName = f->name.toStdString();
    event.httpStatus = status;
    event.reason = reason;
    line_.Add(std::move(event), frameId, scope_.ArrivalTime());
}

void FrameTree::RaiseRefused(const QString& frameId, const std::string& url,
                             const std::string& reason) {
    FrameState* f = Frame(frameId);
    if (!f) return;
    EventLine& line = line_;
    if (line.Full() || LeftOut(f->parentId)) {
        line.LeaveOut();
        return;
    }
    const auto now = scope_.ArrivalTime();
    BeforeNavigate2Event before;
    before.dispatch = EventDispatch(frameId);
    before.url = url;
    before.targetFrameName = f->name.toStdString();
    before.headers = std::string();
    // Nothing was sent, cookies neither.
    before.cookies = std::string();
    line.Add(std::move(before), frameId, now);
    RaiseNavigateError(frameId, url, 0, reason);
    if (scope_.Ended() || !Frame(frameId)) return;
    // Not RaiseNavigationEnded: a navigation of the frame that was under way goes on.
    NavigationEndedEvent ended;
    ended.dispatch = EventDispatch(frameId);
    ended.url = url;
    ended.why = kNavigationEndRefused;
    line.Add(std::move(ended), frameId, now);
}

void FrameTree::RaiseNavigationEnded(const QString& frameId, const std::string& url,
                                     std::int32_t status, const std::string& statusText,
                                     NavigationEnd why) {
    FrameState* f = Frame(frameId);
    if (!f) return;
    // Nothing of it is under way any more: its parent does not wait for it.
    f->beforeRaised = false;
    f->pendingRequest.clear();
    const QString parent = f->parentId;
    if (!LeftOut(frameId)) {
        NavigationEndedEvent event;
        event.dispatch = EventDispatch(frameId);
        event.url = url;
        event.httpStatus = status;
        event.statusText = statusText;
        event.why = why;
        line_.Add(std::move(event), frameId, scope_.ArrivalTime());
    }
    CompleteIfReady(parent);
}

bool FrameTree::StillLoading(const QString& frameId) {
    for (const QString& child : Children(frameId)) {
        FrameState* c = Frame(child);
        if (!c) continue;
        if (c->committed || c->beforeRaised || c->topWaiting || StillLoading(child)) return true;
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
    if (id == scope_.TopFrameId()) neighbours_.InstallListener(id);
    FrameState* f = Frame(id);
    if (!f || scope_.Ended()) return;
    if (!LeftOut(id)) {
        // What the receivers read of the document and its frames is read now, as it completes.
        DocumentCompleteEvent event;
        event.dispatch = EventDispatch(id);
        event.url = f->url.toStdString();
        auto e = line_.Add(std::move(event), id, scope_.ArrivalTime());
        e->document = CurrentDocument(id);
        if (e->document) {
            ReadInto(e->document, e);
            std::vector<ChromiumDocument::FrameEntry> frames;
            for (const QString& child : Children(id)) {
                FrameState* c = Frame(child);
                if (!c) continue;
                auto document = CurrentDocument(child);
                if (document) ReadInto(document, e);
                frames.push_back({child, c->name.toStdString(), document});
            }
            e->document->SetFrames(std::move(frames));
        }
        neighbours_.CompletionCookiesInto(
            id, f->loaderId, f->documentRequest.empty() ? f->url.toStdString() : f->documentRequest,
            e);
    }
    CompleteIfReady(parent);
}

void FrameTree::ReadInto(const std::shared_ptr<ChromiumDocument>& document,
                         const std::shared_ptr<EventLine::Entry>& entry) {
    if (document->HasSnapshot()) return;
    auto done = line_.Wait(entry, kDocumentReadTimeoutMs, [document](EventLine::Entry&) {
        // A renderer too busy to answer: the document is reported without its properties.
        document->SetSnapshot(std::nullopt);
    });
    document->WhenSnapshot(done);
    if (document->Reading()) return;
    document->SetReading();
    // The document reports itself once it has loaded; a document that does not (it stopped
    // loading without a load event, or came before our world was in it) is asked.
    std::weak_ptr<ChromiumDocument> weak = document;
    QTimer::singleShot(kReportWaitMs, [weak, life = scope_.Lifetime(), self = this] {
        auto d = weak.lock();
        auto keep = life.lock();
        if (!d || !keep || d->HasSnapshot()) return;
        self->neighbours_.ReadSnapshot(
            d->FrameId(), d->LoaderId(), [weak](const std::optional<QJsonObject>& value) {
                auto doc = weak.lock();
                if (!doc) return;
                doc->SetSnapshot(value ? std::optional(ChromiumDocument::ParseSnapshot(*value))
                                       : std::nullopt);
            });
    });
}

void FrameTree::SnapshotArrived(const QString& frameId, const QString& loaderId,
                                const QJsonObject& value) {
    FrameState* f = Frame(frameId);
    if (!f || f->loaderId.isEmpty() || f->loaderId != loaderId) return;  // gone already
    const QString phase = value.value(S("phase")).toString();
    if (auto document = CurrentDocument(frameId))
        document->Report(ChromiumDocument::ParseSnapshot(value), phase != S("parsed"));
    // After the page's own load handlers: the document is complete. Chromium does not always
    // say so itself: a page that leaves from its load event may get no load event or stop.
    if (phase == S("loaded")) OnFrameStoppedLoading(frameId);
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
    if (!f || frameId == scope_.TopFrameId()) return;
    const QString parent = f->parentId;
    Drop(frameId);
    CompleteIfReady(parent);
}
