// How the text windows that append (a trace window, the timing results) keep their view: they
// follow the newest lines while they stand at the end; once the user has moved away (scrolled up,
// gone to a match, selected text) appends and the line limit's cuts leave the same line at the
// top and the caret and selection alone; back at the end they follow again. And the current
// match of the find bar is drawn in its own colour at once.

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>
#include <functional>

#include "gui/app_fixture.h"
#include "gui/framework/find_bar.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/qt_text.h"
#include "gui/framework/tail_follower.h"
#include "gui/timing/timing_results_document.h"

namespace {

// The place in the text shown at the top left of the view (in the middle of the top line).
QTextCursor TopLeft(const QPlainTextEdit& view) {
    return view.cursorForPosition(QPoint(0, view.fontMetrics().lineSpacing() / 2));
}
// The text of the line shown at the top of the view.
QString TopLine(const QPlainTextEdit& view) { return TopLeft(view).block().text(); }

// Whether the cursor's place is wholly inside the view.
bool InView(const QPlainTextEdit& view, const QTextCursor& cursor) {
    const QRect place = view.cursorRect(cursor);
    return place.top() >= 0 && place.bottom() < view.viewport()->height();
}

bool EndInView(const QPlainTextEdit& view) {
    QTextCursor end(view.document());
    end.movePosition(QTextCursor::End);
    return InView(view, end);
}

// Turns the mouse wheel over the text by notches (positive: up, towards the start).
void Wheel(QPlainTextEdit& view, int notches) {
    const QPointF at(view.viewport()->width() / 2.0, view.viewport()->height() / 2.0);
    QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
}

// The share of the pixels of the selected text's place that are of the colour.
double ShareOfColour(QPlainTextEdit& view, const QTextCursor& selection, const QColor& colour) {
    QTextCursor start(selection.document()), end(selection.document());
    start.setPosition(selection.selectionStart());
    end.setPosition(selection.selectionEnd());
    const QRect from = view.cursorRect(start);
    const QRect to = view.cursorRect(end);
    const QRect place(QPoint(from.left() + 1, from.top() + 1),
                      QPoint(to.left() - 1, from.bottom()));
    const QImage image = view.viewport()->grab().toImage();
    int hits = 0, all = 0;
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
            ++all;
            if (image.pixelColor(x, y).rgb() == colour.rgb()) ++hits;
        }
    }
    return all ? static_cast<double>(hits) / all : 0;
}

enum class Window { kTrace, kTiming };

void PrintTo(Window window, std::ostream* out) {
    *out << (window == Window::kTrace ? "Trace" : "Timing");
}

}  // namespace

// Failures show the texts.
static void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

class TailFollowTest : public AppTest, public ::testing::WithParamInterface<Window> {
public:  // the cases' steps use it
    // The window with lines "line 0" ... "line <count-1>" and a view of some 20 lines.
    void Open(int count) {
        Frame().resize(900, 700);
        Frame().show();
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        if (GetParam() == Window::kTrace) {
            trace_ = OpenTraceWindow();
            ASSERT_NE(trace_, nullptr);
            view_ = trace_->FirstView();
        } else {
            app->OpenTimingResults();
            ASSERT_NE(app->timingDocument, nullptr);
            view_ = app->timingDocument->FirstView();
        }
        MdiChild* child = view_->GetParentFrame();
        child->showNormal();
        child->resize(700, 420);
        Settle();
        Append(count);
        ASSERT_GT(view_->blockCount(), 2 * VisibleLines());
    }
    // Appends a batch of lines, numbered on from the last one, as the tracing does.
    void Append(int count) {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) lines.push_back("line " + std::to_string(next_++));
        Append(lines);
    }
    void Append(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            if (trace_) {
                trace_->AppendTraceLine(line);
            } else {
                app->AppendResultLine(line);
            }
        }
        if (trace_) {
            trace_->FlushTrace();
        } else {
            app->FlushResults();
        }
    }
    int VisibleLines() const {
        return view_->viewport()->height() / view_->fontMetrics().lineSpacing();
    }
    // The caret where the window puts it after a batch it follows.
    void ExpectFollowingCaret() const {
        const QTextCursor caret = view_->textCursor();
        EXPECT_FALSE(caret.hasSelection());
        if (trace_) {
            EXPECT_EQ(caret.position(), view_->document()->characterCount() - 1);
        } else {
            // At the beginning of the batch's first line.
            EXPECT_EQ(caret.positionInBlock(), 0);
            EXPECT_EQ(caret.block().text(), QStringLiteral("line %1").arg(next_ - batch_));
        }
        EXPECT_TRUE(InView(*view_, caret));
    }
    FindBar& Find(const char* pattern) {
        EXPECT_TRUE(Frame().ExecuteCommand(32800));
        FindBar* bar = Frame().ActiveChild()->FindBarIfMade();
        bar->Field()->setText(QLit(pattern));
        bar->Refresh();
        return *bar;
    }

    TraceDocument* trace_ = nullptr;
    EditView* view_ = nullptr;
    int next_ = 0;
    int batch_ = 5;
};

