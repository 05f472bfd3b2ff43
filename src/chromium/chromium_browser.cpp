#include "chromium/chromium_browser.h"

#include <algorithm>

#include "chromium/chromium_document.h"
#include "chromium/chromium_host.h"
#include "chromium/har_capture.h"
#include "chromium/protocol_values.h"

ChromiumBrowser::ChromiumBrowser(ChromiumHost& host, QString targetId, QString session)
    : host_(host),
      targetId_(std::move(targetId)),
      session_(std::move(session)),
      frames_(*this),
      requests_(*this, host.RequestHolding()),
      listener_(*this) {
    frames_.Reset(targetId_, session_);
    har_ = std::make_unique<HarCapture>([this] { return std::pair{targetId_, session_}; });
    AddObserver(har_.get());
    Advise(*har_);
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
        if (FrameState* named = frames_.FindByName(QString::fromStdString(request.targetFrame)))
            frameId = named->id;
    }
    FrameState* f = Frame(frameId);
    const QString session = f && !f->session.isEmpty() ? f->session : session_;
    std::optional<PendingRewrite> rewrite;
    if (request.postData || !request.headers.empty())
        rewrite = PendingRewrite{frameId, request.postData, request.headers};
    QJsonObject params{{S("url"), QString::fromStdString(request.url)}};
    if (frameId != targetId_) params.insert(S("frameId"), frameId);
    // A request to rewrite must be paused: the navigation starts once the interception is on.
    std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
    requests_.Rewrite(std::move(rewrite), [weak, params, session] {
        auto self = weak.lock();
        if (!self || self->quit_ || !self->host_.Running()) return;
        // Never waits: the answer comes only after the request, which may be held at a break.
        self->host_.Connection()->Send(S("Page.navigate"), params, session);
    });
}

void ChromiumBrowser::Quit() {
    if (quit_ || !host_.Running()) {
        Gone();
        return;
    }
    host_.Connection()->Send(S("Target.closeTarget"), {{S("targetId"), targetId_}});
}

HarLog ChromiumBrowser::HarSnapshot() { return har_->Snapshot(); }

void ChromiumBrowser::AddObserver(ProtocolObserver* observer) { observers_.push_back(observer); }

void ChromiumBrowser::RemoveObserver(ProtocolObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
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

void ChromiumBrowser::OnSessionEvent(const QString& method, const QJsonObject& params,
                                     const QString& session) {
    if (quit_) return;
    if (!observers_.empty()) {
        auto keep = shared_from_this();
        for (ProtocolObserver* o : std::vector<ProtocolObserver*>(observers_)) {
            if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
                o->OnProtocolEvent(method, params, session);
        }
        if (quit_) return;
    }
    if (method == QLatin1String("Fetch.requestPaused")) {
        requests_.OnRequestPaused(params, session);
    } else if (method == QLatin1String("Page.frameNavigated")) {
        frames_.OnFrameNavigated(params.value(S("frame")).toObject(), session);
    } else if (method == QLatin1String("Page.frameStoppedLoading")) {
        frames_.OnFrameStoppedLoading(params.value(S("frameId")).toString());
    } else if (method == QLatin1String("Page.frameAttached")) {
        const QString frameId = params.value(S("frameId")).toString();
        frames_.Ensure(frameId, params.value(S("parentFrameId")).toString(), session);
        // A held request needs the name at once; an announced one can wait for the commit.
        if (requests_.Intercepting()) frames_.AskName(frameId, session);
    } else if (method == QLatin1String("Page.frameDetached")) {
        frames_.OnFrameDetached(params.value(S("frameId")).toString(),
                                params.value(S("reason")).toString());
    } else if (method == QLatin1String("Network.requestWillBeSent")) {
        requests_.OnRequestWillBeSent(params, session);
    } else if (method == QLatin1String("Network.responseReceived")) {
        requests_.OnResponseReceived(params);
    } else if (method == QLatin1String("Network.loadingFinished")) {
        requests_.OnLoadingEnded(params, false);
    } else if (method == QLatin1String("Network.loadingFailed")) {
        requests_.OnLoadingEnded(params, true);
    } else if (method == QLatin1String("Page.domContentEventFired")) {
        // The window's document is parsed: its title is there. The other frames listen once
        // someone advises their document.
        if (frames_.RootOf(session) == targetId_) listener_.Install(targetId_);
    } else if (method == QLatin1String("Page.loadEventFired")) {
        // The load event of the session's own top document: complete, as its frames are (they
        // load before it). frameStoppedLoading, which comes some time later, finds it done.
        const QString root = frames_.RootOf(session);
        if (!root.isEmpty()) frames_.OnFrameStoppedLoading(root);
    } else if (method == QLatin1String("Runtime.bindingCalled")) {
        listener_.OnBindingCalled(params, session);
    }
}

void ChromiumBrowser::OnFrameSessionAttached(const QString& session,
                                             const QJsonObject& targetInfo) {
    const QString frameId = targetInfo.value(S("targetId")).toString();
    frames_.AddFrameSession(session, frameId);
    FrameState& f =
        frames_.Ensure(frameId, targetInfo.value(S("parentFrameId")).toString(), session);
    f.session = session;
    f.worldContext = 0;
}

void ChromiumBrowser::OnSessionDetached(const QString& session) {
    if (session == session_) {
        if (!adopting_) Gone();
        return;
    }
    frames_.RemoveFrameSession(session);
    listener_.OnSessionDetached(session);
}

void ChromiumBrowser::Gone() {
    if (quit_) return;
    quit_ = true;
    host_.Forget(this);
    frames_.ReleaseDocuments();
    BrowserEventArgs args;
    auto keep = shared_from_this();
    Fire(kDispOnQuit, args);
}
