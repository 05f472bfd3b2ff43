/*
 * Checks how a browser's navigation events become a list of records, and how sinks are bound to
 * browsers and let go. BeforeNavigate2 begins a record, NavigateComplete2 marks it received and
 * DocumentComplete marks it complete; the later events find it by its dispatch, NavigateComplete2
 * also by URL. A navigation of the browser itself empties the list first, while a frame adds a
 * record or reuses its unfinished one. Some tests call the sink directly, others let the fake
 * browser fire events. Clock, cookie store and flags are not handed to the sink, so the fixture
 * holds them around it.
 */
#include "core/trace/browser_event_sink.h"

#include <gtest/gtest.h>

#include "core/app/process_flags.h"
#include "core/codec/cp932.h"
#include "fakes/fake_browser.h"
#include "fakes/fake_cookie_store.h"
#include "fakes/fake_os.h"

namespace {

// Sets a process flag for one test and restores it.
class FlagScope {
public:
    // The old value is saved before the body writes the new one, so scopes on one flag can be
    // nested: the inner one puts back what the outer one set.
    FlagScope(std::int32_t& flag, std::int32_t value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = saved_; }
    // A copy would restore the flag a second time, at a moment of its own.
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    std::int32_t& flag_;
    std::int32_t saved_;
};

class BrowserEventSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        browser = factory.NewBrowser();
        sink.Connect(browser);
    }

    void SetClock(int hour, int minute, int second, int millisecond) {
        os.SetTimeOfDay(hour, minute, second, millisecond);
    }

    // Calls BeginNavigation without an event, to have the record in hand; it is null when the
    // dispatch gets none. The checks for result 0 and no cancelling thus run for each caller.
    std::shared_ptr<NavigationRecord> Begin(const std::shared_ptr<Dispatch>& dispatch,
                                            const std::string& url,
                                            std::optional<std::string> postData = std::nullopt) {
        bool cancel = false;
        std::shared_ptr<NavigationRecord> record;
        EXPECT_EQ(sink.BeginNavigation(dispatch, url, 0, std::string(), postData, std::string(),
                                       cancel, record),
                  0);
        EXPECT_FALSE(cancel);
        return record;
    }

    // Members are destroyed in reverse order: the sink, declared last, disconnects while browser,
    // fakes and flags are still in place. With CloseSync at 1 that disconnect also quits the
    // browser.
    FlagScope closeSync{CloseSync, 1};
    FlagScope clickTrace{clickTraceEnabled, 0};
    FakeOs os;
    FakeCookieStore cookies;
    FakeBrowserFactory factory;
    std::shared_ptr<FakeBrowser> browser;
    BrowserEventSink sink;
};

TEST_F(BrowserEventSinkTest, PageLoadKeepsOneCompleteRecordPerFrame) {
    FakePage page = MakeFakePage("http://a/top.html",
                                 {{"left", "http://a/l.html"}, {"right", "http://a/r.html"}});
    page.document->charset = "shift_jis";
    page.frames[1].document->title = "Right";
    browser->LoadPage(page);

    ASSERT_EQ(sink.records.size(), 3u);
    EXPECT_EQ(sink.records[0]->topLevel, 1);
    EXPECT_EQ(sink.records[0]->url, "http://a/top.html");
    // The charset name is reduced to one letter: "shift_jis" gives 'S'.
    EXPECT_EQ(sink.records[0]->charset, 'S');
    EXPECT_EQ(sink.records[1]->topLevel, 0);
    EXPECT_EQ(sink.records[1]->frameName, "left");
    EXPECT_EQ(sink.records[2]->title, "Right");
    for (const auto& record : sink.records) {
        EXPECT_EQ(record->state, kNavigationComplete) << record->url;
        // Completion lets go of the dispatch, so a complete record can no longer be found by it.
        EXPECT_EQ(record->dispatch, nullptr) << record->url;
        EXPECT_EQ(record->sink, &sink);
        // Both stay empty because the page arrived under the URL it was asked for.
        EXPECT_EQ(record->receivedUrl, "");
        EXPECT_EQ(record->completedUrl, "");
    }
    // Both frames began while the page and the frame before them were waiting.
    EXPECT_EQ(sink.maxWaiting, 2);
}

