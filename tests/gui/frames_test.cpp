// The main frame: menus swapped with the document windows, the timing-results toggle and its
// check mark, the tool bar, the status bar's message pane, the caption, routing without a document.

#include <sys/stat.h>

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <fstream>
#include <set>

#include "core/trace/trace_lines.h"
#include "gui/app_fixture.h"
#include "gui/framework/document.h"
#include "gui/framework/file_view.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"
#include "gui/framework/window_places.h"
#include "gui/timing/timing_results_document.h"

namespace {

std::vector<QString> MenuTitles(const MainWindow& frame, int menuId) {
    std::vector<QString> titles;
    for (QMenu* menu : frame.Menus(menuId)) titles.push_back(menu->title());
    return titles;
}

std::vector<QString> ShownMenuTitles(MainWindow& frame) {
    std::vector<QString> titles;
    for (QAction* action : frame.menuBar()->actions()) titles.push_back(action->text());
    return titles;
}

}  // namespace

using FramesTest = AppTest;

TEST_F(FramesTest, MenusSwapAsDocumentWindowsOpenAndClose) {
    EXPECT_EQ(Frame().CurrentMenuId(), 128);
    EXPECT_EQ(ShownMenuTitles(Frame()), MenuTitles(Frame(), 128));
    EXPECT_EQ(MenuTitles(Frame(), 128), (std::vector<QString>{QLit("ﾌｧｲﾙ(&F)"), QLit("ﾄﾚｰｽ(&T)"),
                                                              QLit("表示(&V)"), QLit("ﾍﾙﾌﾟ(&H)")}));

    TraceDocument* doc = OpenTraceWindow();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Frame().CurrentMenuId(), 129);
    EXPECT_EQ(ShownMenuTitles(Frame()),
              (std::vector<QString>{QLit("ﾌｧｲﾙ(&F)"), QLit("編集(&E)"), QLit("ﾄﾚｰｽ(&T)"),
                                    QLit("表示(&V)"), QLit("ｳｨﾝﾄﾞｳ(&W)"), QLit("ﾍﾙﾌﾟ(&H)")}));

    // A second window on the same document, then closing both windows of it.
    Frame().ExecuteCommand(57648);
    EXPECT_EQ(Frame().Children().size(), 2u);
    Frame().ExecuteCommand(57602);  // the document's close: every window of it
    Settle();
    EXPECT_TRUE(Frame().Children().empty());
    EXPECT_EQ(Frame().CurrentMenuId(), 128);
}

TEST_F(FramesTest, TimingResultsCommandTogglesTheWindowAndItsCheckMark) {
    EXPECT_FALSE(Frame().QueryCommand(32774).checked);
    ASSERT_TRUE(Frame().ExecuteCommand(32774));
    ASSERT_NE(app->timingDocument, nullptr);
    EXPECT_EQ(app->timingDocument->GetTitle(), Sjis("時間計測結果.txt"));
    EXPECT_TRUE(Frame().QueryCommand(32774).checked);
    // QueryCommand works out the state on request; the action's own check mark is looked at after
    // UpdateCommandUI has passed that state on.
    Frame().UpdateCommandUI();
    EXPECT_TRUE(Frame().CommandAction(32774)->isChecked());

    // Changed text and ResultCloseNoSave 0: the command still closes without asking.
    app->ResultCloseNoSave = 0;
    app->AppendResultLine("row");
    app->FlushResults();
    // The silent close below proves something only if there is changed text to ask about, so the
    // test stops here without it.
    ASSERT_TRUE(app->timingDocument->IsModified());
    Frame().ExecuteCommand(32774);
    EXPECT_EQ(app->timingDocument, nullptr);
    // The fake prompt records each question put to the user; an empty record means that none was
    // asked.
    EXPECT_TRUE(prompt.Shown().empty());
    EXPECT_FALSE(Frame().QueryCommand(32774).checked);
    Settle();
    EXPECT_EQ(Frame().CurrentMenuId(), 128);

    // Lines while it is closed go nowhere; reopened, it starts empty.
    app->AppendResultLine("lost");
    app->FlushResults();
    Frame().ExecuteCommand(32774);
    ASSERT_NE(app->timingDocument, nullptr);
    // The row "lost" was appended and flushed while no timing document existed, so it must not
    // turn up in the new one.
    EXPECT_EQ(app->timingDocument->FirstView()->toPlainText(), QString());
}

