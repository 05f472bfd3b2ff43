#include "chromium/chromium_host.h"

#include <QJsonArray>
#include <algorithm>
#include <chrono>

#include "chromium/chromium_browser.h"
#include "chromium/chromium_document.h"
#include "chromium/page_listener.h"
#include "chromium/protocol_values.h"
#include "chromium/rule_interceptor.h"
#include "core/rules/request_rule.h"

namespace {

ChromiumHost* g_currentHost = nullptr;

constexpr int kWindowTimeoutMs = 10000;

// How long Chromium is given to end at shut-down.
constexpr int kCloseTimeoutMs = 600;

// POST bodies up to this size come with the announcement of a request that is not held; a
// larger one is asked for separately.
constexpr int kAnnouncedBodyLimit = 16 * 1024 * 1024;

}  // namespace

ChromiumHost* CurrentChromiumHost() { return g_currentHost; }
void SetCurrentChromiumHost(ChromiumHost* host) { g_currentHost = host; }

ChromiumHost::ChromiumHost(ChromiumHostOptions options) : options_(std::move(options)) {}

ChromiumHost::~ChromiumHost() { Shutdown(); }

bool ChromiumHost::EnsureStarted(std::string* errorText) {
    if (connection_ && connection_->IsOpen()) return true;
    if (connection_) {
        // The previous Chromium is gone; its connection may still be on the stack.
        connection_.release()->deleteLater();
    }
    sessions_.clear();
    ownTargets_.clear();
    closedPrimaryTabs_ = false;
    std::unique_ptr<DevToolsConnection> c = std::move(startedAhead_);
    if (!c) c = std::make_unique<DevToolsConnection>();
    if (c->IsOpen()) {
        // Started ahead: its first answer below tells whether it came up.
    } else if (!options_.browserUrl.empty()) {
        std::string why;
        if (!c->Connect(options_.browserUrl, options_.startTimeoutMs, &why)) {
            if (errorText) *errorText = "no browser answers at " + options_.browserUrl + ": " + why;
            return false;
        }
        // Its tabs are someone else's.
        closedPrimaryTabs_ = true;
    } else if (!c->Start(options_.argv, errorText)) {
        return false;
    }
    c->onEvent = [this](const QString& m, const QJsonObject& p, const QString& s) {
        OnEvent(m, p, s);
    };
    c->onClosed = [this] { OnClosed(); };
    std::string err;
    // The first answer also tells that the browser came up at all.
    if (!c->Call(S("Target.setDiscoverTargets"), {{S("discover"), true}}, {},
                 options_.startTimeoutMs, &err) ||
        !c->Call(
            S("Target.setAutoAttach"),
            {{S("autoAttach"), true}, {S("waitForDebuggerOnStart"), true}, {S("flatten"), true}},
            {}, options_.startTimeoutMs, &err)) {
        if (errorText) {
            *errorText = (c->IsRemote() ? "no browser answers at " + options_.browserUrl + ": "
                                        : std::string("Chromium did not start: ")) +
                         err;
        }
        c->Close(300);  // it did not answer before: no need to wait long now
        return false;
    }
    connection_ = std::move(c);
    return true;
}

void ChromiumHost::StartAhead() {
    if (!options_.browserUrl.empty() || startedAhead_ || (connection_ && connection_->IsOpen()))
        return;
    auto c = std::make_unique<DevToolsConnection>();
    // One that cannot start is started again at the first creation, which reports why.
    if (c->Start(options_.argv, nullptr)) startedAhead_ = std::move(c);
}

