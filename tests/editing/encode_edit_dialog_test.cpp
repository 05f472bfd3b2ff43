// The encoded-string editor on real widgets, run through EditEncodedValue as the break dialog
// runs it.
#include "gui/editing/encode_edit_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <optional>

#include "core/codec/cp932.h"
#include "fakes/fake_prompt.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"

namespace {

using Dlg = EncodeEditDialog;

Dlg& AsDlg(QDialog& d) { return static_cast<Dlg&>(d); }
QPlainTextEdit* Box(QDialog& d) { return AsDlg(d).Control<QPlainTextEdit>(Dlg::kIdText); }
QCheckBox* LineBreaks(QDialog& d) { return AsDlg(d).Control<QCheckBox>(Dlg::kIdLineBreaks); }
void PressOk(QDialog& d) { AsDlg(d).Control<QPushButton>(kIdOk)->click(); }

const std::string kQuestion = Sjis(
    "エンコードのルールが異なるので、元と同じ様にコード化されません.\r\n変更を有効としますか？");

class EncodeEditTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(PendingModalActions(), 0) << "a dialog that the test answered did not run";
        ClearModalActions();
    }
    FakePrompt prompt;
};

TEST_F(EncodeEditTest, ShowsTheDecodedValueAndEncodesItOnOk) {
    struct Case {
        const char* value;
        char letter;
        bool cookie;
        const char* shown;  // UTF-8, lines joined by '\n'
        bool lineBreaks;    // "改行許可" on opening
        int rulesDiffer;
        const char* stored;  // after OK (and Yes when asked)
    };
    const Case cases[] = {
        {"a+b", ' ', false, "a b", false, 0, "a+b"},
        {"a%20b", ' ', false, "a b", false, 1, "a+b"},
        {"%e3%81%82", 'U', false, "あ", false, 1, "%E3%81%82"},
        {"x%0D%0Ay", ' ', false, "x\ny", true, 0, "x%0D%0Ay"},
        {"b=c", ' ', false, "b=c", false, 1, "b%3Dc"},
        {"x=1&y=2", ' ', true, "x=1\ny=2", false, 0, "x=1&y=2"},
        {"", ' ', false, "", false, 0, ""},
        {"%82%A0", 'S', false, "あ", false, 0, "%82%A0"},
        // UTF-8 shows what the trace shows: each ill-formed part as the mark, nothing swallowed;
        // a well-formed value comes back byte for byte.
        {"%C3abc%E3%81", 'U', false, "?abc?", false, 1, "%3Fabc%3F"},
        {"%E3%81%82%C2%A7x%EF%BD%B1", 'U', false, "あ§xｱ", false, 0, "%E3%81%82%C2%A7x%EF%BD%B1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        prompt.Clear();
        prompt.QueueAnswer(PromptAnswer::Yes);
        int rulesDiffer = -1;
        QueueModalAction([&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), QLit("ｴﾝｺｰﾄﾞ文字列編集"));
            EXPECT_EQ(Box(d)->toPlainText(), QLit(c.shown));
            EXPECT_EQ(LineBreaks(d)->isChecked(), c.lineBreaks);
            EXPECT_EQ(LineBreaks(d)->isEnabled(), !c.cookie);
            EXPECT_TRUE(AsDlg(d)
                            .Control<QRadioButton>(Dlg::kEncodingIds[Dlg::IndexOfLetter(c.letter)])
                            ->isChecked());
            rulesDiffer = AsDlg(d).rulesDiffer;
            PressOk(d);
        });
        std::string value = c.value;
        char letter = c.letter;
        EXPECT_EQ(EditEncodedValue(value, letter, c.cookie, nullptr), 1);
        EXPECT_EQ(rulesDiffer, c.rulesDiffer);
        EXPECT_EQ(value, c.stored);
        EXPECT_EQ(letter, c.letter);
        if (c.rulesDiffer) {
            ASSERT_EQ(prompt.Shown().size(), 1u);
            const PromptRequest& question = prompt.Shown()[0];
            EXPECT_EQ(question.text, kQuestion);
            EXPECT_EQ(question.buttons, PromptButtons::YesNo);
            EXPECT_EQ(question.icon, PromptIcon::Question);
            EXPECT_EQ(question.defaultAnswer, PromptAnswer::No);
        } else {
            EXPECT_TRUE(prompt.Shown().empty());
        }
    }
}