TEST_F(FramesTest, ClosingTheTimingWindowByItsCloseBoxAsksWhenTextChanged) {
    app->ResultCloseNoSave = 0;
    app->OpenTimingResults();
    app->AppendResultLine("row");
    app->FlushResults();
    MdiChild* child = Frame().ActiveChild();
    ASSERT_NE(child, nullptr);

    // The answer is queued first because close() asks its question before it returns. Cancel must
    // leave the timing document open.
    prompt.QueueAnswer(PromptAnswer::Cancel);
    child->close();
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].buttons, PromptButtons::YesNoCancel);
    EXPECT_NE(app->timingDocument, nullptr);

    // The refused close left the text changed, so the second close asks again; No lets the window
    // go without saving.
    prompt.QueueAnswer(PromptAnswer::No);
    child->close();
    EXPECT_EQ(app->timingDocument, nullptr);
}

TEST_F(FramesTest, ToolBarButtonsAndSeparatorsInOrder) {
    auto* toolBar = Frame().findChild<QToolBar*>(QStringLiteral("128"));
    ASSERT_NE(toolBar, nullptr);
    std::vector<int> ids;
    for (QAction* action : toolBar->actions()) {
        ids.push_back(action->isSeparator() ? 0 : action->data().toInt());
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->icon().isNull()) << action->data().toInt();
            EXPECT_FALSE(action->toolTip().isEmpty());
        }
    }
    EXPECT_EQ(ids, (std::vector<int>{57600, 57601, 57603, 0, 57635, 57634, 0, 57607, 0, 32772,
                                     32777, 32775, 32810, 0, 57664}));
    EXPECT_EQ(toolBar->iconSize(), QSize(19, 19));
}

TEST_F(FramesTest, MessagePaneShowsFlyByTextAndReadyWhenIdle) {
    QLabel* pane = Frame().MessagePane();
    EXPECT_EQ(pane->text(), QLit("ﾚﾃﾞｨ"));
    QAction* action = Frame().CommandAction(57600);
    EXPECT_EQ(action->toolTip(), QLit("IE起動"));
    // Qt sends this event when the mouse enters an item with a status tip. Sending it straight to
    // the frame tests the pane without any mouse movement.
    QStatusTipEvent hover(action->statusTip());
    QCoreApplication::sendEvent(&Frame(), &hover);
    EXPECT_EQ(pane->text(), QLit("新規にIEを起動"));
    // An empty tip is what Qt sends when the mouse leaves, and it brings the idle text back. The
    // braces matter: with parentheses the line would declare a function.
    QStatusTipEvent leave{QString()};
    QCoreApplication::sendEvent(&Frame(), &leave);
    EXPECT_EQ(pane->text(), QLit("ﾚﾃﾞｨ"));

    std::vector<QString> indicators;
    for (QLabel* label : Frame().LockIndicators()) indicators.push_back(label->text());
    EXPECT_EQ(indicators,
              (std::vector<QString>{QLit("ｶﾅ"), QLit("CAP"), QLit("NUM"), QLit("SCRL")}));
}

TEST_F(FramesTest, CaptionFollowsTheActiveDocumentsTitle) {
    EXPECT_EQ(Frame().windowTitle(), QLit("Quorvix"));
    TraceDocument* doc = OpenTraceWindow();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "Quorvix1");
    EXPECT_EQ(Frame().windowTitle(), QLit("Quorvix - Quorvix1"));
    browsers.Last()->Fire(TitleChangeEvent{"ページ"});
    EXPECT_EQ(doc->GetTitle(), Sjis("ページ"));
    EXPECT_EQ(Frame().windowTitle(), QLit("Quorvix - ページ"));
}

