#pragma once
// What the end-to-end tests share: a Chromium of their own (headless, fresh profile) behind the
// ports, a sink that records the events it receives, and bounded waiting on the Qt loop.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chromium/chromium_browser.h"
#include "chromium/chromium_cookie_store.h"
#include "chromium/chromium_host.h"
#include "chromium/chromium_url_cache.h"
#include "core/platform/browser.h"
#include "e2e/test_server.h"

// Each kind of browser event by the number that the tests' descriptions of event sequences
// print.
enum RecordedKind : int {
    kDispTitleChange = 113,
    kDispBeforeNavigate2 = 250,
    kDispNewWindow2 = 251,
    kDispNavigateComplete2 = 252,
    kDispOnQuit = 253,
    kDispDocumentComplete = 259,
    kDispNavigateError = 271,
    kDispNavigationsLeftOut = 1000,
    kDispRendererGone = 1001,
    kDispNavigationEnded = 1002,
};

// One event as the recorder keeps it: the fields its kind has, the others empty.
struct RecordedEvent {
    int dispid = 0;  // its RecordedKind
    Dispatch* dispatch = nullptr;
    std::string url;
    std::string targetFrame;
    std::optional<std::string> postData;
    std::string headers;
    std::string text;         // a title, a status text or the reason of an error
    std::int32_t status = 0;  // a response's HTTP status
    std::int32_t why = 0;     // why a navigation ended (NavigationEnd)
    std::int32_t count = 0;   // navigations left out
    bool processEnded = false;
};

// The event being delivered as onEvent sees it, and the answer it may give.
struct LiveEvent {
    std::shared_ptr<Dispatch> dispatch;
    std::optional<std::string> url;
    std::optional<std::string> targetFrameName;
    std::optional<std::string> postData;
    std::optional<std::string> headers;
    bool postDataUnavailable = false;
    std::optional<std::string> cookies;  // BeforeNavigate2, DocumentComplete
    std::string text;
    std::int32_t status = 0;
    std::int32_t count = 0;
    bool cancel = false;                 // BeforeNavigate2, NewWindow2: stops it
    std::shared_ptr<Browser> newWindow;  // NewWindow2: the browser that becomes the window
};

class RecordingEvents final : public BrowserEvents {
public:
    NavigationAnswer BeforeNavigate2(const BeforeNavigate2Event& event) override;
    void NavigateComplete2(const NavigateComplete2Event& event) override;
    void NavigateError(const NavigateErrorEvent& event) override;
    void NavigationEnded(const NavigationEndedEvent& event) override;
    void DocumentComplete(const DocumentCompleteEvent& event) override;
    NewWindowAnswer NewWindow2(const NewWindow2Event& event) override;
    void TitleChange(const TitleChangeEvent& event) override;
    void BrowserQuit(const BrowserQuitEvent& event) override;
    void RendererGone(const RendererGoneEvent& event) override;
    void NavigationsLeftOut(const NavigationsLeftOutEvent& event) override;

    // The navigation events only (BeforeNavigate2, NavigateComplete2, DocumentComplete).
    std::vector<RecordedEvent> Navigation() const;
    size_t Count(int dispid) const;

    std::vector<RecordedEvent> events;
    // Runs inside the event, after it was recorded: may cancel, give the new window, read the
    // document.
    std::function<void(int dispid, LiveEvent& event)> onEvent;

private:
    // Records the event and runs onEvent; the answer onEvent gave.
    LiveEvent Record(int dispid, LiveEvent live, std::int32_t why = 0, bool processEnded = false);
};

// Runs the Qt loop until the predicate holds or the time is up; the predicate's last value.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 15000);
// Runs the Qt loop for a while.
void PumpFor(int ms);

// A Chromium of the test's own, installed as the current browser factory and cookie store.
class ChromiumSession {
public:
    explicit ChromiumSession(std::vector<std::string> extraArgs = {});
    ~ChromiumSession();
    ChromiumHost& Host() { return *host_; }
    // A new browser with the recorder advised.
    std::shared_ptr<ChromiumBrowser> NewBrowser(RecordingEvents& events);
    // A real mouse click (a user gesture) at a point of the browser's page.
    void ClickAt(ChromiumBrowser& browser, int x, int y, int modifiers = 0);
    void Navigate(ChromiumBrowser& browser, const std::string& url);
    // The page targets Chromium has open, by URL.
    std::vector<std::string> OpenPages();

private:
    QTemporaryDir profile_;
    std::unique_ptr<ChromiumHost> host_;
    std::unique_ptr<ChromiumCookieStore> cookies_;
    std::unique_ptr<ChromiumUrlCache> urlCache_;
    UrlCache* previousUrlCache_ = nullptr;
    BrowserFactory* previousFactory_ = nullptr;
    CookieStore* previousCookies_ = nullptr;
};

// A test with its own server, its own Chromium and one browser whose events are recorded.
class OneBrowserTest : public ::testing::Test {
protected:
    TestServer server;
    ChromiumSession chromium;
    RecordingEvents events;
    std::shared_ptr<ChromiumBrowser> browser;

    // Whether BeforeNavigate2 may stop requests (a break before sending is set in the program).
    virtual bool Holding() const { return true; }

    void SetUp() override {
        chromium.Host().SetRequestHolding(Holding());
        browser = chromium.NewBrowser(events);
        ASSERT_TRUE(browser) << "Chromium did not open a window";
    }
};
