#include "core/trace/document_click_sink.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/app/process_flags.h"
#include "core/trace/browser_event_sink.h"
#include "fakes/fake_browser.h"
#include "fakes/fake_cookie_store.h"
#include "fakes/fake_os.h"

namespace {

// Records what reaches OnClickElement and can act in the middle of a click, as a handler that
// runs a modal dialog does.
class RecordingClickSink : public DocumentClickSink {
public:
    using DocumentClickSink::DocumentClickSink;
    std::int32_t OnClickElement(const std::shared_ptr<HtmlWindow>& window,
                                const std::shared_ptr<HtmlEventObj>& event,
                                const std::shared_ptr<HtmlElement>& element) override {
        ++clicks;
        lastWindow = window;
        lastElement = element;
        lastX = event->OffsetX();
        if (duringClick) duringClick();
        // Still usable after the record list was emptied meanwhile.
        if (record) record->frameName += "!";
        return 0;
    }
    int clicks = 0;
    std::int32_t lastX = 0;
    std::shared_ptr<HtmlWindow> lastWindow;
    std::shared_ptr<HtmlElement> lastElement;
    std::function<void()> duringClick;
};

class RecordingSink : public BrowserEventSink {
public:
    // Gives each record a recording click sink in place of the default one, which is what makes
    // the static casts in the fixture valid.
    std::shared_ptr<DocumentClickSink> CreateClickSink(NavigationRecord& record) override {
        auto clickSink = std::make_shared<RecordingClickSink>(this, &record);
        made.push_back(clickSink);
        return clickSink;
    }
    // Weak, so that this list does not keep a click sink alive and a test can ask whether it was
    // destroyed.
    std::vector<std::weak_ptr<RecordingClickSink>> made;
};

class DocumentClickSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        clickTraceEnabled = 1;
        browser = factory.NewBrowser();
        sink.Connect(browser);
        page = MakeFakePage("http://a/", {{"left", "http://a/l.html"}});
        browser->LoadPage(page);
        ASSERT_EQ(sink.made.size(), 2u);
    }
    void TearDown() override { clickTraceEnabled = 0; }

    // Record 0 is the page and record 1 its frame. The caller gets a shared reference, which keeps
    // the click sink alive until it is released.
    std::shared_ptr<RecordingClickSink> FrameClickSink() {
        return std::static_pointer_cast<RecordingClickSink>(sink.records[1]->clickSink);
    }

    FakeOs os;
    FakeCookieStore cookies;
    FakeBrowserFactory factory;
    std::shared_ptr<FakeBrowser> browser;
    FakePage page;
    // Declared last, so it is destroyed first, while the browser and page it is connected to still
    // exist.
    RecordingSink sink;
};

TEST_F(DocumentClickSinkTest, ClickOnAnElementReachesOnClickElementWithWindowAndEvent) {
    auto link = FakeElement::Make("A");
    auto image = FakeElement::Make("IMG", link);
    FakeDocument& frameDocument = *page.frames[0].document;
    // Differs from the name "left" given at load, so the check below shows that the name is read
    // anew at the click.
    frameDocument.Window().name = "renamed";

    EXPECT_EQ(frameDocument.FireClick(FakeEventObj::At(12, 34, image)), 0);
    auto clickSink = FrameClickSink();
    EXPECT_EQ(clickSink->clicks, 1);
    EXPECT_EQ(clickSink->lastX, 12);
    EXPECT_EQ(clickSink->lastElement, image);
    EXPECT_EQ(clickSink->lastWindow.get(), &frameDocument.Window());
    // The base handler refreshes the frame name first.
    EXPECT_EQ(sink.records[1]->frameName, "renamed!");
    // The page's own click sink saw nothing.
    EXPECT_EQ(std::static_pointer_cast<RecordingClickSink>(sink.records[0]->clickSink)->clicks, 0);
}

TEST_F(DocumentClickSinkTest, ClickWithoutWindowEventOrElementCallsNoElementHandler) {
    FakeDocument& frameDocument = *page.frames[0].document;
    frameDocument.FireClick(FakeEventObj::At(1, 2, nullptr));
    frameDocument.FireClick(nullptr);
    frameDocument.hasParentWindow = false;
    frameDocument.FireClick(FakeEventObj::At(1, 2, FakeElement::Make("P")));
    EXPECT_EQ(FrameClickSink()->clicks, 0);
}

TEST_F(DocumentClickSinkTest, ConnectAndDisconnectManageTheAdvice) {
    auto clickSink = FrameClickSink();
    FakeDocument& frameDocument = *page.frames[0].document;
    EXPECT_NE(clickSink->adviseCookie, 0u);
    EXPECT_EQ(clickSink->htmlDocument.get(), &frameDocument);
    EXPECT_EQ(clickSink->Disconnect(), 0);
    EXPECT_EQ(clickSink->adviseCookie, 0u);
    EXPECT_EQ(clickSink->htmlDocument, nullptr);
    EXPECT_EQ(frameDocument.AdvisedCount(), 0u);

    auto refusing = FakeDocument::Make("http://a/r.html");
    refusing->failAdvise = true;
    // A refused Connect must leave no advice behind: the Disconnect after it succeeds without
    // calling Unadvise on this document.
    EXPECT_EQ(clickSink->Connect(refusing), -1);
    EXPECT_EQ(clickSink->Disconnect(), 0);
    EXPECT_EQ(refusing->unadviseCalls, 0);
    EXPECT_EQ(clickSink->Connect(nullptr), -1);
}

TEST_F(DocumentClickSinkTest, ClickSurvivesANavigationThatDropsItsRecordMeanwhile) {
    auto clickSink = FrameClickSink();
    std::weak_ptr<NavigationRecord> record = sink.records[1];
    // The handler's dialog lets a new top-level navigation empty the list.
    clickSink->duringClick = [&] { browser->FireBeforeNavigate2(browser->Self(), "http://b/"); };
    // Leaves no strong reference in the test, so that dropping the record can also free its click
    // sink.
    clickSink.reset();

    page.frames[0].document->FireClick(FakeEventObj::At(5, 6, FakeElement::Make("P")));
    EXPECT_TRUE(record.expired());
    EXPECT_TRUE(sink.made[1].expired());
    EXPECT_EQ(page.frames[0].document->AdvisedCount(), 0u);
    EXPECT_EQ(sink.records.size(), 1u);
}

}  // namespace
