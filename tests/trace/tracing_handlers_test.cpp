// The tracing handlers of a trace window on the real program objects (documents, views, the
// timing-results window, the break dialogs) with the fake browser: what is written at each event,
// the timing table, where breaks happen, a cancelled and an edited request, new windows, clicks.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <sstream>

#include "core/app/process_flags.h"
#include "fakes/fake_cookie_store.h"
#include "fakes/fake_os.h"
#include "gui/app_fixture.h"
#include "gui/editing/break_dialog.h"
#include "gui/editing/click_break_dialog.h"
#include "gui/editing/encode_edit_dialog.h"
#include "gui/editing/window_break_dialog.h"
#include "gui/framework/edit_view.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"
#include "gui/timing/timing_results_document.h"
#include "gui/trace/trace_event_sink.h"

namespace {

using Lines = std::vector<std::string>;

// The lines of `all` from the first that equals `first` on.
Lines From(const Lines& all, const std::string& first) {
    // A line that is not found gives an empty list, so a comparison with expected lines fails
    // instead of passing by accident. Starting at a known line also lets a test ignore what was
    // traced before it.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == first) return Lines(all.begin() + static_cast<std::ptrdiff_t>(i), all.end());
    return {};
}

class TracingHandlersTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        app->OpenTimingResults();
        doc = OpenTraceWindow();
        // Stops before browsers.Last() is taken, which is the new window's browser only if the
        // window did open.
        ASSERT_NE(doc, nullptr);
        browser = browsers.Last();
        // The request items are on and no break is armed: 0x1000 alone stops nowhere, it just
        // limits the other break bits to the top-level page. Tests change these values before
        // firing events.
        app->TraceDescriptions = 0x3F;
        app->BreakPoints = 0x1000;
        app->DecodeFlag = 1;
    }
    void TearDown() override {
        // An action still queued means that an expected dialog did not open. The queue is then
        // emptied so that the leftover cannot answer a dialog of another test.
        EXPECT_EQ(PendingModalActions(), 0) << "a dialog that the test answered did not run";
        ClearModalActions();
        AppTest::TearDown();
    }

    // Reads the view, which can lag behind the log file: text written before a break dialog shows
    // up here with a later flush.
    Lines Trace() const { return SplitLines(doc->FirstView()->GetTextCp932()); }
    Lines Results() const { return SplitLines(app->timingDocument->FirstView()->GetTextCp932()); }
    // The local clock at a time of day.
    void At(int second, int millisecond) { os.SetTimeOfDay(10, 0, second, millisecond); }

    FakeOs os;
    FakeCookieStore cookies;
    TraceDocument* doc = nullptr;
    std::shared_ptr<FakeBrowser> browser;
};

// Answers the next break dialog with a button and notes its caption and kind.
struct BreakSeen {
    // Stays at -1 when no dialog ran, which is none of the kinds 0, 1 and 2 that the break test
    // expects.
    int kind = -1;
    std::string caption;
};
void QueueBreakAnswer(int button, BreakSeen* seen = nullptr) {
    QueueModalAction([button, seen](QDialog& d) {
        auto& dialog = static_cast<BreakDialog&>(d);
        if (seen) {
            seen->kind = dialog.breakKind;
            seen->caption = FromQString(dialog.windowTitle());
        }
        dialog.Control<QPushButton>(button)->click();
    });
}

