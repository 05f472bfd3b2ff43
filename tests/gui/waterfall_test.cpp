// The waterfall beside the timing results: where its bars lie for the records of a frameset page
// and a late frame, what hovering shows, how it follows the line limit, a second window, the
// picture saved as PNG, and a saved table opened as a log (and a log that holds none).

#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFileDialog>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>
#include <algorithm>

#include "core/trace/timing_table_reader.h"
#include "fakes/fake_cookie_store.h"
#include "fakes/fake_os.h"
#include "gui/app_fixture.h"
#include "gui/framework/find_bar.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"
#include "gui/framework/shown_lines.h"
#include "gui/timing/timing_results_document.h"
#include "gui/timing/timing_results_view.h"
#include "gui/timing/waterfall_view.h"

namespace {

// A bar's two parts in whole pixels: left and width of the request part, then of the document
// part.
std::vector<int> Pixels(const WaterfallGeometry::Bar& bar) {
    auto round = [](double v) { return static_cast<int>(std::lround(v)); };
    return {round(bar.request.left()), round(bar.request.width()), round(bar.document.left()),
            round(bar.document.width())};
}

// The lines of the table widget that have a row's form (also those whose heading was cut), in
// UTF-8.
std::vector<std::string> RowLines(const QPlainTextEdit& table) {
    std::vector<std::string> rows;
    for (QTextBlock b = table.document()->firstBlock(); b.isValid(); b = b.next()) {
        TimingRow row;
        if (ParseTimingRow(FromQString(b.text()), row)) rows.push_back(b.text().toStdString());
    }
    return rows;
}

// The bars' lines, page after page, in UTF-8.
std::vector<std::string> BarLines(const WaterfallView& waterfall) {
    std::vector<std::string> lines;
    for (const WaterfallPage& page : waterfall.Pages()) {
        for (const WaterfallPage::Bar& bar : page.bars) lines.push_back(bar.line.toStdString());
    }
    return lines;
}

// The colour of the picture at the middle of a rectangle.
QColor ColourAt(const QImage& image, const QRectF& r) {
    return image.pixelColor(r.center().toPoint());
}

}  // namespace

class WaterfallTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        app->OpenTimingResults();
        trace = OpenTraceWindow();
        ASSERT_NE(trace, nullptr);
        browser = browsers.Last();
        app->TraceDescriptions = 0x3F;
        app->BreakPoints = 0;
    }
    void TearDown() override {
        ClearModalActions();
        // A waterfall taken out of its window for a fixed size is this test's to delete.
        delete fixed_;
        AppTest::TearDown();
    }
    void At(int second, int millisecond) { os.SetTimeOfDay(10, 0, second, millisecond); }

    TimingResultsView& TimingView() {
        return *static_cast<TimingResultsView*>(app->timingDocument->FirstView());
    }
    WaterfallView& Waterfall() { return *TimingView().Waterfall(); }

    // A frameset page of two frames at fixed times, then one of its frames loads again after
    // the table: a late frame.
    void LoadFramesetAndALateFrame(const std::string& name = "top") {
        FakePage page = MakeFakePage("http://a/" + name + ".html",
                                     {{"left", "http://a/l.html"}, {"right", "http://a/r.html"}});
        At(0, 0);
        browser->FireBeforeNavigate2(browser->Self(), "http://a/" + name + ".html");
        At(0, 100);
        browser->FireBeforeNavigate2(page.frames[0].dispatch, "http://a/l.html");
        At(0, 200);
        browser->FireBeforeNavigate2(page.frames[1].dispatch, "http://a/r.html");
        At(0, 400);
        browser->document = page.document;
        browser->FireNavigateComplete2(browser->Self(), "http://a/" + name + ".html");
        At(0, 600);
        browser->FireNavigateComplete2(page.frames[0].dispatch, "http://a/l.html");
        At(0, 900);
        browser->FireNavigateComplete2(page.frames[1].dispatch, "http://a/r.html");
        At(1, 0);
        browser->FireDocumentComplete(page.frames[0].dispatch, "http://a/l.html");
        At(1, 400);
        browser->FireDocumentComplete(page.frames[1].dispatch, "http://a/r.html");
        At(2, 0);
        browser->FireDocumentComplete(browser->Self(), "http://a/" + name + ".html");
        At(3, 0);
        browser->FireBeforeNavigate2(page.frames[0].dispatch, "http://a/late.html");
        At(3, 500);
        browser->FireNavigateComplete2(page.frames[0].dispatch, "http://a/late.html");
        At(4, 500);
        browser->FireDocumentComplete(page.frames[0].dispatch, "http://a/late.html");
    }
    // The waterfall alone in a window of its own, 800 pixels wide and tall enough for no scroll
    // bar.
    void FixSize(WaterfallView& waterfall) {
        fixed_ = &waterfall;
        waterfall.setParent(nullptr);
        waterfall.setFixedSize(800, 900);
        waterfall.show();
        Settle();
        ASSERT_EQ(waterfall.Canvas()->width(), 800);
    }

    FakeOs os;
    FakeCookieStore cookies;
    TraceDocument* trace = nullptr;
    std::shared_ptr<FakeBrowser> browser;
    QPointer<WaterfallView> fixed_;
};