TEST_F(FramesTest, CommandsWithoutAHandlerAreDisabledAndDocumentCommandsNeedADocument) {
    // Before any document: the trace menu's commands and 57600 work, the document's do not.
    EXPECT_TRUE(Frame().QueryCommand(57600).enabled);
    EXPECT_TRUE(Frame().QueryCommand(32774).enabled);
    EXPECT_TRUE(Frame().QueryCommand(32775).enabled);
    EXPECT_TRUE(Frame().QueryCommand(32772).enabled);
    EXPECT_TRUE(Frame().QueryCommand(32777).enabled);
    EXPECT_FALSE(Frame().QueryCommand(57603).enabled);
    EXPECT_FALSE(Frame().QueryCommand(57648).enabled);
    // An id that nothing handles is reported as disabled, just like a document command without a
    // document.
    EXPECT_FALSE(Frame().QueryCommand(12345).enabled);
    // Executing a disabled command is refused with false, so a caller can tell that nothing ran.
    EXPECT_FALSE(Frame().ExecuteCommand(57603));

    ASSERT_NE(OpenTraceWindow(), nullptr);
    EXPECT_TRUE(Frame().QueryCommand(57603).enabled);
    EXPECT_TRUE(Frame().QueryCommand(57648).enabled);
    // The trace view is read-only: nothing to cut or undo there.
    EXPECT_FALSE(Frame().QueryCommand(57635).enabled);
    EXPECT_FALSE(Frame().QueryCommand(57643).enabled);
}

// The actions take their states from the signals that change them, at the next turn of the event
// loop; no timer polls the update handlers.
TEST_F(FramesTest, ActionStatesFollowTheSelectionAndTheBrowserWithoutPolling) {
    TraceDocument* doc = OpenTraceWindow();
    ASSERT_NE(doc, nullptr);
    doc->AppendTraceLine("line");
    doc->FlushTrace();
    QCoreApplication::processEvents();
    QAction* copy = Frame().CommandAction(57634);
    QAction* saveHar = Frame().CommandAction(32790);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(saveHar->isEnabled());

    doc->FirstView()->selectAll();
    QCoreApplication::processEvents();
    EXPECT_TRUE(copy->isEnabled());
    doc->FirstView()->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    EXPECT_FALSE(copy->isEnabled());

    // The browser quits: its archive can no longer be saved, while the window still shows.
    browsers.Last()->FireQuit();
    QCoreApplication::processEvents();
    EXPECT_FALSE(saveHar->isEnabled());
}

TEST_F(FramesTest, CtrlNOpensATraceWindowFromAnyWindow) {
    Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    Frame().activateWindow();
    ASSERT_TRUE(OpenTraceWindow() != nullptr);
    app->OpenTimingResults();  // the timing window is the active one now
    Settle();
    // The key goes where a user's would, to the widget with the focus; the frame stands in when no
    // widget has it.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &Frame();
    QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(TraceDocs().size(), 2u);
    // TraceDocs is in creation order, so back() is the window that the key opened, and its number
    // is 1.
    EXPECT_EQ(TraceDocs().back()->windowNumber, 1);
}