// The clock is moved by hand between the events, so the table times are exact. The top page starts
// at 0.000, gets its response at 0.400 and is laid out at 2.345, giving a total of 2.345 and a
// transfer time of 0.400; both frames finish at 1.000.
TEST_F(TracingHandlersTest, DefaultTraceWritesRequestsAndTheTimingTableOfAFramesetPage) {
    FakePage page = MakeFakePage("http://a/top.html",
                                 {{"left", "http://a/l.html"}, {"right", "http://a/r.html"}});
    // This frame is made apart from the page, so it has no index there and its row is marked "---"
    // instead of a number. It gets no response either, hence state 未 and both times at 0.000.
    auto pending = std::make_shared<FakeFrame>(FakeDocument::Make("http://a/ad.html"));
    At(0, 0);
    browser->FireBeforeNavigate2(browser->Self(), "http://a/top.html");
    browser->FireBeforeNavigate2(page.frames[0].dispatch, "http://a/l.html");
    browser->FireBeforeNavigate2(page.frames[1].dispatch, "http://a/r.html");
    browser->FireBeforeNavigate2(pending, "http://a/ad.html");
    At(0, 400);
    browser->document = page.document;
    browser->FireNavigateComplete2(browser->Self(), "http://a/top.html");
    browser->FireNavigateComplete2(page.frames[0].dispatch, "http://a/l.html");
    browser->FireNavigateComplete2(page.frames[1].dispatch, "http://a/r.html");
    At(1, 0);
    browser->FireDocumentComplete(page.frames[0].dispatch, "http://a/l.html");
    browser->FireDocumentComplete(page.frames[1].dispatch, "http://a/r.html");
    At(2, 345);
    // The table appears with the layout of the top-level page, so this event comes after those of
    // the frames.
    browser->FireDocumentComplete(browser->Self(), "http://a/top.html");

    // 0x3F: the request items, nothing at the response or the layout.
    EXPECT_EQ(
        Trace(),
        (Lines{"----------", "[全体更新開始] : URL=http://a/top.html",
               "DocTitle=", "TargetFrame=", "----------", "[ﾌﾚｰﾑ更新開始] : URL=http://a/l.html",
               "DocTitle=", "TargetFrame=", "----------", "[ﾌﾚｰﾑ更新開始] : URL=http://a/r.html",
               "DocTitle=", "TargetFrame=", "----------", "[ﾌﾚｰﾑ更新開始] : URL=http://a/ad.html",
               "DocTitle=", "TargetFrame="}));
    EXPECT_EQ(Results(), (Lines{std::string(51, '='), "ﾌﾚｰﾑ\t全時間\t通信\tURL",
                                std::string(51, '-'), "全体(完)\t 2.345\t 0.400\thttp://a/top.html",
                                "[0](完)\t 1.000\t 0.400\thttp://a/l.html",
                                "[1](完)\t 1.000\t 0.400\thttp://a/r.html",
                                "---(未)\t 0.000\t 0.000\thttp://a/ad.html", "\t最大通信待数=3"}));
}