std::shared_ptr<Browser> ChromiumHost::CreateBrowser(std::string* errorText) {
    if (!EnsureStarted(errorText)) return nullptr;
    DevToolsConnection* c = connection_.get();
    std::string err;
    QJsonObject target{{S("url"), S("about:blank")}, {S("newWindow"), true}};
    if (const std::optional<BrowserWindowBounds>& b = options_.windowBounds; b) {
        target.insert(S("left"), b->left);
        target.insert(S("top"), b->top);
        target.insert(S("width"), b->width);
        target.insert(S("height"), b->height);
    }
    auto created = c->Call(S("Target.createTarget"), target, {}, kWindowTimeoutMs, &err);
    if (!created) {
        if (errorText) *errorText = "Chromium cannot open a window: " + err;
        return nullptr;
    }
    const QString targetId = created->value(S("targetId")).toString();
    ownTargets_.insert(targetId);
    auto attached = c->WaitForEvent(
        [&](const QString& method, const QJsonObject& params) {
            return method == QLatin1String("Target.attachedToTarget") &&
                   params.value(S("targetInfo")).toObject().value(S("targetId")).toString() ==
                       targetId;
        },
        kWindowTimeoutMs);
    if (!attached) {
        if (errorText) *errorText = "Chromium cannot open a window: it does not answer";
        c->Send(S("Target.closeTarget"), {{S("targetId"), targetId}});
        return nullptr;
    }
    const QString session = attached->value(S("sessionId")).toString();
    auto browser = std::make_shared<ChromiumBrowser>(*this, targetId, session);
    browser->SetRules(rules_);
    browsers_.push_back(browser);
    BindSession(session, browser.get());
    SetUpSession(session, SetUp::Wait, browser->Intercepting(), browser->Network());
    if (!closedPrimaryTabs_) {
        // The tab that Chromium opens on its own at start is not one of ours.
        closedPrimaryTabs_ = true;
        if (auto targets = c->Call(S("Target.getTargets"), {}, {}, kWindowTimeoutMs)) {
            for (const QJsonValue& v : targets->value(S("targetInfos")).toArray()) {
                QJsonObject t = v.toObject();
                QString id = t.value(S("targetId")).toString();
                if (t.value(S("type")).toString() == S("page") && !ownTargets_.count(id) &&
                    t.value(S("openerId")).toString().isEmpty()) {
                    bool ours = false;
                    for (const auto& w : browsers_) {
                        if (auto b = w.lock(); b && b->TargetId() == id) ours = true;
                    }
                    if (!ours) c->Send(S("Target.closeTarget"), {{S("targetId"), id}});
                }
            }
        }
    }
    return browser;
}

void ChromiumHost::SetRequestHolding(bool hold) {
    holding_ = hold;
    for (const auto& w : std::vector<std::weak_ptr<ChromiumBrowser>>(browsers_)) {
        if (auto b = w.lock(); b && !b->HasQuit()) b->SetHolding(hold);
    }
}

void ChromiumHost::SetRules(std::shared_ptr<const RuleSet> rules) {
    rules_ = std::move(rules);
    for (const auto& w : std::vector<std::weak_ptr<ChromiumBrowser>>(browsers_)) {
        if (auto b = w.lock(); b && !b->HasQuit()) b->SetRules(rules_);
    }
}

bool ChromiumHost::RulesArmed() const { return rules_ && rules_->Armed(); }

QJsonObject ChromiumHost::Interception() const {
    return RulesArmed() ? RuleInterceptor::EveryRequestPatterns() : DocumentInterception();
}

void ChromiumHost::SetClickHolding(bool hold) {
    clickHolding_ = hold;
    for (const auto& w : std::vector<std::weak_ptr<ChromiumBrowser>>(browsers_)) {
        if (auto b = w.lock(); b && !b->HasQuit()) b->SetClickHolding(hold);
    }
}

std::vector<std::pair<QString, QJsonObject>> ChromiumHost::ListenerDomains() {
    return {
        // Bindings report their calls only with the domain on.
        {S("Runtime.enable"), {}},
        {S("Runtime.addBinding"),
         {{S("name"), S(kEventBinding)}, {S("executionContextName"), S(kWorldName)}}},
    };
}

std::pair<QString, QJsonObject> ChromiumHost::DocumentReporting() {
    return {S("Page.addScriptToEvaluateOnNewDocument"),
            {{S("source"), ChromiumDocument::ReportingScript()}, {S("worldName"), S(kWorldName)}}};
}

QJsonObject ChromiumHost::DocumentInterception() {
    QJsonArray patterns{
        QJsonObject{{S("resourceType"), S("Document")}, {S("requestStage"), S("Request")}}};
    return {{S("patterns"), patterns}};
}

std::pair<QString, QJsonObject> ChromiumHost::NetworkCommand(
    const std::optional<NetworkThrottle>& network) {
    const NetworkThrottle open;  // the network as it is: nothing emulated
    const NetworkThrottle& n = network ? *network : open;
    return {S("Network.emulateNetworkConditions"),
            {{S("offline"), n.offline},
             {S("latency"), n.latencyMs},
             {S("downloadThroughput"), static_cast<double>(n.downloadBytesPerSecond)},
             {S("uploadThroughput"), static_cast<double>(n.uploadBytesPerSecond)}}};
}