TEST_F(FramesTest, AboutBoxShowsCaptionVersionAndMaker) {
    QString caption;
    QStringList texts;
    // The action is queued before the command because ExecuteCommand does not return while the
    // modal dialog is open. The action runs inside the dialog, copies what it shows and then
    // clicks its button to end it.
    QueueModalAction([&](QDialog& dialog) {
        caption = dialog.windowTitle();
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) texts << label->text();
            // A label with a picture has no text to collect, so a marker stands for it in the
            // list.
            if (!label->pixmap().isNull()) texts << QStringLiteral("<icon>");
        }
        ASSERT_NE(dialog.findChild<QPushButton*>(QStringLiteral("1")), nullptr);
        dialog.findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    ASSERT_TRUE(Frame().ExecuteCommand(57664));
    // Zero means that the queued action was used up, so a dialog did open and the values checked
    // below come from it.
    EXPECT_EQ(PendingModalActions(), 0);
    EXPECT_EQ(caption, QLit("Quorvixのﾊﾞｰｼﾞｮﾝ情報"));
    EXPECT_TRUE(texts.contains(QStringLiteral("<icon>")));
    EXPECT_TRUE(texts.contains(QLit("Quorvix Version 1.01")));
    // filter() matches parts of texts, so exactly one label must contain these words, whatever
    // else it says.
    EXPECT_TRUE(texts.filter(QLit("Quorvix developers")).size() == 1);
}

TEST_F(FramesTest, PrintPreviewAndPrinterSetupRunTheirDialogs) {
    TraceDocument* doc = OpenTraceWindow();
    ASSERT_NE(doc, nullptr);
    doc->AppendTraceLine("----------");
    doc->FlushTrace();
    for (int id : {57609, 57606, 57607}) {
        SCOPED_TRACE(id);
        QString type;
        QueueModalAction([&](QDialog& dialog) {
            type = QString::fromLatin1(dialog.metaObject()->className());
            dialog.reject();
        });
        ASSERT_TRUE(Frame().ExecuteCommand(id));
        EXPECT_EQ(PendingModalActions(), 0);
        EXPECT_EQ(type, id == 57609 ? QStringLiteral("QPrintPreviewDialog")
                                    : QStringLiteral("QPrintDialog"));
    }
}

TEST_F(FramesTest, DocumentMenusListTheirItemsInOrderWithExactTexts) {
    auto items = [](QMenu* menu) {
        std::vector<QString> texts;
        for (QAction* action : menu->actions()) {
            texts.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
            // Menu texts show exactly what they say: the accelerators live apart.
            EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
        }
        return texts;
    };
    const std::vector<QMenu*>& menus = Frame().Menus(129);
    ASSERT_EQ(menus.size(), 6u);
    EXPECT_EQ(
        items(menus[0]),
        (std::vector<QString>{QLit("新規にＩＥを起動する(&N)\tCtrl+N"),
                              QLit("ログファイルを開く(&O)..."), QLit("閉じる(&C)"),
                              QLit("上書き保存(&S)\tCtrl+S"), QLit("名前を付けて保存(&A)..."),
                              QLit("HAR形式で保存(&H)..."), QLit("画像として保存(&I)..."),
                              QLit("-"), QLit("印刷(&P)...\tCtrl+P"), QLit("印刷ﾌﾟﾚﾋﾞｭｰ(&V)"),
                              QLit("ﾌﾟﾘﾝﾀの設定(&R)..."), QLit("-"), QLit("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)")}));
    EXPECT_EQ(
        items(menus[1]),
        (std::vector<QString>{QLit("元に戻す(&U)\tCtrl+Z"), QLit("-"), QLit("切り取り(&T)\tCtrl+X"),
                              QLit("ｺﾋﾟｰ(&C)\tCtrl+C"), QLit("-"), QLit("検索(&F)...\tCtrl+F"),
                              QLit("次を検索(&N)\tF3"), QLit("前を検索(&V)\tShift+F3"), QLit("-"),
                              QLit("cURL形式でｺﾋﾟｰ(&U)"), QLit("再送信(&R)...")}));
    EXPECT_EQ(items(menus[2]),
              (std::vector<QString>{QLit("ﾄﾚｰｽ内容(&T)..."), QLit("ﾌﾞﾚｲｸﾎﾟｲﾝﾄの設定(&B)..."),
                                    QLit("ﾙｰﾙの設定(&R)..."), QLit("環境設定(&E)..."), QLit("-"),
                                    QLit("通信速度の制限(&N)...")}));
    EXPECT_EQ(items(menus[3]),
              (std::vector<QString>{QLit("ﾂｰﾙ ﾊﾞｰ(&T)"), QLit("ｽﾃｰﾀｽ ﾊﾞｰ(&S)"),
                                    QLit("時間計測結果(&R)"), QLit("通信一覧(&L)")}));
    EXPECT_EQ(items(menus[4]),
              (std::vector<QString>{QLit("新しいｳｨﾝﾄﾞｳを開く(&N)"), QLit("重ねて表示(&C)"),
                                    QLit("並べて表示(&T)"), QLit("ｱｲｺﾝの整列(&A)")}));
    EXPECT_EQ(items(menus[5]), (std::vector<QString>{QLit("Mirelo のﾊﾞｰｼﾞｮﾝ情報(&A)...")}));
    EXPECT_EQ(items(Frame().Menus(128)[0]),
              (std::vector<QString>{
                  QLit("新規にＩＥを起動する(&N)\tCtrl+N"), QLit("ログファイルを開く(&O)..."),
                  QLit("-"), QLit("ﾌﾟﾘﾝﾀの設定(&R)..."), QLit("-"), QLit("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)")}));
}

