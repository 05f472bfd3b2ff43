// Long lines in the views: the widget shows a shortened copy with a mark, while the log file, the
// saved trace (上書き保存, 名前を付けて保存), an opened log saved again and the timing results keep
// every byte. The line limit keeps the whole of a shortened line that stays; a user's edit of a
// shortened line in the editable timing view saves what the user sees, a change of formats keeps
// the line. The break dialog's list shows a long value shortened and keeps it whole.

#include <malloc.h>

#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTreeWidget>

#include "core/trace/navigation_record.h"
#include "gui/app_fixture.h"
#include "gui/editing/break_dialog.h"
#include "gui/editing/encode_edit_dialog.h"
#include "gui/framework/command_ids.h"
#include "gui/framework/file_view.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"
#include "gui/framework/shown_lines.h"
#include "gui/timing/timing_results_document.h"
#include "gui/trace/view_append.h"

namespace {

std::string Mark(std::size_t leftOut) {
    return Sjis("…[以下 ") + std::to_string(leftOut) + Sjis(" ﾊﾞｲﾄ省略]");
}

// n bytes of CP932: kana with an ASCII letter here and there, so that a cut can fall inside a
// double-byte character.
std::string Value(std::size_t n, char tag = 'v') {
    const std::string kana = Sjis("あいうえおカキクケコ漢字");
    std::string text(1, tag);
    while (text.size() < n) {
        text += kana;
        if (text.size() % 7 == 0) text += 'x';
    }
    return text.substr(0, n - 1) + tag;  // ends with an ASCII tag, whatever the cut
}

QString BlockText(EditView* view, int number) {
    return view->document()->findBlockByNumber(number).text();
}

// Answers the next file dialog with the path.
void QueueFileDialog(const std::string& path) {
    QueueModalAction([path](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        files.selectFile(QString::fromStdString(path));
        QMetaObject::invokeMethod(&files, "accept");
    });
}

}  // namespace

using LongLinesTest = AppTest;

