// The break dialog on real widgets: tabs, rows, the list buttons, kinds 1 and 2, the modified
// logic of OK and restore; the editor and the name dialog are answered as the user would.
#include "gui/editing/break_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "core/app/app_core.h"
#include "core/codec/cp932.h"
#include "core/trace/navigation_record.h"
#include "fakes/fake_prompt.h"
#include "gui/editing/add_variable_dialog.h"
#include "gui/editing/encode_edit_dialog.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"

namespace {

using Dlg = BreakDialog;

Dlg& AsDlg(QDialog& d) { return static_cast<Dlg&>(d); }
QTabBar* Tabs(QDialog& d) { return AsDlg(d).Control<QTabBar>(Dlg::kIdTabs); }
QTreeWidget* List(QDialog& d) { return AsDlg(d).Control<QTreeWidget>(Dlg::kIdList); }
void Press(QDialog& d, int id) { AsDlg(d).Control<QPushButton>(id)->click(); }
bool Enabled(QDialog& d, int id) { return AsDlg(d).Control(id)->isEnabled(); }

std::vector<std::string> Rows(QDialog& d) {
    std::vector<std::string> rows;
    for (int i = 0; i < List(d)->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = List(d)->topLevelItem(i);
        rows.push_back(FromQString(item->text(0) + QLatin1Char('|') + item->text(1)));
    }
    return rows;
}

void SelectRow(QDialog& d, int row) { List(d)->setCurrentItem(List(d)->topLevelItem(row)); }

// Answers the next encoded-string editor: replace its text (unless null) and press OK.
void QueueEditorOk(const char* text = nullptr) {
    QueueModalAction([text](QDialog& d) {
        auto& editor = static_cast<EncodeEditDialog&>(d);
        if (text)
            editor.Control<QPlainTextEdit>(EncodeEditDialog::kIdText)->setPlainText(QLit(text));
        editor.Control<QPushButton>(kIdOk)->click();
    });
}

class BreakDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        app.settingsPath = FromQString(dir.path()) + "/Quorvix.ini";
        record = std::make_shared<NavigationRecord>(nullptr, nullptr);
        record->url = "http://host/path/a.cgi?x=1&y=2";
        record->urlArguments = "x=1&y=2";
        record->targetFrame = "main";
        record->postData = "a=1&b=2&c=3";
        record->cookies = "flag; b=2";
    }
    void TearDown() override {
        EXPECT_EQ(PendingModalActions(), 0) << "a dialog that the test answered did not run";
        ClearModalActions();
    }
    // Runs a dialog of the given kind on the record with the action, returns its result.
    int Run(int kind, std::function<void(QDialog&)> action) {
        dlg = std::make_unique<Dlg>();
        dlg->record = record;
        dlg->breakKind = kind;
        QueueModalAction(std::move(action));
        return dlg->DoModal();
    }

    QTemporaryDir dir;
    AppCore app;
    FakePrompt prompt;
    std::shared_ptr<NavigationRecord> record;
    std::unique_ptr<Dlg> dlg;
};