TEST_F(BrowserEventSinkTest, TopLevelNavigationEmptiesTheListFirst) {
    browser->LoadPage(MakeFakePage("http://a/", {{"f", "http://a/f.html"}}));
    // Set by hand to show that emptying the list puts it back to 0; left at 2 it would hide the
    // new record at position 0.
    sink.liveStart = 2;
    ASSERT_EQ(sink.records.size(), 2u);

    auto record = Begin(browser->Self(), "http://b/");
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0], record);
    EXPECT_EQ(record->topLevel, 1);
    EXPECT_EQ(record->state, kNavigationWaiting);
    // The count covers the records already listed when a navigation begins, not the newly added
    // one, so it is 0 after the list was emptied.
    EXPECT_EQ(sink.maxWaiting, 0);
    EXPECT_EQ(sink.liveStart, 0);
}

TEST_F(BrowserEventSinkTest, FrameNavigatingAgainReusesItsWaitingRecord) {
    auto frame = std::make_shared<FakeFrame>();
    Begin(browser->Self(), "http://a/");
    auto first = Begin(frame, "http://a/one.html");
    // Moves the record on to received, a state in which it can still be reused; completion ends
    // that, as the next test shows.
    sink.ReceiveNavigation(frame, std::string("http://a/redirected.html"), first);
    ASSERT_EQ(first->state, kNavigationReceived);
    ASSERT_EQ(first->receivedUrl, "http://a/redirected.html");

    auto again = Begin(frame, "http://a/two.html");
    EXPECT_EQ(again, first);
    EXPECT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(again->state, kNavigationWaiting);
    EXPECT_EQ(again->url, "http://a/two.html");
    EXPECT_EQ(again->dispatch, frame);
    // The response URL of the replaced navigation is not this one's.
    EXPECT_EQ(again->receivedUrl, "");
    // The reused record counts as waiting, together with the page.
    EXPECT_EQ(sink.maxWaiting, 2);
}

TEST_F(BrowserEventSinkTest, ACompletedRecordIsNotReusedOrFoundByDispatch) {
    auto frame = std::make_shared<FakeFrame>(FakeDocument::Make("http://a/f.html"));
    Begin(browser->Self(), "http://a/");
    auto first = Begin(frame, "http://a/f.html");
    browser->FireDocumentComplete(frame, "http://a/f.html");
    ASSERT_EQ(first->state, kNavigationComplete);

    // A second DocumentComplete of the same frame finds nothing.
    std::shared_ptr<NavigationRecord> record = first;
    // record starts out filled, so the null afterwards shows that the call clears it when it finds
    // nothing.
    EXPECT_EQ(sink.CompleteNavigation(frame, std::string("http://a/f.html"), record), 0);
    EXPECT_EQ(record, nullptr);

    // Its next navigation gets a new record.
    auto second = Begin(frame, "http://a/g.html");
    EXPECT_NE(second, first);
    EXPECT_EQ(sink.records.size(), 3u);
}