// A redirect is recognised by the response URL differing from the requested one: r.cgi was asked
// for and b.html came back. The frame then goes through three situations in turn: finished before
// any table, still waiting when the table is written, and finished after it.
TEST_F(TracingHandlersTest, RedirectWritesBothUrlsAndLateFramesGetAnEntryOfTheirOwn) {
    // With this item alone the response group is written and the request items stay out, so the
    // frame's start lines end at its URL.
    app->TraceDescriptions = 0x40;
    FakePage page = MakeFakePage("http://a/b.html", {{"f", "http://a/f.html"}});
    // A frame that completes before any table since the last top-level navigation: no entry.
    browser->FireBeforeNavigate2(page.frames[0].dispatch, "http://a/early.html");
    browser->FireNavigateComplete2(page.frames[0].dispatch, "http://a/early.html");
    browser->FireDocumentComplete(page.frames[0].dispatch, "http://a/early.html");
    EXPECT_TRUE(Results().empty());

    browser->FireBeforeNavigate2(browser->Self(), "http://a/r.cgi");
    browser->document = page.document;
    browser->FireNavigateComplete2(browser->Self(), "http://a/b.html");
    // No response follows before the page's table is written, so the frame is listed as 未 with
    // zero times.
    browser->FireBeforeNavigate2(page.frames[0].dispatch, "http://a/f.html");
    browser->FireDocumentComplete(browser->Self(), "http://a/b.html");
    EXPECT_EQ(
        From(Trace(), "[受信完了] : URL=http://a/b.html"),
        (Lines{"[受信完了] : URL=http://a/b.html", "完了1 URL=http://a/r.cgi",
               "完了2 URL=http://a/b.html", "----------", "[ﾌﾚｰﾑ更新開始] : URL=http://a/f.html"}));
    Lines results = Results();
    ASSERT_GE(results.size(), 6u);
    // The comparison stops before the times, since this test does not set the clock.
    EXPECT_EQ(results[3].substr(0, std::string("全体(完)").size()), "全体(完)");
    EXPECT_EQ(results[4], "\t\t受信完\thttp://a/b.html");
    EXPECT_EQ(results[5], "[0](未)\t 0.000\t 0.000\thttp://a/f.html");

    // The frame's navigation began after the table: it completes as a late frame.
    browser->FireBeforeNavigate2(page.frames[0].dispatch, "http://a/g.html");
    browser->FireNavigateComplete2(page.frames[0].dispatch, "http://a/g.html");
    browser->FireDocumentComplete(page.frames[0].dispatch, "http://a/g.html");
    Lines late = From(Results(), std::string(41, '-') + "\t" + std::string(10, '-'));
    // The late heading and one row, with nothing after them: the frame's completion adds an entry
    // and does not write the whole table again.
    ASSERT_EQ(late.size(), 2u);
    EXPECT_EQ(late[1].substr(0, std::string("ﾌﾚｰﾑ(完)").size()), "ﾌﾚｰﾑ(完)");
}

// The letter E stands for the EUC-JP charset of the page laid out last. A POST that leaves that
// page is decoded the same way, although the target has not answered yet.
TEST_F(TracingHandlersTest, DecodeLetterComesFromTheLastLaidOutDocument) {
    app->TraceDescriptions = 0x08 | 0x0800;
    FakePage page = MakeFakePage("http://a/euc.html");
    page.document->charset = "EUC-JP";
    cookies.SetCookieString("http://a/euc.html", "c=%A4%A2");
    browser->LoadPage(page);
    EXPECT_EQ(From(Trace(), "<Cookie> Decode=E"), (Lines{"<Cookie> Decode=E", "c=あ"}));

    FakeRequest post;
    // The fields are split at & before they are unescaped, so the %26 in the second value becomes
    // a plain & without starting a third field: "n=a+b%26c" gives "n=a b&c", with the plus sign as
    // a blank. C6 FC CB DC is 日本 in EUC-JP.
    post.postData = "word=%C6%FC%CB%DC&n=a+b%26c";
    browser->FireBeforeNavigate2(browser->Self(), "http://a/submit", post);
    EXPECT_EQ(From(Trace(), "<POST DATA> Decode=E"),
              (Lines{"<POST DATA> Decode=E", "word=日本", "n=a b&c"}));

    // Decoding off: unescaped and split, the EUC-JP bytes left as they came (the log file has
    // the bytes; the view shows what CP932 makes of them).
    app->DecodeFlag = 0;
    // Turns on the log file, which is where the undecoded bytes can be compared exactly.
    app->TraceMode = 1;
    doc->SetTraceFileMode(1);
    browser->FireBeforeNavigate2(browser->Self(), "http://a/submit", post);
    EXPECT_NE(ReadBytes(LogPath("Mirelo00.txt"))
                  .find("<POST DATA> Decode= \r\nword=\xC6\xFC\xCB\xDC\r\nn=a b&c\r\n"),
              std::string::npos);
}