TEST_F(FramesTest, ExitAsksEveryChangedDocumentAndCancelKeepsTheProgram) {
    app->TraceCloseNoSave = 0;
    Frame().show();
    TraceDocument* doc = OpenTraceWindow();
    doc->AppendTraceLine("----------");
    doc->FlushTrace();

    prompt.QueueAnswer(PromptAnswer::Cancel);
    Frame().ExecuteCommand(57665);
    EXPECT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(TraceDocs().size(), 1u);
    EXPECT_TRUE(Frame().isVisible());

    prompt.QueueAnswer(PromptAnswer::No);
    Frame().ExecuteCommand(57665);
    Settle();
    EXPECT_EQ(prompt.Shown().size(), 2u);
    EXPECT_TRUE(app->AllDocuments().empty());
    EXPECT_FALSE(Frame().isVisible());
}

TEST_F(FramesTest, NextAndPreviousWindowCommandsCycleThroughTheWindows) {
    app->OpenTimingResults();
    TraceDocument* trace = OpenTraceWindow();
    ASSERT_EQ(Frame().ActiveDocument(), trace);
    ASSERT_TRUE(Frame().ExecuteCommand(57680));
    EXPECT_EQ(Frame().ActiveDocument(), app->timingDocument);
    ASSERT_TRUE(Frame().ExecuteCommand(57681));
    EXPECT_EQ(Frame().ActiveDocument(), trace);
    for (int id : {57650, 57651, 57649}) EXPECT_TRUE(Frame().ExecuteCommand(id)) << id;
    EXPECT_EQ(Frame().Children().size(), 2u);
}

TEST_F(FramesTest, ToolBarAndStatusBarCommandsToggleWithTheirCheckMarks) {
    Frame().show();
    auto* toolBar = Frame().findChild<QToolBar*>(QStringLiteral("128"));
    for (int id : {59392, 59393}) {
        SCOPED_TRACE(id);
        // The cast gives both branches of the conditional a common type, as QToolBar and
        // QStatusBar pointers do not convert to each other.
        QWidget* bar = id == 59392 ? static_cast<QWidget*>(toolBar) : Frame().statusBar();
        EXPECT_TRUE(Frame().QueryCommand(id).checked);
        ASSERT_TRUE(Frame().ExecuteCommand(id));
        // isHidden() tells whether the bar itself was hidden, where isVisible() would also depend
        // on its parents.
        EXPECT_TRUE(bar->isHidden());
        EXPECT_FALSE(Frame().QueryCommand(id).checked);
        Frame().ExecuteCommand(id);
        EXPECT_FALSE(bar->isHidden());
        EXPECT_TRUE(Frame().QueryCommand(id).checked);
    }
}