TEST_F(BrowserEventSinkTest, ReceivedAndCompletedUrlsAreKeptOnlyWhenTheyDiffer) {
    // The document has this URL throughout, yet completedUrl stays empty in the first two rounds:
    // it follows the URL of the event.
    auto frame = std::make_shared<FakeFrame>(FakeDocument::Make("http://a/final.html"));
    Begin(browser->Self(), "http://a/");
    auto record = Begin(frame, "http://a/start.html");

    browser->FireNavigateComplete2(frame, "http://a/start.html");
    EXPECT_EQ(record->receivedUrl, "");
    browser->FireDocumentComplete(frame, "http://a/start.html");
    EXPECT_EQ(record->completedUrl, "");

    // The previous record is complete, so this begins a new one with both extra URLs empty.
    record = Begin(frame, "http://a/start.html");
    browser->FireNavigateComplete2(frame, "http://a/moved.html");
    EXPECT_EQ(record->receivedUrl, "http://a/moved.html");
    browser->FireDocumentComplete(frame, "http://a/moved.html");
    // Completion is compared with the received URL where there is one: "moved.html" differs from
    // the start but is already known.
    EXPECT_EQ(record->completedUrl, "");

    record = Begin(frame, "http://a/start.html");
    browser->FireNavigateComplete2(frame, "http://a/moved.html");
    browser->FireDocumentComplete(frame, "http://a/final.html");
    EXPECT_EQ(record->completedUrl, "http://a/final.html");
}

TEST_F(BrowserEventSinkTest, UrlMatchesTheNewestLiveRecordAndRetriesWithoutFilePrefix) {
    auto a = std::make_shared<FakeFrame>();
    auto b = std::make_shared<FakeFrame>();
    auto c = std::make_shared<FakeFrame>();
    Begin(browser->Self(), "http://a/");
    // Positions in the list are page 0, older 1, newer 2 and other 3; the liveStart set further
    // down counts on them.
    auto older = Begin(a, "C:/a.htm");
    auto newer = Begin(b, "C:/a.htm");
    auto other = Begin(c, "http://a/x.html");
    // Set by hand, so that this record can be found under two URLs.
    other->receivedUrl = "http://a/y.html";

    const struct {
        const char* text;
        std::shared_ptr<NavigationRecord> expected;
    } cases[] = {
        {"file://C:/a.htm", newer},
        {"C:/a.htm", newer},
        {"http://a/y.html", other},
        {"FILE://C:/a.htm", nullptr},  // the prefix is case-sensitive
        {"file://http://a/x.html", other},
        {"http://a/none.html", nullptr},
        // An empty URL must not match the empty received or completed URL of every record.
        {"", nullptr},
    };
    for (const auto& c2 : cases) {
        EXPECT_EQ(sink.FindRecordByUrl(c2.text), c2.expected) << c2.text;
    }

    // NavigateComplete2 from a dispatch without record takes the URL match.
    auto stranger = std::make_shared<FakeFrame>();
    std::shared_ptr<NavigationRecord> received;
    sink.ReceiveNavigation(stranger, std::string("file://C:/a.htm"), received);
    EXPECT_EQ(received, newer);
    EXPECT_EQ(newer->state, kNavigationReceived);
    EXPECT_EQ(older->state, kNavigationWaiting);

    // Records before liveStart are neither matched nor found by dispatch.
    sink.liveStart = 3;
    EXPECT_EQ(sink.FindRecordByUrl("C:/a.htm"), nullptr);
    EXPECT_EQ(sink.FindRecordByDispatch(a.get()), nullptr);
    EXPECT_EQ(sink.FindRecordByDispatch(c.get()), other);
}

TEST_F(BrowserEventSinkTest, CompletionOnlyMatchesByDispatch) {
    Begin(browser->Self(), "http://a/");
    auto record = Begin(std::make_shared<FakeFrame>(), "http://a/f.html");
    std::shared_ptr<NavigationRecord> found;
    // Unlike ReceiveNavigation, this has no second try by URL: a foreign dispatch with the right
    // URL leaves the record waiting.
    sink.CompleteNavigation(std::make_shared<FakeFrame>(), std::string("http://a/f.html"), found);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(record->state, kNavigationWaiting);
    // A null dispatch finds no completed record either.
    sink.CompleteNavigation(nullptr, std::string("http://a/"), found);
    EXPECT_EQ(found, nullptr);
}