TEST_F(WaterfallTest, BarsOfAFramesetPageAndALateFrameOnTheCommonAxisOfThePage) {
    // The waterfall stands beside the table in the timing window.
    MdiChild* frame = TimingView().GetParentFrame();
    ASSERT_NE(frame->Splitter(), nullptr);
    EXPECT_EQ(frame->Splitter()->orientation(), Qt::Horizontal);
    EXPECT_EQ(frame->Splitter()->widget(0), &TimingView());
    EXPECT_EQ(frame->SidePane(), &Waterfall());

    LoadFramesetAndALateFrame();
    ASSERT_EQ(Waterfall().Pages().size(), 1u);
    const WaterfallPage& page = Waterfall().Pages()[0];
    ASSERT_EQ(page.bars.size(), 4u);
    EXPECT_EQ(page.maxWaiting, 2);
    EXPECT_TRUE(page.startsKnown);

    FixSize(Waterfall());
    const WaterfallGeometry g = Waterfall().CurrentGeometry();
    ASSERT_EQ(g.pages.size(), 1u);
    ASSERT_EQ(g.bars.size(), 4u);
    EXPECT_TRUE(g.note.isEmpty());
    // The axis runs from the page's request to 5 s (the late frame ends at 4.5 s) over the 500
    // pixels right of the labels: 0.1 pixel a millisecond, a tick a second.
    EXPECT_EQ(g.pages[0].barLeft, 276);
    EXPECT_EQ(g.pages[0].barWidth, 500);
    EXPECT_EQ(g.pages[0].axisStartMs, 0);
    EXPECT_EQ(g.pages[0].axisSpanMs, 5000);
    EXPECT_EQ(g.pages[0].tickMs, 1000);
    struct Expected {
        const char* what;
        std::vector<int> pixels;  // request left, width; document left, width
    };
    const Expected expected[] = {
        {"the page: 0.4 s to its response, 2 s in all", {276, 40, 316, 160}},
        {"[0] from 0.1 s: 0.5 s to its response, 0.9 s in all", {286, 50, 336, 40}},
        {"[1] from 0.2 s: 0.7 s to its response, 1.2 s in all", {296, 70, 366, 50}},
        {"the late frame from 3 s: 0.5 s and 1.5 s", {576, 50, 626, 100}},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].what);
        EXPECT_EQ(Pixels(g.bars[i]), expected[i].pixels);
        EXPECT_EQ(g.bars[i].row.height(), 18);
        if (i > 0) {
            EXPECT_EQ(g.bars[i].row.top(), g.bars[i - 1].row.bottom());
        }
    }

    // The picture shows the two shades where the geometry says.
    const QImage picture = Waterfall().Picture();
    EXPECT_EQ(picture.size(), QSize(800, g.height));
    const QColor request = ColourAt(picture, g.bars[1].request);
    const QColor document = ColourAt(picture, g.bars[1].document);
    EXPECT_NE(request, document);
    for (const WaterfallGeometry::Bar& bar : g.bars) {
        EXPECT_EQ(ColourAt(picture, bar.request), request);
        EXPECT_EQ(ColourAt(picture, bar.document), document);
    }
    EXPECT_EQ(picture.pixelColor(780, static_cast<int>(g.bars[0].request.center().y())),
              QColor(Qt::white));

    // Resting on a bar shows its row's line of the table.
    const QString line = QLit("[1](完)\t 1.200\t 0.700\thttp://a/r.html");
    EXPECT_EQ(Waterfall().LineAt(g.bars[2].document.center().toPoint()), line);
    QHelpEvent help(QEvent::ToolTip, g.bars[2].request.center().toPoint(),
                    Waterfall().Canvas()->mapToGlobal(g.bars[2].request.center().toPoint()));
    QApplication::sendEvent(Waterfall().Canvas(), &help);
    EXPECT_EQ(QToolTip::text(), QString(line).replace(QLatin1Char('\t'), QStringLiteral("    ")));
    EXPECT_TRUE(Waterfall().LineAt(QPoint(400, g.height - 2)).isEmpty());
}

