// The rules dialog on its real widgets: a rule added and filled in reaches the file and the
// browsers, an unusable rule keeps the dialog open with its reason, the order and deletion hold,
// Cancel changes nothing, and a save that fails opens the dialog again with what was entered.
#include "gui/rules/rules_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/codec/cp932.h"
#include "core/rules/rules_file.h"
#include "core/rules/run_rules.h"
#include "fakes/fake_browser.h"
#include "fakes/fake_prompt.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"

namespace {

// EditRules is handed neither of the fakes, yet the tests read from them what was shown and which
// rules arrived. They are members so that both exist before the dialog runs.
class RulesDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        run.path = dir.path().toStdString() + "/Quorvix.rules.json";
    }
    void TearDown() override {
        // An action still waiting means that a dialog the test expected never opened. It is
        // cleared afterwards so that it cannot answer a dialog of the next test.
        EXPECT_EQ(PendingModalActions(), 0) << "a dialog that the test answered did not run";
        ClearModalActions();
    }
    // The cast is unchecked, so the helpers below may be used only in an action that is answering
    // a RulesDialog.
    static RulesDialog& D(QDialog& d) { return static_cast<RulesDialog&>(d); }
    static void Press(QDialog& d, int id) { D(d).Control<QPushButton>(id)->click(); }
    static void Type(QDialog& d, int id, const char* utf8) {
        auto* box = D(d).Control<QLineEdit>(id);
        box->setText(QLit(utf8));
        // QLineEdit::setText sends textChanged but not textEdited, which Qt keeps for typing by
        // the user. Without this line, code that listens for textEdited would not notice the new
        // text.
        emit box->textEdited(box->text());
    }
    static void Choose(QDialog& d, int id, int index) {
        D(d).Control<QComboBox>(id)->setCurrentIndex(index);
    }
    static RequestRule Named(const std::string& name) {
        RequestRule r;
        r.name = name;
        r.action.kind = RuleActionKind::Block;
        return r;
    }

    // A new folder for each test, deleted together with the fixture, so a test starts without a
    // rules file.
    QTemporaryDir dir;
    FakePrompt prompt;
    FakeBrowserFactory browsers;
    RunRules run;
};

