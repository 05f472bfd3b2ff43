// A log opened with "ログファイルを開く" is shown from its bytes by a file view: its lines as the
// edit views show them (line ends, long lines, control characters), the find bar over it as over
// a trace window, selecting, copying, the menu's states, printing, a second window, and a file
// that changes on the disk while it is open or read.

#include "gui/framework/file_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPdfWriter>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/platform/file_text.h"
#include "core/platform/os.h"
#include "gui/app_fixture.h"
#include "gui/framework/command_ids.h"
#include "gui/framework/document.h"
#include "gui/framework/find_bar.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/qt_text.h"
#include "gui/framework/shown_lines.h"
#include "gui/trace/trace_document.h"

namespace {

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The lines of a text the way the edit views split it (CR LF, LF and a lone CR end a line).
std::vector<std::string> SplitAsTheViewsDo(const std::string& text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

std::vector<std::string> LinesOf(const FileText& text) {
    std::vector<std::string> lines;
    for (std::int64_t i = 0; i < text.LineCount(); ++i) lines.emplace_back(text.Line(i));
    return lines;
}

// Types the text key by key, as the user does.
void TypeKeys(QWidget* widget, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

int PdfPages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray pdf = file.readAll();
    return static_cast<int>(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") +
                            pdf.count("/Type /Page/") + pdf.count("/Type /Page>"));
}

}  // namespace

// The index splits lines where the edit views split them, whatever the slices it is built in
// (a CR LF can fall across two slices), and counts the empty line after a last line end.
TEST(FileTextTest, SplitsLinesAsTheViewsDoInAnySlices) {
    const std::string texts[] = {
        "",
        "one",
        "one\r\n",
        "one\ntwo",
        "one\r\ntwo\r\n\r\n",
        "lone\rcr\r",
        "\r\r\n\n\r",
        "mixed\r\n\nlf\rcr\r\ncrlf",
        Sjis("漢字\r\nｶﾀｶﾅ\n") + std::string("\x81\r\n", 3),  // a lead byte before a line end
    };
    for (const std::string& text : texts) {
        for (std::size_t slice :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, text.size() + 1}) {
            SCOPED_TRACE(testing::Message()
                         << "slice " << slice << " text " << ::testing::PrintToString(text));
            FileText indexed{std::string(text)};
            int calls = 0;
            while (!indexed.IndexSome(slice)) ASSERT_LT(++calls, 1000);
            EXPECT_EQ(LinesOf(indexed), SplitAsTheViewsDo(text));
            std::size_t longest = 0;
            for (const std::string& line : SplitAsTheViewsDo(text))
                longest = std::max(longest, line.size());
            EXPECT_EQ(indexed.LongestLine(), longest);
        }
    }
    FileText text{std::string("a\nb")};
    text.IndexSome(100);
    EXPECT_EQ(text.Line(-1), "");
    EXPECT_EQ(text.Line(2), "");
}