// The low bits choose the moment: 0x0001 before sending, 0x0002 at the response, 0x0004 after the
// layout. 0x1000 narrows them to the top-level page, so 0x1001 breaks for the page but not for a
// frame, while 0x0001 breaks for both. The last row shows that 0x0006 does not stop a send.
TEST_F(TracingHandlersTest, BreaksHappenWhereTheBreakPointsSay) {
    struct Case {
        std::uint32_t breakPoints;
        bool frame;
        // 250 is BeforeNavigate2, 252 NavigateComplete2 and 259 DocumentComplete, as fired further
        // down.
        int event;  // 250, 252, 259
        bool breaks;
    };
    const Case cases[] = {
        {0x0001, false, 250, true}, {0x0001, true, 250, true},   {0x1001, false, 250, true},
        {0x1001, true, 250, false}, {0x0002, true, 252, true},   {0x1002, true, 252, false},
        {0x1002, false, 252, true}, {0x0004, true, 259, true},   {0x1004, true, 259, false},
        {0x1004, false, 259, true}, {0x1000, false, 250, false}, {0x0006, false, 250, false},
    };
    FakePage page = MakeFakePage("http://a/top.html", {{"f", "http://a/f.html"}});
    browser->document = page.document;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.breakPoints << " " << c.frame << " " << std::dec << c.event);
        const std::shared_ptr<Dispatch> dispatch =
            c.frame ? std::shared_ptr<Dispatch>(page.frames[0].dispatch) : browser->Self();
        const std::string url = c.frame ? "http://a/f.html" : "http://a/top.html";
        // No break may open while the earlier events are replayed, since no answer is queued for
        // one yet.
        app->BreakPoints = 0;
        browser->FireBeforeNavigate2(browser->Self(), "http://a/top.html");
        if (c.frame) browser->FireBeforeNavigate2(dispatch, url);
        // True for 259 alone: a layout needs its response first, while the other two events are
        // the ones under test.
        if (c.event != 250 && c.event != 252) browser->FireNavigateComplete2(dispatch, url);

        app->BreakPoints = c.breakPoints;
        BreakSeen seen;
        // Queued for every case, including those that must not break; whether it was used tells if
        // a dialog opened.
        QueueBreakAnswer(kIdOk, &seen);
        if (c.event == 250) browser->FireBeforeNavigate2(dispatch, url);
        if (c.event == 252) browser->FireNavigateComplete2(dispatch, url);
        if (c.event == 259) browser->FireDocumentComplete(dispatch, url);
        EXPECT_EQ(PendingModalActions() == 0, c.breaks);
        if (c.breaks) {
            EXPECT_EQ(seen.kind, c.event == 250 ? 0 : c.event == 252 ? 1 : 2);
            EXPECT_EQ(seen.caption, Sjis(c.event == 250   ? "ｻｰﾊﾞ送信前ﾌﾞﾚｲｸ"
                                         : c.event == 252 ? "ｻｰﾊﾞ受信直後ﾌﾞﾚｲｸ"
                                                          : "ｺﾝﾃﾝﾂ展開直後"));
        }
        // Removes the unused answer of a case without a break. It points to this round's seen and
        // would otherwise also answer the next case's dialog.
        ClearModalActions();
    }
}

// The start lines are written before the dialog opens and the items after it, so a cancelled
// navigation leaves its separator and URL but no DocTitle or TargetFrame.
TEST_F(TracingHandlersTest, CancelAtTheBreakStopsTheNavigationAndWritesNoItems) {
    app->BreakPoints = 0x0001;
    app->TraceMode = 1;
    doc->SetTraceFileMode(1);
    QueueBreakAnswer(kIdCancel);
    // The value returned is the event's cancel flag, so true means that the browser is told not to
    // go on.
    EXPECT_TRUE(browser->FireBeforeNavigate2(browser->Self(), "http://a/x.html"));
    // The start lines are in the log file already; the view shows them with the next flush.
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(ReadBytes(LogPath("Mirelo00.txt")),
              "----------\r\n" + Sjis("[全体更新開始] : URL=http://a/x.html") + "\r\n");
    // The second navigation runs without a break and brings the held lines of the first into the
    // view.
    app->BreakPoints = 0;
    browser->FireBeforeNavigate2(browser->Self(), "http://a/y.html");
    EXPECT_EQ(Trace(),
              (Lines{"----------", "[全体更新開始] : URL=http://a/x.html", "----------",
                     "[全体更新開始] : URL=http://a/y.html", "DocTitle=", "TargetFrame="}));
}