TEST_F(RulesDialogTest, ARuleAddedReachesTheFileAndTheBrowsers) {
    // The action is queued before EditRules is called, because the dialog is modal: the action
    // runs while it is open, and EditRules returns only after it has closed.
    QueueModalAction([](QDialog& d) {
        Press(d, RulesDialog::kIdAdd);
        Type(d, RulesDialog::kIdName, "遅い API");
        Type(d, RulesDialog::kIdUrl, "*/api/*");
        Type(d, RulesDialog::kIdMethods, "GET, POST");
        Type(d, RulesDialog::kIdTypes, "XHR Fetch");
        // The enum value serves as the row of the combo box, so the box must list the actions in
        // the order of RuleActionKind.
        Choose(d, RulesDialog::kIdAction, int(RuleActionKind::Delay));
        Type(d, RulesDialog::kIdDelay, "250");
        Press(d, kIdOk);
    });
    EditRules(run, nullptr);
    ASSERT_EQ(run.rules.size(), 1u);
    const RequestRule& r = run.rules[0];
    EXPECT_EQ(r.name, "遅い API");
    EXPECT_EQ(r.match.url, "*/api/*");
    EXPECT_EQ(r.match.methods, "GET, POST");
    // The single line "XHR Fetch" is split at the space into two types, while the methods above
    // stay one text, as typed.
    EXPECT_EQ(r.match.resourceTypes, (std::vector<std::string>{"XHR", "Fetch"}));
    EXPECT_EQ(r.action.kind, RuleActionKind::Delay);
    EXPECT_EQ(r.action.delayMs, 250);
    // The file is read back and compared with the rules in memory, so a field lost in saving fails
    // here as well.
    EXPECT_EQ(ReadRulesFile(run.path).rules, run.rules);
    ASSERT_TRUE(browsers.rules);
    EXPECT_TRUE(browsers.rules->Armed());
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(RulesDialogTest, AnUnusableRuleKeepsTheDialogOpenWithItsReason) {
    run.rules = {Named("good"), Named("bad")};
    QueueModalAction([this](QDialog& d) {
        D(d).Control<QListWidget>(RulesDialog::kIdList)->setCurrentRow(1);
        Type(d, RulesDialog::kIdUrl, "(unclosed");
        D(d).Control<QCheckBox>(RulesDialog::kIdRegex)->setChecked(true);
        // OK is refused, so the dialog does not close and this same action goes on: it looks at
        // the reason, corrects the pattern and presses OK again.
        Press(d, kIdOk);
        // Still open, on the rule that cannot be used, saying why.
        EXPECT_TRUE(d.isVisible());
        // The wrong rule must be the current one, so that the fields on show are those to correct.
        EXPECT_EQ(D(d).Control<QListWidget>(RulesDialog::kIdList)->currentRow(), 1);
        EXPECT_TRUE(
            D(d).Control<QLabel>(RulesDialog::kIdProblem)->text().contains(QLit("正規表現")));
        ASSERT_EQ(prompt.Shown().size(), 1u);
        // The prompt's text is CP932 and is converted before the search. It has to name the rule.
        EXPECT_NE(Cp932ToUtf8(prompt.Shown()[0].text).find("bad"), std::string::npos);
        Type(d, RulesDialog::kIdUrl, "^https?://ads\\.");
        Press(d, kIdOk);
    });
    EditRules(run, nullptr);
    ASSERT_EQ(run.rules.size(), 2u);
    EXPECT_EQ(run.rules[1].match.url, "^https?://ads\\.");
    EXPECT_EQ(run.rules[1].match.urlKind, RuleUrlKind::Regex);
}

TEST_F(RulesDialogTest, OrderDeletionAndTheOnOffBox) {
    run.rules = {Named("a"), Named("b"), Named("c")};
    QueueModalAction([](QDialog& d) {
        auto* list = D(d).Control<QListWidget>(RulesDialog::kIdList);
        list->setCurrentRow(2);
        Press(d, RulesDialog::kIdUp);  // a c b
        // The selection moves along with the rule, so a second press of Up would go on moving the
        // same one.
        EXPECT_EQ(list->currentRow(), 1);
        list->setCurrentRow(0);
        Press(d, RulesDialog::kIdDelete);  // c b
        // Row 1 is b by now, after the move and the deletion. The tick in the list is the rule's
        // enabled flag, and the checks below expect it only on c.
        list->item(1)->setCheckState(Qt::Unchecked);
        Press(d, kIdOk);
    });
    EditRules(run, nullptr);
    ASSERT_EQ(run.rules.size(), 2u);
    EXPECT_EQ(run.rules[0].name, "c");
    EXPECT_TRUE(run.rules[0].enabled);
    EXPECT_EQ(run.rules[1].name, "b");
    EXPECT_FALSE(run.rules[1].enabled);
}

TEST_F(RulesDialogTest, CancelChangesNothing) {
    run.rules = {Named("kept")};
    QueueModalAction([](QDialog& d) {
        Press(d, RulesDialog::kIdDelete);
        Press(d, kIdCancel);
    });
    EditRules(run, nullptr);
    // The deletion touched only what the dialog was editing; the rules of the run are replaced
    // only after OK. A missing file and no rules at the browsers show that nothing was passed on
    // either.
    ASSERT_EQ(run.rules.size(), 1u);
    EXPECT_EQ(ReadRulesFile(run.path).status, RulesRead::Status::Missing);
    EXPECT_FALSE(browsers.rules);
}

TEST_F(RulesDialogTest, ASaveThatFailsOpensTheDialogAgainWithWhatWasEntered) {
    // The folder does not exist, so writing the file fails although the rule itself is usable.
    run.path = dir.path().toStdString() + "/no-such-folder/Quorvix.rules.json";
    QueueModalAction([](QDialog& d) {
        Press(d, RulesDialog::kIdAdd);
        Type(d, RulesDialog::kIdName, "typed");
        Press(d, kIdOk);
    });
    // A second action for the second opening. The first one is used up when its OK leads to the
    // failed save, and without this one nothing would answer the dialog that comes back.
    QueueModalAction([](QDialog& d) {
        EXPECT_EQ(D(d).Control<QLineEdit>(RulesDialog::kIdName)->text(), QLit("typed"));
        Press(d, kIdCancel);
    });
    EditRules(run, nullptr);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_NE(Cp932ToUtf8(prompt.Shown()[0].text).find("書き込みできません"), std::string::npos);
    // OK was pressed once, but what was entered does not become the rules of the run until it has
    // been saved.
    EXPECT_TRUE(run.rules.empty());
}

}  // namespace
