// Start-up and shut-down on the real application object: the settings file from the command
// line, the timing results before the first trace window, the home page option, the main window
// shown last; a termination signal ending the program without questions, its log complete.

#include <QMessageBox>
#include <QPushButton>
#include <csignal>
#include <filesystem>

#include "app/process_flags.h"
#include "framework/modal.h"
#include "framework/qt_prompt.h"
#include "framework/qt_text.h"
#include "gui/app_fixture.h"
#include "platform/text_file.h"
#include "timing/lumo_time_doc.h"

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("quorvix-start-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        app.reset();
        std::filesystem::remove_all(folder_);
    }

    // The application with this command line (after the program name), start-up not yet run.
    void MakeApp(std::vector<std::string> arguments) {
        args_ = {"quorvix"};
        args_.insert(args_.end(), arguments.begin(), arguments.end());
        argv_.clear();
        for (std::string& a : args_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        argc_ = static_cast<int>(args_.size());
        app = std::make_unique<CMireloApp>(argc_, argv_.data());
        app->useChromium = false;
        app->useQtPrompt = false;
        app->watchSignals = false;
    }

    // A settings file with the given lines after the defaults' lines (later keys win).
    std::string WriteSettingsFile(const std::string& name, const std::string& extra) {
        std::string path = (folder_ / name).string();
        auto file = OpenTextFile(path, OpenMode::Truncate, false);
        file->Write("LogRootDir=" + folder_.string() + "\nLogSubDir=0\n" + extra);
        file->Flush();
        return path;
    }
    std::filesystem::path Folder() const { return folder_; }

    FakePrompt prompt;
    FakeBrowserFactory browsers;
    std::unique_ptr<CMireloApp> app;

private:
    std::filesystem::path folder_;
    std::vector<std::string> args_;
    std::vector<char*> argv_;
    int argc_ = 0;
    static inline int serial_ = 0;
};

}  // namespace

TEST_F(StartupTest, StartsWithTheTimingResultsThenTheFirstTraceWindow) {
    const std::string path = WriteSettingsFile("my.ini", "TraceDescriptions=0x403F\nTraceMode=1\n");
    MakeApp({"-p", path, "-home", "http://127.0.0.1:8000/"});
    std::vector<bool> holdingAtFirstBrowser;
    browsers.onCreate = [&](FakeBrowser&) { holdingAtFirstBrowser = browsers.requestHolding; };
    ASSERT_TRUE(app->InitInstance());
    // No break before sending is set: the browsers need not hold their requests.
    EXPECT_EQ(holdingAtFirstBrowser, std::vector<bool>{false});

    EXPECT_EQ(app->settingsPath, path);
    EXPECT_EQ(app->TraceMode, 1);
    EXPECT_EQ(app->homePage, "http://127.0.0.1:8000/");
    EXPECT_EQ(clickTraceEnabled, 0);  // bit 14 of the file does not switch click tracing on

    ASSERT_NE(app->timingDocument, nullptr);
    EXPECT_EQ(app->timingDocument->GetTitle(), Sjis("時間計測結果.txt"));
    ASSERT_EQ(app->Template(0)->Documents().size(), 1u);
    auto* trace = qobject_cast<CMireloDoc*>(app->Template(0)->Documents().front());
    EXPECT_EQ(trace->windowNumber, 0);
    ASSERT_EQ(browsers.Browsers().size(), 1u);
    EXPECT_EQ(browsers.Last()->goHomeCalls, 1);

    CMainFrame& frame = *app->MainFrame();
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(frame.CurrentMenuId(), 129);
    // The trace window, opened last, is the active one.
    EXPECT_EQ(frame.ActiveDocument(), trace);
    EXPECT_TRUE(prompt.Shown().empty());

    // The settings are never written at exit.
    const std::string before = ReadBytes(path);
    EXPECT_EQ(app->ExitInstance(), 0);
    EXPECT_EQ(app->firstBrowser, nullptr);
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(StartupTest, AFailedFirstBrowserLeavesTheProgramRunningWithoutATraceWindow) {
    const std::string path = WriteSettingsFile("my.ini", "");
    MakeApp({"-p", path});
    browsers.FailNextCreation();
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(prompt.Shown().size(), 1u);
    EXPECT_TRUE(app->Template(0)->Documents().empty());
    EXPECT_NE(app->timingDocument, nullptr);
    EXPECT_TRUE(app->MainFrame()->isVisible());
}

TEST_F(StartupTest, TerminationSignalClosesEverythingWithoutQuestionsAndCompletesTheLogs) {
    const std::string path = WriteSettingsFile("my.ini",
                                               "TraceMode=1\nTraceCloseNoSave=0\n"
                                               "ResultCloseNoSave=0\n");
    MakeApp({"-p", path});
    app->watchSignals = true;
    ASSERT_TRUE(app->InitInstance());
    auto* trace = qobject_cast<CMireloDoc*>(app->Template(0)->Documents().front());
    trace->AppendTraceLine("----------");
    trace->FlushTrace();
    // Written but not yet flushed when the signal comes.
    trace->AppendTraceLine("last line");
    app->AppendResultLine("row");
    app->FlushResults();
    ASSERT_TRUE(trace->IsModified());

    std::raise(SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return app->AllDocuments().empty(); }));
    EXPECT_FALSE(app->MainFrame()->isVisible());
    EXPECT_TRUE(prompt.Shown().empty());
    EXPECT_EQ(ReadBytes(Folder() / "Mirelo00.txt"), "----------\r\nlast line\r\n");
    EXPECT_EQ(browsers.Last()->quitCalls, 1);
    app->ExitInstance();
}