TEST_F(WaterfallTest, RowsNotCompleteHaveNoBarOnlyTheirStart) {
    // A page whose frame never answers: the frame is listed, waiting, without a bar.
    FakePage page = MakeFakePage("http://a/p.html", {{"f", "http://a/f.html"}});
    At(0, 0);
    browser->FireBeforeNavigate2(browser->Self(), "http://a/p.html");
    browser->FireBeforeNavigate2(page.frames[0].dispatch, "http://a/f.html");
    At(0, 250);
    browser->document = page.document;
    browser->FireNavigateComplete2(browser->Self(), "http://a/p.html");
    At(0, 800);
    browser->FireDocumentComplete(browser->Self(), "http://a/p.html");
    ASSERT_EQ(Waterfall().Pages().size(), 1u);
    ASSERT_EQ(Waterfall().Pages()[0].bars.size(), 2u);
    const WaterfallGeometry g = Waterfall().Geometry(800);
    EXPECT_EQ(Pixels(g.bars[0]), (std::vector<int>{276, 125, 401, 275}));  // axis of 1 s
    EXPECT_TRUE(g.bars[1].request.isNull());
    EXPECT_TRUE(g.bars[1].document.isNull());
}

TEST_F(WaterfallTest, TheLineLimitDropsTheBarsOfTheLinesItCuts) {
    app->LogLimit = 24;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        LoadFramesetAndALateFrame("page" + std::to_string(i));
        Settle();
        // Every bar stands for a row line still in the table, and every row line has its bar (a
        // page's late frame is drawn with its page, below the page's own rows).
        std::vector<std::string> bars = BarLines(Waterfall()), rows = RowLines(TimingView());
        std::sort(bars.begin(), bars.end());
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(bars, rows);
        EXPECT_LE(TimingView().blockCount(), 24 + 9);
    }
    // The oldest pages are gone, or only their last rows are left; the newest is whole.
    const std::vector<WaterfallPage>& pages = Waterfall().Pages();
    ASSERT_GE(pages.size(), 2u);
    EXPECT_LE(pages.size(), 3u);
    EXPECT_EQ(pages.back().bars.size(), 4u);
    EXPECT_EQ(pages.back().bars[0].row.url, Sjis("http://a/page5.html"));

    // The user's own cut of the whole text takes every bar.
    TimingView().selectAll();
    TimingView().textCursor().removeSelectedText();
    Settle();
    EXPECT_TRUE(Waterfall().Pages().empty());
}

// A page is laid out when its rows change, alone; the other pages keep their layouts and move.
// After new pages, late frames and cuts of the line limit, the picture is the one that laying
// out every page afresh gives.
TEST_F(WaterfallTest, PagesLaidOutOneByOneDrawAsAFreshLayoutOfAllOfThem) {
    app->LogLimit = 24;
    auto same = [](const WaterfallGeometry& a, const WaterfallGeometry& b) {
        auto ticks = [](const std::vector<WaterfallGeometry::Tick>& x,
                        const std::vector<WaterfallGeometry::Tick>& y) {
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (x[i].x != y[i].x || x[i].label != y[i].label || x[i].text != y[i].text)
                    return false;
            return true;
        };
        if (a.height != b.height || a.pages.size() != b.pages.size() ||
            a.bars.size() != b.bars.size() || a.note != b.note)
            return false;
        for (std::size_t i = 0; i < a.pages.size(); ++i) {
            const auto &p = a.pages[i], &q = b.pages[i];
            if (p.heading != q.heading || p.scale != q.scale || p.lateScale != q.lateScale ||
                !ticks(p.ticks, q.ticks) || !ticks(p.lateTicks, q.lateTicks))
                return false;
        }
        for (std::size_t i = 0; i < a.bars.size(); ++i) {
            const auto &p = a.bars[i], &q = b.bars[i];
            if (p.page != q.page || p.index != q.index || p.row != q.row || p.label != q.label ||
                p.request != q.request || p.document != q.document || p.late != q.late)
                return false;
        }
        return true;
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        LoadFramesetAndALateFrame("page" + std::to_string(i));
        Settle();
        const WaterfallGeometry live = Waterfall().Geometry(700);
        // The canvas is sized from the pages' layouts without the geometry: the same height.
        EXPECT_EQ(Waterfall().Canvas()->minimumHeight(),
                  Waterfall().Geometry(Waterfall().Canvas()->width()).height);
        WaterfallView fresh(&TimingView());
        fresh.CopyFrom(Waterfall());
        EXPECT_TRUE(same(live, fresh.Geometry(700)));
        EXPECT_EQ(BarLines(fresh), BarLines(Waterfall()));
    }
}

