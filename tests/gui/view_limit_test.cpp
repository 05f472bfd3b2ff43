// The batch append of the trace and timing-results views with the line limit, the trace view's
// wrapping and read-only state, the timing view's caret at the first new line.

#include <QTextBlock>

#include "gui/app_fixture.h"
#include "gui/framework/edit_view.h"
#include "gui/framework/qt_text.h"
#include "gui/timing/timing_results_document.h"
#include "gui/trace/view_append.h"

namespace {

// "L<i>", one line of text.
std::string Line(int i) { return 'L' + std::to_string(i); }

// "L0\n" ... "L<n-1>\n": n lines of text and the empty last line.
std::string Lines(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) {
        text += 'L';
        text += std::to_string(i);
        text += "\r\n";
    }
    return text;
}

QString Shown(const std::string& cp932) {
    QString text = ToQString(cp932);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace

TEST(ViewAppend, LineLimitTable) {
    int argc = 1;
    char name[] = "t";
    char* argv[] = {name, nullptr};
    QApplication qapp(argc, argv);
    struct Case {
        const char* what;
        int textLines;  // lines of text already shown (the empty last line comes on top)
        int pending;
        int limit;
        int firstKept;  // first old line left
        int oldKept;
    };
    const Case cases[] = {
        {"10 lines and 3 pending, limit 10: the first 3 go", 9, 3, 10, 3, 6},
        {"below the limit: nothing goes", 5, 3, 10, 0, 5},
        {"exactly at the limit: nothing goes", 7, 3, 11, 0, 7},
        {"pending at the limit: the view is emptied", 9, 10, 10, 0, 0},
        {"pending above the limit: emptied", 4, 12, 10, 0, 0},
        {"limit 0: only the new batch", 6, 2, 0, 0, 0},
        {"negative limit: only the new batch", 6, 2, -5, 0, 0},
        {"empty view", 0, 3, 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPlainTextEdit view;
        view.show();  // a hidden view puts its caret when it is shown
        view.setPlainText(Shown(Lines(0, c.textLines)));
        ASSERT_EQ(view.blockCount(), c.textLines + 1);
        int firstNew = AppendWithLineLimit(view, Lines(100, c.pending), c.pending, c.limit);
        const QString expected = Shown(Lines(c.firstKept, c.oldKept) + Lines(100, c.pending));
        EXPECT_EQ(view.toPlainText(), expected);
        EXPECT_EQ(firstNew, c.oldKept);
        // The caret stays after the appended text.
        EXPECT_EQ(view.textCursor().position(), view.document()->characterCount() - 1);
    }
}

using ViewLimitTest = AppTest;

TEST_F(ViewLimitTest, TraceViewKeepsTheLimitAndShowsMultiLineEntriesAsLines) {
    app->LogLimit = 10;
    TraceDocument* doc = OpenTraceWindow();
    ASSERT_NE(doc, nullptr);
    EditView* view = doc->FirstView();
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    for (int i = 0; i < 9; ++i) doc->AppendTraceLine(Line(i));
    doc->FlushTrace();
    EXPECT_EQ(doc->pendingLines, 0);
    EXPECT_TRUE(doc->pendingText.empty());
    EXPECT_EQ(view->blockCount(), 10);
    EXPECT_TRUE(doc->IsModified());

    // A multi-line entry counts as one call: the view may go above the limit until the next trim.
    doc->AppendTraceLine("A");
    doc->AppendTraceLine("Header1: x\r\nHeader2: y\r\n");
    doc->AppendTraceLine("C");
    EXPECT_EQ(doc->pendingLines, 3);
    doc->FlushTrace();
    EXPECT_EQ(view->toPlainText(),
              QStringLiteral("L3\nL4\nL5\nL6\nL7\nL8\nA\nHeader1: x\nHeader2: y\n\nC\n"));
    EXPECT_FALSE(view->toPlainText().contains(QLatin1Char('\r')));
}

TEST_F(ViewLimitTest, TimingViewPutsTheCaretAtTheFirstNewLine) {
    app->LogLimit = 10;
    Frame().show();
    app->OpenTimingResults();
    TimingResultsDocument* doc = app->timingDocument;
    ASSERT_NE(doc, nullptr);
    EditView* view = doc->FirstView();
    EXPECT_FALSE(view->isReadOnly());
    EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::NoWrap);

    for (int i = 0; i < 9; ++i) app->AppendResultLine(Line(i));
    app->FlushResults();
    EXPECT_EQ(view->textCursor().position(), 0);

    for (const char* row : {"N0", "N1", "N2"}) app->AppendResultLine(row);
    app->FlushResults();
    EXPECT_EQ(view->toPlainText(), QStringLiteral("L3\nL4\nL5\nL6\nL7\nL8\nN0\nN1\nN2\n"));
    QTextCursor caret = view->textCursor();
    EXPECT_FALSE(caret.hasSelection());
    EXPECT_EQ(caret.blockNumber(), 6);
    EXPECT_EQ(caret.positionInBlock(), 0);
}