TEST_F(EncodeEditTest, NoToTheQuestionKeepsTheDialogOpenAndCancelChangesNothing) {
    prompt.QueueAnswer(PromptAnswer::No);
    QueueModalAction([&](QDialog& d) {
        PressOk(d);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(prompt.Shown().size(), 1u);
        AsDlg(d).Control<QRadioButton>(Dlg::kEncodingIds[4])->click();
        AsDlg(d).Control<QPushButton>(kIdCancel)->click();
    });
    std::string value = "a%20b";
    char letter = 'E';
    EXPECT_EQ(EditEncodedValue(value, letter, false, nullptr), 0);
    EXPECT_EQ(value, "a%20b");
    EXPECT_EQ(letter, 'E');
}

TEST_F(EncodeEditTest, ChosenCharsetIsWrittenBack) {
    struct Case {
        char before;
        int click;  // radio index
        char after;
    };
    const Case cases[] = {
        {' ', 4, 'U'}, {'S', 1, 'E'}, {'U', 3, 'J'}, {'?', 2, 'S'}, {'E', 0, ' '}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        QueueModalAction([&](QDialog& d) {
            AsDlg(d).Control<QRadioButton>(Dlg::kEncodingIds[c.click])->click();
            PressOk(d);
        });
        std::string value = "abc";
        char letter = c.before;
        EXPECT_EQ(EditEncodedValue(value, letter, false, nullptr), 1);
        EXPECT_EQ(letter, c.after);
        EXPECT_EQ(value, "abc");
    }
}

TEST_F(EncodeEditTest, RadioClickAfterTypingWarnsAndDecodesTheIncomingValueAgain) {
    // "あ" in EUC-JP.
    QueueModalAction([&](QDialog& d) {
        QTest::keyClicks(Box(d), QStringLiteral("zz"));
        AsDlg(d).Control<QRadioButton>(Dlg::kEncodingIds[1])->click();
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].text, Sjis("編集が一度クリアされます"));
        EXPECT_EQ(Box(d)->toPlainText(), QLit("あ"));
        AsDlg(d).Control<QRadioButton>(Dlg::kEncodingIds[1])->click();
        EXPECT_EQ(prompt.Shown().size(), 1u);
        AsDlg(d).Control<QPushButton>(kIdCancel)->click();
    });
    std::string value = "%A4%A2";
    char letter = ' ';
    EXPECT_EQ(EditEncodedValue(value, letter, false, nullptr), 0);
}

TEST_F(EncodeEditTest, EnterInTheTextMakesANewLineAndEscapeCancels) {
    QueueModalAction([](QDialog& d) {
        LineBreaks(d)->click();
        Box(d)->setFocus();
        QTest::keyClicks(Box(d), QStringLiteral("a"));
        QTest::keyClick(Box(d), Qt::Key_Return);
        QTest::keyClicks(Box(d), QStringLiteral("b"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Box(d)->toPlainText(), QStringLiteral("a\nb"));
        PressOk(d);
    });
    std::string value;
    char letter = ' ';
    EXPECT_EQ(EditEncodedValue(value, letter, false, nullptr), 1);
    EXPECT_EQ(value, "a%0D%0Ab");

    QueueModalAction([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_EQ(EditEncodedValue(value, letter, false, nullptr), 0);
    EXPECT_EQ(value, "a%0D%0Ab");
}

TEST_F(EncodeEditTest, RulesDifferIsNotRecomputedByLaterClicks) {
    prompt.QueueAnswer(PromptAnswer::Yes);
    QueueModalAction([&](QDialog& d) {
        EXPECT_EQ(AsDlg(d).rulesDiffer, 0);
        AsDlg(d).Control<QRadioButton>(Dlg::kEncodingIds[4])->click();
        LineBreaks(d)->click();
        EXPECT_EQ(AsDlg(d).rulesDiffer, 0);
        PressOk(d);
        EXPECT_TRUE(prompt.Shown().empty());
    });
    std::string value = "a+b";
    char letter = ' ';
    EXPECT_EQ(EditEncodedValue(value, letter, false, nullptr), 1);
    EXPECT_EQ(letter, 'U');
}

}  // namespace