TEST_F(WaterfallTest, ARowShownShortenedHasItsBarUntilItsLineIsCut) {
    // A page whose URL is longer than a line the views show whole.
    const std::string name(9000, 'q');
    LoadFramesetAndALateFrame(name);
    ASSERT_EQ(Waterfall().Pages().size(), 1u);
    const WaterfallPage& page = Waterfall().Pages()[0];
    ASSERT_EQ(page.bars.size(), 4u);
    // The bar keeps its URL as its label shows it, cut from the whole URL (the mark counts the
    // bytes left out of all of it).
    EXPECT_EQ(page.bars[0].row.url, ShownLine("http://a/" + name + ".html", kShownTitleBytes));
    EXPECT_LT(page.bars[0].line.size(), 9000);  // the line as shown
    EXPECT_TRUE(page.bars[0].line.startsWith(QLit("全体(完)\t 2.000\t 0.400\thttp://a/qqq")));

    // Saved and opened again, the whole URL is read back from the whole line.
    const std::string path = LogPath("long.txt").string();
    ASSERT_TRUE(app->timingDocument->DoSave(path, false));
    TraceDocument* log = qobject_cast<TraceDocument*>(app->OpenDocumentFile(path));
    ASSERT_NE(log, nullptr);
    auto* saved = qobject_cast<WaterfallView*>(log->FirstView()->GetParentFrame()->SidePane());
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->Pages().size(), 1u);
    EXPECT_EQ(saved->Pages()[0].bars[0].row.url,
              ShownLine("http://a/" + name + ".html", kShownTitleBytes));

    // The line limit cuts the page's lines: their bars go, the shortened one too.
    app->LogLimit = 6;
    LoadFramesetAndALateFrame("next");
    Settle();
    for (const WaterfallPage& p : Waterfall().Pages()) {
        for (const WaterfallPage::Bar& bar : p.bars) {
            EXPECT_EQ(bar.row.url.find("qqqqqqqq"), std::string::npos);
        }
    }
}

TEST_F(WaterfallTest, APageWithAMegabyteUrlIsDrawnAtOnceAndItsToolTipIsShort) {
    // Labels and headings measure only what they can show: before, every repaint measured the
    // whole URL twice (half a second for a megabyte), and resting the pointer froze the window.
    LoadFramesetAndALateFrame(std::string(1 << 20, 'q'));
    FixSize(Waterfall());
    const WaterfallGeometry g = Waterfall().CurrentGeometry();
    ASSERT_EQ(g.bars.size(), 4u);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 20; ++i) Waterfall().Canvas()->grab();
    EXPECT_LT(clock.elapsed(), 5000);  // a bound that catches the freeze, not a speed goal

    QHelpEvent help(QEvent::ToolTip, g.bars[0].request.center().toPoint(),
                    Waterfall().Canvas()->mapToGlobal(g.bars[0].request.center().toPoint()));
    QApplication::sendEvent(Waterfall().Canvas(), &help);
    EXPECT_TRUE(QToolTip::text().startsWith(QLit("全体(完)     2.000     0.400    http://a/qqq")));
    EXPECT_EQ(QToolTip::text().size(), 401);
    EXPECT_TRUE(QToolTip::text().endsWith(QChar(0x2026)));
}

TEST_F(WaterfallTest, NewestPageIsScrolledIntoViewAndASecondWindowHasTheSameBars) {
    FixSize(Waterfall());
    Waterfall().setFixedSize(800, 200);
    for (int i = 0; i < 4; ++i) LoadFramesetAndALateFrame("p" + std::to_string(i));
    Settle();
    const WaterfallGeometry g = Waterfall().CurrentGeometry();
    ASSERT_EQ(g.pages.size(), 4u);
    const int top = Waterfall().verticalScrollBar()->value();
    EXPECT_GT(top, 0);
    EXPECT_LE(top, g.pages.back().heading.top());
    EXPECT_GE(top + Waterfall().viewport()->height(), g.bars.back().row.bottom());

    // Command 57648 on the timing results: the new window's waterfall has the same rows.
    app->timingDocument->FirstView()->setFocus();
    Frame().MdiArea()->setActiveSubWindow(TimingView().GetParentFrame());
    ASSERT_TRUE(Frame().ExecuteCommand(57648));
    ASSERT_EQ(app->timingDocument->Views().size(), 2u);
    auto* second = static_cast<TimingResultsView*>(app->timingDocument->Views()[1]);
    ASSERT_NE(second->Waterfall(), nullptr);
    EXPECT_EQ(BarLines(*second->Waterfall()), BarLines(Waterfall()));
    EXPECT_EQ(second->Waterfall()->Pages().back().bars.back().row.startMs, 3000);
}

TEST_F(WaterfallTest, SavesThePictureAsPngOfItsSize) {
    LoadFramesetAndALateFrame();
    // Not for a window without a waterfall.
    Frame().MdiArea()->setActiveSubWindow(trace->FirstView()->GetParentFrame());
    EXPECT_FALSE(Frame().QueryCommand(32803).enabled);
    Frame().MdiArea()->setActiveSubWindow(TimingView().GetParentFrame());
    ASSERT_TRUE(Frame().QueryCommand(32803).enabled);
    EXPECT_EQ(Frame().CommandAction(32803)->text(), QLit("画像として保存(&I)..."));
    EXPECT_FALSE(Frame().CommandAction(32803)->statusTip().isEmpty());
    EXPECT_FALSE(Frame().CommandAction(32803)->toolTip().isEmpty());

    const std::string path = LogPath("waterfall").string();
    QueueModalAction([&](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        files.selectFile(QString::fromStdString(path));
        QMetaObject::invokeMethod(&files, "accept");
    });
    ASSERT_TRUE(Frame().ExecuteCommand(32803));
    EXPECT_EQ(PendingModalActions(), 0);
    // The suffix is added; the picture is as wide as the canvas and as high as its pages.
    const QImage saved(QString::fromStdString(path + ".png"), "PNG");
    ASSERT_FALSE(saved.isNull());
    const WaterfallGeometry g = Waterfall().CurrentGeometry();
    EXPECT_EQ(saved.size(), QSize(Waterfall().Canvas()->width(), g.height));
    EXPECT_GE(saved.height(), static_cast<int>(g.bars.back().row.bottom()));
    struct stat status {};
    ASSERT_EQ(::stat((path + ".png").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(prompt.Shown().empty());

    // A folder that cannot be written: the message, no crash.
    QueueModalAction([&](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        files.selectFile(QStringLiteral("/proc/no/such/folder/x.png"));
        QMetaObject::invokeMethod(&files, "accept");
    });
    prompt.QueueAnswer(PromptAnswer::Ok);
    Frame().ExecuteCommand(32803);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].text, Sjis("画像を保存できませんでした."));
}