TEST_F(BreakDialogTest, TabLabelsAndTheFirstTabWithData) {
    struct Case {
        const char* post;
        const char* arguments;
        const char* cookies;
        std::vector<const char*> labels;
        int selected;
    };
    const Case cases[] = {
        {"", "", "", {"　 Postﾃﾞｰﾀ", "　 Getﾃﾞｰﾀ", "　 Cookieﾃﾞｰﾀ"}, 0},
        {"", "", "a=1", {"　 Postﾃﾞｰﾀ", "　 Getﾃﾞｰﾀ", "○ Cookieﾃﾞｰﾀ"}, 2},
        {"", "q=1", "a=1", {"　 Postﾃﾞｰﾀ", "○ Getﾃﾞｰﾀ", "○ Cookieﾃﾞｰﾀ"}, 1},
        {"p=1", "q=1", "", {"○ Postﾃﾞｰﾀ", "○ Getﾃﾞｰﾀ", "　 Cookieﾃﾞｰﾀ"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        record->postData = c.post;
        record->urlArguments = c.arguments;
        record->cookies = c.cookies;
        Run(Dlg::kBeforeSending, [&](QDialog& d) {
            ASSERT_EQ(Tabs(d)->count(), 3);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(Tabs(d)->tabText(i), QLit(c.labels[i]));
            EXPECT_EQ(Tabs(d)->currentIndex(), c.selected);
            EXPECT_EQ(AsDlg(d).CurrentTab(), c.selected);
            d.reject();
        });
    }
}

TEST_F(BreakDialogTest, OpensWithTheRequestAndRowsOfTheCurrentTab) {
    const int result = Run(Dlg::kBeforeSending, [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QLit("ｻｰﾊﾞ送信前ﾌﾞﾚｲｸ"));
        EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(AsDlg(d).Control<QLineEdit>(Dlg::kIdUrlPath)->text(),
                  QStringLiteral("http://host/path/a.cgi"));
        EXPECT_EQ(AsDlg(d).Control<QLineEdit>(Dlg::kIdTargetFrame)->text(), QStringLiteral("main"));
        EXPECT_TRUE(AsDlg(d).Control<QPlainTextEdit>(Dlg::kIdHeaders)->toPlainText().isEmpty());
        EXPECT_EQ(Rows(d), (std::vector<std::string>{"a|1", "b|2", "c|3"}));
        EXPECT_FALSE(List(d)->topLevelItem(0)->icon(0).isNull());
        EXPECT_EQ(List(d)->headerItem()->text(0), QLit("変数名"));
        EXPECT_EQ(List(d)->headerItem()->text(1), QLit("値"));
        // Switching tabs shows the rows of the new tab.
        Tabs(d)->setCurrentIndex(Dlg::kCookieTab);
        EXPECT_EQ(Rows(d), (std::vector<std::string>{"flag|", "b|2"}));
        Tabs(d)->setCurrentIndex(Dlg::kArgumentTab);
        EXPECT_EQ(Rows(d), (std::vector<std::string>{"x|1", "y|2"}));
        Press(d, kIdOk);
    });
    EXPECT_EQ(result, kIdOk);
    EXPECT_EQ(dlg->modified, 0);
    // Tabs that were only viewed keep their text, even where joining the rows would differ.
    EXPECT_EQ(dlg->cookieText, "flag; b=2");
    EXPECT_EQ(dlg->cookiesModified, 0);
}

TEST_F(BreakDialogTest, EditButtonFollowsTheSelection) {
    record->postData = "";
    Run(Dlg::kBeforeSending, [](QDialog& d) {
        EXPECT_FALSE(Enabled(d, Dlg::kIdEditValue));  // empty list
        Tabs(d)->setCurrentIndex(Dlg::kArgumentTab);
        EXPECT_FALSE(Enabled(d, Dlg::kIdEditValue));
        SelectRow(d, 1);
        EXPECT_TRUE(Enabled(d, Dlg::kIdEditValue));
        Press(d, Dlg::kIdDeleteVariable);
        EXPECT_FALSE(Enabled(d, Dlg::kIdEditValue));
        EXPECT_EQ(Rows(d), (std::vector<std::string>{"x|1"}));
        d.reject();
    });
}

TEST_F(BreakDialogTest, DoubleClickOnARowEditsItsValue) {
    Run(Dlg::kBeforeSending, [](QDialog& d) {
        Tabs(d)->setCurrentIndex(Dlg::kCookieTab);
        QTreeWidget* list = List(d);
        const QRect row = list->visualItemRect(list->topLevelItem(1));
        QueueModalAction([](QDialog& editor) {
            auto& e = static_cast<EncodeEditDialog&>(editor);
            EXPECT_EQ(e.keepPrintable, 1);  // a cookie value
            EXPECT_EQ(e.Control<QPlainTextEdit>(EncodeEditDialog::kIdText)->toPlainText(),
                      QStringLiteral("2"));
            e.Control<QPlainTextEdit>(EncodeEditDialog::kIdText)->setPlainText(QStringLiteral("3"));
            e.Control<QPushButton>(kIdOk)->click();
        });
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        EXPECT_EQ(Rows(d), (std::vector<std::string>{"flag|", "b|3"}));
        Press(d, kIdOk);
    });
    EXPECT_EQ(dlg->cookieText, "flag=; b=3");
    EXPECT_EQ(dlg->cookiesModified, 1);
}

TEST_F(BreakDialogTest, AddInsertsBeforeTheSelectedRowAndOpensTheEditor) {
    const int result = Run(Dlg::kBeforeSending, [](QDialog& d) {
        SelectRow(d, 2);
        QueueModalAction([](QDialog& add) {
            EXPECT_EQ(add.windowTitle(), QLit("変数名の追加"));
            static_cast<AddVariableDialog&>(add)
                .Control<QLineEdit>(AddVariableDialog::kIdName)
                ->setText(QStringLiteral("n"));
            static_cast<AddVariableDialog&>(add).Control<QPushButton>(kIdOk)->click();
        });
        QueueModalAction([](QDialog& editor) {
            auto& e = static_cast<EncodeEditDialog&>(editor);
            EXPECT_TRUE(
                e.Control<QPlainTextEdit>(EncodeEditDialog::kIdText)->toPlainText().isEmpty());
            e.Control<QPlainTextEdit>(EncodeEditDialog::kIdText)
                ->setPlainText(QStringLiteral("v w"));
            e.Control<QPushButton>(kIdOk)->click();
        });
        Press(d, Dlg::kIdAddVariable);
        EXPECT_EQ(Rows(d), (std::vector<std::string>{"a|1", "b|2", "n|v+w", "c|3"}));
        EXPECT_TRUE(List(d)->topLevelItem(2)->icon(0).isNull());
        EXPECT_EQ(Tabs(d)->tabText(0), QLit("■ Postﾃﾞｰﾀ"));

        // Without a selection the name goes to the end; cancelling the editor keeps the row.
        List(d)->clearSelection();
        QueueModalAction([](QDialog& add) {
            static_cast<AddVariableDialog&>(add)
                .Control<QLineEdit>(AddVariableDialog::kIdName)
                ->setText(QStringLiteral("z"));
            static_cast<AddVariableDialog&>(add).Control<QPushButton>(kIdOk)->click();
        });
        QueueModalAction([](QDialog& editor) { editor.reject(); });
        Press(d, Dlg::kIdAddVariable);
        EXPECT_EQ(Rows(d).back(), "z|");
        Press(d, kIdOk);
    });
    EXPECT_EQ(result, kIdOk);
    EXPECT_EQ(dlg->postText, "a=1&b=2&n=v+w&c=3&z=");
    EXPECT_EQ(dlg->modified, 1);
    EXPECT_EQ(dlg->cookiesModified, 0);
}

TEST_F(BreakDialogTest, EmptyNameIsRefused) {
    Run(Dlg::kBeforeSending, [this](QDialog& d) {
        QueueModalAction([](QDialog& add) {
            static_cast<AddVariableDialog&>(add).Control<QPushButton>(kIdOk)->click();
        });
        Press(d, Dlg::kIdAddVariable);
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].text, Sjis("変数名の長さが０バイトです."));
        EXPECT_EQ(Rows(d).size(), 3u);
        EXPECT_EQ(Tabs(d)->tabText(0), QLit("○ Postﾃﾞｰﾀ"));
        d.reject();
    });
}

