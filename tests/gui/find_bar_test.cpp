// The find bar of the text windows: what it finds (plain, case, regular expressions, full- and
// half-width Japanese, nothing, an invalid expression), how it moves between matches, and how it
// keeps up while the window appends lines and its line limit cuts old ones.

#include "gui/framework/find_bar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include "gui/app_fixture.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/qt_text.h"
#include "gui/layout_checks.h"
#include "gui/timing/timing_results_document.h"

namespace {

// Highlighted ranges of the widget's text: the highlighter's formats on each line.
int HighlightedRanges(const QPlainTextEdit& view) {
    int ranges = 0;
    for (QTextBlock b = view.document()->firstBlock(); b.isValid(); b = b.next()) {
        ranges += static_cast<int>(b.layout()->formats().size());
    }
    return ranges;
}

// The matches the bar steps through, from its current one, once around the text.
std::vector<QString> StepThrough(FindBar& bar) {
    std::vector<QString> found;
    for (int i = 0; i < bar.MatchCount(); ++i) {
        found.push_back(bar.CurrentMatch().selectedText());
        bar.FindNext();
    }
    return found;
}

// Every non-overlapping occurrence of what the user typed, counted the slow way over the text.
int CountOccurrences(const QString& text, const QString& what, Qt::CaseSensitivity cs) {
    int count = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        for (qsizetype i = line.indexOf(what, 0, cs); i >= 0;
             i = line.indexOf(what, i + what.size(), cs))
            ++count;
    }
    return count;
}

// Types the text key by key, as the user does (QTest's key clicks know ASCII only).
void TypeKeys(QWidget* widget, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

}  // namespace

class FindBarTest : public AppTest {
protected:
    // A trace window holding the lines (UTF-8 here, CP932 in the document), its find bar open.
    FindBar& OpenWithLines(const std::vector<const char*>& lines) {
        Frame().show();
        Frame().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        doc_ = OpenTraceWindow();
        EXPECT_NE(doc_, nullptr);
        for (const char* line : lines) doc_->AppendTraceLine(Sjis(line));
        doc_->FlushTrace();
        doc_->SetModifiedFlag(false);
        EXPECT_TRUE(Frame().ExecuteCommand(32800));
        FindBar* bar = Frame().ActiveChild()->FindBarIfMade();
        EXPECT_NE(bar, nullptr);
        return *bar;
    }
    EditView& View() { return *doc_->FirstView(); }
    // Types the pattern as the user would, the toggles set first.
    void Type(FindBar& bar, const char* pattern, bool caseSensitive = false, bool regex = false) {
        // From the top: the search begins at the top of what is shown.
        View().moveCursor(QTextCursor::Start);
        bar.CaseToggle()->setChecked(caseSensitive);
        bar.RegexToggle()->setChecked(regex);
        bar.Field()->clear();
        TypeKeys(bar.Field(), QLit(pattern));
        bar.Refresh();
    }

    TraceDocument* doc_ = nullptr;
};