TEST_F(TracingHandlersTest, EditedRequestIsCancelledAndSentAgainWithItsArgumentsHeld) {
    app->BreakPoints = 0x0001;
    QueueModalAction([](QDialog& d) {
        auto& dialog = static_cast<BreakDialog&>(d);
        auto* url = dialog.Control<QLineEdit>(BreakDialog::kIdUrlPath);
        url->setText(QStringLiteral("http://a/other.cgi"));
        url->setModified(true);
        dialog.Control<QPushButton>(kIdOk)->click();
    });
    FakeRequest post;
    post.postData = "a=1";
    EXPECT_TRUE(browser->FireBeforeNavigate2(browser->Self(), "http://a/p.cgi?x=1", post));
    EXPECT_EQ(doc->suppressSendBreak, 1);
    EXPECT_TRUE(browser->navigations.empty());

    ASSERT_TRUE(WaitFor([&] { return !browser->navigations.empty(); }, 5000));
    const NavigateRequest& sent = browser->navigations[0];
    EXPECT_EQ(sent.url, "http://a/other.cgi?x=1");
    EXPECT_EQ(sent.postData, std::optional<std::string>("a=1"));
    EXPECT_EQ(doc->repeatedNavigation.navArgsHeld, 1);

    // The repeated navigation is not stopped; the one after the next response is.
    browser->FireBeforeNavigate2(browser->Self(), "http://a/other.cgi?x=1", post);
    browser->FireNavigateComplete2(browser->Self(), "http://a/other.cgi?x=1");
    EXPECT_EQ(doc->suppressSendBreak, 0);
    EXPECT_EQ(doc->repeatedNavigation.navArgsHeld, 0);
    QueueBreakAnswer(kIdOk);
    browser->FireBeforeNavigate2(browser->Self(), "http://a/next.html");

    Lines trace = Trace();
    Lines lock = From(trace, "DEBUG : --- Modified Post Data [Value LOCK] -----");
    ASSERT_GE(lock.size(), 4u);
    EXPECT_EQ(lock[1], "----------");
    EXPECT_EQ(lock[2], "[全体更新開始] : URL=http://a/other.cgi?x=1");
    EXPECT_EQ(From(trace, "DEBUG : --- Modified Post Data [Values UNLOCK] -----"),
              (Lines{"DEBUG : --- Modified Post Data [Values UNLOCK] -----", "----------",
                     "[全体更新開始] : URL=http://a/next.html", "DocTitle=", "TargetFrame="}));
}