TEST_F(FramesTest, NewAndReopenedWindowsNeverLandExactlyOnAnother) {
    auto places = [this] {
        std::vector<std::pair<QString, QPoint>> held;
        for (MdiChild* child : Frame().Children())
            held.emplace_back(child->windowTitle(), child->pos());
        return held;
    };
    auto expectDistinct = [&places](const char* step) {
        SCOPED_TRACE(step);
        const auto held = places();
        for (size_t i = 0; i < held.size(); ++i) {
            for (size_t j = i + 1; j < held.size(); ++j) {
                EXPECT_NE(held[i].second, held[j].second)
                    << held[i].first.toStdString() << " and " << held[j].first.toStdString();
            }
        }
    };
    // Start-up order: the timing results, then the first trace window, placed when shown.
    app->OpenTimingResults();
    TraceDocument* first = OpenTraceWindow();
    ASSERT_NE(first, nullptr);
    Frame().show();
    Settle();
    expectDistinct("start-up");

    // The timing results closed and reopened with 32774 used to land on the first trace window.
    Frame().ExecuteCommand(32774);
    Settle();
    Frame().ExecuteCommand(32774);
    Settle();
    ASSERT_EQ(Frame().Children().size(), 2u);
    expectDistinct("timing results reopened");

    // A window closed in the middle of the cascade, then new ones, more than one round of the
    // cascade's eight steps: each skips the places still held.
    TraceDocument* second = OpenTraceWindow();
    ASSERT_NE(OpenTraceWindow(), nullptr);
    second->OnCloseDocument();
    Settle();
    for (int i = 0; i < 9; ++i) ASSERT_NE(OpenTraceWindow(), nullptr);
    EXPECT_EQ(Frame().Children().size(), 12u);
    expectDistinct("windows closed and opened");
}

// The first start's places: Chromium (1050×980 at 20,20 by its own choice) lay over the main
// window (1280×860). On the screens people have, the two stand side by side within the free
// area, each wide enough to use.
TEST(WindowPlacesTest, TheMainWindowAndTheBrowserShareTheScreenWithoutOverlapping) {
    const QRect screens[] = {
        QRect(0, 0, 1366, 768),     QRect(0, 0, 1600, 1000),
        QRect(0, 0, 1920, 1080),    QRect(0, 27, 1366, 741),  // a panel at the top
        QRect(1920, 0, 1280, 1024),                           // a second screen to the right
    };
    for (const QRect& screen : screens) {
        SCOPED_TRACE(std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "+" +
                     std::to_string(screen.x()) + "+" + std::to_string(screen.y()));
        const FirstPlaces places = SplitScreen(screen);
        EXPECT_TRUE(screen.contains(places.main));
        EXPECT_TRUE(screen.contains(places.browser));
        EXPECT_FALSE(places.main.intersects(places.browser));
        EXPECT_GE(places.main.width(), 600);
        EXPECT_GE(places.browser.width(), 480);
        EXPECT_LE(places.browser.width(), 1050);
        EXPECT_EQ(places.main.height(), screen.height());
        EXPECT_EQ(places.browser.height(), screen.height());
    }
}