std::vector<QString> ChromiumHost::SessionsOf(const ChromiumBrowser* browser) const {
    std::vector<QString> sessions;
    for (const auto& [session, b] : sessions_)
        if (b == browser) sessions.push_back(session);
    return sessions;
}

void ChromiumHost::SetUpSession(const QString& session, SetUp mode, bool intercept,
                                const std::optional<NetworkThrottle>& network) {
    DevToolsConnection* c = connection_.get();
    if (!c) return;
    // Armed rules see every request of every session; none armed leaves the sessions as before.
    intercept = intercept || RulesArmed();
    std::vector<std::pair<QString, QJsonObject>> commands = {
        {S("Page.enable"), {}},
        {S("Network.enable"), {{S("maxPostDataSize"), kAnnouncedBodyLimit}}},
        {S("Target.setAutoAttach"),
         {{S("autoAttach"), true}, {S("waitForDebuggerOnStart"), true}, {S("flatten"), true}}},
    };
    // Every document reports itself when it has loaded (see DocumentReporting).
    {
        auto listener = ListenerDomains();
        commands.insert(commands.end() - 1, listener.begin(), listener.end());
        commands.insert(commands.end() - 1, DocumentReporting());
    }
    // Clicks are held in a window's renderer from its first document on (its listener is set up
    // once the document is parsed); in a frame's once the frame's listener is set up.
    if (clickHolding_ && mode != SetUp::RunAtOnce) {
        auto hold = PageListener::HoldCommands(true);
        commands.insert(commands.end() - 1, hold.begin(), hold.end());
    }
    // Pausing every document request costs each page load milliseconds inside Chromium, so it is
    // on only while a request may have to be stopped.
    if (intercept) commands.insert(commands.begin() + 2, {S("Fetch.enable"), Interception()});
    if (options_.disableCache) {
        commands.insert(commands.begin() + 2,
                        {S("Network.setCacheDisabled"), {{S("cacheDisabled"), true}}});
    }
    // Throttling is the Network domain's, per session: each window and each frame in a
    // renderer of its own gets it before its target runs.
    if (network) commands.insert(commands.begin() + 2, NetworkCommand(network));
    // A renderer that crashes says so (Inspector.targetCrashed).
    commands.push_back({S("Inspector.enable"), {}});
    // The target runs on only once every domain is on: a navigation that commits before the
    // page's agents are enabled would pass unseen.
    if (mode == SetUp::Wait) {
        for (const auto& [method, params] : commands)
            c->Call(method, params, session, kWindowTimeoutMs);
        c->Send(S("Runtime.runIfWaitingForDebugger"), {}, session);
        return;
    }
    // A new renderer answers its agents only once it runs; what must be on before the first
    // request (the interception, the auto-attach of its frames) is answered by the browser.
    if (mode == SetUp::RunAtOnce) {
        for (const auto& [method, params] : commands) c->Send(method, params, session);
        c->Send(S("Runtime.runIfWaitingForDebugger"), {}, session);
        return;
    }
    // Without interception the popup's first request is announced from the Network domain, which
    // the browser turns on as it reads the command, before the target runs.
    auto left = std::make_shared<int>(intercept ? 2 : 1);
    for (const auto& [method, params] : commands) {
        const bool gate = method == QLatin1String("Fetch.enable") ||
                          method == QLatin1String("Target.setAutoAttach");
        if (!gate) {
            c->Send(method, params, session);
            continue;
        }
        c->Send(method, params, session, [c, session, left](const DevToolsConnection::Reply&) {
            if (--*left == 0) c->Send(S("Runtime.runIfWaitingForDebugger"), {}, session);
        });
    }
}

void ChromiumHost::BindSession(const QString& session, ChromiumBrowser* browser) {
    sessions_[session] = browser;
}

void ChromiumHost::UnbindSession(const QString& session) { sessions_.erase(session); }

void ChromiumHost::Forget(ChromiumBrowser* browser) {
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->second == browser) {
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
}