TEST_F(WaterfallTest, ASavedTableOpenedAsALogShowsItsBarsFromThePagesStart) {
    LoadFramesetAndALateFrame();
    const std::string path = LogPath("results.txt").string();
    ASSERT_TRUE(app->timingDocument->DoSave(path, false));
    const std::vector<WaterfallPage> live = Waterfall().Pages();

    TraceDocument* log = qobject_cast<TraceDocument*>(app->OpenDocumentFile(path));
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->sink, nullptr);
    MdiChild* frame = log->FirstView()->GetParentFrame();
    auto* waterfall = qobject_cast<WaterfallView*>(frame->SidePane());
    ASSERT_NE(waterfall, nullptr);
    ASSERT_EQ(waterfall->Pages().size(), 1u);
    const WaterfallPage& page = waterfall->Pages()[0];
    EXPECT_FALSE(page.startsKnown);
    EXPECT_EQ(page.maxWaiting, 2);
    ASSERT_EQ(page.bars.size(), live[0].bars.size());
    for (std::size_t i = 0; i < page.bars.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page.bars[i].row.place, live[0].bars[i].row.place);
        EXPECT_EQ(page.bars[i].row.totalMs, live[0].bars[i].row.totalMs);
        EXPECT_EQ(page.bars[i].row.transferMs, live[0].bars[i].row.transferMs);
        EXPECT_EQ(page.bars[i].row.url, live[0].bars[i].row.url);
        EXPECT_EQ(page.bars[i].line.toStdString(), live[0].bars[i].line.toStdString());
        EXPECT_EQ(page.bars[i].row.startMs, 0);
    }
    // Every bar starts at the page's start, and the view says why.
    const WaterfallGeometry g = waterfall->Geometry(800);
    EXPECT_FALSE(g.note.isEmpty());
    EXPECT_EQ(Pixels(g.bars[1]), (std::vector<int>{276, 125, 401, 100}));  // axis of 2 s
    EXPECT_EQ(Pixels(g.bars[3]), (std::vector<int>{276, 125, 401, 250}));
    // A narrow view wraps the note over more lines (it is read whole); the page begins below it.
    const WaterfallGeometry narrow = waterfall->Geometry(240);
    EXPECT_GT(narrow.note.height(), g.note.height());
    EXPECT_GE(narrow.pages[0].heading.top(), narrow.note.bottom());
    // The find bar works there too.
    Frame().MdiArea()->setActiveSubWindow(frame);
    ASSERT_TRUE(Frame().ExecuteCommand(32800));
    FindBar* bar = frame->GetFindBar();
    bar->Field()->setText(QStringLiteral("http://a/l.html"));
    bar->Refresh();
    EXPECT_EQ(bar->CountText(), QStringLiteral("1 / 1"));
}

TEST_F(WaterfallTest, ALogThatHoldsNoTableShowsNoBarsAndNoError) {
    const std::string path = LogPath("Mirelo00.txt").string();
    ASSERT_TRUE(WriteTextFile(path, Sjis("----------\r\n[全体更新開始] : URL=http://a/\r\n"
                                         "DocTitle=全体(完)\t 1.000\t 1.000\tx\r\n")));
    TraceDocument* log = qobject_cast<TraceDocument*>(app->OpenDocumentFile(path));
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->FirstView()->GetParentFrame()->SidePane(), nullptr);
    EXPECT_TRUE(prompt.Shown().empty());
    EXPECT_FALSE(Frame().QueryCommand(32803).enabled);
}