TEST_F(BreakDialogTest, OkReportsWhatWasChanged) {
    struct Case {
        const char* what;
        std::function<void(QDialog&)> edit;
        int modified;
        int cookiesModified;
    };
    const Case cases[] = {
        {"nothing", [](QDialog&) {}, 0, 0},
        {"URL typed",
         [](QDialog& d) {
             QTest::keyClicks(AsDlg(d).Control<QLineEdit>(Dlg::kIdUrlPath), QStringLiteral("x"));
         },
         1, 0},
        {"target typed",
         [](QDialog& d) {
             QTest::keyClicks(AsDlg(d).Control<QLineEdit>(Dlg::kIdTargetFrame),
                              QStringLiteral("x"));
         },
         1, 0},
        {"header typed",
         [](QDialog& d) {
             QTest::keyClicks(AsDlg(d).Control<QPlainTextEdit>(Dlg::kIdHeaders),
                              QStringLiteral("X-A: 1"));
         },
         1, 0},
        {"a POST row deleted",
         [](QDialog& d) {
             SelectRow(d, 0);
             Press(d, Dlg::kIdDeleteVariable);
         },
         1, 0},
        {"a cookie value confirmed unchanged",
         [](QDialog& d) {
             Tabs(d)->setCurrentIndex(Dlg::kCookieTab);
             SelectRow(d, 0);
             QueueEditorOk();
             Press(d, Dlg::kIdEditValue);
             EXPECT_EQ(Tabs(d)->tabText(2), QLit("■ Cookieﾃﾞｰﾀ"));
         },
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int result = Run(Dlg::kBeforeSending, [&](QDialog& d) {
            c.edit(d);
            Press(d, kIdOk);
        });
        EXPECT_EQ(result, kIdOk);
        EXPECT_EQ(dlg->modified, c.modified);
        EXPECT_EQ(dlg->cookiesModified, c.cookiesModified);
    }
    // The cookie tab confirmed in the editor is rebuilt from its rows.
    EXPECT_EQ(dlg->cookieText, "flag=; b=2");
}

TEST_F(BreakDialogTest, HeadersAndEditedRowsSurviveATabSwitch) {
    Run(Dlg::kBeforeSending, [](QDialog& d) {
        SelectRow(d, 1);
        QueueEditorOk("7");
        Press(d, Dlg::kIdEditValue);
        Tabs(d)->setCurrentIndex(Dlg::kCookieTab);
        Tabs(d)->setCurrentIndex(Dlg::kPostTab);
        EXPECT_EQ(Rows(d), (std::vector<std::string>{"a|1", "b|7", "c|3"}));
        AsDlg(d)
            .Control<QPlainTextEdit>(Dlg::kIdHeaders)
            ->setPlainText(QStringLiteral("A: 1\nB: 2"));
        Press(d, kIdOk);
    });
    EXPECT_EQ(dlg->postText, "a=1&b=7&c=3");
    EXPECT_EQ(dlg->headers, "A: 1\r\nB: 2");
    EXPECT_EQ(dlg->argumentText, "x=1&y=2");
}

TEST_F(BreakDialogTest, KindsAfterReceivingAndLayoutOnlyShowTheRequest) {
    struct Case {
        int kind;
        const char* caption;
    };
    for (const Case& c : {Case{Dlg::kAfterReceiving, "ｻｰﾊﾞ受信直後ﾌﾞﾚｲｸ"},
                          Case{Dlg::kAfterLayout, "ｺﾝﾃﾝﾂ展開直後"}}) {
        SCOPED_TRACE(c.kind);
        const int result = Run(c.kind, [&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), QLit(c.caption));
            for (int id : {Dlg::kIdUrlPath, Dlg::kIdTargetFrame, Dlg::kIdHeaders, kIdCancel,
                           Dlg::kIdRestore})
                EXPECT_FALSE(Enabled(d, id)) << id;
            for (int id :
                 {Dlg::kIdAddVariable, Dlg::kIdDeleteVariable, kIdOk, Dlg::kIdChangeBreakPoints})
                EXPECT_TRUE(Enabled(d, id)) << id;
            SelectRow(d, 0);
            Press(d, Dlg::kIdDeleteVariable);
            Press(d, kIdOk);
        });
        EXPECT_EQ(result, kIdOk);
        EXPECT_EQ(dlg->modified, 0);
        EXPECT_EQ(dlg->cookiesModified, 0);
    }
}

