// The edited request of a trace window: kept, sent by timer 32776 a second later on the window's
// browser, its arguments released with the window; nothing sent once the browser has quit.
#include "fakes/fake_cookie_store.h"
#include "fakes/fake_os.h"
#include "gui/app_fixture.h"
#include "gui/trace/trace_event_sink.h"
#include "gui/trace/trace_view.h"

namespace {

class TracingEditedRequestTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        doc = OpenTraceWindow();
        ASSERT_NE(doc, nullptr);
        browser = browsers.Last();
    }

    FakeOs os;
    FakeCookieStore cookies;
    TraceDocument* doc = nullptr;
    std::shared_ptr<FakeBrowser> browser;
};

TraceView* ViewOf(const TraceDocument& doc) { return qobject_cast<TraceView*>(doc.FirstView()); }

const std::string kLock = "DEBUG : --- Modified Post Data [Value LOCK] -----";
const std::string kUnlock = "DEBUG : --- Modified Post Data [Values UNLOCK] -----";

TEST_F(TracingEditedRequestTest, SentASecondLaterAndReleasedWithTheWindow) {
    // 2004-12-19 05:12:00 UTC, with the default lifetime of one hour.
    os.SetUtcSeconds(1103433120);
    app->TraceMode = 1;
    doc->SetTraceFileMode(1);
    doc->StoreEditedRequest("http://a/p.cgi?x=1", "", "a=1", "", "s=1", 0);
    ASSERT_TRUE(ViewOf(*doc)->RepeatNavigationPending());
    EXPECT_TRUE(browser->navigations.empty());

    ASSERT_TRUE(WaitFor([&] { return !browser->navigations.empty(); }, 5000));
    EXPECT_FALSE(ViewOf(*doc)->RepeatNavigationPending());
    ASSERT_EQ(browser->navigations.size(), 1u);
    EXPECT_EQ(browser->navigations[0].url, "http://a/p.cgi?x=1");
    EXPECT_EQ(browser->navigations[0].postData, std::optional<std::string>("a=1"));
    ASSERT_EQ(cookies.SetCalls().size(), 1u);
    EXPECT_EQ(cookies.SetCalls()[0].data, "s=1; expires=Sun, 19 Dec 2004 06:12:00 GMT");
    EXPECT_EQ(doc->repeatedNavigation.navArgsHeld, 1);
    EXPECT_EQ(doc->pendingText, kLock + "\r\n");  // not flushed

    // Deleting the contents (as closing the window does) releases the held arguments.
    doc->DeleteContents();
    EXPECT_EQ(doc->sink, nullptr);
    EXPECT_EQ(doc->repeatedNavigation.navArgsHeld, 0);
    EXPECT_EQ(doc->pendingText, kLock + "\r\n" + kUnlock + "\r\n");
    EXPECT_EQ(ReadBytes(LogPath("Mirelo00.txt")), kLock + "\r\n" + kUnlock + "\r\n");
}

TEST_F(TracingEditedRequestTest, NothingIsSentOnceTheBrowserHasQuit) {
    app->TraceCloseNoSave = 1;
    doc->StoreEditedRequest("http://a/p.cgi", "", "", "", "", 0);
    browser->quitFiresOnQuit = false;
    browser->FireQuit();
    EXPECT_EQ(doc->sink->browser, nullptr);
    doc->NavigateEditedRequest();
    EXPECT_TRUE(browser->navigations.empty());
    EXPECT_EQ(doc->repeatedNavigation.navArgsHeld, 0);
}

}  // namespace
