// The trace log files "Mirelo%02d.txt" and the results file: names, CR LF line ends, modes
// switched during the run, a log folder that cannot be prepared.

#include <QPushButton>
#include <QRadioButton>

#include "framework/modal.h"
#include "gui/app_fixture.h"
#include "settings_ui/settings_dlg.h"
#include "timing/lumo_time_doc.h"

using LogFilesTest = AppTest;

TEST_F(LogFilesTest, TraceLogsAreNamedByWindowNumberAndWrittenWithCrLf) {
    app->TraceMode = 1;
    CMireloDoc* first = OpenTraceWindow();
    CMireloDoc* second = OpenTraceWindow();
    ASSERT_TRUE(first && second);
    // Nothing is opened before the first line.
    EXPECT_EQ(ReadBytes(LogPath("Mirelo00.txt")), "<missing>");

    first->AppendTraceLine("----------");
    // Each line reaches the file at once, before the flush.
    EXPECT_EQ(ReadBytes(LogPath("Mirelo00.txt")), "----------\r\n");
    first->AppendTraceLine("Headers: a\r\nb: c\r\n");
    first->AppendTraceLine("Post: x\ny");
    first->FlushTrace();
    EXPECT_EQ(ReadBytes(LogPath("Mirelo00.txt")),
              "----------\r\nHeaders: a\r\nb: c\r\n\r\nPost: x\r\ny\r\n");
    second->AppendTraceLine(Sjis("[全体更新開始]"));
    second->FlushTrace();
    EXPECT_EQ(ReadBytes(LogPath("Mirelo01.txt")), Sjis("[全体更新開始]") + "\r\n");
    EXPECT_EQ(CMireloDoc::LogFileName(100), "Mirelo100.txt");
}

TEST_F(LogFilesTest, TraceModeSwitchedDuringTheRun) {
    CMireloDoc* doc = OpenTraceWindow();
    ASSERT_NE(doc, nullptr);
    doc->AppendTraceLine("off");
    EXPECT_FALSE(doc->HasLogFile());

    // 0 -> 1: the next line opens the file; a file that exists is continued.
    ASSERT_TRUE(WriteTextFile(LogPath("Mirelo00.txt").string(), "old\r\n"));
    app->TraceMode = 1;
    app->ApplySaveModes();
    doc->AppendTraceLine("on");
    EXPECT_TRUE(doc->HasLogFile());
    // 1 -> 0: the file closes at once.
    app->TraceMode = 0;
    app->ApplySaveModes();
    EXPECT_FALSE(doc->HasLogFile());
    doc->AppendTraceLine("off again");
    doc->FlushTrace();
    EXPECT_EQ(ReadBytes(LogPath("Mirelo00.txt")), "old\r\non\r\n");
    // The view has every line.
    EXPECT_EQ(doc->FirstView()->toPlainText(), QStringLiteral("off\non\noff again\n"));
}

TEST_F(LogFilesTest, UnusableLogFolderStopsThisWindowsLogOnly) {
    app->TraceMode = 1;
    app->ResultMode = 1;
    app->LogRootDir = LogFolder() + "/missing";
    CMireloDoc* first = OpenTraceWindow();
    CMireloDoc* second = OpenTraceWindow();
    first->AppendTraceLine("a");
    first->AppendTraceLine("b");
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].text,
              Sjis("ﾛｸﾞﾃﾞｨﾚｸﾄﾘ[") + LogFolder() + "/missing" + Sjis("]が存在しません."));
    EXPECT_FALSE(first->HasLogFile());
    // Each window meets the failure once, for its own file; the modes stay.
    second->AppendTraceLine("c");
    EXPECT_EQ(prompt.Shown().size(), 2u);
    EXPECT_EQ(app->TraceMode, 1);
    EXPECT_EQ(app->ResultMode, 1);
    // After the folder is usable and the mode set again, the log starts.
    app->LogRootDir = LogFolder();
    first->SetTraceFileMode(1);
    first->AppendTraceLine("d");
    EXPECT_EQ(ReadBytes(LogPath("Mirelo00.txt")), "d\r\n");
}

TEST_F(LogFilesTest, ResultsFileFollowsResultModeAndItsFolder) {
    app->ResultFileName = Sjis("結果.txt");
    app->OpenTimingResults();
    app->AppendResultLine("no file yet");
    EXPECT_FALSE(app->timingDocument->HasResultFile());

    app->ResultMode = 1;
    app->ApplySaveModes();
    app->AppendResultLine("row 1");
    app->AppendResultLine("row\t2");
    const auto path = LogPath(Cp932ToUtf8(Sjis("結果.txt")));
    EXPECT_EQ(ReadBytes(path), "row 1\r\nrow\t2\r\n");

    app->ResultMode = 0;
    app->ApplySaveModes();
    EXPECT_FALSE(app->timingDocument->HasResultFile());
    app->AppendResultLine("not written");

    // A folder that cannot be prepared switches ResultMode off in memory, with one message.
    app->LogRootDir = LogFolder() + "/missing";
    app->ResultMode = 1;
    app->ApplySaveModes();
    app->AppendResultLine("x");
    app->AppendResultLine("y");
    EXPECT_EQ(app->ResultMode, 0);
    EXPECT_EQ(prompt.Shown().size(), 1u);
    app->FlushResults();
    EXPECT_EQ(ReadBytes(path), "row 1\r\nrow\t2\r\n");
}

TEST_F(LogFilesTest, ConfirmedSettingsDialogHandsTheNewModesToOpenWindows) {
    app->settingsPath = LogPath("Quorvix.ini").string();
    CMireloDoc* doc = OpenTraceWindow();
    app->OpenTimingResults();
    ASSERT_TRUE(doc && app->timingDocument);
    QueueModalAction([](QDialog& dialog) {
        auto* dlg = static_cast<CSettingsDlg*>(&dialog);
        dlg->Control<QRadioButton>(CSettingsDlg::kIdTraceAuto)->click();
        dlg->Control<QRadioButton>(CSettingsDlg::kIdResultAuto)->click();
        dlg->Control<QPushButton>(1)->click();
    });
    ASSERT_TRUE(Frame().ExecuteCommand(32777));
    EXPECT_EQ(PendingModalActions(), 0);
    ASSERT_EQ(app->TraceMode, 1);
    EXPECT_EQ(doc->logFileReopen, 1);
    EXPECT_EQ(app->timingDocument->resultFileReopen, 1);
    doc->AppendTraceLine("traced");
    app->AppendResultLine("timed");
    EXPECT_EQ(ReadBytes(LogPath("Mirelo00.txt")), "traced\r\n");
    EXPECT_EQ(ReadBytes(LogPath(Cp932ToUtf8(app->ResultFileName))), "timed\r\n");
}