TEST_F(TracingHandlersTest, EditedCookiesHeadersAndTargetFrameReachTheRepeatedRequest) {
    app->BreakPoints = 0x0001;
    cookies.SetCookieString("http://a/p.cgi", "old=1; keep=2");
    QueueModalAction([](QDialog& d) {
        auto& dialog = static_cast<BreakDialog&>(d);
        auto* headers = dialog.Control<QPlainTextEdit>(BreakDialog::kIdHeaders);
        headers->setPlainText(QStringLiteral("X-Demo: 1"));
        headers->document()->setModified(true);
        auto* target = dialog.Control<QLineEdit>(BreakDialog::kIdTargetFrame);
        target->setText(QStringLiteral("main"));
        target->setModified(true);
        // Only cookies: the cookie tab is the current one. Its first row goes.
        auto* list = dialog.Control<QTreeWidget>(BreakDialog::kIdList);
        list->setCurrentItem(list->topLevelItem(0));
        dialog.Control<QPushButton>(BreakDialog::kIdDeleteVariable)->click();
        dialog.Control<QPushButton>(kIdOk)->click();
    });
    EXPECT_TRUE(browser->FireBeforeNavigate2(browser->Self(), "http://a/p.cgi"));
    // The cookies held for the URL are expired at once, before the edited ones are set.
    ASSERT_EQ(cookies.SetCalls().size(), 2u);
    EXPECT_EQ(cookies.SetCalls()[0].data, "old=; expires=Fri, 31 Dec 1999 23:59:59 GMT;");
    EXPECT_EQ(cookies.SetCalls()[1].data, "keep=; expires=Fri, 31 Dec 1999 23:59:59 GMT;");

    ASSERT_TRUE(WaitFor([&] { return !browser->navigations.empty(); }, 5000));
    const NavigateRequest& sent = browser->navigations[0];
    EXPECT_EQ(sent.url, "http://a/p.cgi");
    EXPECT_EQ(sent.targetFrame, "main");
    EXPECT_EQ(sent.headers, "X-Demo: 1");
    EXPECT_FALSE(sent.postData.has_value());
    ASSERT_EQ(cookies.SetCalls().size(), 3u);
    EXPECT_EQ(cookies.SetCalls()[2].data.rfind("keep=2; expires=", 0), 0u);
}

TEST_F(TracingHandlersTest, SecondEditedRequestBeforeAnyResponseReleasesTheFirst) {
    app->BreakPoints = 0x0001;
    for (const char* target : {"http://a/one.cgi", "http://a/two.cgi"}) {
        QueueModalAction([target](QDialog& d) {
            auto& dialog = static_cast<BreakDialog&>(d);
            auto* url = dialog.Control<QLineEdit>(BreakDialog::kIdUrlPath);
            url->setText(QString::fromLatin1(target));
            url->setModified(true);
            dialog.Control<QPushButton>(kIdOk)->click();
        });
        doc->suppressSendBreak = 0;  // as a frame's response would
        browser->FireBeforeNavigate2(browser->Self(), "http://a/p.cgi");
        const std::size_t before = browser->navigations.size();
        ASSERT_TRUE(WaitFor([&] { return browser->navigations.size() > before; }, 5000));
    }
    browser->FireBeforeNavigate2(browser->Self(), "http://a/flush.html");
    Lines debug;
    for (const std::string& line : Trace())
        if (line.rfind("DEBUG", 0) == 0) debug.push_back(line);
    EXPECT_EQ(debug, (Lines{"DEBUG : --- Modified Post Data [Value LOCK] -----",
                            "DEBUG : --- Modified Post Data [Values UNLOCK] -----",
                            "DEBUG : --- Modified Post Data [Value LOCK] -----"}));
    EXPECT_EQ(browser->navigations.back().url, "http://a/two.cgi");
    EXPECT_FALSE(browser->navigations.back().postData.has_value());
}

TEST_F(TracingHandlersTest, TopLevelNavigationDuringTheBreakKeepsTheShownRecord) {
    app->BreakPoints = 0x0001;
    FakeRequest post;
    post.postData = "a=1";
    auto fb = browser;
    QueueModalAction([fb](QDialog& d) {
        // Another navigation of the window empties the record list while the dialog is open.
        fb->FireBeforeNavigate2(fb->Self(), "http://a/elsewhere.html");
        static_cast<BreakDialog&>(d).Control<QPushButton>(kIdOk)->click();
    });
    QueueBreakAnswer(kIdOk);  // the break of the navigation fired from inside
    app->TraceDescriptions = 0x08;
    browser->FireBeforeNavigate2(browser->Self(), "http://a/p.cgi", post);
    // The nested navigation is traced inside; the items of the shown record follow the dialog.
    EXPECT_EQ(Trace(), (Lines{"----------", "[全体更新開始] : URL=http://a/p.cgi", "----------",
                              "[全体更新開始] : URL=http://a/elsewhere.html",
                              "<POST DATA> Decode= ", "a=1"}));
}

