// Start-up and shut-down on the real application object: the settings file from the command
// line, the timing results before the first trace window, the home page option, the main window
// shown last; a termination signal ending the program without questions, its log complete; the
// launcher's start in the XDG folders, and paths that CP932 cannot hold.

#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "case_name.h"
#include "core/app/process_flags.h"
#include "core/platform/text_file.h"
#include "gui/app_fixture.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_prompt.h"
#include "gui/framework/qt_text.h"
#include "gui/settings/settings_dialog.h"
#include "gui/timing/timing_results_document.h"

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
        app = std::make_unique<QuorvixApp>(argc_, argv_.data());
        app->useChromium = false;
        app->useQtPrompt = false;
        app->watchSignals = false;
        app->windowPlaceFile = (folder_ / "state" / "quorvix" / "main_window_place").string();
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
    std::unique_ptr<QuorvixApp> app;

private:
    std::filesystem::path folder_;
    std::vector<std::string> args_;
    std::vector<char*> argv_;
    int argc_ = 0;
    static inline int serial_ = 0;
};

}  // namespace

TEST_F(StartupTest, StartsWithTheTimingResultsThenTheFirstTraceWindow) {
    const std::string path =
        WriteSettingsFile("my.ini", "TraceDescriptions=0x403F\nBreakPoints=0x1010\nTraceMode=1\n");
    MakeApp({"-p", path, "-home", "http://127.0.0.1:8000/"});
    std::vector<bool> holdingAtFirstBrowser, clickHoldingAtFirstBrowser;
    browsers.onCreate = [&](FakeBrowser&) {
        holdingAtFirstBrowser = browsers.requestHolding;
        clickHoldingAtFirstBrowser = browsers.clickHolding;
    };
    ASSERT_TRUE(app->InitInstance());
    // No break before sending is set: the browsers need not hold their requests. The click break
    // is set, but click tracing is not on before the trace-content dialog switches it on.
    EXPECT_EQ(holdingAtFirstBrowser, std::vector<bool>{false});
    EXPECT_EQ(clickHoldingAtFirstBrowser, std::vector<bool>{false});

    EXPECT_EQ(app->settingsPath, path);
    EXPECT_EQ(app->TraceMode, 1);
    EXPECT_EQ(app->homePage, "http://127.0.0.1:8000/");
    EXPECT_EQ(clickTraceEnabled, 0);  // bit 14 of the file does not switch click tracing on

    ASSERT_NE(app->timingDocument, nullptr);
    EXPECT_EQ(app->timingDocument->GetTitle(), Sjis("時間計測結果.txt"));
    ASSERT_EQ(app->Template(0)->Documents().size(), 1u);
    auto* trace = qobject_cast<TraceDocument*>(app->Template(0)->Documents().front());
    EXPECT_EQ(trace->windowNumber, 0);
    ASSERT_EQ(browsers.Browsers().size(), 1u);
    EXPECT_EQ(browsers.Last()->goHomeCalls, 1);

    MainWindow& frame = *app->MainFrame();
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
    auto* trace = qobject_cast<TraceDocument*>(app->Template(0)->Documents().front());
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

// A message box is open inside a browser event (a log folder that is missing) while the page
// goes on (a frame that navigates itself every few milliseconds): SIGTERM ends the program within
// a second, and no box opens after it.
TEST_F(StartupTest, TerminationSignalWhileAMessageBoxShowsEndsWithinASecond) {
    const std::string path = WriteSettingsFile(
        "my.ini",
        "TraceMode=1\nResultMode=1\nLogRootDir=" + (Folder() / "missing").string() + "\n");
    MakeApp({"-p", path});
    app->watchSignals = true;
    app->useQtPrompt = true;
    ASSERT_TRUE(app->InitInstance());
    auto browser = browsers.Last();
    const FakePage page = MakeFakePage("http://a/top.html", {{"f", "http://a/f.html"}});
    int loads = 0;
    QTimer frameLoads;
    frameLoads.setInterval(5);
    QObject::connect(&frameLoads, &QTimer::timeout, [&] {
        const std::string url = "http://a/f.html?" + std::to_string(++loads);
        browser->FireBeforeNavigate2(page.frames[0].dispatch, url);
        browser->FireDocumentComplete(page.frames[0].dispatch, url);
    });
    int boxes = 0;
    QElapsedTimer sinceSignal;
    for (int i = 0; i < 5; ++i) {
        QueueModalAction([&](QDialog&) {
            if (++boxes > 1) return;
            browser->LoadPage(page);
            frameLoads.start();
            sinceSignal.start();
            std::raise(SIGTERM);
        });
    }
    // The box opens in here, is not answered, and the signal ends it.
    browser->FireBeforeNavigate2(browser->Self(), "http://a/start.html");
    EXPECT_TRUE(WaitFor([&] { return app->AllDocuments().empty(); }, 5000));
    EXPECT_LT(sinceSignal.elapsed(), 1000);
    frameLoads.stop();
    EXPECT_EQ(boxes, 1);
    EXPECT_GT(loads, 0) << "the frame went on loading while the box showed";
    ClearModalActions();
    app->ExitInstance();
}

// SIGTERM at each step of start-up ends it there: in a message box of the settings reader, in
// the first-run dialog, while the first browser starts. Nothing after that step happens: no
// dialog or box after the signal, no browser, no main window.
TEST_F(StartupTest, TerminationSignalAtEachStepOfStartUpEndsItThere) {
    struct Case {
        const char* name;
        std::string settings;  // the -p path
        bool signalInDialog;   // else while the first browser is made
        std::size_t browsers;  // made before the end
    } cases[] = {
        {"message of keys of no setting", WriteSettingsFile("keys.ini", "LogLimt=1\n"), true, 0},
        {"message of a folder as settings file", Folder().string(), true, 0},
        {"first-run dialog", (Folder() / "none.ini").string(), true, 0},
        {"first browser", WriteSettingsFile("ok.ini", ""), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeApp({"-p", c.settings});
        app->watchSignals = true;
        app->useQtPrompt = true;
        int dialogs = 0;
        for (int i = 0; i < 3; ++i) {
            QueueModalAction([&](QDialog&) {
                if (++dialogs == 1 && c.signalInDialog) std::raise(SIGTERM);
            });
        }
        browsers.onCreate = [&](FakeBrowser&) {
            if (!c.signalInDialog) std::raise(SIGTERM);
        };
        EXPECT_FALSE(app->InitInstance());
        EXPECT_EQ(dialogs, c.signalInDialog ? 1 : 0);
        EXPECT_EQ(browsers.Browsers().size(), c.browsers);
        EXPECT_FALSE(app->MainFrame()->isVisible());
        ClearModalActions();
        browsers.onCreate = nullptr;
        app->ExitInstance();
        app.reset();
    }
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

// -p naming a file that Shift-JIS cannot hold: the working folder's Quorvix.ini was read in its
// place, and written when the settings were saved. Now the first-run dialog opens on the defaults
// with no settings file, and the user names one.
TEST_F(StartupTest, AnUnheldSettingsFileHasNoStandInAndTheUserNamesOne) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(Folder());
    const std::string working = WriteSettingsFile("Quorvix.ini", "LogLimit=7\n");
    const std::string before = ReadBytes(working);
    const std::string chosen = (Folder() / "chosen.ini").string();
    MakeApp({"-p", (Folder() / "réglages.ini").string()});
    prompt.QueueAnswer(PromptAnswer::Ok);
    QueueModalAction([&](QDialog& dialog) {
        auto& settings = static_cast<SettingsDialog&>(dialog);
        auto* path = settings.Control<QLineEdit>(SettingsDialog::kIdSettingsPath);
        EXPECT_TRUE(path->text().isEmpty());
        EXPECT_EQ(settings.Control<QLineEdit>(SettingsDialog::kIdLogLimit)->text(), QLit("2048"));
        // Empty, the box is refused; then the user names a file.
        settings.Control<QPushButton>(kIdOk)->click();
        EXPECT_TRUE(settings.isVisible());
        path->setText(ToQString(chosen));
        settings.Control<QPushButton>(kIdOk)->click();
    });
    const bool started = app->InitInstance();
    std::filesystem::current_path(previous);
    ASSERT_TRUE(started);
    EXPECT_EQ(PendingModalActions(), 0);
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_NE(Cp932ToUtf8(prompt.Shown()[0].text).find("設定保存ﾌｧｲﾙを環境設定で指定して下さい."),
              std::string::npos);
    EXPECT_EQ(Cp932ToUtf8(prompt.Shown()[1].text), "設定保存ﾌｧｲﾙを入力して下さい.");
    EXPECT_EQ(app->LogLimit, 2048);
    EXPECT_EQ(ReadBytes(working), before);
    EXPECT_EQ(ReadBytes(chosen).rfind("CloseSync=", 0), 0u);
}

// "-home" went through the older splitter: a quote or a final backslash came back with a
// backslash more, and a character CP932 lacks as '?'. It is read as "-p" is, and kept as given.
TEST_F(StartupTest, TheHomePageIsTheMinusHomeValueAsGiven) {
    const std::string path = WriteSettingsFile("home.ini", "");
    const std::string home = "http://127.0.0.1:8000/é?q=\"x y\"&r=a\\";
    MakeApp({"-home", home, "-p", path});
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(app->homePage, home);
    EXPECT_EQ(app->settingsPath, path);
}

// A settings file over 1 MB is refused; confirming the first-run dialog that follows replaced it.
TEST_F(StartupTest, ARefusedSettingsFileIsKeptWhenTheFirstRunDialogIsConfirmed) {
    const std::string path = (Folder() / "big.ini").string();
    const std::string big(2 * 1024 * 1024, ';');
    std::ofstream(path, std::ios::binary) << big;
    MakeApp({"-p", path});
    QueueModalAction([](QDialog& dialog) {
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("1"));
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    prompt.QueueAnswer(PromptAnswer::Ok);  // the file cannot be read
    prompt.QueueAnswer(PromptAnswer::No);  // and is not replaced
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(PendingModalActions(), 0);
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_EQ(prompt.Shown()[1].buttons, PromptButtons::YesNo);
    EXPECT_NE(prompt.Shown()[1].text.find(path), std::string::npos);
    EXPECT_TRUE(ReadBytes(path) == big);
    EXPECT_TRUE(app->MainFrame()->isVisible());
}

namespace {

namespace fs = std::filesystem;

fs::path Utf8Path(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

unsigned Mode(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Every name below the folder that holds a '?' (what a path with characters CP932 lacks used to
// become).
std::vector<std::string> QuestionMarkNames(const fs::path& folder) {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().find('?') != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

// A start as the user makes it: in a working folder of its own, with $HOME in the test's folder
// and no XDG variables, all put back afterwards.
class UserStartTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        savedFolder_ = fs::current_path();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            savedEnv_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        home_ = Folder() / "home";
        fs::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        fs::current_path(savedFolder_);
        for (const auto& [name, value] : savedEnv_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        ClearModalActions();
        StartupTest::TearDown();
    }
    fs::path Home() const { return home_; }

private:
    fs::path savedFolder_;
    fs::path home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

using Dlg = SettingsDialog;

QLineEdit* Box(QDialog& dialog, int id) { return static_cast<Dlg&>(dialog).Control<QLineEdit>(id); }

// Chooses the folder in the folder chooser and confirms it.
ModalAction Choose(fs::path folder) {
    return [folder](QDialog& dialog) {
        static_cast<QFileDialog&>(dialog).setDirectory(QString::fromStdString(folder.string()));
        dialog.accept();
    };
}

// A working folder, a "-p" value and a folder chosen in the first-run dialog, each with a name
// that CP932 cannot hold: the program names it in a message, goes on with a path it can hold, and
// nothing is ever written under a name with '?'.
struct UnheldCase {
    const char* name;
    const char* workingFolder;   // below the test's folder
    const char* settingsOption;  // below the test's folder; nullptr: no "-p"
    bool chooseUnheldLogRoot;    // in the first-run dialog, the chooser is given a folder "é"
    const char* message;         // what the first message begins with (the path after "[")
    const char* settingsFile;    // where the settings are written, below the test's folder
    const char* logRoot;         // the LogRootDir written, below the test's folder
};

const UnheldCase kUnheldCases[] = {
    {"working folder", "josé", nullptr, false, "作業ﾌｫﾙﾀﾞ[", "home/.config/quorvix/Quorvix.ini",
     "home/.local/share/quorvix/logs"},
    // No stand-in for the file -p names: the dialog's box is empty, and the user names one.
    {"-p value", "work", "é.ini", false, "INIﾌｧｲﾙ[", "work/named.ini", "work"},
    {"chosen folder", "work", nullptr, true, "ﾌｫﾙﾀﾞ[", "work/Quorvix.ini", "logs"},
};

void PrintTo(const UnheldCase& c, std::ostream* out) { *out << c.name; }

class UnheldPathTest : public UserStartTest, public ::testing::WithParamInterface<UnheldCase> {};

TEST_P(UnheldPathTest, IsNamedInAMessageAndNeverWrittenWithAQuestionMark) {
    const UnheldCase& c = GetParam();
    const fs::path working = Folder() / Utf8Path(c.workingFolder);
    fs::create_directories(working);
    fs::create_directories(Folder() / "logs");
    fs::create_directories(Folder() / Utf8Path("é"));
    fs::current_path(working);
    std::vector<std::string> arguments;
    if (c.settingsOption) arguments = {"-p", (Folder() / Utf8Path(c.settingsOption)).string()};
    MakeApp(arguments);

    QueueModalAction([&](QDialog& dialog) {
        if (c.chooseUnheldLogRoot) {
            static_cast<Dlg&>(dialog).Control<QPushButton>(Dlg::kIdBrowseLogRoot)->click();
            EXPECT_EQ(Box(dialog, Dlg::kIdLogRootDir)->text(),
                      QString::fromStdString((Folder() / "logs").string()));
        }
        if (c.settingsOption) {
            EXPECT_TRUE(Box(dialog, Dlg::kIdSettingsPath)->text().isEmpty());
            Box(dialog, Dlg::kIdSettingsPath)
                ->setText(QString::fromStdString((Folder() / c.settingsFile).string()));
        }
        static_cast<Dlg&>(dialog).Control<QPushButton>(kIdOk)->click();
    });
    if (c.chooseUnheldLogRoot) {
        QueueModalAction(Choose(Folder() / Utf8Path("é")));  // refused: the chooser opens again
        QueueModalAction(Choose(Folder() / "logs"));
    }
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(PendingModalActions(), 0);

    ASSERT_FALSE(prompt.Shown().empty());
    const std::string message = Cp932ToUtf8(prompt.Shown().front().text);
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    EXPECT_NE(message.find("<U+00E9>"), std::string::npos) << message;
    EXPECT_NE(message.find("]にShift-JISで表せない文字があります."), std::string::npos) << message;

    const fs::path settings = Folder() / c.settingsFile;
    EXPECT_EQ(app->settingsPath, settings.string());
    const std::string written = ReadBytes(settings);
    EXPECT_NE(written.find("\r\nLogRootDir=" + (Folder() / c.logRoot).string() + "\r\n"),
              std::string::npos)
        << written;
    EXPECT_EQ(QuestionMarkNames(Folder()), std::vector<std::string>{});
    if (c.settingsOption) {
        EXPECT_FALSE(fs::exists(working / "Quorvix.ini"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnheldPathTest, ::testing::ValuesIn(kUnheldCases),
                         [](const auto& param) { return CaseName(param.param.name); });

// The arguments of the desktop entry's Exec line, after the program's name.
std::vector<std::string> LauncherArguments() {
    std::ifstream entry(QUORVIX_SOURCE_DIR "/packaging/org.quorvix.Quorvix.desktop");
    std::string line;
    while (std::getline(entry, line)) {
        if (line.rfind("Exec=", 0) != 0) continue;
        std::istringstream words(line.substr(5));
        std::vector<std::string> arguments;
        for (std::string word; words >> word;) arguments.push_back(word);
        if (!arguments.empty()) arguments.erase(arguments.begin());
        return arguments;
    }
    ADD_FAILURE() << "no Exec line in the desktop entry";
    return {};
}

TEST_F(UserStartTest, LauncherKeepsSettingsAndLogsInTheXdgFolders) {
    fs::current_path("/");  // where a desktop starts its programs
    MakeApp(LauncherArguments());
    QString settingsBox, logRootBox;
    QueueModalAction([&](QDialog& dialog) {
        settingsBox = Box(dialog, Dlg::kIdSettingsPath)->text();
        logRootBox = Box(dialog, Dlg::kIdLogRootDir)->text();
        static_cast<Dlg&>(dialog).Control<QRadioButton>(Dlg::kIdTraceAuto)->click();
        static_cast<Dlg&>(dialog).Control<QPushButton>(kIdOk)->click();
    });
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(PendingModalActions(), 0);
    EXPECT_TRUE(prompt.Shown().empty());

    const fs::path config = Home() / ".config" / "quorvix";
    const fs::path logs = Home() / ".local" / "share" / "quorvix" / "logs";
    EXPECT_EQ(settingsBox.toStdString(), (config / "Quorvix.ini").string());
    EXPECT_EQ(logRootBox.toStdString(), logs.string());
    // Made on this first start, for this user alone.
    for (const fs::path& folder : {config, logs, logs.parent_path()})
        EXPECT_EQ(Mode(folder), 0700u) << folder;
    const std::string settings = ReadBytes(config / "Quorvix.ini");
    EXPECT_NE(settings.find("\r\nLogRootDir=" + logs.string() + "\r\n"), std::string::npos);
    EXPECT_NE(settings.find("\r\nTraceMode=1\r\n"), std::string::npos);

    // The first trace window writes its log into this run's folder below the log root.
    auto* trace = qobject_cast<TraceDocument*>(app->Template(0)->Documents().front());
    trace->AppendTraceLine("----------");
    trace->FlushTrace();
    ASSERT_FALSE(app->runFolderName.empty());
    EXPECT_EQ(ReadBytes(logs / app->runFolderName / "Mirelo00.txt"), "----------\r\n");
    app->ExitInstance();
}

}  // namespace

// At the first start the first trace window was cascaded over the timing results and hid them,
// and the main window came back at its default size whatever the user had made of it: the two
// windows of the start stand side by side, and the main window's place of the last run comes
// back (kept in a file that is the owner's alone).
TEST_F(StartupTest, TheStartsWindowsStandSideBySideAndTheMainWindowComesBackWhereItWas) {
    // The usual mask, under which a folder made without a mode of its own is 0755.
    struct UsualMask {
        mode_t previous = ::umask(022);
        ~UsualMask() { ::umask(previous); }
    } usualMask;
    const std::string path = WriteSettingsFile("my.ini", "");
    MakeApp({"-p", path});
    ASSERT_TRUE(app->InitInstance());
    Settle();
    std::vector<MdiChild*> children = app->MainFrame()->Children();
    ASSERT_EQ(children.size(), 2u);
    const QRect area = app->MainFrame()->MdiArea()->viewport()->rect();
    for (MdiChild* child : children) {
        EXPECT_TRUE(area.contains(child->geometry())) << child->windowTitle().toStdString();
        EXPECT_GE(child->width(), area.width() / 2 - 1);
    }
    EXPECT_FALSE(children[0]->geometry().intersects(children[1]->geometry()));
    EXPECT_EQ(app->MainFrame()->ActiveDocument(), app->Template(0)->Documents().front());
    EXPECT_LT(children[1]->x(), children[0]->x());  // the trace window, the newer, on the left

    // The user's own place, kept when the window closes.
    const QRect own(60, 40, 700, 480);
    app->MainFrame()->setGeometry(own);
    Settle();
    ASSERT_TRUE(app->MainFrame()->close());
    const std::filesystem::path placeFile = app->windowPlaceFile;
    ASSERT_TRUE(std::filesystem::exists(placeFile));
    struct stat st {};
    ASSERT_EQ(::stat(placeFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Both folders it made: quorvix and the missing state folder above it.
    for (const std::filesystem::path& folder :
         {placeFile.parent_path(), placeFile.parent_path().parent_path()}) {
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    app->ExitInstance();
    app.reset();

    MakeApp({"-p", path});
    ASSERT_TRUE(app->InitInstance());
    Settle();
    EXPECT_EQ(app->MainFrame()->geometry(), own);
}