void ChromiumHost::OnEvent(const QString& method, const QJsonObject& params,
                           const QString& session) {
    if (method == QLatin1String("Target.attachedToTarget")) {
        OnAttached(params, session);
        return;
    }
    if (method == QLatin1String("Target.detachedFromTarget")) {
        discarded_.erase(params.value(S("sessionId")).toString());
        auto it = sessions_.find(params.value(S("sessionId")).toString());
        if (it == sessions_.end()) return;
        ChromiumBrowser* b = it->second;
        const QString detached = it->first;
        sessions_.erase(it);
        b->OnSessionDetached(detached);
        return;
    }
    if (session.isEmpty()) {
        // A crashed page keeps its window (the user may reload it); only its end is OnQuit.
        if (method == QLatin1String("Target.targetDestroyed")) {
            const QString id = params.value(S("targetId")).toString();
            for (const auto& w : std::vector<std::weak_ptr<ChromiumBrowser>>(browsers_)) {
                if (auto b = w.lock(); b && b->TargetId() == id) b->Gone();
            }
        }
        return;
    }
    auto it = sessions_.find(session);
    if (it != sessions_.end()) {
        it->second->OnSessionEvent(method, params, session);
    } else if (method == QLatin1String("Fetch.requestPaused") && connection_ &&
               discarded_.count(session)) {
        connection_->Send(S("Fetch.failRequest"),
                          {{S("requestId"), params.value(S("requestId")).toString()},
                           {S("errorReason"), S("Aborted")}},
                          session);
    } else if (method == QLatin1String("Fetch.requestPaused") && connection_) {
        // A request of a session that no browser owns any more: let it go.
        connection_->Send(S("Fetch.continueRequest"),
                          {{S("requestId"), params.value(S("requestId")).toString()}}, session);
    }
}

void ChromiumHost::Discard(const QString& session, const QJsonObject& targetInfo) {
    DevToolsConnection* c = connection_.get();
    if (!c) return;
    const QString targetId = targetInfo.value(S("targetId")).toString();
    if (!targetInfo.value(S("canAccessOpener")).toBool()) {
        c->Send(S("Target.closeTarget"), {{S("targetId"), targetId}});
        return;
    }
    // A popup that reaches its opener shares the opener's renderer, which stays paused while the
    // popup waits at its start: closed there, it would freeze the opener's page for good. So it is
    // let run once it is closing, with its requests held by the interception (which is on only
    // once the browser has answered) and failed.
    discarded_.insert(session);
    c->Send(S("Fetch.enable"),
            {{S("patterns"), QJsonArray{QJsonObject{{S("urlPattern"), S("*")}}}}}, session,
            [c, session, targetId](const DevToolsConnection::Reply&) {
                c->Send(S("Target.closeTarget"), {{S("targetId"), targetId}});
                c->Send(S("Runtime.runIfWaitingForDebugger"), {}, session);
            });
}

void ChromiumHost::OnAttached(const QJsonObject& params, const QString& parentSession) {
    DevToolsConnection* c = connection_.get();
    if (!c) return;
    const QString session = params.value(S("sessionId")).toString();
    if (sessions_.count(session)) return;  // a window that CreateBrowser already took
    QJsonObject info = params.value(S("targetInfo")).toObject();
    const QString type = info.value(S("type")).toString();
    const QString targetId = info.value(S("targetId")).toString();
    auto runAndLeave = [&] {
        c->Send(S("Runtime.runIfWaitingForDebugger"), {}, session);
        c->Send(S("Target.detachFromTarget"), {{S("sessionId"), session}}, parentSession);
    };
    if (type == S("iframe")) {
        auto parent = sessions_.find(parentSession);
        if (parent == sessions_.end()) {
            runAndLeave();
            return;
        }
        ChromiumBrowser* b = parent->second;
        BindSession(session, b);
        b->OnFrameSessionAttached(session, info);
        // Its own document was requested through its parent's session already: nothing to wait
        // for before it runs.
        SetUpSession(session, SetUp::RunAtOnce, b->Intercepting(), b->Network());
        return;
    }
    if (type == S("page") && !ownTargets_.count(targetId)) {
        const QString opener = info.value(S("openerId")).toString();
        for (const auto& w : browsers_) {
            auto b = w.lock();
            if (b && !opener.isEmpty() && b->TargetId() == opener && !b->HasQuit() &&
                parentSession.isEmpty()) {
                b->OnPopupAttached(session, info);
                return;
            }
        }
    }
    if (type == S("page") && ownTargets_.count(targetId)) {
        // Ours, but its browser is gone already.
        runAndLeave();
        return;
    }
    // Not a page or frame of ours: Chromium's own UI, workers, windows we did not make.
    runAndLeave();
}