// After "上書き保存" the live trace window was renamed "trace.txt", the log opened from that file
// had the same title, and the window menu listed two "trace.txt" and two "時間計測結果.txt". A
// live window keeps its page's title with the file's name beside it, a file shows its name and
// folder; and a saved timing table opens unwrapped, as the live window shows it.
TEST_F(FramesTest, LiveWindowsAndTheFilesTheyWroteAreToldApart) {
    app->OpenTimingResults();
    TraceDocument* live = OpenTraceWindow();
    ASSERT_NE(live, nullptr);
    browsers.Last()->Fire(TitleChangeEvent{"ページ"});
    // A table as the tracing writes it, with a URL longer than a line of the window.
    for (const std::string& line :
         {trace_lines::TableTop(), trace_lines::TableColumns(), trace_lines::TableRule(),
          trace_lines::PageRow(Sjis("完"), 277, 89,
                               "http://127.0.0.1/index.html?" + std::string(400, 'q')),
          trace_lines::MaxWaitingRow(1)}) {
        app->timingDocument->AppendResultLine(line);
    }
    app->timingDocument->FlushResults();
    const std::string trace = LogPath("trace.txt").string();
    const std::string timing = LogPath("時間計測結果.txt").string();
    ASSERT_TRUE(live->DoSave(trace, true));
    ASSERT_TRUE(app->timingDocument->DoSave(Sjis(timing), true));
    EXPECT_EQ(live->GetTitle(), Sjis("ページ"));
    EXPECT_EQ(live->FirstView()->GetParentFrame()->windowTitle(), QLit("ページ [trace.txt]"));
    EXPECT_EQ(Frame().windowTitle(), QLit("Quorvix - ページ [trace.txt]"));
    EXPECT_EQ(app->timingDocument->FirstView()->GetParentFrame()->windowTitle(),
              QLit("時間計測結果.txt"));

    Document* traceFile = app->OpenDocumentFile(trace);
    Document* timingFile = app->OpenDocumentFile(Sjis(timing));
    ASSERT_NE(traceFile, nullptr);
    ASSERT_NE(timingFile, nullptr);
    const QString folder = QString::fromStdString(LogFolder());
    EXPECT_EQ(traceFile->FirstView()->GetParentFrame()->windowTitle(),
              QStringLiteral("trace.txt (") + folder + QLatin1Char(')'));
    EXPECT_EQ(timingFile->FirstView()->GetParentFrame()->windowTitle(),
              QLit("時間計測結果.txt (") + folder + QLatin1Char(')'));
    // Four windows, four names in the window menu.
    std::set<QString> titles;
    for (MdiChild* child : Frame().Children()) titles.insert(child->windowTitle());
    EXPECT_EQ(titles.size(), 4u);

    // The saved table: one row a line, as in the live window; a trace log still wraps.
    EXPECT_EQ(timingFile->FirstView()->lineWrapMode(),
              app->timingDocument->FirstView()->lineWrapMode());
    EXPECT_EQ(timingFile->FirstView()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(timingFile->FirstView()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    ASSERT_NE(traceFile->FirstView()->ShownFile(), nullptr);
    EXPECT_TRUE(traceFile->FirstView()->ShownFile()->Wrapped());
    EXPECT_EQ(timingFile->FirstView()->ShownFile(), nullptr);
}

// The file and print dialogs said "Look in", "File name", "Save" and "Print" inside a Japanese
// program: Qt's own texts come in Japanese, from Debian's Qt translations.
TEST_F(FramesTest, QtsOwnDialogsSpeakJapanese) {
    ASSERT_TRUE(app->QtTranslated()) << "qt6-translations-l10n is not installed";
    QFileDialog dialog(&Frame(), QLit("開く"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    struct Label {
        const char* name;
        const char* english;
    };
    for (const Label& l : {Label{"lookInLabel", "Look in:"}, Label{"fileNameLabel", "File &name:"},
                           Label{"fileTypeLabel", "Files of type:"}}) {
        SCOPED_TRACE(l.name);
        auto* label = dialog.findChild<QLabel*>(QLatin1String(l.name));
        ASSERT_NE(label, nullptr);
        // One copy of the text: begin() and end() of two temporaries walk off the first.
        const QString text = label->text();
        EXPECT_NE(text, QLatin1String(l.english));
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() >= 0x3000;
        })) << text.toStdString();
    }
    for (const auto& [context, english] :
         {std::pair{"QPrintDialog", "Print"}, std::pair{"QFileDialog", "&Save"},
          std::pair{"QPlatformTheme", "Cancel"}}) {
        EXPECT_NE(QCoreApplication::translate(context, english), QLatin1String(english))
            << context << " " << english;
    }
}

// Printing to a file proposed ~/print.pdf and wrote it readable by all: it proposes the log
// folder, and the file is its owner's alone, as every file that holds traces.
TEST_F(FramesTest, PrintingToAFileProposesTheLogFolderAndIsTheOwnersAlone) {
    TraceDocument* doc = OpenTraceWindow();
    ASSERT_NE(doc, nullptr);
    doc->AppendTraceLine("[全体更新開始] : URL=http://127.0.0.1/");
    doc->FlushTrace();
    const QString target = QString::fromStdString(LogPath("printed.pdf").string());
    QString proposed;
    QueueModalAction([&](QDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_NE(name, nullptr);
        proposed = name->text();
        name->setText(target);
        dialog.accept();
    });
    ASSERT_TRUE(Frame().ExecuteCommand(57607));
    EXPECT_EQ(PendingModalActions(), 0);
    EXPECT_EQ(proposed, QString::fromStdString(LogFolder()) + QStringLiteral("/Quorvix1.pdf"));
    ASSERT_TRUE(QFile::exists(target)) << "no printer but the file one is expected here";
    EXPECT_GT(QFileInfo(target).size(), 0);
    EXPECT_EQ(QFile::permissions(target) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// "ログファイルを開く" on a 100 MB log froze the program for 14 s, and nothing said that a file was
// too large; a FIFO would have blocked it for good. A long file goes in behind a progress dialog
// while the event loop runs (between its slices); a file over the bound, or one that is no regular
// file, is refused in one message and opens no window.
TEST_F(FramesTest, ALongLogOpensBehindProgressAndOneTooLargeIsRefusedInOneMessage) {
    Frame().show();
    const std::filesystem::path log = LogPath("long.txt");
    {
        std::ofstream out(log, std::ios::binary);
        const std::string line = Sjis("[全体更新開始] : URL=http://127.0.0.1:18931/index.html?") +
                                 std::string(40, 'q') + "\r\n";
        for (std::size_t written = 0; written < 3 * kQuietOpenBytes; written += line.size())
            out << line;
        out << "last";
    }
    int ticks = 0;
    bool progressShown = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        progressShown |=
            qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()) != nullptr;
    });
    // Each turn of the event loop: reading and indexing take a few milliseconds a slice.
    timer.start(0);
    Document* opened = app->OpenDocumentFile(log.string());
    timer.stop();
    ASSERT_NE(opened, nullptr);
    EXPECT_GT(ticks, 2) << "the event loop did not run while the file went in";
    EXPECT_TRUE(progressShown);
    const FileView* shown = opened->FirstView()->ShownFile();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->ShownText(shown->LineCount() - 1), QStringLiteral("last"));
    EXPECT_EQ(opened->FirstView()->GetTextCp932(), ReadBytes(log));
    EXPECT_TRUE(prompt.Shown().empty());

    const std::size_t windows = Frame().Children().size();
    const std::filesystem::path large = LogPath("large.txt");
    std::ofstream(large).put('x');
    std::filesystem::resize_file(large, kMaxOpenBytes + 1);  // sparse: nothing is written
    const std::filesystem::path fifo = LogPath("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& [path, says] :
         {std::pair{large, "ﾌｧｲﾙが大きすぎるため開けません (開けるのは256MBまでです)."},
          std::pair{fifo, "ﾄﾞｷｭﾒﾝﾄを開けませんでした."}}) {
        SCOPED_TRACE(path.filename().string());
        prompt.Clear();
        EXPECT_EQ(app->OpenDocumentFile(path.string()), nullptr);
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].text, Sjis(says));
        Settle();
        EXPECT_EQ(Frame().Children().size(), windows);
    }
}