TEST_F(WaterfallTest, ASavedTableOfThousandsOfPagesIsDrawnAtOnceWhereverItIsScrolled) {
    // 5000 pages: before, each repaint drew every page's heading and scale and looked for each
    // page's rows among all the bars (four seconds for ten repaints).
    std::string text;
    const std::string top(51, '='), rule(51, '-');
    for (int p = 0; p < 5000; ++p) {
        const std::string n = std::to_string(p);
        text += top + "\r\n" + Sjis("ﾌﾚｰﾑ\t全時間\t通信\tURL") + "\r\n" + rule + "\r\n";
        text += Sjis("全体(完)\t 1.000\t 0.500\thttp://a/p") + n + ".html\r\n";
        text += Sjis("[0](完)\t 0.800\t 0.300\thttp://a/f") + n + ".html\r\n";
        text += Sjis("\t最大通信待数=1\r\n");
    }
    const std::string path = LogPath("many.txt").string();
    ASSERT_TRUE(WriteTextFile(path, text));
    TraceDocument* log = qobject_cast<TraceDocument*>(app->OpenDocumentFile(path));
    ASSERT_NE(log, nullptr);
    auto* waterfall = qobject_cast<WaterfallView*>(log->FirstView()->GetParentFrame()->SidePane());
    ASSERT_NE(waterfall, nullptr);
    ASSERT_EQ(waterfall->Pages().size(), 5000u);
    fixed_ = waterfall;  // deleted at the end
    waterfall->setParent(nullptr);
    waterfall->setFixedSize(800, 600);
    waterfall->show();
    Settle();
    const WaterfallGeometry g = waterfall->CurrentGeometry();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 20; ++i) (void)waterfall->viewport()->grab();
    EXPECT_LT(clock.elapsed(), 5000);  // a bound that catches the freeze, not a speed goal

    // What the view shows is drawn, at the top and at the end.
    for (const bool end : {false, true}) {
        SCOPED_TRACE(end);
        QScrollBar* bar = waterfall->verticalScrollBar();
        bar->setValue(end ? bar->maximum() : 0);
        Settle();
        const WaterfallGeometry::Bar& shown = end ? g.bars.back() : g.bars.front();
        const QImage picture = waterfall->viewport()->grab().toImage();
        const QPoint at = shown.request.center().toPoint() - QPoint(0, bar->value());
        EXPECT_EQ(picture.pixelColor(at), QColor(43, 108, 176));
        const QPoint heading = g.pages[end ? 4999 : 0].heading.center().toPoint();
        EXPECT_NE(picture.pixelColor(heading - QPoint(0, bar->value())), QColor(Qt::white));
    }
}

// The times of a short page ran together at the default width ("0.000.005.010.015.020"): at
// every width the scale's times keep clear of each other and of the window's edges, and the
// scale still has a tick at each end.
TEST_F(WaterfallTest, TicksAreChosenByTheRoomTheirTimesNeed) {
    struct Page {
        const char* what;
        int responseMs, completeMs;  // the seconds of FakeOs take whole milliseconds
    };
    const Page pages[] = {
        {"20ms", 8, 20},
        {"1500ms", 300, 1500},
        {"47s", 9000, 47000},
    };
    for (const Page& p : pages) {
        FakePage page = MakeFakePage(std::string("http://a/") + p.what + ".html", {});
        os.SetTimeOfDay(10, 0, 0, 0);
        browser->FireBeforeNavigate2(browser->Self(), page.url);
        os.SetTimeOfDay(10, 0, p.responseMs / 1000, p.responseMs % 1000);
        browser->document = page.document;
        browser->FireNavigateComplete2(browser->Self(), page.url);
        os.SetTimeOfDay(10, 0, p.completeMs / 1000, p.completeMs % 1000);
        browser->FireDocumentComplete(browser->Self(), page.url);
    }
    ASSERT_EQ(Waterfall().Pages().size(), 3u);
    for (int width : {220, 300, 420, 800, 1400}) {
        const WaterfallGeometry g = Waterfall().Geometry(width);
        for (std::size_t i = 0; i < g.pages.size(); ++i) {
            SCOPED_TRACE(std::string(pages[i].what) + " at " + std::to_string(width) + " px");
            const std::vector<WaterfallGeometry::Tick>& ticks = g.pages[i].ticks;
            ASSERT_GE(ticks.size(), 2u);
            EXPECT_DOUBLE_EQ(ticks.front().x, g.pages[i].barLeft);
            EXPECT_DOUBLE_EQ(ticks.back().x, g.pages[i].barLeft + g.pages[i].barWidth);
            EXPECT_GE(g.pages[i].axisStartMs + g.pages[i].axisSpanMs, pages[i].completeMs);
            for (std::size_t t = 1; t < ticks.size(); ++t) {
                EXPECT_GE(ticks[t].label.left() - ticks[t - 1].label.right(), 4)
                    << ticks[t - 1].text.toStdString() << " and " << ticks[t].text.toStdString();
            }
            EXPECT_LE(ticks.back().label.right(), width);
            // A step the times can show: two labels never read the same.
            EXPECT_NE(ticks[0].text, ticks[1].text);
        }
    }
}