TEST_P(TailFollowTest, FollowsAtTheEndAndHoldsTheLineBeingReadElsewhere) {
    enum class Then { kFollows, kHoldsTop, kFirstLeftOnTop };
    // Each case begins with the window at its end, following, with 125 lines; a line limit of
    // 125 then cuts 5 lines from the top at each batch of 5.
    struct Case {
        const char* what;
        int limit;
        // What the user does before the batches come.
        std::function<void(TailFollowTest&)> act;
        Then then;
        // Whether what the user selected stays selected.
        bool keepsSelection = false;
    };
    auto doubleClickLine = [](TailFollowTest& t, int line) {
        QTextCursor at(t.view_->document()->findBlockByNumber(line));
        QTest::mouseDClick(t.view_->viewport(), Qt::LeftButton, Qt::NoModifier,
                           t.view_->cursorRect(at).center() + QPoint(2, 0));
    };
    const Case cases[] = {
        {"at the end: follows", 10000, [](TailFollowTest&) {}, Then::kFollows},
        {"at the end with the line limit cutting: follows", 125, [](TailFollowTest&) {},
         Then::kFollows},
        {"scrolled up with the wheel: the same line on top", 10000,
         [](TailFollowTest& t) { Wheel(*t.view_, 5); }, Then::kHoldsTop},
        {"scrolled up with the wheel, the line limit cutting lines above: the same line on top",
         125, [](TailFollowTest& t) { Wheel(*t.view_, 5); }, Then::kHoldsTop},
        {"scrolled up by the scroll bar, the line limit cutting lines above: the same line on top",
         125, [](TailFollowTest& t) { t.view_->verticalScrollBar()->setValue(60); },
         Then::kHoldsTop},
        {"scrolled up by Page Up, the line limit cutting lines above: the same line on top", 125,
         [](TailFollowTest& t) { QTest::keyClick(t.view_, Qt::Key_PageUp); }, Then::kHoldsTop},
        {"scrolled into a line that wraps over several: the same part of it on top", 125,
         [](TailFollowTest& t) {
             std::string words = "long";
             for (int i = 0; i < 150; ++i) words += " word" + std::to_string(i);
             t.Append(std::vector<std::string>{words});
             t.Append(40);
             Settle();
             QScrollBar* bar = t.view_->verticalScrollBar();
             const QTextBlock line = t.view_->document()->findBlockByNumber(124 - 40 - 1);
             bar->setValue(line.firstLineNumber());
             Settle();
             // Its second line on top, where it wraps.
             bar->setValue(line.firstLineNumber() + (line.lineCount() > 1 ? 1 : 0));
         },
         Then::kHoldsTop},
        {"the line on top cut by the line limit: the first line left on top", 125,
         [](TailFollowTest& t) { t.view_->verticalScrollBar()->setValue(2); },
         Then::kFirstLeftOnTop},
        {"a word selected on the last page: stays selected, the view stays", 125,
         [&](TailFollowTest& t) { doubleClickLine(t, 115); }, Then::kHoldsTop, true},
        {"scrolled up, then back to the end by the scroll bar: follows again", 125,
         [](TailFollowTest& t) {
             Wheel(*t.view_, 5);
             t.Append(5);
             t.view_->verticalScrollBar()->setValue(t.view_->verticalScrollBar()->maximum());
         },
         Then::kFollows},
        {"scrolled up, then the wheel back to the end: follows again", 125,
         [](TailFollowTest& t) {
             Wheel(*t.view_, 2);
             t.Append(5);
             Wheel(*t.view_, -10);
         },
         Then::kFollows},
        {"scrolled up, then Ctrl+End: follows again", 125,
         [](TailFollowTest& t) {
             t.view_->verticalScrollBar()->setValue(10);
             t.Append(5);
             QTest::keyClick(t.view_, Qt::Key_End, Qt::ControlModifier);
         },
         Then::kFollows},
        {"a word selected, then Ctrl+End: follows again", 125,
         [&](TailFollowTest& t) {
             doubleClickLine(t, 115);
             t.Append(5);
             QTest::keyClick(t.view_, Qt::Key_End, Qt::ControlModifier);
         },
         Then::kFollows},
        {"at the end, the window made smaller: follows", 125,
         [](TailFollowTest& t) {
             t.view_->GetParentFrame()->resize(700, 300);
             Settle();
         },
         Then::kFollows},
        {"at the end, the window made larger: follows", 125,
         [](TailFollowTest& t) {
             t.view_->GetParentFrame()->resize(700, 420);
             Settle();
         },
         Then::kFollows},
        // Last: it leaves only a few lines.
        {"the whole text cut: the first line left on top", 3,
         [](TailFollowTest& t) { t.view_->verticalScrollBar()->setValue(8); },
         Then::kFirstLeftOnTop},
    };
    Open(120);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->LogLimit = 125;
        if (view_->blockCount() != 125) Append(std::max(5, 125 - view_->blockCount()));
        ASSERT_EQ(view_->blockCount(), 125);
        QTest::keyClick(view_, Qt::Key_End, Qt::ControlModifier);
        ASSERT_TRUE(TailFollower::Of(*view_).Following());
        ASSERT_TRUE(EndInView(*view_));
        app->LogLimit = c.limit;
        c.act(*this);
        Settle();
        const QString top = TopLine(*view_);
        const int topColumn = TopLeft(*view_).positionInBlock();
        if (std::string_view(c.what).find("wraps") != std::string_view::npos) {
            ASSERT_TRUE(top.startsWith(QStringLiteral("long")));
            if (GetParam() == Window::kTrace) {
                ASSERT_GT(topColumn, 0);
            }
        }
        const QTextCursor caret = view_->textCursor();
        const QString selected = caret.selectedText();
        const int caretColumn = caret.positionInBlock();
        const QString caretLine = caret.block().text();
        for (int batch = 0; batch < 4; ++batch) {
            SCOPED_TRACE(batch);
            Append(batch_);
            Settle();
            switch (c.then) {
                case Then::kFollows:
                    EXPECT_TRUE(EndInView(*view_));
                    ExpectFollowingCaret();
                    break;
                case Then::kHoldsTop:
                    EXPECT_EQ(TopLine(*view_), top);
                    EXPECT_EQ(TopLeft(*view_).positionInBlock(), topColumn);
                    EXPECT_FALSE(EndInView(*view_));
                    // The caret (or selection) on the same text as before.
                    EXPECT_EQ(view_->textCursor().block().text(), caretLine);
                    EXPECT_EQ(view_->textCursor().positionInBlock(), caretColumn);
                    break;
                case Then::kFirstLeftOnTop:
                    EXPECT_EQ(view_->verticalScrollBar()->value(), 0);
                    EXPECT_EQ(TopLine(*view_), view_->document()->firstBlock().text());
                    break;
            }
            if (c.keepsSelection) {
                EXPECT_FALSE(selected.isEmpty());
                EXPECT_EQ(view_->textCursor().selectedText(), selected);
                EXPECT_TRUE(InView(*view_, view_->textCursor()));
            }
            EXPECT_LE(view_->blockCount(), std::max(c.limit, batch_ + 1));
        }
        EXPECT_EQ(TailFollower::Of(*view_).Following(), c.then == Then::kFollows);
    }
}

