// The environment settings dialog on real widgets: defaults, enabling rules, validation, the
// browse buttons and the save-and-reopen loop of EditSettings.
#include "gui/settings/settings_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <filesystem>

#include "core/app/app_core.h"
#include "core/app/process_flags.h"
#include "core/codec/cp932.h"
#include "fakes/fake_prompt.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"
#include "gui/settings/folder_select_dialog.h"

namespace {

using Dlg = SettingsDialog;

// Each test owns a fresh folder, AppCore and message recorder. A dialog run blocks its caller, so
// the actions that answer dialogs are queued before Edit is called. They are used in the order in
// which the dialogs open, so the action for an outer dialog goes in before the one for a dialog it
// opens.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test runs with an unusable
        // folder.
        ASSERT_TRUE(dir.isValid());
        root = FromQString(dir.path());
        app.LogRootDir = root;
        app.settingsPath = root + "/Quorvix.ini";
        // CloseSync is a global, not a field of app, so the 0 that one test saves would otherwise
        // reach the next test, where the box is expected to be checked.
        CloseSync = 1;
    }
    void TearDown() override {
        // A non-fatal check, so that the queue is still cleared after a failure and a leftover
        // action cannot answer a dialog of the next test.
        EXPECT_EQ(PendingModalActions(), 0) << "a dialog that the test answered did not run";
        ClearModalActions();
    }

    // Runs EditSettings with the actions queued for its dialog runs.
    int Edit() {
        // The result is 1 once the values are saved and 0 when the dialog is cancelled. The
        // callback runs only for a successful save, which the tests count in applied.
        return EditSettings(app, nullptr, [this] { ++applied; });
    }

    QTemporaryDir dir;
    std::string root;
    AppCore app;
    // Messages raised during a dialog run are recorded here although the fake is never passed in,
    // so it has to be alive while Edit runs. The record grows until Clear is called.
    FakePrompt prompt;
    int applied = 0;
};

// The cast is unchecked: use it only in an action that answers the settings dialog, since the file
// and folder choosers arrive here as QFileDialog.
Dlg& AsDlg(QDialog& d) { return static_cast<Dlg&>(d); }
// click() runs the button's handler before it returns. For a browse button that means Press comes
// back only after the nested chooser has closed.
void Press(QDialog& d, int id) { AsDlg(d).Control<QPushButton>(id)->click(); }

TEST_F(SettingsDialogTest, DefaultsShowManualSavingWithTheResultNameDisabled) {
    app.ResultFileName = Sjis("時間計測結果.txt");
    QueueModalAction([](QDialog& d) {
        Dlg& s = AsDlg(d);
        EXPECT_EQ(s.windowTitle(), QLit("環境設定"));
        EXPECT_TRUE(s.Control<QRadioButton>(Dlg::kIdTraceManual)->isChecked());
        EXPECT_TRUE(s.Control<QRadioButton>(Dlg::kIdResultManual)->isChecked());
        EXPECT_FALSE(s.Control<QRadioButton>(Dlg::kIdTraceAuto)->isChecked());
        EXPECT_FALSE(s.Control<QRadioButton>(Dlg::kIdResultAuto)->isChecked());
        // With manual saving selected, both of these boxes must be usable as well as checked;
        // automatic saving disables them.
        for (int id : {Dlg::kIdTraceCloseNoSave, Dlg::kIdResultCloseNoSave}) {
            EXPECT_TRUE(s.Control<QCheckBox>(id)->isChecked()) << id;
            EXPECT_TRUE(s.Control<QCheckBox>(id)->isEnabled()) << id;
        }
        auto* name = s.Control<QLineEdit>(Dlg::kIdResultFileName);
        EXPECT_FALSE(name->isEnabled());
        EXPECT_EQ(name->text(), QLit("時間計測結果.txt"));
        EXPECT_EQ(s.Control<QComboBox>(Dlg::kIdCookieExpireD)->currentText(), QLit("－－"));
        EXPECT_EQ(s.Control<QComboBox>(Dlg::kIdCookieExpireH)->currentText(), QLit("　１時間"));
        EXPECT_EQ(s.Control<QComboBox>(Dlg::kIdCookieExpireM)->currentText(), QLit("　０分"));
        // The counts fix the valid index ranges: 0 to 10 for days and minutes, 0 to 7 for hours.
        // The save test picks 10 and 7, the last entries.
        EXPECT_EQ(s.Control<QComboBox>(Dlg::kIdCookieExpireD)->count(), 11);
        EXPECT_EQ(s.Control<QComboBox>(Dlg::kIdCookieExpireH)->count(), 8);
        EXPECT_EQ(s.Control<QComboBox>(Dlg::kIdCookieExpireM)->count(), 11);
        EXPECT_EQ(s.Control<QLineEdit>(Dlg::kIdLogLimit)->text(), QStringLiteral("2048"));
        EXPECT_TRUE(s.Control<QCheckBox>(Dlg::kIdCloseSync)->isChecked());
        EXPECT_TRUE(s.Control<QCheckBox>(Dlg::kIdLogSubDir)->isChecked());
        EXPECT_TRUE(s.Control<QCheckBox>(Dlg::kIdDecodeFlag)->isChecked());
        // The run lasts until the dialog is ended, so an action that only looks at the controls
        // has to end it itself.
        s.EndDialog(kIdCancel);
    });
    EXPECT_EQ(Edit(), 0);
    EXPECT_EQ(applied, 0);
}