// A frame loaded again three minutes after its page stretched the page's axis to 200 s and made
// the page's own bars slivers: it goes to a band of its own below the page's rows, on its own
// scale, and the page keeps the scale it has without it.
TEST_F(WaterfallTest, AFrameThatFinishesMinutesLaterGetsABandOfItsOwn) {
    FakePage page = MakeFakePage("http://a/top.html", {{"f", "http://a/f.html"}});
    At(0, 0);
    browser->FireBeforeNavigate2(browser->Self(), "http://a/top.html");
    browser->FireBeforeNavigate2(page.frames[0].dispatch, "http://a/f.html");
    At(0, 400);
    browser->document = page.document;
    browser->FireNavigateComplete2(browser->Self(), "http://a/top.html");
    At(0, 600);
    browser->FireNavigateComplete2(page.frames[0].dispatch, "http://a/f.html");
    At(1, 0);
    browser->FireDocumentComplete(page.frames[0].dispatch, "http://a/f.html");
    At(2, 0);
    browser->FireDocumentComplete(browser->Self(), "http://a/top.html");
    os.SetTimeOfDay(10, 3, 0, 0);
    browser->FireBeforeNavigate2(page.frames[0].dispatch, "http://a/late.html");
    os.SetTimeOfDay(10, 3, 10, 0);
    browser->FireNavigateComplete2(page.frames[0].dispatch, "http://a/late.html");
    os.SetTimeOfDay(10, 3, 20, 0);
    browser->FireDocumentComplete(page.frames[0].dispatch, "http://a/late.html");
    ASSERT_EQ(Waterfall().Pages().size(), 1u);
    ASSERT_EQ(Waterfall().Pages()[0].bars.size(), 3u);

    FixSize(Waterfall());
    const WaterfallGeometry g = Waterfall().CurrentGeometry();
    ASSERT_EQ(g.bars.size(), 3u);
    const WaterfallGeometry::Page& geo = g.pages[0];
    // The page's axis: its own 2 s, as without the late frame.
    EXPECT_EQ(geo.axisStartMs, 0);
    EXPECT_EQ(geo.axisSpanMs, 2000);
    EXPECT_EQ(Pixels(g.bars[0]), (std::vector<int>{276, 100, 376, 400}));
    EXPECT_FALSE(g.bars[0].late);
    EXPECT_FALSE(g.bars[1].late);
    // The late frame: below the page's rows, under a scale of its own from 180 s to 200 s.
    const WaterfallGeometry::Bar& late = g.bars[2];
    EXPECT_TRUE(late.late);
    ASSERT_FALSE(geo.lateScale.isEmpty());
    EXPECT_GE(geo.lateScale.top(), g.bars[1].row.bottom());
    EXPECT_EQ(late.row.top(), geo.lateScale.bottom());
    EXPECT_LE(geo.lateStartMs, 180000);
    EXPECT_GT(geo.lateStartMs, 2000);
    EXPECT_GE(geo.lateStartMs + geo.lateSpanMs, 200000);
    EXPECT_GE(late.request.left(), geo.barLeft);
    EXPECT_LE(late.document.right(), geo.barLeft + geo.barWidth + 0.5);
    EXPECT_GT(late.request.width() + late.document.width(), geo.barWidth / 2);
    ASSERT_GE(geo.lateTicks.size(), 2u);
    EXPECT_EQ(geo.lateTicks.back().text, QStringLiteral("200"));
    // Drawn where the geometry says.
    const QImage picture = Waterfall().Picture();
    EXPECT_EQ(ColourAt(picture, late.request), ColourAt(picture, g.bars[0].request));
    EXPECT_EQ(ColourAt(picture, late.document), ColourAt(picture, g.bars[0].document));
}