TEST_P(TailFollowTest, AMatchStaysSelectedAndInItsOwnColourWhileLinesComeAndGo) {
    app->LogLimit = 125;
    Open(120);
    Append(5);
    struct Case {
        const char* what;
        int scrollTo;  // the scroll value before the search; -1: at the end
    };
    const Case cases[] = {
        {"a match further up", 60},
        {"a match on the last page, which the view shows without moving", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::keyClick(view_, Qt::Key_End, Qt::ControlModifier);
        if (c.scrollTo >= 0) view_->verticalScrollBar()->setValue(c.scrollTo);
        Settle();
        const QString top = TopLine(*view_);
        // Every line matches; the current match is the first from the top of what is shown.
        FindBar& bar = Find("line");
        ASSERT_EQ(bar.CurrentMatch().block().text(), top);
        for (int batch = 0; batch < 3; ++batch) {
            SCOPED_TRACE(batch);
            Append(batch_);
            Settle();
            EXPECT_EQ(TopLine(*view_), top);
            EXPECT_EQ(view_->textCursor().selectedText(), QStringLiteral("line"));
            EXPECT_EQ(view_->textCursor().block().text(), top);
            EXPECT_TRUE(InView(*view_, view_->textCursor()));
            // The current match in its own colour, the next line's match in that of the others,
            // both while the bar's field has the keyboard and while the text has it.
            QTextCursor other(bar.CurrentMatch().block().next());
            other.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 4);
            for (QWidget* focus : std::vector<QWidget*>{bar.Field(), view_}) {
                focus->setFocus();
                Settle();
                EXPECT_GT(ShareOfColour(*view_, bar.CurrentMatch(), QColor(255, 140, 0)), 0.5);
                EXPECT_GT(ShareOfColour(*view_, other, QColor(255, 226, 64)), 0.5);
            }
        }
        bar.Close();
        Settle();
        // Closed, the bar leaves the widget's own selection colour.
        EXPECT_EQ(ShareOfColour(*view_, view_->textCursor(), QColor(255, 140, 0)), 0);
    }
}