TEST_F(SettingsDialogTest, SaveModesEnableTheirControls) {
    // Real clicks are used so that the handlers run. The result radios switch the name box and
    // their own check box in opposite directions, and each pair is tried both ways to show that
    // nothing stays stuck.
    QueueModalAction([](QDialog& d) {
        Dlg& s = AsDlg(d);
        s.Control<QRadioButton>(Dlg::kIdResultAuto)->click();
        EXPECT_TRUE(s.Control<QLineEdit>(Dlg::kIdResultFileName)->isEnabled());
        EXPECT_FALSE(s.Control<QCheckBox>(Dlg::kIdResultCloseNoSave)->isEnabled());
        s.Control<QRadioButton>(Dlg::kIdTraceAuto)->click();
        EXPECT_FALSE(s.Control<QCheckBox>(Dlg::kIdTraceCloseNoSave)->isEnabled());
        s.Control<QRadioButton>(Dlg::kIdResultManual)->click();
        EXPECT_FALSE(s.Control<QLineEdit>(Dlg::kIdResultFileName)->isEnabled());
        EXPECT_TRUE(s.Control<QCheckBox>(Dlg::kIdResultCloseNoSave)->isEnabled());
        s.Control<QRadioButton>(Dlg::kIdTraceManual)->click();
        EXPECT_TRUE(s.Control<QCheckBox>(Dlg::kIdTraceCloseNoSave)->isEnabled());
        s.EndDialog(kIdCancel);
    });
    EXPECT_EQ(Edit(), 0);
}

TEST_F(SettingsDialogTest, ModesOutsideTheRadioGroupsSelectNothingAndLeaveTheControls) {
    // Each radio pair stands for the values 0 and 1, so 7 and 2 match no button.
    app.TraceMode = 7;
    app.ResultMode = 2;
    QueueModalAction([](QDialog& d) {
        Dlg& s = AsDlg(d);
        for (int id :
             {Dlg::kIdTraceManual, Dlg::kIdTraceAuto, Dlg::kIdResultManual, Dlg::kIdResultAuto})
            EXPECT_FALSE(s.Control<QRadioButton>(id)->isChecked()) << id;
        EXPECT_TRUE(s.Control<QCheckBox>(Dlg::kIdTraceCloseNoSave)->isEnabled());
        // Manual mode would disable this box. That it is enabled here shows that an unknown mode
        // applies no rule at all instead of falling back to manual.
        EXPECT_TRUE(s.Control<QLineEdit>(Dlg::kIdResultFileName)->isEnabled());
        s.EndDialog(kIdCancel);
    });
    EXPECT_EQ(Edit(), 0);
}