TEST(QtPrompt, MessageBoxesCarryCaptionButtonsAndAnswer) {
    int argc = 1;
    char name[] = "t";
    char* argv[] = {name, nullptr};
    QApplication qapp(argc, argv);
    QtPrompt qtPrompt;
    PromptRequest request;
    request.text = Sjis("保存しますか?");
    request.caption = "Quorvix";
    request.buttons = PromptButtons::YesNoCancel;
    request.icon = PromptIcon::Warning;
    request.defaultAnswer = PromptAnswer::Yes;

    struct Case {
        QMessageBox::StandardButton press;
        PromptAnswer answer;
    };
    for (Case c :
         {Case{QMessageBox::Yes, PromptAnswer::Yes}, Case{QMessageBox::No, PromptAnswer::No},
          Case{QMessageBox::Cancel, PromptAnswer::Cancel}}) {
        QString caption, text;
        QString defaultButton;
        QueueModalAction([&](QDialog& dialog) {
            auto& box = static_cast<QMessageBox&>(dialog);
            caption = box.windowTitle();
            text = box.text();
            defaultButton = box.defaultButton() ? box.defaultButton()->text() : QString();
            box.button(c.press)->click();
        });
        EXPECT_EQ(qtPrompt.Show(request), c.answer);
        EXPECT_EQ(caption, QLit("Quorvix"));
        EXPECT_EQ(text, QLit("保存しますか?"));
        EXPECT_EQ(defaultButton, QLit("はい(&Y)"));
    }
    // Escape on a question with Yes and No answers No.
    request.buttons = PromptButtons::YesNo;
    QueueModalAction([](QDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(qtPrompt.Show(request), PromptAnswer::No);
}

TEST_F(StartupTest, MissingSettingsFileOpensTheSettingsDialogCancelEndsQuietly) {
    const std::string path = (Folder() / "new.ini").string();
    MakeApp({"-p", path});
    QString caption;
    QueueModalAction([&](QDialog& dialog) {
        caption = dialog.windowTitle();
        dialog.reject();
    });
    EXPECT_FALSE(app->InitInstance());
    EXPECT_EQ(PendingModalActions(), 0);
    EXPECT_EQ(caption, QLit("環境設定"));
    EXPECT_TRUE(prompt.Shown().empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(app->timingDocument, nullptr);
    EXPECT_TRUE(browsers.Browsers().empty());
    EXPECT_FALSE(app->MainFrame()->isVisible());
}

TEST_F(StartupTest, MissingSettingsFileConfirmedWritesItAndStarts) {
    const std::string path = (Folder() / "new.ini").string();
    MakeApp({"-p", path});
    QueueModalAction([](QDialog& dialog) {
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("1"));
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(PendingModalActions(), 0);
    EXPECT_NE(ReadBytes(path), "<missing>");
    EXPECT_NE(app->timingDocument, nullptr);
    EXPECT_EQ(browsers.Browsers().size(), 1u);
    EXPECT_TRUE(app->MainFrame()->isVisible());
}
