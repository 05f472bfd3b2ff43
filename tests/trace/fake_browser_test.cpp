// The browser fakes are what the tests of the trace windows stand on: their event order, Cancel
// and ownership are checked here once.
#include "fakes/fake_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Logs each event as "dispid url"; cancels BeforeNavigate2 of the URLs it is told to.
class EventLog : public BrowserEvents {
public:
    std::int32_t InvokeBrowserEvent(int dispid, BrowserEventArgs& args) override {
        log.push_back(std::to_string(dispid) + " " + args.url.value_or(""));
        if (dispid == kDispBeforeNavigate2 && args.cancel) {
            for (const auto& url : cancelUrls) {
                if (args.url == url) *args.cancel = true;
            }
        }
        // Runs after the entry is logged, so the event that triggers a callback is already in this
        // log when the callback acts.
        if (onEvent) onEvent(dispid);
        return 0;
    }
    std::vector<std::string> log;
    std::vector<std::string> cancelUrls;
    std::function<void(int)> onEvent;
};

TEST(FakeBrowser, PageLoadFiresInTheBrowsersOrderAndHonoursCancel) {
    FakeBrowserFactory factory;
    auto browser = factory.NewBrowser();
    EventLog events;
    browser->Advise(events);
    FakePage page = MakeFakePage("t", {{"a", "fa"}, {"b", "fb"}});

    // In the first case 250 goes to the page and then its frames, 252 follows in the same order,
    // and 259 comes from the frames first and the page last. Cancelling "fa" removes that frame's
    // 252 and 259 but not its 250, which is where the cancel is given. Cancelling "t" ends the
    // load before a frame is announced.
    const struct {
        std::vector<std::string> cancel;
        std::vector<std::string> expected;
        bool pageCancelled;
    } cases[] = {
        {{},
         {"250 t", "250 fa", "250 fb", "252 t", "252 fa", "252 fb", "259 fa", "259 fb", "259 t"},
         false},
        {{"fa"}, {"250 t", "250 fa", "250 fb", "252 t", "252 fb", "259 fb", "259 t"}, false},
        {{"t"}, {"250 t"}, true},
    };
    for (const auto& c : cases) {
        // One log stays advised through all cases, so each case starts by emptying it.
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
    // The first receiver is called first and takes the second off the list in the middle of the
    // same delivery. The callback stays set, so the Quit below repeats the Unadvise with a spent
    // cookie.
    first.onEvent = [&](int) { browser->Unadvise(cookie); };
    browser->FireQuit();
    EXPECT_EQ(first.log.size(), 1u);
    EXPECT_TRUE(second.log.empty());

    // Quit fires OnQuit unless told not to.
    browser->Quit();
    browser->quitFiresOnQuit = false;
    browser->Quit();
    EXPECT_EQ(browser->quitCalls, 2);
    // One entry is from FireQuit and one from the first Quit; the second Quit is counted but fires
    // nothing.
    EXPECT_EQ(first.log.size(), 2u);
}

TEST(FakeBrowser, NewWindowOutArgumentAndScriptedNavigation) {
    FakeBrowserFactory factory;
    auto browser = factory.NewBrowser();
    auto popup = factory.NewBrowser();
    struct Filler : BrowserEvents {
        std::shared_ptr<Browser> window;
        std::int32_t InvokeBrowserEvent(int dispid, BrowserEventArgs& args) override {
            // newWindow is an out argument, written for this event alone; FireNewWindow2 hands
            // back what was put there.
            if (dispid == kDispNewWindow2) *args.newWindow = window;
            return 0;
        }
    } filler;
    filler.window = popup;
    browser->Advise(filler);
    EXPECT_EQ(browser->FireNewWindow2().newWindow, popup);

    EventLog events;
    browser->Advise(events);
    // Navigate2 runs this callback, so one call both records the request and delivers
    // BeforeNavigate2 to the receivers.
    browser->onNavigate2 = [](FakeBrowser& b, const NavigateRequest& request) {
        b.FireBeforeNavigate2(nullptr, request.url);
    };
    NavigateRequest request;
    request.url = "http://again/";
    browser->Navigate2(request);
    ASSERT_EQ(browser->navigations.size(), 1u);
    EXPECT_EQ(events.log.back(), "250 http://again/");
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