TEST_F(FindBarTest, FindsWhatIsTypedAndHighlightsEveryMatch) {
    FindBar& bar = OpenWithLines({
        "[全体更新開始] : URL=http://127.0.0.1:8080/index.html",
        "DocTitle=ﾄｯﾌﾟﾍﾟｰｼﾞ (ｶﾀｶﾅ)",
        "<Cookie> Decode=U",
        "SID=abc; sid=ABC",
        "[ﾌﾚｰﾑ更新開始] : URL=http://localhost:8080/Frame.html",
        "TargetFrame=ＭＡＩＮ フレーム",
    });
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(bar.Field()->hasFocus());
    struct Case {
        const char* what;
        const char* pattern;
        bool caseSensitive;
        bool regex;
        std::vector<const char*> found;  // in order from the top
        const char* count;
    };
    const Case cases[] = {
        {"plain, either case", "sid", false, false, {"SID", "sid"}, "1 / 2"},
        {"plain, case-sensitive", "sid", true, false, {"sid"}, "1 / 1"},
        {"plain text with an expression's characters", "[ﾌﾚｰﾑ", false, false, {"[ﾌﾚｰﾑ"}, "1 / 1"},
        {"regular expression",
         "URL=http://[^/]+",
         false,
         true,
         {"URL=http://127.0.0.1:8080", "URL=http://localhost:8080"},
         "1 / 2"},
        {"regular expression, case-sensitive",
         "[A-Z]{3}",
         true,
         true,
         {"URL", "SID", "ABC", "URL"},
         "1 / 4"},
        {"half-width katakana finds half-width only", "ﾌﾚｰﾑ", false, false, {"ﾌﾚｰﾑ"}, "1 / 1"},
        {"full-width katakana finds full-width only",
         "フレーム",
         false,
         false,
         {"フレーム"},
         "1 / 1"},
        {"half-width katakana with its sound marks", "ﾍﾟｰｼﾞ", false, false, {"ﾍﾟｰｼﾞ"}, "1 / 1"},
        {"full-width Latin, either case", "ｍａｉｎ", false, false, {"ＭＡＩＮ"}, "1 / 1"},
        {"kanji", "更新開始", false, false, {"更新開始", "更新開始"}, "1 / 2"},
        {"no match", "nothing", false, false, {}, "見つかりません"},
        {"an expression that matches only empty text", "^", false, true, {}, "見つかりません"},
        {"an invalid expression", "(URL", false, true, {}, "正規表現が正しくありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Type(bar, c.pattern, c.caseSensitive, c.regex);
        std::vector<QString> expected;
        for (const char* f : c.found) expected.push_back(QLit(f));
        EXPECT_EQ(bar.MatchCount(), static_cast<int>(expected.size()));
        EXPECT_EQ(bar.CountText(), QLit(c.count));
        EXPECT_EQ(StepThrough(bar), expected);
        EXPECT_EQ(HighlightedRanges(View()), static_cast<int>(expected.size()));
        EXPECT_EQ(bar.PatternInvalid(), std::string_view(c.count) == "正規表現が正しくありません");
    }
    // Searching neither changes the text nor marks the document changed.
    EXPECT_FALSE(doc_->IsModified());
}

TEST_F(FindBarTest, MovesBetweenMatchesByKeysButtonsAndCommandsAndClosesWithEscape) {
    FindBar& bar = OpenWithLines({"hit one", "miss", "hit two", "hit three"});
    Type(bar, "hit");
    ASSERT_EQ(bar.CountText(), QStringLiteral("1 / 3"));
    EXPECT_EQ(View().textCursor().selectedText(), QStringLiteral("hit"));
    EXPECT_EQ(View().textCursor().blockNumber(), 0);

    struct Step {
        const char* what;
        std::function<void()> act;
        const char* count;
        int line;
    };
    const Step steps[] = {
        {"Enter", [&] { QTest::keyClick(bar.Field(), Qt::Key_Return); }, "2 / 3", 2},
        {"F3", [&] { Frame().ExecuteCommand(32801); }, "3 / 3", 3},
        {"past the end, from the top", [&] { bar.NextButton()->click(); }, "1 / 3", 0},
        {"Shift+F3 before the first, from the end", [&] { Frame().ExecuteCommand(32802); }, "3 / 3",
         3},
        {"Shift+Enter", [&] { QTest::keyClick(bar.Field(), Qt::Key_Return, Qt::ShiftModifier); },
         "2 / 3", 2},
        {"the previous button", [&] { bar.PreviousButton()->click(); }, "1 / 3", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(bar.CountText(), QLit(s.count));
        EXPECT_EQ(bar.CurrentMatch().blockNumber(), s.line);
        EXPECT_EQ(View().textCursor().selectedText(), QStringLiteral("hit"));
        ASSERT_EQ(View().extraSelections().size(), 1);
        EXPECT_EQ(View().extraSelections()[0].cursor.selectionStart(),
                  bar.CurrentMatch().selectionStart());
    }

    QTest::keyClick(bar.Field(), Qt::Key_Escape);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_FALSE(bar.IsOpen());
    EXPECT_EQ(HighlightedRanges(View()), 0);
    EXPECT_TRUE(View().extraSelections().isEmpty());
    // Opened again, it searches for what it had.
    Frame().ExecuteCommand(32800);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.Field()->selectedText(), QStringLiteral("hit"));
    bar.Refresh();
    EXPECT_EQ(bar.MatchCount(), 3);
    bar.CloseButton()->click();
    EXPECT_FALSE(bar.IsOpen());
    // F3 with the bar closed opens it again at the first match from the top of what is shown.
    Frame().ExecuteCommand(32801);
    EXPECT_TRUE(bar.IsOpen());
    EXPECT_EQ(bar.CountText(), QStringLiteral("1 / 3"));
}

TEST_F(FindBarTest, KeepsCountingWhileLinesArriveAndTheLineLimitCutsTheCurrentMatch) {
    app->LogLimit = 10;
    FindBar& bar = OpenWithLines({"hit 0", "a", "b", "c", "d", "e", "f", "g", "h"});
    Type(bar, "hit");
    ASSERT_EQ(bar.CountText(), QStringLiteral("1 / 1"));
    ASSERT_EQ(bar.CurrentMatch().blockNumber(), 0);

    // New lines with matches come in; the first line, which holds the current match, is cut.
    for (const char* line : {"hit 1", "x", "hit 2 hit 3"}) doc_->AppendTraceLine(line);
    doc_->FlushTrace();
    EXPECT_FALSE(View().toPlainText().contains(QStringLiteral("hit 0")));
    // The counts follow a moment later, from the event loop.
    EXPECT_TRUE(WaitFor([&] { return bar.MatchCount() == 3; }, 2000));
    EXPECT_EQ(bar.CountText(), QStringLiteral("- / 3"));
    EXPECT_FALSE(bar.CurrentMatch().hasSelection());
    EXPECT_EQ(HighlightedRanges(View()), 3);
    EXPECT_EQ(bar.MatchCount(),
              CountOccurrences(View().toPlainText(), QStringLiteral("hit"), Qt::CaseInsensitive));

    // Next goes on from where the cut match was: the first match that is left.
    Frame().ExecuteCommand(32801);
    EXPECT_EQ(bar.CountText(), QStringLiteral("1 / 3"));
    EXPECT_EQ(bar.CurrentMatch().block().text(), QStringLiteral("hit 1"));

    // Many batches, each cutting the oldest lines, while a match is current: never a wrong count.
    for (int batch = 0; batch < 30; ++batch) {
        doc_->AppendTraceLine("hit " + std::to_string(batch));
        doc_->AppendTraceLine("other");
        doc_->FlushTrace();
        if (batch % 7 == 0) Frame().ExecuteCommand(32801);
        bar.Refresh();
        ASSERT_EQ(bar.MatchCount(), CountOccurrences(View().toPlainText(), QStringLiteral("hit"),
                                                     Qt::CaseInsensitive))
            << batch;
        ASSERT_LE(bar.CurrentIndex(), bar.MatchCount());
    }
    EXPECT_EQ(View().blockCount(), 10);
}

// In a long text a key searches only to the first match and the lines on screen; the rest is
// highlighted and counted afterwards from the event loop. Keys, steps and new lines that come
// while that runs must leave the count and the highlights of the last pattern, exactly.
TEST_F(FindBarTest, ALongTextIsCountedLaterAndKeysInBetweenLeaveOnlyTheLastPattern) {
    QWidget frame;
    QPlainTextEdit view(&frame);
    view.setReadOnly(true);
    view.resize(600, 300);
    QStringList lines;
    for (int k = 0; k < 100000; ++k) {
        QString line = QStringLiteral("line %1").arg(k);
        if (k % 7 == 3) line += QStringLiteral(" hit");
        if (k % 1000 == 999) line += QStringLiteral(" HitHIT aaaa");
        lines += line;
    }
    const QString text = lines.join(QLatin1Char('\n'));
    // The window's line limit: the 50 new lines below cut the 5 oldest.
    view.setMaximumBlockCount(100045);
    FindBar bar(&view, &frame);
    frame.show();
    bar.Open();

    struct Case {
        const char* what;
        const char* pattern;
        bool regex;
    } cases[] = {{"plain", "hit", false}, {"regular expression", "h[i]t", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bar.RegexToggle()->setChecked(c.regex);
        bar.Field()->clear();
        bar.Refresh();
        view.setPlainText(text);
        view.moveCursor(QTextCursor::Start);
        // A key, and the next before the pass of the first is over.
        TypeKeys(bar.Field(), QStringLiteral("h"));
        EXPECT_TRUE(bar.Counting());
        EXPECT_EQ(bar.CountText(), QLit("検索中..."));
        QCoreApplication::processEvents();
        TypeKeys(bar.Field(), QLit(c.pattern).mid(1));
        ASSERT_TRUE(bar.Counting());
        EXPECT_EQ(bar.CurrentMatch().block().text(), QStringLiteral("line 3 hit"));
        // A step while it counts moves as ever; where it stands among all is known at the end.
        bar.FindNext();
        EXPECT_EQ(bar.CurrentMatch().block().text(), QStringLiteral("line 10 hit"));
        EXPECT_EQ(bar.CountText(), QLit("検索中..."));
        // New lines while it counts, the oldest cut (the first match among them).
        for (int k = 0; k < 50; ++k) view.appendPlainText(QStringLiteral("new hit %1").arg(k));
        EXPECT_TRUE(WaitFor([&] { return !bar.Counting(); }, 20000));
        const int expected =
            CountOccurrences(view.toPlainText(), QStringLiteral("hit"), Qt::CaseInsensitive);
        EXPECT_EQ(bar.MatchCount(), expected);
        EXPECT_EQ(HighlightedRanges(view), expected);  // none left of "h"
        EXPECT_FALSE(view.toPlainText().startsWith(QStringLiteral("line 3 ")));
        EXPECT_EQ(bar.CountText(), QStringLiteral("1 / %1").arg(expected));
        bar.Refresh();
        EXPECT_EQ(bar.MatchCount(), expected);
    }
    // A pattern deleted while its pass runs leaves no highlight; closing leaves none either.
    TypeKeys(bar.Field(), QStringLiteral("x"));
    bar.Field()->clear();
    EXPECT_TRUE(WaitFor([&] { return HighlightedRanges(view) == 0; }, 20000));
    TypeKeys(bar.Field(), QStringLiteral("aa"));
    bar.Close();
    EXPECT_EQ(HighlightedRanges(view), 0);
}

TEST_F(FindBarTest, WorksInTheTimingResultsAndDoesNotMarkThemChanged) {
    app->OpenTimingResults();
    TimingResultsDocument* timing = app->timingDocument;
    ASSERT_NE(timing, nullptr);
    for (const char* row : {"全体(完)\t 2.345\t 0.678\thttp://127.0.0.1/a.html",
                            "[0](完)\t 1.000\t 0.500\thttp://127.0.0.1/b.html"}) {
        app->AppendResultLine(Sjis(row));
    }
    app->FlushResults();
    timing->SetModifiedFlag(false);
    ASSERT_TRUE(Frame().ExecuteCommand(32800));
    FindBar* bar = Frame().ActiveChild()->FindBarIfMade();
    ASSERT_NE(bar, nullptr);
    TypeKeys(bar->Field(), QLit("完"));
    bar->Refresh();
    EXPECT_EQ(bar->CountText(), QStringLiteral("1 / 2"));
    EXPECT_FALSE(timing->IsModified());
}

TEST_F(FindBarTest, CommandsHaveTheirTextsAndNeedAWindow) {
    struct Command {
        int id;
        const char* menu;
        const char* status;
        const char* tip;
    };
    const Command commands[] = {
        {32800, "検索(&F)...\tCtrl+F", "文字列を検索し、一致をすべて強調表示", "検索"},
        {32801, "次を検索(&N)\tF3", "次の一致する文字列を検索", "次を検索"},
        {32802, "前を検索(&V)\tShift+F3", "前の一致する文字列を検索", "前を検索"},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.id);
        QAction* action = Frame().CommandAction(c.id);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QLit(c.menu));
        EXPECT_EQ(action->statusTip(), QLit(c.status));
        EXPECT_EQ(action->toolTip(), QLit(c.tip));
        EXPECT_FALSE(Frame().QueryCommand(c.id).enabled);
    }
    ASSERT_NE(OpenTraceWindow(), nullptr);
    for (const Command& c : commands) EXPECT_TRUE(Frame().QueryCommand(c.id).enabled) << c.id;

    // The bar's own controls say what they do, in the status bar and as tool tips.
    Frame().ExecuteCommand(32800);
    FindBar* bar = Frame().ActiveChild()->FindBarIfMade();
    ASSERT_NE(bar, nullptr);
    for (QWidget* w :
         std::vector<QWidget*>{bar->Field(), bar->PreviousButton(), bar->NextButton(),
                               bar->CaseToggle(), bar->RegexToggle(), bar->CloseButton()}) {
        EXPECT_FALSE(w->toolTip().isEmpty()) << w->metaObject()->className();
        EXPECT_FALSE(w->statusTip().isEmpty()) << w->metaObject()->className();
    }
}