// Control characters in a log (a page's cookie can hold them) are painted as their pictures, so
// that none of them moves or hides the text after it; every column stays where it was.
TEST(FileTextTest, ControlCharactersArePaintedAsTheirPictures) {
    struct Case {
        QString shown;
        QString painted;
    };
    const Case cases[] = {
        {QStringLiteral("plain\ttab"), QStringLiteral("plain\ttab")},
        {QString(QChar(0)) + QStringLiteral("nul"), QString(QChar(0x2400)) + QStringLiteral("nul")},
        {QStringLiteral("\x1b[2Jgone"), QString(QChar(0x241b)) + QStringLiteral("[2Jgone")},
        {QStringLiteral("bs\x08\x08xx"),
         QStringLiteral("bs") + QChar(0x2408) + QChar(0x2408) + QStringLiteral("xx")},
        {QStringLiteral("ff\x0cvt\x0b"),
         QStringLiteral("ff") + QChar(0x240c) + QStringLiteral("vt") + QChar(0x240b)},
        {QStringLiteral("del\x7f"), QStringLiteral("del") + QChar(0x2421)},
        {QLit("ｶﾀｶﾅ漢字"), QLit("ｶﾀｶﾅ漢字")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        EXPECT_EQ(PaintedLine(c.shown), c.painted);
    }
}

// A file that shrinks or grows while it is read is as large as what was read; one that changes
// after it was read leaves the open window as it was.
TEST(FileTextTest, AFileThatChangesWhileItIsReadIsWhatWasRead) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quorvix-sliced-" + std::to_string(::getpid()));
    const std::string original(10'000, 'a');
    struct Case {
        const char* what;
        std::function<void()> change;
        std::size_t size;
    };
    const Case cases[] = {
        {"shrinks", [&] { std::filesystem::resize_file(path, 2500); }, 2500},
        {"grows", [&] { std::ofstream(path, std::ios::app) << std::string(5000, 'b'); }, 15'000},
        {"stays", [] {}, 10'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, original);
        std::vector<std::size_t> steps;
        FileContents file = CurrentOs().ReadRegularFileInSlices(path.string(), 1 << 20, 1000,
                                                                [&](std::size_t done, std::size_t) {
                                                                    if (steps.empty()) c.change();
                                                                    steps.push_back(done);
                                                                    return true;
                                                                });
        ASSERT_EQ(file.status, ReadStatus::Read);
        EXPECT_EQ(file.bytes.size(), c.size);
        EXPECT_EQ(file.bytes.substr(0, 1000), original.substr(0, 1000));
        EXPECT_EQ(steps.back(), c.size);
    }
    // A step that says stop stops the reading, and nothing is kept.
    FileContents stopped = CurrentOs().ReadRegularFileInSlices(
        path.string(), 1 << 20, 1000, [](std::size_t, std::size_t) { return false; });
    EXPECT_EQ(stopped.status, ReadStatus::Stopped);
    EXPECT_TRUE(stopped.bytes.empty());
    // Growing past the bound while it is read is too large, as a file over it is.
    WriteBytes(path, original);
    FileContents large = CurrentOs().ReadRegularFileInSlices(
        path.string(), 12'000, 1000, [&](std::size_t done, std::size_t) {
            if (done == 1000) std::ofstream(path, std::ios::app) << std::string(5000, 'b');
            return true;
        });
    EXPECT_EQ(large.status, ReadStatus::TooLarge);
    std::filesystem::remove(path);
}

class FileViewTest : public AppTest {
protected:
    // The file, written as given and opened; its file view.
    FileView* Open(const std::string& name, const std::string& bytes) {
        Frame().show();
        Frame().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        path_ = LogPath(name);
        WriteBytes(path_, bytes);
        doc_ = app->OpenDocumentFile(path_.string());
        EXPECT_NE(doc_, nullptr);
        if (!doc_) return nullptr;
        view_ = doc_->FirstView()->ShownFile();
        EXPECT_NE(view_, nullptr);
        Settle();
        return view_;
    }
    FindBar& Bar() {
        EXPECT_TRUE(Frame().ExecuteCommand(32800));
        FindBar* bar = Frame().ActiveChild()->FindBarIfMade();
        EXPECT_NE(bar, nullptr);
        return *bar;
    }
    void Type(FindBar& bar, const char* pattern, bool caseSensitive = false, bool regex = false) {
        bar.CaseToggle()->setChecked(caseSensitive);
        bar.RegexToggle()->setChecked(regex);
        bar.Field()->clear();
        TypeKeys(bar.Field(), QLit(pattern));
        bar.Refresh();
    }
    bool Enabled(int id) { return Frame().QueryCommand(id).enabled; }

    std::filesystem::path path_;
    Document* doc_ = nullptr;
    FileView* view_ = nullptr;
};

// The find bar finds in an opened log what it finds in a trace window holding the same lines:
// the same matches in the same order, the same count, case and expressions alike.
TEST_F(FileViewTest, FindBarFindsInAnOpenedLogWhatItFindsInATraceWindow) {
    const std::vector<const char*> lines = {
        "[全体更新開始] : URL=http://127.0.0.1:8080/index.html",
        "DocTitle=ﾄｯﾌﾟﾍﾟｰｼﾞ (ｶﾀｶﾅ)",
        "<Cookie> Decode=U",
        "SID=abc; sid=ABC; SID=x",
        "[ﾌﾚｰﾑ更新開始] : URL=http://localhost:8080/Frame.html",
        "TargetFrame=ＭＡＩＮ フレーム",
        "",
        "tail sid",
    };
    std::string bytes;
    for (const char* line : lines) bytes += Sjis(line) + "\r\n";
    ASSERT_NE(Open("find.txt", bytes), nullptr);
    FindBar& fileBar = Bar();

    TraceDocument* live = OpenTraceWindow();
    ASSERT_NE(live, nullptr);
    for (const char* line : lines) live->AppendTraceLine(Sjis(line));
    live->FlushTrace();
    FindBar& liveBar = Bar();

    struct Case {
        const char* pattern;
        bool caseSensitive;
        bool regex;
    };
    const Case cases[] = {
        {"sid", false, false},      {"sid", true, false},
        {"[ﾌﾚｰﾑ", false, false},    {"URL=http://[^/]+", false, true},
        {"[A-Z]{3}", true, true},   {"ﾌﾚｰﾑ", false, false},
        {"フレーム", false, false}, {"ｍａｉｎ", false, false},
        {"更新開始", false, false}, {"nothing", false, false},
        {"^", false, true},         {"(URL", false, true},
        {"^$|=U$", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        live->FirstView()->moveCursor(QTextCursor::Start);
        Type(liveBar, c.pattern, c.caseSensitive, c.regex);
        view_->Select({0, 0}, {0, 0});
        Type(fileBar, c.pattern, c.caseSensitive, c.regex);
        EXPECT_EQ(fileBar.MatchCount(), liveBar.MatchCount());
        EXPECT_EQ(fileBar.CountText(), liveBar.CountText());
        EXPECT_EQ(fileBar.PatternInvalid(), liveBar.PatternInvalid());
        for (int i = 0; i < liveBar.MatchCount() + 1; ++i) {
            const QTextCursor want = liveBar.CurrentMatch();
            ASSERT_EQ(view_->CurrentMatch().has_value(), want.hasSelection());
            if (want.hasSelection()) {
                EXPECT_EQ(view_->CurrentMatch()->first.line, want.blockNumber());
                EXPECT_EQ(view_->CurrentMatch()->first.column,
                          want.selectionStart() - want.block().position());
                EXPECT_EQ(view_->SelectedText(), want.selectedText());
            }
            EXPECT_EQ(fileBar.CountText(), liveBar.CountText());
            // Forward through all and once past the end, by the button and by F3; then back.
            if (i % 2) {
                liveBar.FindNext();
            } else {
                Frame().ExecuteCommand(32801);  // F3 goes to the active window: the trace window
            }
            fileBar.FindNext();
        }
        for (int i = 0; i < liveBar.MatchCount() + 1; ++i) {
            liveBar.FindPrevious();
            fileBar.FindPrevious();
            EXPECT_EQ(fileBar.CountText(), liveBar.CountText());
            ASSERT_EQ(view_->CurrentMatch().has_value(), liveBar.CurrentMatch().hasSelection());
            if (view_->CurrentMatch()) {
                EXPECT_EQ(view_->SelectedText(), liveBar.CurrentMatch().selectedText());
            }
        }
    }
    // Escape closes the bar and takes every mark off; the keyboard goes back to the view.
    QTest::keyClick(fileBar.Field(), Qt::Key_Escape);
    EXPECT_FALSE(fileBar.IsOpen());
    EXPECT_FALSE(view_->CurrentMatch().has_value());
    EXPECT_FALSE(doc_->IsModified());
}

// In a long log the count comes a slice at a time from the event loop and then places the
// current match among all of them, also after the current match moves.
TEST_F(FileViewTest, CountsALongLogInSlicesAndPlacesTheCurrentMatch) {
    std::string bytes;
    for (int i = 0; i < 300'000; ++i)
        bytes += "line " + std::to_string(i) + (i % 1000 == 999 ? " hit\r\n" : "\r\n");
    ASSERT_NE(Open("long.txt", bytes), nullptr);
    FindBar& bar = Bar();
    bar.Field()->setText(QStringLiteral("hit"));
    EXPECT_TRUE(view_->CurrentMatch().has_value());
    EXPECT_EQ(view_->CurrentMatch()->first.line, 999);
    ASSERT_TRUE(WaitFor([&] { return !bar.Counting(); }, 20'000));
    EXPECT_EQ(bar.CountText(), QStringLiteral("1 / 300"));
    Frame().ExecuteCommand(32802);  // back past the start: the last one
    EXPECT_EQ(bar.CountText(), QStringLiteral("300 / 300"));
    EXPECT_EQ(view_->CurrentMatch()->first.line, 299'999);
    EXPECT_GE(view_->verticalScrollBar()->value(), 299'900);
    // A regular expression is counted line by line.
    bar.RegexToggle()->setChecked(true);
    bar.Field()->setText(QStringLiteral("^line 1\\d* hit$"));
    bar.Refresh();
    EXPECT_EQ(bar.MatchCount(), 111);  // 1999, 10999..19999, 100999..199999
}

// A megabyte line shows, selects, copies and finds as the edit views show it: shortened with its
// mark. Saving the window writes the file back whole.
TEST_F(FileViewTest, AMegabyteLineShowsShortenedAndTheFileSavesWhole) {
    std::string huge(1 << 20, 'x');
    huge.replace(100, 4, "head");
    huge.replace(huge.size() - 4, 4, "tail");
    const std::string bytes = "before\r\n" + huge + "\r\nafter";
    ASSERT_NE(Open("huge.txt", bytes), nullptr);
    ASSERT_EQ(view_->LineCount(), 3);
    EXPECT_EQ(view_->ShownText(1), ToQString(ShownLine(huge)));
    FindBar& bar = Bar();
    Type(bar, "head");
    EXPECT_EQ(bar.CountText(), QStringLiteral("1 / 1"));
    Type(bar, "tail");
    EXPECT_EQ(bar.CountText(), QLit("見つかりません"));
    view_->repaint();
    view_->Select({1, 0}, {2, 5});
    EXPECT_TRUE(Frame().ExecuteCommand(kIdEditCopy));
    EXPECT_EQ(QApplication::clipboard()->text(), view_->ShownText(1) + QStringLiteral("\nafter"));
    const std::string copy = LogPath("copy.txt").string();
    ASSERT_TRUE(doc_->DoSave(copy, false));
    EXPECT_TRUE(ReadBytes(copy) == "before\r\n" + huge + "\r\nafter");
}

// Selecting with the mouse and the keys, copying, and the states of the edit menu: copy with a
// selection only; cut, paste and undo never (the view is read-only).
TEST_F(FileViewTest, SelectsCopiesAndKeepsTheEditMenuRight) {
    ASSERT_NE(Open("select.txt", "first line\r\nsecond line\r\nthird"), nullptr);
    view_->setFocus();
    Settle();
    Frame().UpdateCommandUI();
    EXPECT_FALSE(Enabled(kIdEditCopy));
    for (int id : {kIdEditCut, kIdEditPaste, kIdEditUndo}) EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(kIdFilePrint));
    EXPECT_TRUE(Enabled(kIdFileSave));

    // A drag over the first line's start, then Ctrl+C.
    const int row = view_->fontMetrics().lineSpacing();
    QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, QPoint(2, row / 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(view_->viewport()->width() - 2, row * 1.5),
                     QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view_->viewport(), &move);
    QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, QPoint(2, row * 1 + row / 2));
    EXPECT_TRUE(view_->HasSelection());
    EXPECT_EQ(view_->SelectionStart(), (FileView::Position{0, 0}));
    EXPECT_EQ(view_->SelectionEnd(), (FileView::Position{1, 11}));
    Settle();
    EXPECT_TRUE(Frame().CommandAction(kIdEditCopy)->isEnabled());
    QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("first line\nsecond line"));

    // Ctrl+A takes everything; a click drops the selection and copy with it.
    QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view_->SelectedText(), QStringLiteral("first line\nsecond line\nthird"));
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, QPoint(2, row / 2));
    EXPECT_FALSE(view_->HasSelection());
    Settle();
    EXPECT_FALSE(Frame().CommandAction(kIdEditCopy)->isEnabled());
    // A double click takes its line.
    QTest::mouseDClick(view_->viewport(), Qt::LeftButton, {}, QPoint(5, row + row / 2));
    EXPECT_EQ(view_->SelectedText(), QStringLiteral("second line"));

    // The context menu copies and selects all, in the edit views' words.
    for (bool selected : {true, false}) {
        SCOPED_TRACE(selected);
        if (!selected) view_->Select({0, 0}, {0, 0});
        std::unique_ptr<QMenu> menu(view_->MakeContextMenu());
        QList<QAction*> actions;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) actions.append(a);
        ASSERT_EQ(actions.size(), 2);
        EXPECT_EQ(actions[0]->text(), QCoreApplication::translate("QWidgetTextControl", "&Copy"));
        EXPECT_NE(actions[0]->text(), QStringLiteral("&Copy"));
        EXPECT_EQ(actions[0]->isEnabled(), selected);
        if (selected) {
            actions[0]->trigger();
            EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("second line"));
        }
        actions[1]->trigger();
        EXPECT_EQ(view_->SelectedText(), QStringLiteral("first line\nsecond line\nthird"));
    }
    EXPECT_FALSE(doc_->IsModified());
}

// Printing goes through the text windows' print path: the whole log, wrapped at the page, on as
// many pages as it needs, or the selection alone.
TEST_F(FileViewTest, PrintsTheLogOrItsSelection) {
    std::string bytes;
    for (int i = 0; i < 400; ++i) bytes += "printed line " + std::to_string(i) + "\r\n";
    bytes += std::string(5000, 'w') + "\r\n";  // wraps over many rows
    ASSERT_NE(Open("print.txt", bytes), nullptr);
    const QString all = QString::fromStdString(LogPath("all.pdf").string());
    const QString part = QString::fromStdString(LogPath("part.pdf").string());
    {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(all);
        doc_->FirstView()->PrintTo(&printer);
    }
    view_->Select({10, 0}, {11, 4});
    {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(part);
        printer.setPrintRange(QPrinter::Selection);
        doc_->FirstView()->PrintTo(&printer);
    }
    EXPECT_GT(PdfPages(all), 5);
    EXPECT_EQ(PdfPages(part), 1);
}

// A second window of an opened log shares its text rather than copying it into an edit view; the
// file changed or cut on the disk afterwards leaves both as they were, to the last line.
TEST_F(FileViewTest, ASecondWindowSharesTheTextAndAFileChangedOnTheDiskLeavesItAsItWas) {
    std::string bytes;
    for (int i = 0; i < 5000; ++i) bytes += "kept " + std::to_string(i) + "\r\n";
    ASSERT_NE(Open("changing.txt", bytes), nullptr);
    std::filesystem::resize_file(path_, 10);
    WriteBytes(LogPath("changing.txt"), "other");
    ASSERT_TRUE(Frame().ExecuteCommand(kIdWindowNew));
    EditView* second = doc_->Views().back();
    ASSERT_NE(second, doc_->FirstView());
    ASSERT_NE(second->ShownFile(), nullptr);
    EXPECT_EQ(second->ShownFile()->Text(), view_->Text());
    for (FileView* view : {view_, second->ShownFile()}) {
        EXPECT_EQ(view->LineCount(), 5001);
        QTest::keyClick(view, Qt::Key_End);
        view->repaint();
        EXPECT_EQ(view->ShownText(4999), QStringLiteral("kept 4999"));
        EXPECT_GT(view->TopLine(), 4900);
    }
    FindBar& bar = Bar();
    Type(bar, "kept 4999");
    EXPECT_EQ(bar.CountText(), QStringLiteral("1 / 1"));
    EXPECT_EQ(doc_->FirstView()->GetTextCp932(), bytes);
}

// A saved timing table opens as its text with its waterfall while it is small; a larger one opens
// from its bytes like any log (a 100 MB table took 10 s and 2.3 GB), a row per line as the timing
// results show it, and without bars.
TEST_F(FileViewTest, ATimingTableOverItsBoundOpensAsALogWithoutItsWaterfall) {
    const std::string top(51, '='), rule(51, '-');
    auto table = [&](std::size_t bytes) {
        std::string text;
        for (int p = 0; text.size() < bytes; ++p) {
            const std::string n = std::to_string(p);
            text += top + "\r\n" + Sjis("ﾌﾚｰﾑ\t全時間\t通信\tURL") + "\r\n" + rule + "\r\n";
            text += Sjis("全体(完)\t 1.000\t 0.500\thttp://a/p") + n + ".html\r\n";
            text += Sjis("\t最大通信待数=1\r\n");
        }
        return text;
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool fileView;
        bool wrapped;
        bool waterfall;
    };
    const Case cases[] = {
        {"small.txt", table(4096), false, false, true},
        {"large.txt", table(kTableTextBytes + 4096), true, false, false},
        {"trace.txt", std::string(kTableTextBytes + 4096, 'x'), true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        path_ = LogPath(c.name);
        WriteBytes(path_, c.bytes);
        Document* doc = app->OpenDocumentFile(path_.string());
        ASSERT_NE(doc, nullptr);
        Settle();
        FileView* file = doc->FirstView()->ShownFile();
        EXPECT_EQ(file != nullptr, c.fileView);
        if (file) {
            EXPECT_EQ(file->Wrapped(), c.wrapped);
        }
        EXPECT_EQ(doc->FirstView()->GetParentFrame()->SidePane() != nullptr, c.waterfall);
        EXPECT_EQ(doc->FirstView()->GetTextCp932(), c.bytes);
        EXPECT_TRUE(prompt.Shown().empty());
    }
}

// "ｷｬﾝｾﾙ" in the progress dialog stops the opening: no window, no message, nothing kept.
TEST_F(FileViewTest, CancellingTheProgressOpensNothing) {
    Frame().show();
    path_ = LogPath("cancelled.txt");
    WriteBytes(path_, std::string(3 * kQuietOpenBytes, 'c'));
    const std::size_t windows = Frame().Children().size();
    bool cancelled = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) {
            progress->cancel();
            cancelled = true;
        }
    });
    timer.start(0);
    EXPECT_EQ(app->OpenDocumentFile(path_.string()), nullptr);
    timer.stop();
    EXPECT_TRUE(cancelled);
    Settle();
    EXPECT_EQ(Frame().Children().size(), windows);
    EXPECT_TRUE(prompt.Shown().empty());
}

