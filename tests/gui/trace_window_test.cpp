// Trace windows: browser creation and numbering, the home page of the first window only, a failed
// creation, the window closing after its browser quit, closing a window quitting its browser,
// a saved log opened as a window without a browser.

#include <QFileDialog>
#include <QPointer>

#include "core/app/process_flags.h"
#include "gui/app_fixture.h"
#include "gui/framework/edit_view.h"
#include "gui/framework/file_view.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"
#include "gui/res/resource_ids.h"
#include "gui/trace/trace_event_sink.h"
#include "gui/trace/trace_view.h"

using TraceWindowTest = AppTest;

namespace {

TraceView* ViewOf(const TraceDocument& doc) { return qobject_cast<TraceView*>(doc.FirstView()); }

}  // namespace

TEST_F(TraceWindowTest, WindowsAreNumberedOnceAndOnlyTheFirstGoesHome) {
    TraceDocument* first = OpenTraceWindow();
    ASSERT_NE(first, nullptr);
    auto firstBrowser = browsers.Last();
    EXPECT_EQ(first->windowNumber, 0);
    EXPECT_EQ(firstBrowser->goHomeCalls, 1);
    EXPECT_EQ(firstBrowser->visibleCalls, std::vector<bool>{true});
    EXPECT_EQ(firstBrowser->AdvisedCount(), 1u);
    EXPECT_EQ(first->sink->traceDocument, first);
    EXPECT_EQ(app->firstBrowser, firstBrowser);
    EXPECT_EQ(app->lastBrowser, firstBrowser);

    TraceDocument* second = OpenTraceWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->windowNumber, 1);
    EXPECT_EQ(browsers.Last()->goHomeCalls, 0);
    EXPECT_EQ(app->firstBrowser, firstBrowser);
    EXPECT_EQ(app->lastBrowser, browsers.Last());

    // A failed creation: its message, no window, no number used, lastBrowser none.
    browsers.FailNextCreation();
    size_t windows = Frame().Children().size();
    EXPECT_EQ(app->NewBrowserForWindow(), nullptr);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].text,
              Sjis("Comオブジェクトとして、ブラウザを起動できませんでした."));
    EXPECT_EQ(prompt.Shown()[0].caption, "Quorvix");
    Settle();
    EXPECT_EQ(Frame().Children().size(), windows);
    EXPECT_EQ(app->lastBrowser, nullptr);
    EXPECT_EQ(app->windowCounter, 2);

    // Closing a window does not free its number either.
    second->OnFileClose();
    Settle();
    TraceDocument* third = OpenTraceWindow();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->windowNumber, 2);
    std::shared_ptr<Browser> made = app->NewBrowserForWindow();
    EXPECT_EQ(made, browsers.Last());
}

TEST_F(TraceWindowTest, BreakPointsAreOffWhileTheFirstBrowserGoesHome) {
    app->BreakPoints = 0x1007;
    std::vector<std::uint32_t> seen;
    std::vector<bool> bound;
    browsers.onCreate = [&](FakeBrowser& browser) {
        browser.onGoHome = [&](FakeBrowser& b) {
            // The home page's events arrive here: the sink is bound, no break may open.
            seen.push_back(app->BreakPoints);
            bound.push_back(b.AdvisedCount() == 1);
        };
    };
    ASSERT_NE(OpenTraceWindow(), nullptr);
    EXPECT_EQ(seen, std::vector<std::uint32_t>{0u});
    EXPECT_EQ(bound, std::vector<bool>{true});
    EXPECT_EQ(app->BreakPoints, 0x1007u);
}

TEST_F(TraceWindowTest, BrowserQuitClosesItsWindowHalfASecondLater) {
    struct Case {
        std::int32_t closeNoSave;
        PromptAnswer answer;
        bool asked;
        bool closed;
    };
    const Case cases[] = {
        {1, PromptAnswer::Ok, false, true},
        {0, PromptAnswer::No, true, true},
        {0, PromptAnswer::Cancel, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closeNoSave * 10 + static_cast<int>(c.answer));
        prompt.Clear();
        app->TraceCloseNoSave = c.closeNoSave;
        TraceDocument* doc = OpenTraceWindow();
        ASSERT_NE(doc, nullptr);
        doc->AppendTraceLine("----------");
        doc->FlushTrace();
        auto browser = browsers.Last();
        if (c.asked) prompt.QueueAnswer(c.answer);

        browser->FireQuit();
        EXPECT_EQ(doc->sink->quitSeen, 1);
        EXPECT_EQ(browser->AdvisedCount(), 0u);
        EXPECT_TRUE(ViewOf(*doc)->CloseAfterQuitPending());
        // Not at once: the window stays until the timer runs.
        Settle();
        EXPECT_EQ(TraceDocs().back(), doc);

        QPointer<TraceView> view = ViewOf(*doc);
        // The timer runs once, about half a second later, and posts the close command.
        ASSERT_TRUE(WaitFor([&] { return !view || !view->CloseAfterQuitPending(); }));
        Settle();
        auto docs = TraceDocs();
        bool gone = std::find(docs.begin(), docs.end(), doc) == docs.end();
        EXPECT_EQ(gone, c.closed);
        EXPECT_EQ(prompt.Shown().size(), c.asked ? 1u : 0u);
        // A quit browser is not asked to quit again.
        EXPECT_EQ(browser->quitCalls, 0);
        if (!c.closed) {
            EXPECT_FALSE(ViewOf(*doc)->CloseAfterQuitPending());
            doc->OnCloseDocument();
            Settle();
        }
    }
}

