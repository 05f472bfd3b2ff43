// The dialog base on real widgets: data exchange, refused integers, Escape, modified flags.
#include "gui/framework/dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include "core/codec/cp932.h"
#include "fakes/fake_prompt.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"

namespace {

class SampleDlg : public Dialog {
public:
    SampleDlg() {
        auto* layout = new QVBoxLayout(this);
        for (QWidget* control : std::initializer_list<QWidget*>{text_, number_, lines_, flag_,
                                                                radios_[0], radios_[1], index_})
            layout->addWidget(control);
        index_->addItems({QStringLiteral("a"), QStringLiteral("b")});
        layout->addWidget(AddButton(kIdOk, QStringLiteral("OK"), [this] { OnOK(); }));
    }
    std::string text;
    int number = 0;
    std::string lines;
    int flag = 0;
    int radio = -1;
    int index = -1;
    int initCount = 0;

    QLineEdit* text_ = WithId(new QLineEdit(this), 10);
    QLineEdit* number_ = WithId(new QLineEdit(this), 11);
    QPlainTextEdit* lines_ = WithId(new QPlainTextEdit(this), 12);
    QCheckBox* flag_ = WithId(new QCheckBox(this), 13);
    QRadioButton* radios_[2] = {WithId(new QRadioButton(this), 14),
                                WithId(new QRadioButton(this), 15)};
    QComboBox* index_ = WithId(new QComboBox(this), 16);

protected:
    bool OnInitDialog() override {
        ++initCount;
        return Dialog::OnInitDialog();
    }
    void DoDataExchange(bool save) override {
        DdxText(save, text_, text);
        DdxInt(save, number_, number);
        DdxText(save, lines_, lines);
        DdxCheck(save, flag_, flag);
        DdxRadio(save, {radios_[0], radios_[1]}, radio);
        DdxComboIndex(save, index_, index);
    }
};

TEST(DialogBase, ControlsShowMembersAndOkReadsThemBack) {
    SampleDlg dlg;
    dlg.text = Sjis("ﾃｽﾄ");
    dlg.number = -42;
    dlg.lines = "a\r\nb";
    dlg.flag = 1;
    dlg.radio = 1;
    dlg.index = 0;
    QueueModalAction([](QDialog& d) {
        auto& s = static_cast<SampleDlg&>(d);
        EXPECT_EQ(s.Control<QLineEdit>(10)->text(), QLit("ﾃｽﾄ"));
        EXPECT_EQ(s.Control<QLineEdit>(11)->text(), QStringLiteral("-42"));
        EXPECT_EQ(s.Control<QPlainTextEdit>(12)->toPlainText(), QStringLiteral("a\nb"));
        EXPECT_TRUE(s.Control<QCheckBox>(13)->isChecked());
        EXPECT_TRUE(s.Control<QRadioButton>(15)->isChecked());
        EXPECT_EQ(s.Control<QComboBox>(16)->currentIndex(), 0);
        s.Control<QLineEdit>(11)->setText(QStringLiteral(" 2147483647 "));
        s.Control<QPlainTextEdit>(12)->setPlainText(QStringLiteral("x\ny\n"));
        s.Control<QRadioButton>(14)->click();
        s.Control<QComboBox>(16)->setCurrentIndex(1);
        s.Control<QPushButton>(kIdOk)->click();
    });
    EXPECT_EQ(dlg.DoModal(), kIdOk);
    EXPECT_EQ(dlg.number, 2147483647);
    EXPECT_EQ(dlg.lines, "x\r\ny\r\n");
    EXPECT_EQ(dlg.radio, 0);
    EXPECT_EQ(dlg.index, 1);
}

TEST(DialogBase, NoRadioCheckedIsMinusOneBothWays) {
    SampleDlg dlg;
    dlg.radio = 1;
    QueueModalAction([](QDialog& d) {
        auto& s = static_cast<SampleDlg&>(d);
        s.radio = -1;
        s.UpdateData(false);
        EXPECT_FALSE(s.Control<QRadioButton>(14)->isChecked());
        EXPECT_FALSE(s.Control<QRadioButton>(15)->isChecked());
        s.radio = 5;
        EXPECT_TRUE(s.UpdateData(true));
        EXPECT_EQ(s.radio, -1);
        s.EndDialog(kIdCancel);
    });
    dlg.DoModal();
}

TEST(DialogBase, TextThatIsNoIntegerIsRefusedAndTheDialogStaysOpen) {
    for (const char* text : {"12a", "", "99999999999", "1.5", "--1"}) {
        SCOPED_TRACE(text);
        FakePrompt prompt;
        SampleDlg dlg;
        dlg.number = 7;
        QueueModalAction([text, &prompt](QDialog& d) {
            auto& s = static_cast<SampleDlg&>(d);
            s.Control<QLineEdit>(11)->setText(QString::fromLatin1(text));
            s.Control<QPushButton>(kIdOk)->click();
            EXPECT_TRUE(s.isVisible());
            ASSERT_EQ(prompt.Shown().size(), 1u);
            EXPECT_EQ(prompt.Shown()[0].text, Sjis("整数を入力してください."));
            EXPECT_EQ(s.number, 7);
            s.EndDialog(kIdCancel);
        });
        EXPECT_EQ(dlg.DoModal(), kIdCancel);
    }
}

TEST(DialogBase, EscapeCancelsAndInitRunsOnEveryRun) {
    SampleDlg dlg;
    for (int run = 1; run <= 2; ++run) {
        QueueModalAction([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
        EXPECT_EQ(dlg.DoModal(), kIdCancel);
        EXPECT_EQ(dlg.initCount, run);
    }
}

TEST(DialogBase, ModifiedFlagIsSetByTypingAndClearedWhenTheMemberIsShown) {
    SampleDlg dlg;
    QueueModalAction([](QDialog& d) {
        auto& s = static_cast<SampleDlg&>(d);
        EXPECT_FALSE(Dialog::IsModified(s.text_));
        EXPECT_FALSE(Dialog::IsModified(s.lines_));
        QTest::keyClicks(s.Control<QLineEdit>(10), QStringLiteral("ab"));
        QTest::keyClicks(s.Control<QPlainTextEdit>(12), QStringLiteral("cd"));
        EXPECT_TRUE(Dialog::IsModified(s.text_));
        EXPECT_TRUE(Dialog::IsModified(s.lines_));
        s.UpdateData(false);
        EXPECT_FALSE(Dialog::IsModified(s.text_));
        EXPECT_FALSE(Dialog::IsModified(s.lines_));
        s.EndDialog(kIdOk);
    });
    EXPECT_EQ(dlg.DoModal(), kIdOk);
}

}  // namespace
