// The browser fakes are what the tests of the trace windows stand on: their event order, Cancel
// and ownership are checked here once.
#include "fakes/fake_browser.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Logs each event as "name url"; cancels BeforeNavigate2 of the URLs it is told to.
class EventLog : public BrowserEvents {
public:
    NavigationAnswer BeforeNavigate2(const BeforeNavigate2Event& event) override {
        Log("BeforeNavigate2", event.url);
        NavigationAnswer answer;
        for (const auto& url : cancelUrls) {
            if (event.url == url) answer.cancel = true;
        }
        return answer;
    }
    void NavigateComplete2(const NavigateComplete2Event& event) override {
        Log("NavigateComplete2", event.url);
    }
    void DocumentComplete(const DocumentCompleteEvent& event) override {
        Log("DocumentComplete", event.url);
    }
    void BrowserQuit(const BrowserQuitEvent&) override { Log("BrowserQuit", std::nullopt); }

    std::vector<std::string> log;
    std::vector<std::string> cancelUrls;
    std::function<void()> onEvent;

private:
    void Log(const char* name, const std::optional<std::string>& url) {
        log.push_back(std::string(name) + " " + url.value_or(""));
        if (onEvent) onEvent();
    }
};

TEST(FakeBrowser, PageLoadFiresInTheBrowsersOrderAndHonoursCancel) {
    FakeBrowserFactory factory;
    auto browser = factory.NewBrowser();
    EventLog events;
    browser->Advise(events);
    FakePage page = MakeFakePage("t", {{"a", "fa"}, {"b", "fb"}});

    const struct {
        std::vector<std::string> cancel;
        std::vector<std::string> expected;
        bool pageCancelled;
    } cases[] = {
        {{},
         {"BeforeNavigate2 t", "BeforeNavigate2 fa", "BeforeNavigate2 fb", "NavigateComplete2 t",
          "NavigateComplete2 fa", "NavigateComplete2 fb", "DocumentComplete fa",
          "DocumentComplete fb", "DocumentComplete t"},
         false},
        {{"fa"},
         {"BeforeNavigate2 t", "BeforeNavigate2 fa", "BeforeNavigate2 fb", "NavigateComplete2 t",
          "NavigateComplete2 fb", "DocumentComplete fb", "DocumentComplete t"},
         false},
        {{"t"}, {"BeforeNavigate2 t"}, true},
    };
    for (const auto& c : cases) {
        events.log.clear();
        events.cancelUrls = c.cancel;
        const FakeLoadResult result = browser->LoadPage(page);
        EXPECT_EQ(events.log, c.expected);
        EXPECT_EQ(result.pageCancelled, c.pageCancelled);
    }
}

TEST(FakeBrowser, PageDocumentsAndFramesAreLinkedWithoutCycles) {
    std::weak_ptr<FakeDocument> top, frame;
    // Filled inside the block and kept beyond it, so this window is what still holds the frame's
    // document once the page is gone.
    std::shared_ptr<HtmlWindow> frameWindow;
    {
        FakePage page = MakeFakePage("http://a/", {{"left", "http://a/l.html"}});
        top = page.document;
        frame = page.frames[0].document;
        ASSERT_EQ(page.document->Frames()->Length(), 1);
        frameWindow = page.document->Frames()->Item(0);
        EXPECT_EQ(frameWindow->Name(), "left");
        EXPECT_EQ(frameWindow->Document(), page.frames[0].document);
        EXPECT_EQ(page.frames[0].dispatch->Document(), page.frames[0].document);
        EXPECT_EQ(page.frames[0].document->ParentWindow(), frameWindow);
        // An index past the end gives null.
        EXPECT_EQ(page.document->Frames()->Item(1), nullptr);
    }
    // A window keeps its document alive, and nothing else keeps the page.
    EXPECT_TRUE(top.expired());
    EXPECT_FALSE(frame.expired());
    frameWindow.reset();
    EXPECT_TRUE(frame.expired());
}

TEST(FakeBrowser, ReceiversUnadvisedDuringDeliveryGetNothingMore) {
    FakeBrowserFactory factory;
    auto browser = factory.NewBrowser();
    EventLog first, second;
    browser->Advise(first);
    const std::uint32_t cookie = browser->Advise(second);
    first.onEvent = [&] { browser->Unadvise(cookie); };
    browser->FireQuit();
    EXPECT_EQ(first.log.size(), 1u);
    EXPECT_TRUE(second.log.empty());

    // Quit fires BrowserQuit unless told not to.
    browser->Quit();
    browser->quitFiresOnQuit = false;
    browser->Quit();
    EXPECT_EQ(browser->quitCalls, 2);
    EXPECT_EQ(first.log.size(), 2u);
}

TEST(FakeBrowser, NewWindowAnswerAndScriptedNavigation) {
    FakeBrowserFactory factory;
    auto browser = factory.NewBrowser();
    auto popup = factory.NewBrowser();
    struct Filler : BrowserEvents {
        std::shared_ptr<Browser> window;
        NewWindowAnswer NewWindow2(const NewWindow2Event&) override { return {false, window}; }
    } filler;
    filler.window = popup;
    browser->Advise(filler);
    // A receiver after the one that gave the window sees it given, and its own empty answer
    // leaves it so.
    struct Watcher : BrowserEvents {
        std::shared_ptr<Browser> seen;
        NewWindowAnswer NewWindow2(const NewWindow2Event& event) override {
            seen = event.givenWindow;
            return {};
        }
    } watcher;
    browser->Advise(watcher);
    EXPECT_EQ(browser->FireNewWindow2().window, popup);
    EXPECT_EQ(watcher.seen, popup);

    EventLog events;
    browser->Advise(events);
    browser->onNavigate2 = [](FakeBrowser& b, const NavigateRequest& request) {
        b.FireBeforeNavigate2(nullptr, request.url);
    };
    NavigateRequest request;
    request.url = "http://again/";
    browser->Navigate2(request);
    ASSERT_EQ(browser->navigations.size(), 1u);
    EXPECT_EQ(events.log.back(), "BeforeNavigate2 http://again/");
}

TEST(FakeBrowserFactory, FailsTheNextCreationWithItsReasonOnly) {
    FakeBrowserFactory factory;
    // Creating the factory makes it the current one, so code that asks CurrentBrowserFactory gets
    // the fake.
    EXPECT_EQ(&CurrentBrowserFactory(), &factory);
    factory.FailNextCreation("no display");
    std::string error;
    EXPECT_EQ(CurrentBrowserFactory().CreateBrowser(&error), nullptr);
    EXPECT_EQ(error, "no display");
    EXPECT_NE(CurrentBrowserFactory().CreateBrowser(&error), nullptr);
    // The failed attempt is counted separately and adds no browser to the list.
    EXPECT_EQ(factory.Browsers().size(), 1u);
    EXPECT_EQ(factory.failedCreations, 1);
}

}  // namespace