// A click on a bar only moved the table's caret to its line: it selects the whole line, gives
// the table the keyboard, and the bar is drawn selected while the line stays selected.
TEST_F(WaterfallTest, AClickOnABarSelectsItsLineVisibly) {
    LoadFramesetAndALateFrame();
    Frame().show();
    Settle();
    const WaterfallGeometry g = Waterfall().CurrentGeometry();
    ASSERT_EQ(g.bars.size(), 4u);
    const QImage before = Waterfall().Picture();
    const QPoint at = g.bars[2].label.center().toPoint();
    QTest::mouseClick(Waterfall().Canvas(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(TimingView().textCursor().selectedText(),
              QLit("[1](完)\t 1.200\t 0.700\thttp://a/r.html"));
    EXPECT_TRUE(TimingView().hasFocus());
    const QPoint empty(static_cast<int>(g.bars[2].row.right()) - 2, at.y());
    EXPECT_NE(Waterfall().Picture().pixelColor(empty), before.pixelColor(empty));
    // Another selection in the table: the bar is no longer drawn selected.
    TimingView().moveCursor(QTextCursor::Start);
    EXPECT_EQ(Waterfall().Picture().pixelColor(empty), before.pixelColor(empty));
}

TEST_F(WaterfallTest, FailedAndErrorStatusRowsHaveAColourOfTheirOwnAndTheirStatusInTheToolTip) {
    FakePage page = MakeFakePage("http://a/top.html",
                                 {{"left", "http://a/gone.html"}, {"right", "http://b/r.html"}});
    auto response = [&](const std::shared_ptr<Dispatch>& dispatch, const std::string& url,
                        int status, const std::string& text) {
        NavigateComplete2Event event;
        event.dispatch = dispatch;
        event.url = url;
        event.httpStatus = status;
        event.statusText = text;
        browser->Fire(event);
    };
    auto error = [&](const std::shared_ptr<Dispatch>& dispatch, const std::string& url, int status,
                     const std::string& reason) {
        NavigateErrorEvent event;
        event.dispatch = dispatch;
        event.url = url;
        event.httpStatus = status;
        event.reason = reason;
        browser->Fire(event);
    };
    At(0, 0);
    browser->FireBeforeNavigate2(browser->Self(), "http://a/top.html");
    browser->FireBeforeNavigate2(page.frames[0].dispatch, "http://a/gone.html");
    browser->FireBeforeNavigate2(page.frames[1].dispatch, "http://b/r.html");
    At(0, 300);
    browser->document = page.document;
    response(browser->Self(), "http://a/top.html", 200, "OK");
    error(page.frames[0].dispatch, "http://a/gone.html", 404, "Not Found");
    response(page.frames[0].dispatch, "http://a/gone.html", 404, "Not Found");
    error(page.frames[1].dispatch, "http://b/r.html", 0, "net::ERR_CONNECTION_REFUSED");
    // The browser's own page for the failure, without a status.
    response(page.frames[1].dispatch, "chrome-error://chromewebdata/", 0, "");
    At(1, 0);
    browser->FireDocumentComplete(page.frames[0].dispatch, "http://a/gone.html");
    browser->FireDocumentComplete(page.frames[1].dispatch, "chrome-error://chromewebdata/");
    browser->FireDocumentComplete(browser->Self(), "http://a/top.html");
    FixSize(Waterfall());
    const WaterfallGeometry g = Waterfall().CurrentGeometry();
    ASSERT_EQ(g.bars.size(), 3u);

    const QImage picture = Waterfall().Picture();
    const QColor ok = ColourAt(picture, g.bars[0].request);
    EXPECT_EQ(ok, QColor(43, 108, 176));
    EXPECT_NE(ColourAt(picture, g.bars[1].request), ok);
    EXPECT_NE(ColourAt(picture, g.bars[1].document), ColourAt(picture, g.bars[0].document));
    EXPECT_EQ(ColourAt(picture, g.bars[2].request), ColourAt(picture, g.bars[1].request));

    const QString statuses[] = {QLit("ｽﾃｰﾀｽ=200 OK"), QLit("ｽﾃｰﾀｽ=404 Not Found"),
                                QLit("ｽﾃｰﾀｽ=net::ERR_CONNECTION_REFUSED")};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QPoint at = g.bars[i].request.center().toPoint();
        QHelpEvent help(QEvent::ToolTip, at, Waterfall().Canvas()->mapToGlobal(at));
        QApplication::sendEvent(Waterfall().Canvas(), &help);
        EXPECT_TRUE(QToolTip::text().endsWith(QLatin1Char('\n') + statuses[i]))
            << QToolTip::text().toStdString();
        EXPECT_TRUE(QToolTip::text().startsWith(Waterfall().LineAt(at).left(5)));
    }
}

TEST_F(WaterfallTest, AMegabyteStatusTextKeepsTheToolTipShort) {
    // A server's status text is as long as its response headers may be; the tool tip shows as
    // much of it as of a long line.
    FakePage page = MakeFakePage("http://a/top.html", {});
    At(0, 0);
    browser->FireBeforeNavigate2(browser->Self(), "http://a/top.html");
    At(0, 300);
    browser->document = page.document;
    NavigateComplete2Event response;
    response.dispatch = browser->Self();
    response.url = "http://a/top.html";
    response.httpStatus = 200;
    response.statusText = std::string(1 << 20, 'k');
    browser->Fire(std::move(response));
    At(1, 0);
    browser->FireDocumentComplete(browser->Self(), "http://a/top.html");
    FixSize(Waterfall());
    const WaterfallGeometry g = Waterfall().CurrentGeometry();
    ASSERT_EQ(g.bars.size(), 1u);
    const QPoint at = g.bars[0].request.center().toPoint();
    QHelpEvent help(QEvent::ToolTip, at, Waterfall().Canvas()->mapToGlobal(at));
    QApplication::sendEvent(Waterfall().Canvas(), &help);
    const QString tip = QToolTip::text();
    const qsizetype status = tip.indexOf(QLatin1Char('\n'));
    ASSERT_GT(status, 0) << tip.left(200).toStdString();
    EXPECT_TRUE(tip.mid(status + 1).startsWith(QLit("ｽﾃｰﾀｽ=200 kkk")));
    EXPECT_EQ(tip.size() - status - 1, 401);
    EXPECT_TRUE(tip.endsWith(QChar(0x2026)));
}