TEST_F(LongLinesTest, ShownLineKeepsTheHeadAndMarksWhatIsLeftOut) {
    const std::string a(kShownLineBytes - 1, 'a');
    struct Case {
        const char* what;
        std::string line;
        std::string shown;
    };
    const Case cases[] = {
        {"short", "abc", "abc"},
        {"at the limit", a + "b", a + "b"},
        {"one byte over", a + "bc", a + "b" + Mark(1)},
        {"a double-byte character across the limit", a + Sjis("あ") + "z", a + Mark(3)},
        {"a megabyte", std::string(1 << 20, 'q'),
         std::string(kShownLineBytes, 'q') + Mark((1 << 20) - kShownLineBytes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShownLine(c.line), c.shown);
    }
}

TEST_F(LongLinesTest, TraceViewShowsAShortenedCopyWhileFileAndSavesKeepTheValue) {
    app->TraceMode = 1;
    TraceDocument* doc = OpenTraceWindow();
    ASSERT_NE(doc, nullptr);
    EditView* view = doc->FirstView();
    const std::string value = "v=" + Value(1 << 20);
    const std::string title = "DocTitle=" + Value(300'000, 't');
    // A decoded entry of three items, the middle one long, and a long single line after it.
    doc->AppendTraceLine("----------");
    doc->AppendTraceLine("<POST DATA> Decode=U");
    doc->AppendTraceLine("a=1\r\n" + value + "\r\nb=2");
    doc->AppendTraceLine(title);
    doc->FlushTrace();
    const std::string whole =
        "----------\r\n<POST DATA> Decode=U\r\na=1\r\n" + value + "\r\nb=2\r\n" + title + "\r\n";

    // The widget: one block per line, each long one shortened with its mark.
    ASSERT_EQ(view->blockCount(), 7);
    EXPECT_EQ(BlockText(view, 2), QStringLiteral("a=1"));
    EXPECT_EQ(BlockText(view, 3), ToQString(ShownLine(value)));
    EXPECT_TRUE(BlockText(view, 3).endsWith(ToQString(Mark(value.size() - kShownLineBytes))));
    EXPECT_EQ(BlockText(view, 4), QStringLiteral("b=2"));
    EXPECT_EQ(BlockText(view, 5), ToQString(ShownLine(title)));
    EXPECT_LT(view->toPlainText().size(), 3 * static_cast<qsizetype>(kShownLineBytes));

    // The document's text, the log file and both saves: every byte.
    EXPECT_TRUE(view->GetTextCp932() == whole);
    EXPECT_TRUE(ReadBytes(LogPath("Mirelo00.txt")) == whole);
    const std::string saved = LogPath("saved.txt").string();
    QueueFileDialog(saved);  // 上書き保存 of a window without a file asks for the name
    ASSERT_TRUE(Frame().ExecuteCommand(kIdFileSave));
    EXPECT_EQ(PendingModalActions(), 0);
    EXPECT_TRUE(ReadBytes(saved) == whole);
    EXPECT_FALSE(doc->IsModified());

    // More lines later: the shortened lines stay whole; 上書き保存 writes the file again.
    doc->AppendTraceLine("----------");
    doc->FlushTrace();
    ASSERT_TRUE(Frame().ExecuteCommand(kIdFileSave));
    EXPECT_TRUE(ReadBytes(saved) == whole + "----------\r\n");
    const std::string savedAs = LogPath("saved as.txt").string();
    QueueFileDialog(savedAs);
    ASSERT_TRUE(Frame().ExecuteCommand(kIdFileSaveAs));
    EXPECT_EQ(PendingModalActions(), 0);
    EXPECT_TRUE(ReadBytes(savedAs) == whole + "----------\r\n");
}

TEST_F(LongLinesTest, LineLimitKeepsTheWholeOfAShortenedLineThatStays) {
    const std::string longLine = Value(50'000);
    struct Case {
        const char* what;
        int limit;
        int pending;
        std::string kept;  // the whole text after the second flush
    };
    // Shown before: "L0", the long line, "L2" and the empty last line (4 lines).
    const Case cases[] = {
        {"nothing is cut", 10, 2, "L0\r\n" + longLine + "\r\nL2\r\nN0\r\nN1\r\n"},
        {"the long line is the first one left", 5, 2, longLine + "\r\nL2\r\nN0\r\nN1\r\n"},
        {"the long line is cut", 4, 2, "L2\r\nN0\r\nN1\r\n"},
        {"everything is cut", 2, 2, "N0\r\nN1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->LogLimit = 100;
        TraceDocument* doc = OpenTraceWindow();
        ASSERT_NE(doc, nullptr);
        for (const std::string& line : {std::string("L0"), longLine, std::string("L2")})
            doc->AppendTraceLine(line);
        doc->FlushTrace();
        app->LogLimit = c.limit;
        for (int i = 0; i < c.pending; ++i) doc->AppendTraceLine("N" + std::to_string(i));
        doc->FlushTrace();
        EXPECT_TRUE(doc->FirstView()->GetTextCp932() == c.kept);
        // Whatever is left of the long line is shown shortened.
        const bool longKept = c.kept.find(longLine) != std::string::npos;
        EXPECT_EQ(doc->FirstView()->toPlainText().contains(ToQString(Mark(50'000 - 8192))),
                  longKept);
        doc->OnCloseDocument();
        Settle();
    }
}

// A shortened line keeps only what its block does not show, when the shown head gives its bytes
// back; a head that does not (a character that CP932 maps one way) keeps the whole line.
TEST_F(LongLinesTest, AShortenedLineComesBackWholeWhateverItsHeadHolds) {
    const std::string oneWay = "\x87\x90";  // NEC's "≒", which comes back as 0x81E0
    ASSERT_NE(FromQString(ToQString(oneWay)), oneWay);
    const std::string lines[] = {Value(20'000), oneWay + Value(20'000), Value(9'000) + oneWay};
    QPlainTextEdit view;
    std::string all;
    for (const std::string& line : lines) {
        AppendWithLineLimit(view, line + "\r\n", 1, 100);
        all += line + "\r\n";
    }
    EXPECT_TRUE(WholeText(*view.document()) == all);
    // The line limit moves the whole of the first line left, also one kept whole.
    AppendWithLineLimit(view, "next\r\n", 1, 3);
    EXPECT_TRUE(WholeText(*view.document()) == lines[2] + "\r\nnext\r\n");
}

// A view that follows its newest lines asked Qt at every append for the character at its top
// left, which laid out the characters of that line again and left the layout with its block: a
// quarter of a megabyte for each long line that had been at the top, for as long as it stayed.
TEST_F(LongLinesTest, TheTopLineOfAFollowingViewLeavesNoLayoutBehind) {
    app->LogLimit = 10'000;
    Frame().show();
    TraceDocument* doc = OpenTraceWindow();
    ASSERT_NE(doc, nullptr);
    const std::string line = "http://a/?q=" + std::string(16 << 10, 'q');
    Settle();
    malloc_trim(0);
    const struct mallinfo2 before = mallinfo2();
    for (int i = 0; i < 200; ++i) {
        doc->AppendTraceLine(line);
        doc->AppendTraceLine("row " + std::to_string(i));
        doc->FlushTrace();
        QCoreApplication::processEvents();
    }
    const struct mallinfo2 after = mallinfo2();
    const double held = static_cast<double>(after.uordblks + after.hblkhd) -
                        static_cast<double>(before.uordblks + before.hblkhd);
    const double shown = doc->FirstView()->document()->characterCount() * 2.0;
    // About twice the shown text: the text, Qt's lines, the whole lines' rest (10 times before).
    EXPECT_LT(held, 3 * shown) << held / shown;
}

TEST_F(LongLinesTest, OpenedLogShowsLongLinesShortenedAndSavesThemWhole) {
    const std::string path = LogPath("big log.txt").string();
    // Many short lines too, so that the text goes into the widget in several pieces.
    std::string many;
    for (int i = 0; i < 40'000; ++i) many += "line " + std::to_string(i) + "\r\n";
    const std::string text =
        "----------\r\n" + Value(200'000) + "\r\nlf only\n" + many + Value(9000, 'w') + "\r\nend";
    ASSERT_TRUE(WriteTextFile(path, text));
    QueueFileDialog(path);
    ASSERT_TRUE(Frame().ExecuteCommand(kIdFileOpen));
    ASSERT_EQ(TraceDocs().size(), 1u);
    const FileView* view = TraceDocs().front()->FirstView()->ShownFile();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->LineCount(), 40'005);
    EXPECT_EQ(view->ShownText(1), ToQString(ShownLine(Value(200'000))));
    EXPECT_EQ(view->ShownText(2), QStringLiteral("lf only"));
    EXPECT_EQ(view->ShownText(40'002), QStringLiteral("line 39999"));
    EXPECT_EQ(view->ShownText(40'003), ToQString(ShownLine(Value(9000, 'w'))));
    EXPECT_EQ(view->ShownText(40'004), QStringLiteral("end"));
    EXPECT_EQ(view->TopLine(), 0);
    const std::string copy = LogPath("copy.txt").string();
    ASSERT_TRUE(TraceDocs().front()->DoSave(copy, true));
    // Written back with CR LF throughout.
    std::string expected = text;
    expected.replace(expected.find("lf only\n"), 8, "lf only\r\n");
    EXPECT_TRUE(ReadBytes(copy) == expected);
}

TEST_F(LongLinesTest, TimingViewKeepsLongRowsAndAUserEditSavesWhatItShows) {
    app->ResultMode = 1;
    app->OpenTimingResults();
    TimingResultsDocument* doc = app->timingDocument;
    ASSERT_NE(doc, nullptr);
    EditView* view = doc->FirstView();
    const std::string first = Sjis("(完)\t 0.100\t 0.050\thttp://a/?") + Value(100'000);
    const std::string second = Sjis("[0](完)\t 0.090\t 0.040\thttp://a/f?") + Value(20'000, 'f');
    app->AppendResultLine(first);
    app->AppendResultLine(second);
    app->FlushResults();
    EXPECT_EQ(BlockText(view, 0), ToQString(ShownLine(first)));
    EXPECT_TRUE(ReadBytes(LogPath(Cp932ToUtf8(app->ResultFileName))) ==
                first + "\r\n" + second + "\r\n");
    EXPECT_TRUE(view->GetTextCp932() == first + "\r\n" + second + "\r\n");

    // Formats (a find bar highlighting a match) change no line.
    QTextCursor mark(view->document()->findBlockByNumber(1));
    mark.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat highlight;
    highlight.setBackground(Qt::yellow);
    mark.mergeCharFormat(highlight);
    EXPECT_TRUE(view->GetTextCp932() == first + "\r\n" + second + "\r\n");

    // The user types into the first row: that row is now what the view shows; the other stays.
    QTextCursor cursor(view->document()->findBlockByNumber(0));
    cursor.insertText(QStringLiteral("#"));
    EXPECT_TRUE(view->GetTextCp932() == "#" + ShownLine(first) + "\r\n" + second + "\r\n");
}

TEST_F(LongLinesTest, BreakDialogListsALongValueShortenedAndKeepsItWhole) {
    const std::string big = "x" + std::string(1 << 20, 'y') + "z";
    auto record = std::make_shared<NavigationRecord>(nullptr, nullptr);
    record->url = "http://a/form.cgi";
    record->postData = "a=1&big=" + big;
    BreakDialog dlg;
    dlg.record = record;
    dlg.breakKind = BreakDialog::kBeforeSending;
    QueueModalAction([&](QDialog& d) {
        auto* list = static_cast<BreakDialog&>(d).Control<QTreeWidget>(BreakDialog::kIdList);
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(1)->text(1), ToQString(ShownLine(big)));
        // Another row is edited, so that the rows are joined again: the long value goes whole.
        list->setCurrentItem(list->topLevelItem(0));
        QueueModalAction([](QDialog& editor) {
            auto& e = static_cast<EncodeEditDialog&>(editor);
            e.Control<QPlainTextEdit>(EncodeEditDialog::kIdText)->setPlainText(QStringLiteral("2"));
            e.Control<QPushButton>(kIdOk)->click();
        });
        static_cast<BreakDialog&>(d).Control<QPushButton>(BreakDialog::kIdEditValue)->click();
        static_cast<BreakDialog&>(d).Control<QPushButton>(kIdOk)->click();
    });
    EXPECT_EQ(dlg.DoModal(), kIdOk);
    EXPECT_EQ(PendingModalActions(), 0);
    EXPECT_TRUE(dlg.postText == "a=2&big=" + big);
}

TEST_F(LongLinesTest, WindowCaptionsShowALongTitleShortened) {
    TraceDocument* doc = OpenTraceWindow();
    ASSERT_NE(doc, nullptr);
    const std::string title = "T" + std::string(1 << 20, 'a');
    browsers.Last()->Fire(TitleChangeEvent{title});
    EXPECT_TRUE(doc->GetTitle() == title);  // the document keeps it whole
    const QString shown = ToQString(ShownLine(title, kShownTitleBytes));
    EXPECT_EQ(doc->FirstView()->GetParentFrame()->windowTitle(), shown);
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Quorvix - ") + shown);
}