TEST_F(SettingsDialogTest, RefusedValuesKeepTheDialogOpen) {
    std::filesystem::path file = std::filesystem::path(root) / "plain.txt";
    // The temporary QFile closes at the end of the statement and leaves an empty file, which
    // exists but is not a folder.
    QFile(QString::fromStdString(file.string())).open(QIODevice::WriteOnly);
    struct Case {
        const char* what;
        std::string logRoot;  // CP932
        // Makes the action select automatic results and then empty the name box; an empty name is
        // refused in that mode.
        bool autoResultsWithoutName;
        const char* logLimit;
        std::string message;
    };
    const std::string missing = root + "/missing";
    // The path is put between the brackets exactly as typed, so an empty log root gives a message
    // with nothing between them.
    auto rootMessage = [](const std::string& path) {
        return Sjis("ﾛｸﾞﾃﾞｨﾚｸﾄﾘ[") + path + Sjis("]が存在しません.");
    };
    // Each row spoils one value and leaves the others valid, so the message shows which check
    // refused it. The row "20x" proves that the whole text has to be an integer: its leading 20 is
    // not taken.
    const Case cases[] = {
        {"missing log root", missing, false, "2048", rootMessage(missing)},
        {"log root is a file", file.string(), false, "2048", rootMessage(file.string())},
        {"empty log root", "", false, "2048", rootMessage("")},
        {"automatic results without a name", root, true, "2048",
         Sjis("時間計測結果を自動出力する場合には、ﾌｧｲﾙ名を入力して下さい.")},
        {"line limit that is no integer", root, false, "20x", Sjis("整数を入力してください.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the count of one message below would include those of earlier rows.
        prompt.Clear();
        QueueModalAction([&](QDialog& d) {
            Dlg& s = AsDlg(d);
            s.Control<QLineEdit>(Dlg::kIdLogRootDir)->setText(ToQString(c.logRoot));
            s.Control<QLineEdit>(Dlg::kIdLogLimit)->setText(QString::fromLatin1(c.logLimit));
            if (c.autoResultsWithoutName) {
                s.Control<QRadioButton>(Dlg::kIdResultAuto)->click();
                s.Control<QLineEdit>(Dlg::kIdResultFileName)->clear();
            }
            Press(d, kIdOk);
            // The refusal must leave the same dialog on screen, so this is checked before the
            // action cancels it.
            EXPECT_TRUE(s.isVisible());
            ASSERT_EQ(prompt.Shown().size(), 1u);
            EXPECT_EQ(prompt.Shown()[0].text, c.message);
            EXPECT_EQ(prompt.Shown()[0].buttons, PromptButtons::Ok);
            s.EndDialog(kIdCancel);
        });
        EXPECT_EQ(Edit(), 0);
        // A refused value must not reach app, not even the valid ones entered beside it.
        EXPECT_EQ(app.LogRootDir, root);
        EXPECT_EQ(app.LogLimit, 2048);
    }
}

// An automatic results file is written in the log folder: a name that would put it elsewhere
// (or on a line of its own in a message) keeps the dialog open, and nothing is saved.
TEST_F(SettingsDialogTest, AResultFileNameThatIsAPathIsRefused) {
    // The names cover a step to the parent folder, an absolute path, a bare parent reference and a
    // control character.
    for (const char* name : {"../victim.txt", "/tmp/victim.txt", "..", "a\tb.txt"}) {
        SCOPED_TRACE(name);
        prompt.Clear();
        QueueModalAction([&](QDialog& d) {
            Dlg& s = AsDlg(d);
            s.Control<QRadioButton>(Dlg::kIdResultAuto)->click();
            s.Control<QLineEdit>(Dlg::kIdResultFileName)->setText(QString::fromLatin1(name));
            Press(d, kIdOk);
            EXPECT_TRUE(s.isVisible());
            ASSERT_EQ(prompt.Shown().size(), 1u);
            // rfind with position 0 is a prefix test. The message is converted to UTF-8 first
            // because the literals here are UTF-8, and it is checked in two pieces since the
            // refused name stands between them.
            EXPECT_EQ(Cp932ToUtf8(prompt.Shown()[0].text).rfind("ﾌｧｲﾙ名[", 0), 0u)
                << Cp932ToUtf8(prompt.Shown()[0].text);
            EXPECT_NE(Cp932ToUtf8(prompt.Shown()[0].text).find("はﾌｧｲﾙ名に使えません"),
                      std::string::npos);
            s.EndDialog(kIdCancel);
        });
        EXPECT_EQ(Edit(), 0);
        EXPECT_EQ(app.ResultFileName, Sjis("時間計測結果.txt"));
        // The fixture only sets this path and never creates the file, so its absence proves that
        // nothing was saved.
        EXPECT_FALSE(std::filesystem::exists(app.settingsPath));
    }
}

TEST_F(SettingsDialogTest, OkSavesEveryValueToTheNewPathAndAppliesTheSaveModes) {
    // The action touches no control for this value, so it has to come through the save unchanged.
    app.TraceAutoLog = Sjis("そのまま");
    const std::string oldPath = app.settingsPath;
    const std::string newPath = root + "/other.ini";
    QueueModalAction([&](QDialog& d) {
        Dlg& s = AsDlg(d);
        // Every control set below moves away from its default, so a value that is not carried over
        // shows up as the old one.
        s.Control<QCheckBox>(Dlg::kIdCloseSync)->click();
        s.Control<QRadioButton>(Dlg::kIdTraceAuto)->click();
        s.Control<QRadioButton>(Dlg::kIdResultAuto)->click();
        s.Control<QLineEdit>(Dlg::kIdResultFileName)->setText(QLit("結果.txt"));
        // A negative limit is a valid integer and is stored as it is, not clamped.
        s.Control<QLineEdit>(Dlg::kIdLogLimit)->setText(QStringLiteral("-5"));
        s.Control<QLineEdit>(Dlg::kIdSettingsPath)->setText(ToQString(newPath));
        // The combo boxes are stored as indices, not as days, hours or minutes: index 3 of the
        // minutes box ends up as CookieExpireM 3.
        s.Control<QComboBox>(Dlg::kIdCookieExpireD)->setCurrentIndex(10);
        s.Control<QComboBox>(Dlg::kIdCookieExpireH)->setCurrentIndex(7);
        s.Control<QComboBox>(Dlg::kIdCookieExpireM)->setCurrentIndex(3);
        s.Control<QCheckBox>(Dlg::kIdLogSubDir)->click();
        s.Control<QCheckBox>(Dlg::kIdDecodeFlag)->click();
        Press(d, kIdOk);
    });
    EXPECT_EQ(Edit(), 1);
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(prompt.Shown().empty());
    EXPECT_EQ(CloseSync, 0);
    EXPECT_EQ(app.TraceMode, 1);
    EXPECT_EQ(app.ResultMode, 1);
    EXPECT_EQ(app.ResultFileName, Sjis("結果.txt"));
    EXPECT_EQ(app.LogLimit, -5);
    EXPECT_EQ(app.settingsPath, newPath);
    EXPECT_EQ(app.CookieExpireD, 10);
    EXPECT_EQ(app.CookieExpireH, 7);
    EXPECT_EQ(app.CookieExpireM, 3);
    EXPECT_EQ(app.LogSubDir, 0);
    EXPECT_EQ(app.DecodeFlag, 0);
    EXPECT_EQ(app.TraceAutoLog, Sjis("そのまま"));
    EXPECT_TRUE(std::filesystem::exists(newPath));
    // The save goes to the newly typed path alone; the path that was set when the dialog opened is
    // not written as well.
    EXPECT_FALSE(std::filesystem::exists(oldPath));
}

TEST_F(SettingsDialogTest, FailedSaveReopensWithTheValuesJustEntered) {
    // The parent folders do not exist, so the file cannot be created. The typed value itself
    // passes the dialog's checks, and the failure comes only from the save.
    const std::string badPath = root + "/no/such/folder/Quorvix.ini";
    const std::string goodPath = root + "/Quorvix.ini";
    QueueModalAction([&](QDialog& d) {
        AsDlg(d).Control<QLineEdit>(Dlg::kIdSettingsPath)->setText(ToQString(badPath));
        AsDlg(d).Control<QLineEdit>(Dlg::kIdLogLimit)->setText(QStringLiteral("10"));
        Press(d, kIdOk);
    });
    // EditSettings opens the dialog a second time after the failed save, so a second action is
    // needed to answer it.
    QueueModalAction([&](QDialog& d) {
        Dlg& s = AsDlg(d);
        EXPECT_EQ(prompt.Shown().size(), 1u);  // the message of the failed save
        EXPECT_EQ(s.Control<QLineEdit>(Dlg::kIdSettingsPath)->text(), ToQString(badPath));
        EXPECT_EQ(s.Control<QLineEdit>(Dlg::kIdLogLimit)->text(), QStringLiteral("10"));
        s.Control<QLineEdit>(Dlg::kIdSettingsPath)->setText(ToQString(goodPath));
        Press(d, kIdOk);
    });
    EXPECT_EQ(Edit(), 1);
    // The callback ran once for two presses of OK, so the failed attempt did not trigger it.
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(app.LogLimit, 10);
    EXPECT_TRUE(std::filesystem::exists(goodPath));
}

TEST_F(SettingsDialogTest, CancelAfterAFailedSaveKeepsTheValuesUnsaved) {
    const std::string badPath = root + "/no/such/folder/Quorvix.ini";
    QueueModalAction([&](QDialog& d) {
        AsDlg(d).Control<QLineEdit>(Dlg::kIdSettingsPath)->setText(ToQString(badPath));
        AsDlg(d).Control<QLineEdit>(Dlg::kIdLogLimit)->setText(QStringLiteral("10"));
        Press(d, kIdOk);
    });
    // Answers the reopened dialog. Cancelling here ends the loop with 0, although OK was pressed
    // once before.
    QueueModalAction([](QDialog& d) { Press(d, kIdCancel); });
    EXPECT_EQ(Edit(), 0);
    EXPECT_EQ(applied, 0);
    // OK copies the values into app before the file is written, and the later cancel does not roll
    // them back. A caller that gets 0 can therefore still find changed values in app.
    EXPECT_EQ(app.LogLimit, 10);
    EXPECT_EQ(app.settingsPath, badPath);
}

TEST_F(SettingsDialogTest, FolderChooserWritesTheChosenFolderAndKeepsTheCurrentFolder) {
    const QString chosen = dir.path() + QStringLiteral("/logs");
    ASSERT_TRUE(QDir().mkpath(chosen));
    // Taken before any dialog opens, to compare with after the chooser has moved the current
    // folder.
    const std::filesystem::path before = std::filesystem::current_path();
    QueueModalAction([&](QDialog& d) {
        // Returns only after the action queued next has accepted the chooser, so the box can be
        // checked straight away.
        Press(d, Dlg::kIdBrowseLogRoot);
        EXPECT_EQ(AsDlg(d).Control<QLineEdit>(Dlg::kIdLogRootDir)->text(), chosen);
        EXPECT_EQ(std::filesystem::current_path(), before);
        Press(d, kIdOk);
    });
    // Answers the chooser opened from inside the first action, which is why it is queued second.
    QueueModalAction([&](QDialog& d) {
        auto& chooser = static_cast<QFileDialog&>(d);
        EXPECT_EQ(chooser.windowTitle(), QLit("パスの選択"));
        // It starts in the box's folder.
        EXPECT_EQ(QDir(chooser.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        // The process's current folder really changes here, so the check in the first action holds
        // only if it is put back once the chooser closes.
        QDir::setCurrent(chosen);  // browsing may move the current folder
        chooser.setDirectory(chosen);
        d.accept();
    });
    EXPECT_EQ(Edit(), 1);
    EXPECT_EQ(app.LogRootDir, FromQString(chosen));
}

// ChooseFolder is called directly on a bare line edit, so just one action per pass is needed and
// no settings dialog is involved.
TEST_F(SettingsDialogTest, ChosenFolderHasNoTrailingSeparatorButTheRootKeepsIt) {
    const QString logs = dir.path() + QStringLiteral("/logs");
    ASSERT_TRUE(QDir().mkpath(logs));
    struct Case {
        QString choose;
        QString expected;
    };
    // The root is the exception because removing its only separator would leave an empty path.
    for (const Case& c : {Case{logs, logs}, Case{QStringLiteral("/"), QStringLiteral("/")}}) {
        SCOPED_TRACE(qPrintable(c.choose));
        // The box starts with a trailing separator, so a box left untouched would fail the first
        // case.
        QLineEdit box(dir.path() + QLatin1Char('/'));
        QueueModalAction([&](QDialog& d) {
            static_cast<QFileDialog&>(d).setDirectory(c.choose);
            d.accept();
        });
        EXPECT_EQ(ChooseFolder(&box, QFileDialog::Options()), 1);
        EXPECT_EQ(box.text(), c.expected);
    }
}

TEST_F(SettingsDialogTest, FolderChooserCancelledLeavesTheBox) {
    QueueModalAction([&](QDialog& d) {
        Press(d, Dlg::kIdBrowseLogRoot);
        EXPECT_EQ(AsDlg(d).Control<QLineEdit>(Dlg::kIdLogRootDir)->text(), ToQString(root));
        AsDlg(d).EndDialog(kIdCancel);
    });
    // Rejecting the chooser must leave the log root as it was before browsing.
    QueueModalAction([](QDialog& d) { d.reject(); });
    EXPECT_EQ(Edit(), 0);
}

TEST_F(SettingsDialogTest, SettingsFileBrowserPutsTheChosenFullPathIntoTheBox) {
    const QString existing = dir.path() + QStringLiteral("/chosen.txt");
    // The browser accepts only existing files, so the file has to be there before it is selected.
    QFile(existing).open(QIODevice::WriteOnly);
    QueueModalAction([&](QDialog& d) {
        Press(d, Dlg::kIdBrowseSettings);
        EXPECT_EQ(AsDlg(d).Control<QLineEdit>(Dlg::kIdSettingsPath)->text(), existing);
        // Browsing changes just the text in the box. The dialog is then cancelled, so the chosen
        // path is never saved.
        AsDlg(d).EndDialog(kIdCancel);
    });
    QueueModalAction([&](QDialog& d) {
        auto& browser = static_cast<QFileDialog&>(d);
        EXPECT_EQ(browser.nameFilters().size(), 2);
        EXPECT_EQ(browser.fileMode(), QFileDialog::ExistingFile);
        browser.selectFile(existing);
        d.accept();
    });
    EXPECT_EQ(Edit(), 0);
}

TEST_F(SettingsDialogTest, TypedPathsThatShiftJisCannotHoldAreRefusedByName) {
    // The messages are in CP932 themselves and cannot hold the refused letter, so it is written as
    // its code point: é becomes <U+00E9>, twice for "résumé.txt". The log root row gets this
    // message, not the one about a missing folder, and the file name is refused even though manual
    // results leave its box disabled.
    struct Case {
        int box;
        const char* text;
        const char* message;
    } cases[] = {
        {Dlg::kIdSettingsPath, "/tmp/josé/Quorvix.ini",
         "設定保存ﾌｧｲﾙ[/tmp/jos<U+00E9>/Quorvix.ini]にShift-JISで表せない文字があります."},
        {Dlg::kIdLogRootDir, "/tmp/josé",
         "ﾛｸﾞﾃﾞｨﾚｸﾄﾘのﾙｰﾄ[/tmp/jos<U+00E9>]にShift-JISで表せない文字があります."},
        {Dlg::kIdResultFileName, "résumé.txt",
         "ﾌｧｲﾙ名[r<U+00E9>sum<U+00E9>.txt]にShift-JISで表せない文字があります."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prompt.Clear();
        // Kept to show that the refused text does not replace the path in app.
        const std::string before = app.settingsPath;
        QueueModalAction([&](QDialog& d) {
            AsDlg(d).Control<QLineEdit>(c.box)->setText(QString::fromUtf8(c.text));
            Press(d, kIdOk);
            EXPECT_TRUE(d.isVisible());  // still open
            AsDlg(d).EndDialog(kIdCancel);
        });
        EXPECT_EQ(Edit(), 0);
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(Cp932ToUtf8(prompt.Shown()[0].text), c.message);
        EXPECT_EQ(app.settingsPath, before);
    }
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/Quorvix.ini")));
}

TEST_F(SettingsDialogTest, SettingsFileBrowserRefusesAFileThatShiftJisCannotHoldAndOpensAgain) {
    const QString unheld = dir.path() + QString::fromUtf8("/café.ini");
    const QString held = dir.path() + QStringLiteral("/held.ini");
    QFile(unheld).open(QIODevice::WriteOnly);
    QFile(held).open(QIODevice::WriteOnly);
    QueueModalAction([&](QDialog& d) {
        // One press covers both runs of the browser: the first choice is refused with a message,
        // the browser opens again, and the second choice reaches the box.
        Press(d, Dlg::kIdBrowseSettings);
        EXPECT_EQ(AsDlg(d).Control<QLineEdit>(Dlg::kIdSettingsPath)->text(), held);
        AsDlg(d).EndDialog(kIdCancel);
    });
    // The order matters: the refused file has to answer the first run and the accepted one the
    // second.
    for (const QString* file : {&unheld, &held}) {
        // Captures the pointer by value, because the loop variable is gone by the time the action
        // runs, while the two strings it points to live until the end of the test.
        QueueModalAction([file](QDialog& d) {
            // The file-name box takes a chosen file only while it is not being typed in.
            if (QWidget* focus = d.focusWidget()) focus->clearFocus();
            static_cast<QFileDialog&>(d).selectFile(*file);
            d.accept();
        });
    }
    EXPECT_EQ(Edit(), 0);
    // Exactly one message: the second file is accepted silently.
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(Cp932ToUtf8(prompt.Shown()[0].text),
              "ﾌｧｲﾙ[" + FromQString(dir.path()) +
                  "/caf<U+00E9>.ini]にShift-JISで表せない文字があります.\n"
                  "別のﾌｧｲﾙを選んで下さい.");
}

}  // namespace

// The first run's dialog showed the XDG log root cut ("p/ui/home/.local/share/quorvix/logs") and
// opened off-centre, beside its hidden owner: the path boxes show their whole paths, and a dialog
// without a shown owner stands in the middle of the screen.
TEST_F(SettingsDialogTest, PathBoxesShowTheirWholePathsAndTheFirstRunsDialogIsCentred) {
    // Both paths are made long on purpose, so a box of a fixed narrow width would cut them.
    app.LogRootDir = root + "/p/ui/home/.local/share/quorvix/logs";
    app.settingsPath = root + "/p/ui/home/.config/quorvix/Quorvix.ini";
    QueueModalAction([](QDialog& d) {
        Dlg& s = AsDlg(d);
        for (int id : {Dlg::kIdSettingsPath, Dlg::kIdLogRootDir}) {
            SCOPED_TRACE(id);
            auto* box = s.Control<QLineEdit>(id);
            // The text's own advance leaves no room for the edges of the box, hence the extra 8
            // pixels.
            EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text()) + 8);
        }
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The frame geometry includes the window's title bar and borders, so the whole window is
        // centred, not just its contents. Two pixels of slack absorb rounding.
        const QPoint centre = s.frameGeometry().center();
        EXPECT_LE(std::abs(centre.x() - screen.center().x()), 2);
        EXPECT_LE(std::abs(centre.y() - screen.center().y()), 2);
        s.EndDialog(kIdCancel);
    });
    // The owner of the first run's dialog: the main window, not shown yet, at its first size.
    QWidget owner;
    // Its centre is near (640, 430), so on a screen of another size a dialog placed over this
    // hidden owner would miss the screen's centre.
    owner.setGeometry(0, 0, 1280, 860);
    EXPECT_EQ(EditSettings(app, &owner, [] {}), 0);
}