TEST_F(BreakDialogTest, RestoreTakesTheRequestAgainButKeepsTheChosenCharset) {
    record->charset = ' ';
    Run(Dlg::kBeforeSending, [](QDialog& d) {
        SelectRow(d, 0);
        QueueModalAction([](QDialog& editor) {
            auto& e = static_cast<EncodeEditDialog&>(editor);
            e.Control<QRadioButton>(EncodeEditDialog::kEncodingIds[4])->click();
            e.Control<QPlainTextEdit>(EncodeEditDialog::kIdText)->setPlainText(QStringLiteral("9"));
            e.Control<QPushButton>(kIdOk)->click();
        });
        Press(d, Dlg::kIdEditValue);
        Tabs(d)->setCurrentIndex(Dlg::kArgumentTab);
        AsDlg(d).Control<QLineEdit>(Dlg::kIdUrlPath)->setText(QStringLiteral("http://other/"));
        AsDlg(d).Control<QPlainTextEdit>(Dlg::kIdHeaders)->setPlainText(QStringLiteral("A: 1"));
        Press(d, Dlg::kIdRestore);
        EXPECT_EQ(AsDlg(d).Control<QLineEdit>(Dlg::kIdUrlPath)->text(),
                  QStringLiteral("http://host/path/a.cgi"));
        EXPECT_TRUE(AsDlg(d).Control<QPlainTextEdit>(Dlg::kIdHeaders)->toPlainText().isEmpty());
        EXPECT_EQ(Tabs(d)->currentIndex(), Dlg::kArgumentTab);  // the selection stays
        EXPECT_EQ(Rows(d), (std::vector<std::string>{"x|1", "y|2"}));
        EXPECT_EQ(Tabs(d)->tabText(0), QLit("○ Postﾃﾞｰﾀ"));
        Press(d, kIdOk);
    });
    EXPECT_EQ(dlg->modified, 0);
    EXPECT_EQ(dlg->postText, "a=1&b=2&c=3");
    EXPECT_EQ(record->charset, 'U');
}

TEST_F(BreakDialogTest, ChangeBreakPointsKeepsTheDialogOpen) {
    app.BreakPoints = 0x1000;
    Run(Dlg::kBeforeSending, [this](QDialog& d) {
        QueueModalAction([&d](QDialog& points) {
            EXPECT_EQ(points.parentWidget(), &d);
            static_cast<Dialog&>(points).Control<QAbstractButton>(1028)->click();
            static_cast<Dialog&>(points).Control<QPushButton>(kIdOk)->click();
        });
        Press(d, Dlg::kIdChangeBreakPoints);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(app.BreakPoints, 0x1001u);
        Press(d, kIdCancel);
    });
}

TEST_F(BreakDialogTest, TakesTheFocusOnceASecondAfterOpening) {
    Run(Dlg::kBeforeSending, [](QDialog& d) {
        auto* timer = d.findChild<QTimer*>(QString::number(Dlg::kFocusTimerId));
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), Dlg::kFocusDelayMs);
        EXPECT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }, 3000));
        EXPECT_TRUE(d.isActiveWindow());
        d.reject();
    });
}

}  // namespace