TEST_F(TracingHandlersTest, PageLeftDuringTheLayoutBreakWritesNoTableOverTheNextPage) {
    FakePage page = MakeFakePage("http://a/old.html");
    browser->FireBeforeNavigate2(browser->Self(), "http://a/old.html");
    browser->document = page.document;
    browser->FireNavigateComplete2(browser->Self(), "http://a/old.html");
    app->BreakPoints = 0x0004;
    auto fb = browser;
    QueueModalAction([fb](QDialog& d) {
        // The user follows a link while the dialog is open: the record list starts afresh.
        fb->FireBeforeNavigate2(fb->Self(), "http://a/new.html");
        static_cast<Dialog&>(d).EndDialog(kIdOk);
    });
    browser->FireDocumentComplete(browser->Self(), "http://a/old.html");
    EXPECT_TRUE(Results().empty());
    ASSERT_EQ(doc->sink->records.size(), 1u);
    EXPECT_EQ(doc->sink->liveStart, 0);  // the new page's records are still matched

    app->BreakPoints = 0;
    FakePage next = MakeFakePage("http://a/new.html");
    browser->document = next.document;
    browser->FireNavigateComplete2(browser->Self(), "http://a/new.html");
    browser->FireDocumentComplete(browser->Self(), "http://a/new.html");
    Lines results = Results();
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[3].rfind("全体(完)\t", 0), 0u);
    EXPECT_NE(results[3].find("http://a/new.html"), std::string::npos);
}

TEST_F(TracingHandlersTest, WindowClosedDuringTheBreakEndsTheHandlerQuietly) {
    app->BreakPoints = 0x0001;
    TraceDocument* closing = doc;
    QueueModalAction([closing](QDialog& d) {
        closing->OnFileClose();
        static_cast<BreakDialog&>(d).Control<QPushButton>(kIdOk)->click();
    });
    EXPECT_FALSE(browser->FireBeforeNavigate2(browser->Self(), "http://a/p.html"));
    Settle();
    EXPECT_TRUE(TraceDocs().empty());
}

// A browser that could not follow the page tells how many navigations it left out: a group of
// its own in the trace, whatever the trace items; none for a count of 0.
TEST_F(TracingHandlersTest, NavigationsLeftOutAreCountedInTheTrace) {
    app->TraceDescriptions = 0;
    browser->Fire(NavigationsLeftOutEvent{0});
    EXPECT_TRUE(Trace().empty());
    browser->Fire(NavigationsLeftOutEvent{37});
    EXPECT_EQ(Trace(), (Lines{"----------", "[ﾄﾚｰｽ省略] : 省略したﾅﾋﾞｹﾞｰﾄ=37件"}));
}

// A rule that acted on a navigation is a group of its own, whatever the trace items; a name or
// URL from the web cannot start a line of its own.
TEST_F(TracingHandlersTest, ARuleThatActedIsAGroupOfItsOwn) {
    app->TraceDescriptions = 0;
    const struct {
        RuleActedEvent event;
        const char* line;
    } cases[] = {
        {{"解析", "block", "blockedByClient", "http://a/collect"},
         "[ﾙｰﾙ適用] : 遮断(blockedByClient) ﾙｰﾙ=解析 URL=http://a/collect"},
        {{"手元", "respond", "", "http://a/p.html"},
         "[ﾙｰﾙ適用] : 応答 ﾙｰﾙ=手元 URL=http://a/p.html"},
        {{"遅い", "delay", "800", "http://a/"}, "[ﾙｰﾙ適用] : 遅延(800ms) ﾙｰﾙ=遅い URL=http://a/"},
    };
    for (const auto& c : cases) {
        const std::size_t before = Trace().size();
        browser->Fire(c.event);
        const Lines after = Trace();
        ASSERT_EQ(after.size(), before + 2) << c.line;
        EXPECT_EQ(after[before], "----------");
        EXPECT_EQ(after[before + 1], c.line);
    }
    // A name or a URL from the web cannot start a line of its own.
    const std::size_t before = Trace().size();
    browser->Fire(RuleActedEvent{"a\r\nDEBUG : forged", "respond", "", "http://a/\r\nx"});
    const Lines after = Trace();
    ASSERT_EQ(after.size(), before + 2);
    EXPECT_EQ(after[before + 1].rfind("[ﾙｰﾙ適用] : ", 0), 0u) << after[before + 1];
}