// A hidden window (a window of --batch, a minimised one) laid out the last lines of each batch to
// put its caret in view, for nobody. Now a following one is brought to its end when it is shown.
TEST_P(TailFollowTest, AHiddenWindowLaysOutNoLinesAndComesBackAtItsEnd) {
    app->LogLimit = 125;
    Open(120);
    MdiChild* child = view_->GetParentFrame();
    child->hide();
    for (int batch = 0; batch < 4; ++batch) Append(batch_);
    // The lines of the last batches (the empty last line aside).
    QTextBlock line = view_->document()->lastBlock().previous();
    for (int k = 0; k < 2 * batch_; ++k, line = line.previous())
        EXPECT_EQ(line.layout()->lineCount(), 0) << line.text().toStdString();
    child->show();
    Settle();
    EXPECT_TRUE(TailFollower::Of(*view_).Following());
    ExpectFollowingCaret();
    EXPECT_TRUE(EndInView(*view_));
    // At the end of the scroll range, as the widget has made it for the shown view: the view
    // full of lines, the last one at its lower edge.
    const QScrollBar* bar = view_->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // And it goes on as a shown window does.
    Append(batch_);
    Settle();
    ExpectFollowingCaret();
}

// One that the user had moved away from the end holds its line while hidden, as when shown.
TEST_P(TailFollowTest, AHiddenWindowScrolledUpHoldsItsLine) {
    app->LogLimit = 125;
    Open(120);
    Append(batch_);  // the timing window shows a batch from its first line: now its end
    Settle();
    Wheel(*view_, 5);
    Settle();
    const QString top = TopLine(*view_);
    MdiChild* child = view_->GetParentFrame();
    child->hide();
    for (int batch = 0; batch < 4; ++batch) Append(batch_);
    child->show();
    Settle();
    EXPECT_FALSE(TailFollower::Of(*view_).Following());
    EXPECT_EQ(TopLine(*view_), top);
}

INSTANTIATE_TEST_SUITE_P(Windows, TailFollowTest,
                         ::testing::Values(Window::kTrace, Window::kTiming),
                         [](const ::testing::TestParamInfo<Window>& param) {
                             return ::testing::PrintToString(param.param);
                         });