TEST_F(TraceWindowTest, ClosingTheWindowQuitsTheBrowserOnlyWithCloseSync) {
    for (std::int32_t sync : {1, 0}) {
        SCOPED_TRACE(sync);
        CloseSync = sync;
        TraceDocument* doc = OpenTraceWindow();
        ASSERT_NE(doc, nullptr);
        auto browser = browsers.Last();
        browser->quitFiresOnQuit = false;
        doc->OnFileClose();
        Settle();
        EXPECT_EQ(browser->quitCalls, sync);
        EXPECT_EQ(browser->AdvisedCount(), 0u);
    }
    CloseSync = 1;
}

TEST_F(TraceWindowTest, SavedLogOpensAsAWindowWithoutABrowser) {
    const std::string path = LogPath("saved.txt").string();
    ASSERT_TRUE(WriteTextFile(path, Sjis("----------\r\n[全体更新開始]\r\n")));
    QueueModalAction([&](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        files.selectFile(QString::fromStdString(path));
        QMetaObject::invokeMethod(&files, "accept");
    });
    ASSERT_TRUE(Frame().ExecuteCommand(57601));
    EXPECT_EQ(PendingModalActions(), 0);
    ASSERT_EQ(TraceDocs().size(), 1u);
    TraceDocument* doc = TraceDocs().front();
    EXPECT_EQ(doc->sink, nullptr);
    EXPECT_TRUE(browsers.Browsers().empty());
    FileView* shown = doc->FirstView()->ShownFile();
    ASSERT_NE(shown, nullptr);
    shown->SelectAll();
    EXPECT_EQ(shown->SelectedText(), QLit("----------\n[全体更新開始]\n"));
    EXPECT_EQ(doc->GetTitle(), "saved.txt");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(app->windowCounter, 0);

    // Saved again, the text is the same bytes.
    const std::string copy = LogPath("copy.txt").string();
    ASSERT_TRUE(doc->DoSave(copy, true));
    EXPECT_EQ(ReadBytes(copy), ReadBytes(path));
}

// Chromium gone under its windows (the browser's BrowserQuit says so) and a page whose renderer
// ended: one line each in the trace, before the window closes or while it stays; a window closed in
// the ordinary way writes none.
TEST_F(TraceWindowTest, ChromiumGoneAndAGoneRendererEachWriteOneLine) {
    struct Case {
        const char* name;
        BrowserEvent event;
        std::vector<std::string> lines;  // after the first group
        bool closes;
    } cases[] = {
        {"Chromium gone",
         BrowserQuitEvent{true},
         {"----------", "[ﾌﾞﾗｳｻﾞ異常終了] : Chromiumのﾌﾟﾛｾｽが終了しました."},
         true},
        {"window closed", BrowserQuitEvent{false}, {}, true},
        {"renderer gone",
         RendererGoneEvent{},
         {"----------", "[ﾚﾝﾀﾞﾗ異常終了] : ﾍﾟｰｼﾞを表示するﾌﾟﾛｾｽが終了しました."},
         false},
    };
    app->TraceMode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceDocument* doc = OpenTraceWindow();
        ASSERT_NE(doc, nullptr);
        auto browser = browsers.Last();
        browser->FireBeforeNavigate2(browser->Self(), "http://a/");
        const std::string log = LogPath(TraceDocument::LogFileName(doc->windowNumber)).string();
        const std::vector<std::string> before = SplitLines(ReadBytes(log));

        browser->Fire(c.event);
        // A second BrowserQuit (the window's own end after the process) adds nothing.
        if (std::holds_alternative<BrowserQuitEvent>(c.event)) browser->Fire(c.event);
        std::vector<std::string> lines = SplitLines(ReadBytes(log));
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before.size()));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(ViewOf(*doc)->CloseAfterQuitPending(), c.closes);
        if (!c.lines.empty()) {
            EXPECT_TRUE(doc->FirstView()->toPlainText().endsWith(
                ToQString(Utf8ToCp932(c.lines[1])) + QLatin1Char('\n')));
        }
        doc->OnCloseDocument();
        Settle();
    }
}