TEST_F(BrowserEventSinkTest, NoRecordForADispatchThatIsNoBrowserOrFrame) {
    auto notBrowser = std::make_shared<FakeFrame>();
    notBrowser->webBrowser = false;
    // Begin checks here as well that refusing a dispatch is no error and does not cancel the
    // navigation.
    EXPECT_EQ(Begin(notBrowser, "http://a/"), nullptr);
    EXPECT_EQ(Begin(nullptr, "http://a/"), nullptr);
    EXPECT_TRUE(sink.records.empty());
}

TEST_F(BrowserEventSinkTest, PostBodyIsCopiedUpToItsFirstZeroByte) {
    const struct {
        std::optional<std::string> body;
        std::string expected;
    } cases[] = {
        {std::string("a=1&b=2"), "a=1&b=2"},
        {std::string("a=1\0b=2", 7), "a=1"},
        {std::string("\0a", 2), ""},
        {std::string("\x82\xA0\xFF", 3), "\x82\xA0\xFF"},  // bytes, not text
        {std::nullopt, ""},
    };
    // One frame serves all rows. Its record stays unfinished and is reused, so the rows that
    // expect an empty body also show that the body of the row before is replaced.
    auto frame = std::make_shared<FakeFrame>();
    for (const auto& c : cases) {
        auto record = Begin(frame, "http://a/form", c.body);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->postData, c.expected);
    }
}

TEST_F(BrowserEventSinkTest, EventTextsArriveAsCp932AndTheRequestIsRecorded) {
    FakeRequest request;
    request.targetFrameName = "\xE5\x8F\xB3";  // "右"
    request.headers = "X-Name: \xE3\x81\x82\r\n";
    request.postData = "q=%82%A0";
    // Filed under the UTF-8 URL; the cookies must be found although the record keeps that URL in
    // CP932.
    cookies.SetCookieString("http://a/\xE3\x81\x82?x=1", "s=1");
    SetClock(12, 0, 0, 250);
    browser->FireBeforeNavigate2(browser->Self(), "http://a/\xE3\x81\x82?x=1", request);

    ASSERT_EQ(sink.records.size(), 1u);
    const auto& record = *sink.records[0];
    EXPECT_EQ(record.url, Sjis("http://a/あ?x=1"));
    EXPECT_EQ(record.targetFrame, Sjis("右"));
    EXPECT_EQ(record.headers, Sjis("X-Name: あ\r\n"));
    EXPECT_EQ(record.postData, "q=%82%A0");
    EXPECT_EQ(record.urlArguments, "x=1");
    EXPECT_EQ(record.cookies, "s=1");
    // All three times begin as the start time; the later two are set anew by their events.
    EXPECT_EQ(record.startTime.millisecond, 250);
    EXPECT_EQ(record.receivedTime.millisecond, 250);
    EXPECT_EQ(record.completedTime.millisecond, 250);
}

TEST_F(BrowserEventSinkTest, DurationsComeFromTheClockAtTheThreeEvents) {
    auto frame = std::make_shared<FakeFrame>(FakeDocument::Make("http://a/f.html"));
    SetClock(23, 59, 59, 900);
    auto record = Begin(frame, "http://a/f.html");
    SetClock(23, 59, 59, 990);
    browser->FireNavigateComplete2(frame, "http://a/f.html");
    SetClock(0, 0, 0, 100);
    browser->FireDocumentComplete(frame, "http://a/f.html");
    EXPECT_EQ(record->transferMs, 90);
    // The clock passed midnight: from 86399900 ms to 100 ms is 200 ms once a day of 86400000 ms is
    // added, where plain subtraction gives -86399800.
    EXPECT_EQ(record->totalMs, 200);
}