void ChromiumHost::OnClosed() {
    sessions_.clear();
    // The pipe closed without our asking: Chromium is gone.
    for (const auto& w : std::vector<std::weak_ptr<ChromiumBrowser>>(browsers_)) {
        if (auto b = w.lock()) b->Gone(/*processEnded=*/true);
    }
    browsers_.clear();
}

void ChromiumHost::Shutdown() {
    for (const auto& w : std::vector<std::weak_ptr<ChromiumBrowser>>(browsers_)) {
        if (auto b = w.lock()) b->Gone();
    }
    browsers_.clear();
    sessions_.clear();
    if (connection_ && connection_->IsRemote() && connection_->IsOpen()) CloseOwnTargets();
    if (connection_) {
        connection_->onEvent = nullptr;
        connection_->onClosed = nullptr;
        // The program's end must not wait for a page: within the second that an end by signal
        // may take, the rest of the shut-down included.
        connection_->Close(kCloseTimeoutMs);
    }
    if (startedAhead_) {
        startedAhead_->Close(kCloseTimeoutMs);
        startedAhead_.reset();
    }
}

void ChromiumHost::AskToEnd() {
    for (DevToolsConnection* c : {connection_.get(), startedAhead_.get()})
        if (c && c->IsOpen() && !c->IsRemote()) c->Send(S("Browser.close"), {});
}

void ChromiumHost::CloseOwnTargets() {
    DevToolsConnection* c = connection_.get();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto left = [&deadline] {
        return std::max<int>(1,
                             static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  deadline - std::chrono::steady_clock::now())
                                                  .count()));
    };
    // Ours: the windows we made, and whatever a page of ours opened, however deep.
    auto ownPages = [&]() -> std::optional<std::vector<QString>> {
        auto targets = c->Call(S("Target.getTargets"), {}, {}, left());
        if (!targets) return std::nullopt;
        std::set<QString> ours = ownTargets_;
        std::vector<QJsonObject> pages;
        for (const QJsonValue& v : targets->value(S("targetInfos")).toArray()) {
            if (v.toObject().value(S("type")).toString() == S("page"))
                pages.push_back(v.toObject());
        }
        for (bool grew = true; grew;) {
            grew = false;
            for (const QJsonObject& t : pages) {
                if (ours.count(t.value(S("openerId")).toString()) &&
                    ours.insert(t.value(S("targetId")).toString()).second)
                    grew = true;
            }
        }
        std::vector<QString> open;
        for (const QJsonObject& t : pages) {
            if (ours.count(t.value(S("targetId")).toString()))
                open.push_back(t.value(S("targetId")).toString());
        }
        return open;
    };
    // A target that is closing may still be listed for a moment: asked again until none is.
    while (std::chrono::steady_clock::now() < deadline && c->IsOpen()) {
        std::optional<std::vector<QString>> open = ownPages();
        if (!open || open->empty()) break;
        for (const QString& id : *open)
            c->Call(S("Target.closeTarget"), {{S("targetId"), id}}, {}, left());
        c->WaitForEvent([](const QString&, const QJsonObject&) { return false; },
                        std::min(left(), 50));
    }
}

std::optional<QJsonObject> ChromiumHost::CallOnAnyPage(const QString& method,
                                                       const QJsonObject& params,
                                                       std::string* errorText) {
    if (!Running()) {
        if (errorText) *errorText = "the browser is not running";
        return std::nullopt;
    }
    for (const auto& w : browsers_) {
        auto b = w.lock();
        if (b && !b->HasQuit())
            return connection_->Call(method, params, b->Session(), 5000, errorText);
    }
    if (errorText) *errorText = "no browser window is open";
    return std::nullopt;
}

std::optional<QJsonObject> ChromiumHost::CallBrowser(const QString& method,
                                                     const QJsonObject& params,
                                                     std::string* errorText) {
    if (!Running()) {
        if (errorText) *errorText = "the browser is not running";
        return std::nullopt;
    }
    return connection_->Call(method, params, {}, 5000, errorText);
}
