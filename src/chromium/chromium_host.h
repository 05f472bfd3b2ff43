#pragma once
// The browser port over Chromium: one ChromiumHost per process owns the Chromium process (started
// at the first browser creation) and turns its DevTools messages into the port's events. Every
// ChromiumBrowser is one page target in a window of its own; its frames, in this process or in
// another, are FrameDispatch objects, one per frame for the frame's lifetime. UI thread only.

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chromium/chromium_ports.h"
#include "chromium/devtools_connection.h"
#include "core/platform/browser.h"

class ChromiumBrowser;
class ChromiumDocument;

struct ChromiumHostOptions {
    std::vector<std::string> argv;  // binary and every flag
    // Not empty: the DevTools address of a browser that runs already (ws://... or http://...),
    // reached instead of starting one; it is not ours, and only our windows close there.
    std::string browserUrl;
    std::string homePage;
    std::string profileDir;
    int startTimeoutMs = 20000;  // for Chromium's first answer
    bool disableCache = false;   // for measurements: no HTTP cache in any page
    // For measurements: false reads the store at every completion, never early.
    bool earlyCookieRead = true;
    std::optional<NetworkThrottle> network;           // throttling of every session
    std::optional<BrowserWindowBounds> windowBounds;  // of every window it opens
};

class ChromiumHost final : public BrowserFactory {
public:
    explicit ChromiumHost(ChromiumHostOptions options);
    ~ChromiumHost() override;

    std::shared_ptr<Browser> CreateBrowser(std::string* errorText = nullptr) override;
    void SetRequestHolding(bool hold) override;
    bool RequestHolding() const { return holding_; }
    void SetClickHolding(bool hold) override;
    void SetRules(std::shared_ptr<const RuleSet> rules) override;
    const std::shared_ptr<const RuleSet>& Rules() const { return rules_; }
    bool RulesArmed() const;
    // Whether break rules hold their requests for a receiver of RequestHeldEvent to decide; off,
    // their requests go on unchanged, as where nothing would ever decide them. Open and new
    // browsers follow it; off until set.
    void SetBreaksHeld(bool held) { breaksHeld_ = held; }
    bool BreaksHeld() const { return breaksHeld_; }
    bool ClickHolding() const { return clickHolding_; }
    // Closes every browser (each reports OnQuit) and Chromium itself; on a browser reached at
    // browserUrl, every window of ours instead, the popups of our pages too.
    void Shutdown();
    // Asks Chromium to end without waiting, so that several Chromiums end together; Shutdown
    // then waits for it. Nothing on a browser at browserUrl.
    void AskToEnd();
    // Starts Chromium or reaches the browser at browserUrl, if not done yet; false with a reason.
    bool Connect(std::string* errorText) { return EnsureStarted(errorText); }
    // Starts the Chromium process without waiting for its first answer, so that its start-up
    // overlaps with whatever comes next (other Chromiums starting); the first browser creation
    // or Connect then waits for it. Nothing for a browser at browserUrl, or one started already.
    void StartAhead();

    // For the cookie store: a synchronous command on some live page session; nullopt when no
    // page is open or the call fails.
    std::optional<QJsonObject> CallOnAnyPage(const QString& method, const QJsonObject& params,
                                             std::string* errorText = nullptr);
    // A synchronous command at browser level (Storage, Target); nullopt when Chromium is not
    // running or the call fails.
    std::optional<QJsonObject> CallBrowser(const QString& method, const QJsonObject& params,
                                           std::string* errorText = nullptr);
    bool Running() const { return connection_ && connection_->IsOpen(); }
    // Cookie writes that the store's readers must know of: a Set-Cookie on a response of any
    // traced window, or a write of the program's own. Only counted.
    void NoteCookieWrite() { ++cookieWrites_; }
    std::uint64_t CookieWrites() const { return cookieWrites_; }

    DevToolsConnection* Connection() { return connection_.get(); }
    const ChromiumHostOptions& Options() const { return options_; }

    // Bookkeeping for the browsers.
    void BindSession(const QString& session, ChromiumBrowser* browser);
    void UnbindSession(const QString& session);
    // Enables what we listen to on a new session, then lets its target run: Wait does it
    // synchronously, so that whatever the caller sends next finds the agents on; AfterInterception
    // lets it run once request interception is on (a popup's first request); RunAtOnce at once.
    // With intercept, the session's document requests are paused for BeforeNavigate2; with a
    // network, its requests are throttled from the first one on.
    enum class SetUp { Wait, AfterInterception, RunAtOnce };
    void SetUpSession(const QString& session, SetUp mode, bool intercept,
                      const std::optional<NetworkThrottle>& network);
    // The command that sets a session's network; none: not limited.
    static std::pair<QString, QJsonObject> NetworkCommand(
        const std::optional<NetworkThrottle>& network);
    // The sessions bound to the browser: its page's and its frames'.
    std::vector<QString> SessionsOf(const ChromiumBrowser* browser) const;
    // The Fetch.enable parameters that pause document requests before they are sent.
    static QJsonObject DocumentInterception();
    // The Fetch.enable parameters of a session now: every request while rules are armed, else
    // the document requests.
    QJsonObject Interception() const;
    // The commands that let our listener's binding report to us.
    static std::vector<std::pair<QString, QJsonObject>> ListenerDomains();
    // The command that has every new document of a session report its properties through the
    // binding once it has loaded, from our world: a page that leaves at its load event is gone
    // before any command of ours could reach it (Chromium holds them back while the next
    // navigation is under way).
    static std::pair<QString, QJsonObject> DocumentReporting();
    void Forget(ChromiumBrowser* browser);
    // Closes a page that nobody takes (a cancelled popup) without letting it send a request or
    // leaving its opener paused.
    void Discard(const QString& session, const QJsonObject& targetInfo);

private:
    std::uint64_t cookieWrites_ = 0;
    bool EnsureStarted(std::string* errorText);
    void OnEvent(const QString& method, const QJsonObject& params, const QString& session);
    void OnAttached(const QJsonObject& params, const QString& parentSession);
    void OnClosed();
    // On a browser that is not ours: closes every page target that we opened or that a page of
    // ours opened, and waits for their ends (bounded).
    void CloseOwnTargets();

    ChromiumHostOptions options_;
    std::unique_ptr<DevToolsConnection> connection_;
    std::unique_ptr<DevToolsConnection> startedAhead_;  // launched, not yet asked anything
    std::map<QString, ChromiumBrowser*> sessions_;      // every session of a live browser
    std::vector<std::weak_ptr<ChromiumBrowser>> browsers_;
    std::set<QString> ownTargets_;  // targets that CreateBrowser made
    std::set<QString> discarded_;   // sessions of popups that Discard is closing
    bool closedPrimaryTabs_ = false;
    bool holding_ = true;
    bool clickHolding_ = false;
    std::shared_ptr<const RuleSet> rules_;
    bool breaksHeld_ = false;
};

// The host installed by InstallChromiumPorts, or nullptr.
ChromiumHost* CurrentChromiumHost();
void SetCurrentChromiumHost(ChromiumHost* host);