// At the tiled width (about 470 px) the field ran over "▲前へ(P)", the check boxes were cut and
// the count hid "正規表現": every widget keeps its full size and none overlaps another, whatever
// the window's width and whether the count is short or the long message of a broken expression.
TEST_F(FindBarTest, WidgetsNeitherOverlapNorAreCutInNarrowWindows) {
    FindBar& bar = OpenWithLines({"hit one", "hit two"});
    Frame().resize(1400, 900);
    MdiChild* child = Frame().ActiveChild();
    ASSERT_NE(child, nullptr);
    struct Pattern {
        const char* what;
        const char* text;
        bool regex;
    };
    const Pattern patterns[] = {
        {"a count", "hit", false},
        {"a broken expression", "(hit", true},
    };
    for (int width : {400, 600, 1000}) {
        for (const Pattern& p : patterns) {
            SCOPED_TRACE(std::to_string(width) + " px, " + p.what);
            child->showNormal();
            child->resize(width, 400);
            Type(bar, p.text, false, p.regex);
            Settle();
            ASSERT_LE(bar.width(), width);
            ASSERT_GT(bar.width(), width - 40);
            const std::vector<QWidget*> shown = ExpectUncutAndApart(bar, {bar.Field()});
            ASSERT_EQ(shown.size(), 8u);
            // The text view above keeps its room: the bar grows by whole rows only.
            EXPECT_EQ(bar.RowCount(), width >= 1000 ? 1 : (width >= 600 || !p.regex ? 2 : 3));
        }
    }
}
