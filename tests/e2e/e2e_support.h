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
#include "e2e/test_server.h"
#include "platform/browser.h"

struct RecordedEvent {
    int dispid = 0;
    Dispatch* dispatch = nullptr;
    std::string url;
    std::string targetFrame;
    std::optional<std::string> postData;
    std::string headers;
    std::string text;
    std::int32_t number1 = 0;
    std::int32_t number2 = 0;
};

class RecordingEvents final : public BrowserEvents {
public:
    std::int32_t InvokeBrowserEvent(int dispid, BrowserEventArgs& args) override;
    // The navigation events only (BeforeNavigate2, NavigateComplete2, DocumentComplete).
    std::vector<RecordedEvent> Navigation() const;
    size_t Count(int dispid) const;

    std::vector<RecordedEvent> events;
    // Runs inside the event, after it was recorded: may set Cancel, the new window, read the
    // document.
    std::function<void(int dispid, BrowserEventArgs& args)> onEvent;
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
