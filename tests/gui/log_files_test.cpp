// The trace log files "Mirelo%02d.txt" and the results file: names, CR LF line ends, modes
// switched during the run, a log folder that cannot be prepared or goes while the files are open,
// a disk that fills up.

#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "fakes/fake_os.h"
#include "gui/app_fixture.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_prompt.h"
#include "gui/framework/qt_text.h"
#include "gui/settings/settings_dialog.h"
#include "gui/timing/timing_results_document.h"

using LogFilesTest = AppTest;

namespace {

// A page of three frames, and the event groups of a frame that navigates itself again and again.
FakePage FramesetPage() {
    return MakeFakePage("http://a/top.html", {{"left", "http://a/left.html"},
                                              {"middle", "http://a/middle.html"},
                                              {"right", "http://a/right.html"}});
}

void SelfNavigate(FakeBrowser& browser, const FakePage::Frame& frame, int times) {
    for (int i = 0; i < times; ++i) {
        const std::string url = frame.url + "?" + std::to_string(i);
        browser.FireBeforeNavigate2(frame.dispatch, url);
        browser.FireNavigateComplete2(frame.dispatch, url);
        browser.FireDocumentComplete(frame.dispatch, url);
    }
}

int CountLines(const QString& text, const QString& line) {
    int count = 0;
    for (const QString& l : text.split(QLatin1Char('\n')))
        if (l == line) ++count;
    return count;
}

}  // namespace

// The program's real message boxes, answered through the modal hook: every box that opens is
// counted and its text kept. The first one runs `inside` before it is answered, as events reach
// a box's own loop; a second box that opened inside it would be counted too.
class LogMessagesTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        previous_ = SetPrompt(&qtPrompt_);
    }
    void TearDown() override {
        ClearModalActions();
        SetPrompt(previous_);
        AppTest::TearDown();
    }
    // Answers up to `most` boxes; the first runs `inside` first.
    void AnswerBoxes(int most, std::function<void()> inside) {
        inside_ = std::move(inside);
        for (int i = 0; i < most; ++i) {
            QueueModalAction([this](QDialog& dialog) {
                auto& box = static_cast<QMessageBox&>(dialog);
                boxes.push_back(FromQString(box.text()));
                if (auto run = std::exchange(inside_, nullptr)) run();
                box.button(QMessageBox::Ok)->click();
            });
        }
    }
    std::vector<std::string> boxes;  // CP932

private:
    QtPrompt qtPrompt_;
    Prompt* previous_ = nullptr;
    std::function<void()> inside_;
};

TEST_F(LogFilesTest, TraceLogsAreNamedByWindowNumberAndWrittenWithCrLf) {
    app->TraceMode = 1;
    TraceDocument* first = OpenTraceWindow();
    TraceDocument* second = OpenTraceWindow();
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
    EXPECT_EQ(TraceDocument::LogFileName(100), "Mirelo100.txt");
}