// An empty file opens as one empty line: nothing to find, select or copy, and it saves empty.
TEST_F(FileViewTest, AnEmptyFileOpensAsOneEmptyLine) {
    ASSERT_NE(Open("empty.txt", ""), nullptr);
    EXPECT_EQ(view_->LineCount(), 1);
    view_->repaint();
    FindBar& bar = Bar();
    Type(bar, "x");
    EXPECT_EQ(bar.CountText(), QLit("見つかりません"));
    QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(view_->HasSelection());
    EXPECT_FALSE(Frame().QueryCommand(kIdEditCopy).enabled);
    QTest::keyClick(view_, Qt::Key_End);
    QTest::mouseDClick(view_->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(view_->HasSelection());
    EXPECT_EQ(doc_->FirstView()->GetTextCp932(), "");
}

// A plain ASCII pattern skips the runs of lines whose bytes lack it: it still finds and counts
// what a search of every shown line finds, in lines whose double-byte characters have ASCII trail
// bytes (ア is 83 41, ソ 83 5C), an unassigned pair that decodes to a mark and an ASCII letter, a
// shortened line whose mark holds the pattern, and in either case.
TEST_F(FileViewTest, PlainPatternsCountAsASearchOfEveryShownLine) {
    std::vector<std::string> lines;
    for (int i = 0; i < 40'000; ++i) lines.push_back("filler line " + std::to_string(i));
    lines[100] = Sjis("アソ ABC abc");
    lines[20'000] = std::string("\x85\x41x") + "Needle";
    lines[30'000] = std::string(kShownLineBytes + 1000, 'y');  // "…[以下 1000 ﾊﾞｲﾄ省略]"
    lines[39'999] = "tail NEEDLE";
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    ASSERT_NE(Open("plain.txt", bytes), nullptr);
    FindBar& bar = Bar();
    struct Case {
        const char* pattern;
        bool caseSensitive;
    };
    for (const Case& c :
         {Case{"a", false}, Case{"A", true}, Case{"abc", false}, Case{"\\", false},
          Case{"needle", false}, Case{"Needle", true}, Case{"x", true}, Case{" 1000 ", false},
          Case{"line 3999", false}, Case{"nowhere", false}, Case{"yyy", true}}) {
        SCOPED_TRACE(c.pattern);
        FindPattern pattern;
        pattern.text = QLit(c.pattern);
        pattern.caseSensitive = c.caseSensitive;
        const QRegularExpression expression = pattern.Expression();
        int expected = 0;
        std::set<std::int64_t> expectedLines;
        for (std::int64_t l = 0; l < view_->LineCount(); ++l) {
            const auto n = static_cast<int>(FindInLine(view_->ShownText(l), expression).size());
            expected += n;
            if (n > 0 && expectedLines.size() < 50) expectedLines.insert(l);
        }
        Type(bar, c.pattern, c.caseSensitive);
        EXPECT_EQ(bar.MatchCount(), expected);
        // The search steps through the lines that hold them (the first fifty of them).
        if (expected > 0 && expected <= 50) {
            std::set<std::int64_t> found;
            for (int i = 0; i < expected; ++i) {
                ASSERT_TRUE(view_->CurrentMatch().has_value());
                found.insert(view_->CurrentMatch()->first.line);
                bar.FindNext();
            }
            EXPECT_EQ(found, expectedLines);
        }
        if (expected == 0) {
            EXPECT_FALSE(view_->CurrentMatch().has_value());
        }
    }
}

// Going to a match brings its line on screen, also where lines of kanji (in a fallback font) are
// taller than the font's own line spacing, wrapped or not.
TEST_F(FileViewTest, AMatchFarDownComesOnScreenWhateverTheLinesHeights) {
    std::string bytes;
    for (int i = 0; i < 2000; ++i) bytes += Sjis("漢字の行 ") + std::to_string(i) + "\r\n";
    ASSERT_NE(Open("kanji.txt", bytes), nullptr);
    FindBar& bar = Bar();
    for (bool wrapped : {false, true}) {
        SCOPED_TRACE(wrapped);
        view_->SetWrapped(wrapped);
        view_->verticalScrollBar()->setValue(0);
        Type(bar, "行 1000");
        ASSERT_TRUE(view_->CurrentMatch().has_value());
        EXPECT_EQ(view_->CurrentMatch()->first.line, 1000);
        EXPECT_LE(view_->TopLine(), 1000);
        const QPoint bottom(5, view_->viewport()->height() - 1);
        EXPECT_GE(view_->PositionAt(bottom).line, 1000);
        bar.Field()->clear();
    }
}

// A drag past the window's edge brings the text along: down a line at a time, and sideways in an
// unwrapped view, the selection growing with it.
TEST_F(FileViewTest, ADragPastTheEdgeScrollsAndSelectsOn) {
    std::string bytes;
    for (int i = 0; i < 500; ++i) bytes += std::string(400, 'a' + i % 26) + "\r\n";
    ASSERT_NE(Open("drag.txt", bytes), nullptr);
    view_->SetWrapped(false);
    QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    const QPoint outside(view_->viewport()->width() + 20, view_->viewport()->height() + 20);
    for (int i = 0; i < 10; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(outside), QPointF(), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view_->viewport(), &move);
    }
    QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, outside);
    EXPECT_EQ(view_->TopLine(), 10);
    EXPECT_GT(view_->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(view_->SelectionStart(), (FileView::Position{0, 0}));
    EXPECT_GT(view_->SelectionEnd().line, 10);
}