TEST_F(TracingHandlersTest, NewWindowOpensATracedWindowUnlessCancelledOrFailed) {
    app->TraceDescriptions = 0x8000;
    app->BreakPoints = 0x0008;
    QueueModalAction([](QDialog& d) { static_cast<Dialog&>(d).EndDialog(kIdOk); });
    NewWindowAnswer opened = browser->FireNewWindow2();
    EXPECT_FALSE(opened.cancel);
    ASSERT_EQ(TraceDocs().size(), 2u);
    EXPECT_EQ(opened.window, browsers.Last());
    EXPECT_EQ(TraceDocs()[1]->windowNumber, 1);
    EXPECT_EQ(browsers.Last()->goHomeCalls, 0);
    EXPECT_EQ(Trace(), (Lines{"----------", "[ｳｨﾝﾄﾞｳ作成]"}));

    QueueModalAction([](QDialog& d) {
        static_cast<Dialog&>(d).Control<QPushButton>(WindowBreakDialog::kIdStopNavigation)->click();
    });
    NewWindowAnswer stopped = browser->FireNewWindow2();
    EXPECT_TRUE(stopped.cancel);
    EXPECT_EQ(TraceDocs().size(), 2u);

    app->BreakPoints = 0;
    browsers.FailNextCreation();
    NewWindowAnswer failed = browser->FireNewWindow2();
    EXPECT_TRUE(failed.cancel);
    EXPECT_EQ(failed.window, nullptr);
    EXPECT_EQ(TraceDocs().size(), 2u);
}

TEST_F(TracingHandlersTest, ClicksAreTracedAndBreakOnlyWithClickEventsOn) {
    clickTraceEnabled = 1;
    app->TraceDescriptions = 0x4000;
    FakePage page = MakeFakePage("http://a/c.html");
    browser->LoadPage(page);
    auto form = FakeElement::Make("form");
    form->form = FormProperties{"f1", "/echo", "get"};
    auto submit = FakeElement::Make("input", form);
    submit->input = InputProperties{"go", "submit"};

    app->BreakPoints = 0x0010;
    QueueModalAction([](QDialog& d) { static_cast<Dialog&>(d).EndDialog(kIdOk); });
    auto event = FakeEventObj::At(12, 34, submit);
    event->shiftKey = true;
    page.document->FireClick(event);
    EXPECT_EQ(PendingModalActions(), 0);
    EXPECT_EQ(Trace(),
              (Lines{"----------", "[ｸﾘｯｸ] : 座標=(12,34) Shift=ON Ctrl=OFF ALT=OFF KeyCode=0",
                     "ｸﾘｯｸ要素 : Tag=<input> ID=, Class=, Title=", "Input : Name=go, Type=submit",
                     "Form : Name=f1, Action=/echo, Method=get"}));

    // Click events off: nothing written, no break, although the sink stays attached.
    app->TraceDescriptions = 0x3F;
    QueueModalAction([](QDialog& d) { static_cast<Dialog&>(d).EndDialog(kIdOk); });
    page.document->FireClick(event);
    EXPECT_EQ(PendingModalActions(), 1);
    ClearModalActions();
    EXPECT_EQ(Trace().size(), 5u);
    clickTraceEnabled = 0;
}

}  // namespace