TEST_F(LogFilesTest, TraceModeSwitchedDuringTheRun) {
    TraceDocument* doc = OpenTraceWindow();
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
    TraceDocument* first = OpenTraceWindow();
    TraceDocument* second = OpenTraceWindow();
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

// A results file that misses a line says so for the rest of the run, the lines written after
// included: a batch run then fails and names no results file.
TEST_F(LogFilesTest, AResultsFileThatMissedALineSaysSoAfterwards) {
    enum class Fault { None, FullDisk, Folder };
    for (const Fault fault : {Fault::None, Fault::FullDisk, Fault::Folder}) {
        SCOPED_TRACE(static_cast<int>(fault));
        FakeOs os;
        app->ResultFileName = Sjis("r") + std::to_string(static_cast<int>(fault)) + ".txt";
        const auto path = LogPath(Cp932ToUtf8(app->ResultFileName));
        if (fault == Fault::FullDisk) os.FailWritesAfter(path.string(), 4);
        if (fault == Fault::Folder) std::filesystem::create_directories(path);
        app->ResultMode = 1;
        app->OpenTimingResults();
        ASSERT_NE(app->timingDocument, nullptr);
        app->timingDocument->SetResultFileMode(1);
        for (const char* line : {"row 1", "r2"}) {
            app->AppendResultLine(line);
            app->FlushResults();
        }
        EXPECT_EQ(app->timingDocument->resultFile.LostLines(), fault != Fault::None);
        app->CloseTimingResults();
    }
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
    TraceDocument* doc = OpenTraceWindow();
    app->OpenTimingResults();
    ASSERT_TRUE(doc && app->timingDocument);
    QueueModalAction([](QDialog& dialog) {
        auto* dlg = static_cast<SettingsDialog*>(&dialog);
        dlg->Control<QRadioButton>(SettingsDialog::kIdTraceAuto)->click();
        dlg->Control<QRadioButton>(SettingsDialog::kIdResultAuto)->click();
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

// A log folder that cannot be used, or that goes while the files are open: one message per file
// (the trace log and the results), however many events arrive while the first one shows, and the
// trace goes on in the view.
TEST_F(LogMessagesTest, OneMessagePerFileWhileAFramesetAndASelfNavigatingFrameGoOn) {
    const std::string root = LogFolder() + "/logs";
    const std::string missing = Sjis("ﾛｸﾞﾃﾞｨﾚｸﾄﾘ[") + root + Sjis("]が存在しません.");
    auto removed = [](const std::string& file) {
        return Sjis("ﾛｸﾞﾌｧｲﾙ[") + file + Sjis("]が削除されました.");
    };
    struct Case {
        const char* name;
        std::function<void(FakeOs&)> prepare;  // before any line
        bool removeWhileOpen;
    } cases[] = {
        {"missing", [](FakeOs&) {}, false},
        {"a file", [&](FakeOs&) { std::ofstream(root) << "x"; }, false},
        {"not writable",
         [&](FakeOs& os) {
             std::filesystem::create_directory(root);
             os.StageNotWritable(root);
         },
         false},
        {"removed while open", [&](FakeOs&) { std::filesystem::create_directory(root); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root);
        FakeOs os;
        c.prepare(os);
        boxes.clear();
        app->TraceMode = 1;
        app->ResultMode = 1;
        app->LogRootDir = root;
        app->LogSubDir = c.removeWhileOpen ? 1 : 0;
        app->runFolderName.clear();
        app->OpenTimingResults();
        TraceDocument* doc = OpenTraceWindow();
        ASSERT_NE(doc, nullptr);
        auto browser = browsers.Last();
        const std::string logName = TraceDocument::LogFileName(doc->windowNumber);
        FakePage page = FramesetPage();
        std::string runFolder;
        if (c.removeWhileOpen) {
            browser->LoadPage(page);
            ASSERT_TRUE(doc->HasLogFile() && app->timingDocument->HasResultFile());
            runFolder = root + "/" + app->runFolderName;
            std::filesystem::remove_all(runFolder);
        }

        AnswerBoxes(10, [&] {
            browser->LoadPage(page);
            SelfNavigate(*browser, page.frames[1], 30);
        });
        browser->FireBeforeNavigate2(browser->Self(), "http://a/start.html");
        const std::vector<std::string> expected =
            c.removeWhileOpen
                ? std::vector<std::string>{removed(runFolder + "/" + logName),
                                           removed(runFolder + "/" + app->ResultFileName)}
                : std::vector<std::string>{missing, missing};
        EXPECT_EQ(boxes, expected);
        EXPECT_EQ(PendingModalActions(), 8);
        ClearModalActions();

        // Every event is in the view: the start, the page and its frames, the frame's 30 loads.
        const QString text = doc->FirstView()->toPlainText();
        EXPECT_EQ(CountLines(text, QStringLiteral("----------")),
                  1 + 4 + 30 + (c.removeWhileOpen ? 4 : 0));
        EXPECT_EQ(doc->HasLogFile(), c.removeWhileOpen);
        EXPECT_EQ(app->ResultMode, c.removeWhileOpen ? 1 : 0);
        EXPECT_EQ(app->TraceMode, 1);
        if (c.removeWhileOpen) {
            // The files begin again in the run folder made anew, with what came after.
            const std::vector<std::string> log = SplitLines(ReadBytes(runFolder + "/" + logName));
            ASSERT_GE(log.size(), 2u);
            EXPECT_EQ(log[0], "----------");
            EXPECT_EQ(log[1], "[全体更新開始] : URL=http://a/start.html");
        }
        doc->OnCloseDocument();
        app->CloseTimingResults();
        Settle();
    }
}

// A disk that fills up under a trace: the log keeps whole lines only, one message names the file
// and the reason, the view keeps every line, and a later block that fits is written.
TEST_F(LogFilesTest, AFullDiskLeavesWholeLinesOneMessageAndTheTraceInTheView) {
    FakeOs os;
    app->TraceMode = 1;
    const std::string path = LogPath("Mirelo00.txt").string();
    os.FailWritesAfter(path, 1000);
    TraceDocument* doc = OpenTraceWindow();
    ASSERT_NE(doc, nullptr);
    auto browser = browsers.Last();
    FakePage page = FramesetPage();
    for (int i = 0; i < 10; ++i) browser->LoadPage(page);

    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].text, Sjis("ﾛｸﾞﾌｧｲﾙ[") + path + Sjis("]に書き込みできません.") +
                                          "\nNo space left on device");
    const std::string bytes = ReadBytes(path);
    EXPECT_LE(bytes.size(), 1000u);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // Each line of the file is a line of the view, in order.
    const QStringList view = doc->FirstView()->toPlainText().split(QLatin1Char('\n'));
    qsizetype at = 0;
    for (const std::string& line : SplitLines(bytes)) {
        while (at < view.size() && view[at] != ToQString(Utf8ToCp932(line))) ++at;
        EXPECT_LT(at, view.size()) << line;
    }
    EXPECT_EQ(CountLines(doc->FirstView()->toPlainText(), QStringLiteral("----------")), 40);
    // A block that fits in what is left is written.
    doc->AppendTraceLine("ok");
    doc->FlushTrace();
    EXPECT_EQ(ReadBytes(path), bytes + "ok\r\n");
    EXPECT_EQ(prompt.Shown().size(), 1u);
}