// A browser that delivers an event late says how long ago it happened and which cookies it
// carried; the record is dated then and takes those cookies, not the store's of the moment. An
// event without them (the fakes' and the first browsers' way) reads the clock and the store.
TEST_F(BrowserEventSinkTest, EventsDatedEarlierAndWithTheirCookiesFillTheRecordSo) {
    const struct {
        const char* what;
        std::int64_t startAge, receivedAge, completedAge;
        // nullopt leaves the cookies to the store; an empty string says that none were sent, and
        // then the store is not asked.
        std::optional<std::string> sentCookies, completedCookies;
        std::int32_t transfer, total;
        std::string cookiesAtStart, cookiesAtCompletion;
        // Two reads, at the start and at completion, when neither event brings its cookies.
        std::size_t storeReads;
    } cases[] = {
        {"as it happens", 0, 0, 0, std::nullopt, std::nullopt, 0, 0, "store=now", "store=now", 2},
        {"announced late", 900, 400, 100, std::string("sent=1"), std::string("after=2"), 500, 800,
         "sent=1", "after=2", 0},
        {"no cookie sent", 30, 0, 0, std::string(), std::string("after=2"), 30, 30, "", "after=2",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes the place of the fixture's store for this row, so the reads are counted from 0.
        FakeCookieStore store;
        store.SetCookieString("http://a/f.html", "store=now");
        auto frame = std::make_shared<FakeFrame>(FakeDocument::Make("http://a/f.html"));
        // The clock stands at 1000 ms. In the second row the ages put the three events at 100, 600
        // and 900 ms, which makes 500 ms of transfer and 800 ms in total.
        SetClock(0, 0, 1, 0);
        BeforeNavigate2Event before;
        before.dispatch = frame;
        before.url = "http://a/f.html";
        before.ageMs = c.startAge;
        before.cookies = c.sentCookies;
        browser->Fire(before);
        ASSERT_EQ(sink.records.size(), 1u);
        const std::shared_ptr<NavigationRecord> record = sink.records.back();
        EXPECT_EQ(record->cookies, c.cookiesAtStart);
        NavigateComplete2Event received;
        received.dispatch = frame;
        received.url = "http://a/f.html";
        received.ageMs = c.receivedAge;
        browser->Fire(received);
        DocumentCompleteEvent completed;
        completed.dispatch = frame;
        completed.url = "http://a/f.html";
        completed.ageMs = c.completedAge;
        completed.cookies = c.completedCookies;
        browser->Fire(completed);
        EXPECT_EQ(record->transferMs, c.transfer);
        EXPECT_EQ(record->totalMs, c.total);
        // The cookies at completion replace those of the start in the same field, which is why the
        // start value is checked before the later events.
        EXPECT_EQ(record->cookies, c.cookiesAtCompletion);
        EXPECT_EQ(store.GetCalls().size(), c.storeReads);
        // The dispatch is a frame, so the next row would not empty the list itself, and its ASSERT
        // on a single record would fail.
        sink.ClearRecords();
    }
}

TEST_F(BrowserEventSinkTest, ClickSinkIsAttachedAtCompletionOnlyWhileClickTracingIsOn) {
    for (std::int32_t enabled : {0, 1}) {
        // The sink was connected while the flag was 0, so it has to look at the flag anew when a
        // page loads.
        FlagScope flag(clickTraceEnabled, enabled);
        FakePage page = MakeFakePage("http://a/");
        browser->LoadPage(page);
        // The second load is a top-level navigation and empties the list, so the count stays at
        // one.
        ASSERT_EQ(sink.records.size(), 1u);
        EXPECT_EQ(page.document->AdvisedCount(), static_cast<std::size_t>(enabled));
        EXPECT_EQ(sink.records[0]->clickSink != nullptr, enabled == 1);
    }
}

TEST_F(BrowserEventSinkTest, RecordHeldAcrossATopLevelClearStaysValidAndDetached) {
    FlagScope flag(clickTraceEnabled, 1);
    FakePage page = MakeFakePage("http://a/", {{"f", "http://a/f.html?x=1"}});
    browser->LoadPage(page);
    std::shared_ptr<NavigationRecord> held = sink.records[1];
    ASSERT_NE(held->clickSink, nullptr);
    auto frame = std::make_shared<FakeFrame>();
    // Still waiting, so it holds a dispatch, where the completed record holds a click sink;
    // clearing the list has to release both kinds.
    auto waiting = Begin(frame, "http://a/g.html");
    ASSERT_EQ(waiting->dispatch, frame);

    // A dialog holds the two records while the window navigates anew.
    Begin(browser->Self(), "http://b/");
    ASSERT_EQ(sink.records.size(), 1u);

    EXPECT_EQ(held->url, "http://a/f.html?x=1");
    EXPECT_EQ(held->urlArguments, "x=1");
    EXPECT_EQ(held->clickSink, nullptr);
    EXPECT_EQ(page.frames[0].document->AdvisedCount(), 0u);
    // The pointer back is cleared too, because a held record can outlive the sink it points to.
    EXPECT_EQ(held->sink, nullptr);
    EXPECT_EQ(waiting->dispatch, nullptr);
    EXPECT_EQ(waiting->sink, nullptr);
    // Nothing of the old list reaches the new one.
    std::shared_ptr<NavigationRecord> found;
    sink.ReceiveNavigation(frame, std::string("http://a/g.html"), found);
    // Frame and URL both fit the removed record, yet neither search reaches it.
    EXPECT_EQ(found, nullptr);
}

TEST_F(BrowserEventSinkTest, EventsWithNothingInThemRecordNothingAndCancelNothing) {
    // No dispatch, no URL, no texts: nothing to find or begin.
    EXPECT_FALSE(sink.BeforeNavigate2(BeforeNavigate2Event{}).cancel);
    sink.NavigateComplete2(NavigateComplete2Event{});
    sink.NavigateError(NavigateErrorEvent{});
    sink.NavigationEnded(NavigationEndedEvent{});
    sink.DocumentComplete(DocumentCompleteEvent{});
    sink.TitleChange(TitleChangeEvent{});
    sink.RendererGone(RendererGoneEvent{});
    sink.NavigationsLeftOut(NavigationsLeftOutEvent{});
    EXPECT_TRUE(sink.records.empty());
    // None of the events above, RendererGone included, makes the sink quit its browser.
    EXPECT_EQ(browser->quitCalls, 0);

    // The browser's own navigation with no URL still begins its record; a completion of another
    // URL without a record of its own finds none.
    BeforeNavigate2Event bare;
    bare.dispatch = browser->Self();
    EXPECT_FALSE(sink.BeforeNavigate2(bare).cancel);
    // The dispatch decides whether a record is begun; an empty URL does not prevent it.
    EXPECT_EQ(sink.records.size(), 1u);
    DocumentCompleteEvent elsewhere;
    elsewhere.dispatch = std::make_shared<FakeFrame>();
    elsewhere.url = "http://a/";
    sink.DocumentComplete(elsewhere);
    EXPECT_EQ(sink.records.front()->state, kNavigationWaiting);
}

// Quit is expected in one of the four combinations: the flag is on and the browser has not
// reported its own end.
TEST_F(BrowserEventSinkTest, DisconnectQuitsOnlyWithCloseSyncAndBeforeOnQuit) {
    const struct {
        std::int32_t closeSync;
        bool onQuitFirst;
        std::int32_t quits;
    } cases[] = {{1, false, 1}, {1, true, 0}, {0, false, 0}, {0, true, 0}};
    for (const auto& c : cases) {
        FlagScope flag(CloseSync, c.closeSync);
        auto other = factory.NewBrowser();
        // Quitting then sends the quit event back to a sink that is in the middle of
        // disconnecting; the count of one shows that this starts no second quit.
        other->quitFiresOnQuit = true;
        BrowserEventSink s;
        s.Connect(other);
        ASSERT_EQ(other->AdvisedCount(), 1u);
        if (c.onQuitFirst) {
            other->FireQuit();
            EXPECT_EQ(s.quitSeen, 1);
            // The quit event already made the sink drop the browser, so Disconnect has nothing to
            // quit even with the flag on.
            EXPECT_EQ(s.browser, nullptr);
        }
        EXPECT_EQ(s.Disconnect(), 0);
        EXPECT_EQ(other->quitCalls, c.quits) << c.closeSync << c.onQuitFirst;
        EXPECT_EQ(other->AdvisedCount(), 0u);
        EXPECT_EQ(s.browser, nullptr);
        EXPECT_EQ(s.adviseCookie, 0u);
        // A second disconnect finds no browser.
        EXPECT_EQ(s.Disconnect(), 0);
        EXPECT_EQ(other->quitCalls, c.quits);
    }
}

TEST_F(BrowserEventSinkTest, DisconnectEmptiesTheRecordsAndDestructionDisconnects) {
    browser->LoadPage(MakeFakePage("http://a/"));
    ASSERT_EQ(sink.records.size(), 1u);
    sink.Disconnect();
    EXPECT_TRUE(sink.records.empty());

    auto other = factory.NewBrowser();
    {
        BrowserEventSink s;
        s.Connect(other);
        other->LoadPage(MakeFakePage("http://b/"));
    }
    // The end of the block is what disconnects here: it unhooks the sink and, with the fixture's
    // CloseSync at 1, quits the browser once.
    EXPECT_EQ(other->AdvisedCount(), 0u);
    EXPECT_EQ(other->quitCalls, 1);
}

TEST_F(BrowserEventSinkTest, ConnectToABrowserThatRefusesEventsStillHoldsIt) {
    auto refusing = factory.NewBrowser();
    refusing->failAdvise = true;
    BrowserEventSink s;
    // The result tells of the refused events, but the browser is held all the same, so a later
    // disconnect still has to quit it.
    EXPECT_EQ(s.Connect(refusing), -1);
    EXPECT_EQ(s.browser, refusing);
    EXPECT_EQ(s.Connect(nullptr), -1);
    EXPECT_EQ(refusing->quitCalls, 1);  // the reconnect let go of it
    // No event connection was made, so there is none to undo.
    EXPECT_EQ(refusing->unadviseCalls, 0);
}

TEST_F(BrowserEventSinkTest, NewWindowGetsAFreshBrowserWithASinkOfItsOwn) {
    NewWindowAnswer result = browser->FireNewWindow2();
    EXPECT_FALSE(result.cancel);
    ASSERT_NE(result.window, nullptr);
    // The sink makes the window through the factory, so the newest browser is the one it answers
    // with.
    EXPECT_EQ(result.window, factory.Last());
    ASSERT_EQ(sink.windowSinks.size(), 1u);
    EXPECT_EQ(sink.windowSinks[0]->browser, result.window);
    EXPECT_TRUE(factory.Last()->IsAdvised(*sink.windowSinks[0]));

    // The new window's navigations are kept by its own sink.
    factory.Last()->LoadPage(MakeFakePage("http://popup/"));
    EXPECT_EQ(sink.windowSinks[0]->records.size(), 1u);
    EXPECT_TRUE(sink.records.empty());

    factory.FailNextCreation();
    result = browser->FireNewWindow2();
    // With no browser to offer, the sink cancels the window and adds no sink for it.
    EXPECT_TRUE(result.cancel);
    EXPECT_EQ(result.window, nullptr);
    EXPECT_EQ(sink.windowSinks.size(), 1u);
}

TEST_F(BrowserEventSinkTest, WindowSinksAreReleasedWithTheirCreator) {
    auto opener = factory.NewBrowser();
    // Declared outside the block, so that the popup can be examined after its sink is gone.
    std::shared_ptr<FakeBrowser> popup;
    {
        BrowserEventSink s;
        s.Connect(opener);
        opener->FireNewWindow2();
        popup = factory.Last();
        ASSERT_EQ(popup->AdvisedCount(), 1u);
    }
    // s owns the popup's sink through windowSinks, so its end disconnects the popup as well, and
    // CloseSync at 1 makes that a quit.
    EXPECT_EQ(popup->AdvisedCount(), 0u);
    EXPECT_EQ(popup->quitCalls, 1);
}

}  // namespace
