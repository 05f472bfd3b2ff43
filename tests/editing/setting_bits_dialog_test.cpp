// The trace-content and break-point dialogs with their bit mapping and save-and-reopen loop, and
// the two small break dialogs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "core/app/app_core.h"
#include "core/app/process_flags.h"
#include "fakes/fake_browser.h"
#include "fakes/fake_prompt.h"
#include "gui/editing/break_points_dialog.h"
#include "gui/editing/click_break_dialog.h"
#include "gui/editing/trace_contents_dialog.h"
#include "gui/editing/window_break_dialog.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"

namespace {

class SettingBitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        app.settingsPath = FromQString(dir.path()) + "/Quorvix.ini";
        clickTraceEnabled = 0;
    }
    void TearDown() override {
        EXPECT_EQ(PendingModalActions(), 0) << "a dialog that the test answered did not run";
        ClearModalActions();
        clickTraceEnabled = 0;
    }
    QTemporaryDir dir;
    AppCore app;
    FakePrompt prompt;
    FakeBrowserFactory browsers;
};

template <typename D>
D& As(QDialog& d) {
    return static_cast<D&>(d);
}

std::uint32_t TickedTraceBits(TraceContentsDialog& d) {
    std::uint32_t bits = 0;
    for (size_t i = 0; i < TraceContentsDialog::kItemIds.size(); ++i)
        if (d.Control<QCheckBox>(TraceContentsDialog::kItemIds[i])->isChecked()) bits |= 1u << i;
    return bits;
}

TEST_F(SettingBitsTest, TraceContentsMapBitsToBoxesAndBack) {
    using Action = std::function<void(TraceContentsDialog&)>;
    struct Case {
        const char* what;
        std::uint32_t before;
        std::uint32_t ticked;  // the boxes when the dialog opens
        Action action;
        bool ok;
        std::uint32_t after;
        std::int32_t click;
    };
    auto press = [](int id) {
        return [id](TraceContentsDialog& d) { d.Control<QPushButton>(id)->click(); };
    };
    auto tick = [](int index) {
        return [index](TraceContentsDialog& d) {
            d.Control<QCheckBox>(TraceContentsDialog::kItemIds[index])->click();
        };
    };
    const Case cases[] = {
        {"default, send data only", 0x3F, 0x3F, press(TraceContentsDialog::kIdSendDataOnly), true,
         0x3F, 0},
        {"send data only clears other ticks", 0x8041, 0x8041,
         press(TraceContentsDialog::kIdSendDataOnly), true, 0x3F, 0},
        {"select all, the hidden click box too", 0x3F, 0x3F,
         press(TraceContentsDialog::kIdSelectAll), true, 0x1FFFF, 1},
        {"meaningless bits cleared", 0x20000, 0, [](TraceContentsDialog&) {}, true, 0, 0},
        {"cancel keeps meaningless bits", 0x20000, 0, [](TraceContentsDialog&) {}, false, 0x20000,
         0},
        {"the status box is bit 0x10000", 0x10040, 0x10040, [](TraceContentsDialog&) {}, true,
         0x10040, 0},
        {"a tick of the status box", 0x3F, 0x3F, tick(16), true, 0x1003F, 0},
        {"hidden click bit survives", 0x4000, 0x4000, [](TraceContentsDialog&) {}, true, 0x4000, 1},
        {"a tick of the last box", 0x3F, 0x3F, tick(15), true, 0x803F, 0},
        {"cancel after ticking", 0x3F, 0x3F, tick(7), false, 0x3F, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.TraceDescriptions = c.before;
        clickTraceEnabled = 0;
        QueueModalAction([&](QDialog& d) {
            auto& t = As<TraceContentsDialog>(d);
            EXPECT_EQ(t.windowTitle(), QLit("ﾄﾚｰｽ内容の設定"));
            EXPECT_EQ(TickedTraceBits(t), c.ticked);
            EXPECT_TRUE(t.Control<QCheckBox>(1029)->isHidden());
            // The status follows the reception, in its group.
            auto* status = t.Control<QCheckBox>(TraceContentsDialog::kItemIds[16]);
            EXPECT_EQ(status->text(), QLit("(&F)ｽﾃｰﾀｽ"));
            auto* group = qobject_cast<QGroupBox*>(status->parentWidget());
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->title(), QLit("ｻｰﾊﾞからの受信完了直後:"));
            c.action(t);
            t.Control<QPushButton>(c.ok ? kIdOk : kIdCancel)->click();
        });
        EditTraceDescriptions(app, nullptr);
        EXPECT_EQ(app.TraceDescriptions, c.after);
        EXPECT_EQ(clickTraceEnabled, c.click);
    }
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(SettingBitsTest, BreakPointsMapBitsToBoxesAndBack) {
    struct Case {
        const char* what;
        std::uint32_t before;
        std::vector<int> ticked;  // visible boxes ticked on opening
        int tick;                 // box to click, 0 for none
        bool ok;
        std::uint32_t after;
    };
    const Case cases[] = {
        {"parent frame only, then before sending", 0x1000, {1035}, 1028, true, 0x1001},
        {"every meaningful bit kept, others cleared",
         0xFFFFFFFF,
         {1028, 1029, 1030, 1031, 1035},
         0,
         true,
         0x101F},
        {"cancel keeps the value", 0x1000, {1035}, 1030, false, 0x1000},
        {"unticking the parent-frame box", 0x1002, {1029, 1035}, 1035, true, 0x0002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.BreakPoints = c.before;
        QueueModalAction([&](QDialog& d) {
            auto& b = As<BreakPointsDialog>(d);
            EXPECT_EQ(b.windowTitle(), QLit("ﾌﾞﾚｲｸﾎﾟｲﾝﾄの設定"));
            EXPECT_TRUE(b.Control<QCheckBox>(1032)->isHidden());
            std::vector<int> ticked;
            for (int id : {1028, 1029, 1030, 1031, 1035})
                if (b.Control<QCheckBox>(id)->isChecked()) ticked.push_back(id);
            EXPECT_EQ(ticked, c.ticked);
            if (c.tick) b.Control<QCheckBox>(c.tick)->click();
            b.Control<QPushButton>(c.ok ? kIdOk : kIdCancel)->click();
        });
        const size_t told = browsers.requestHolding.size();
        EditBreakPoints(app, nullptr);
        EXPECT_EQ(app.BreakPoints, c.after);
        // Whether requests may be held follows a break before sending, set or cleared.
        if (c.ok) {
            ASSERT_EQ(browsers.requestHolding.size(), told + 1);
            EXPECT_EQ(browsers.requestHolding.back(), (c.after & break_bits::kBeforeSend) != 0);
        } else {
            EXPECT_EQ(browsers.requestHolding.size(), told);
        }
    }
}

// Clicks are held in their pages only while a break on a click is set and click tracing is on,
// whichever of the two dialogs changes that.
TEST_F(SettingBitsTest, ClickHoldingFollowsTheClickBreakWithClickTracingOn) {
    struct Case {
        const char* what;
        std::uint32_t trace, breaks;
        std::int32_t clickTrace;  // clickTraceEnabled before
        bool traceDialog;         // the trace-content dialog runs, else the break-point dialog
        std::function<void(Dialog&)> action;
        bool holding;
    };
    auto tick = [](int id, bool on) {
        return [id, on](Dialog& d) { d.Control<QCheckBox>(id)->setChecked(on); };
    };
    const Case cases[] = {
        {"click break set with click tracing on", 0x4000, 0x1000, 1, false, tick(1032, true), true},
        {"click break set without click tracing", 0x3F, 0x1000, 0, false, tick(1032, true), false},
        {"click break set, the click item read from the file only", 0x4000, 0x1000, 0, false,
         tick(1032, true), false},
        {"click break cleared", 0x4000, 0x1010, 1, false, tick(1032, false), false},
        {"click tracing on by selecting all", 0x3F, 0x1010, 0, true,
         [](Dialog& d) { d.Control<QPushButton>(TraceContentsDialog::kIdSelectAll)->click(); },
         true},
        {"click tracing off", 0x4000, 0x1010, 1, true, tick(1029, false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.TraceDescriptions = c.trace;
        app.BreakPoints = c.breaks;
        clickTraceEnabled = c.clickTrace;
        QueueModalAction([&](QDialog& d) {
            c.action(As<Dialog>(d));
            As<Dialog>(d).Control<QPushButton>(kIdOk)->click();
        });
        const size_t told = browsers.clickHolding.size();
        if (c.traceDialog) {
            EditTraceDescriptions(app, nullptr);
        } else {
            EditBreakPoints(app, nullptr);
        }
        ASSERT_EQ(browsers.clickHolding.size(), told + 1);
        EXPECT_EQ(browsers.clickHolding.back(), c.holding);
    }
}

TEST_F(SettingBitsTest, FailedSaveReopensWithTheValuesJustEntered) {
    app.settingsPath = FromQString(dir.path()) + "/missing/Quorvix.ini";
    app.TraceDescriptions = 0x3F;
    QueueModalAction([](QDialog& d) {
        As<TraceContentsDialog>(d).Control<QPushButton>(TraceContentsDialog::kIdSelectAll)->click();
        As<TraceContentsDialog>(d).Control<QPushButton>(kIdOk)->click();
    });
    QueueModalAction([&](QDialog& d) {
        auto& t = As<TraceContentsDialog>(d);
        EXPECT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(TickedTraceBits(t), 0x1FFFFu);
        t.Control<QPushButton>(kIdCancel)->click();
    });
    EditTraceDescriptions(app, nullptr);
    // Cancelled after the failed save: the values entered stay in memory, unsaved.
    EXPECT_EQ(app.TraceDescriptions, 0x1FFFFu);
    EXPECT_EQ(clickTraceEnabled, 1);

    app.BreakPoints = 0x1000;
    QueueModalAction([](QDialog& d) {
        As<BreakPointsDialog>(d).Control<QCheckBox>(1028)->click();
        As<BreakPointsDialog>(d).Control<QPushButton>(kIdOk)->click();
    });
    QueueModalAction([&](QDialog& d) {
        EXPECT_TRUE(As<BreakPointsDialog>(d).Control<QCheckBox>(1028)->isChecked());
        app.settingsPath = FromQString(dir.path()) + "/Quorvix.ini";
        As<BreakPointsDialog>(d).Control<QPushButton>(kIdOk)->click();
    });
    EditBreakPoints(app, nullptr);
    EXPECT_EQ(app.BreakPoints, 0x1001u);
    EXPECT_EQ(prompt.Shown().size(), 2u);
}

TEST_F(SettingBitsTest, SmallBreakDialogsAnswerEscapeAndTheirButtons) {
    struct Case {
        const char* what;
        bool window;
        std::function<void(QDialog&)> action;
        int result;
    };
    const Case cases[] = {
        {"window: continue", true,
         [](QDialog& d) { As<Dialog>(d).Control<QPushButton>(kIdOk)->click(); }, kIdOk},
        {"window: stop", true,
         [](QDialog& d) { As<Dialog>(d).Control<QPushButton>(kIdAbort)->click(); }, kIdCancel},
        {"window: Escape stops", true, [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
         kIdCancel},
        {"window: Enter continues", true, [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); },
         kIdOk},
        {"click: continue", false,
         [](QDialog& d) { As<Dialog>(d).Control<QPushButton>(kIdOk)->click(); }, kIdOk},
        {"click: Escape continues", false, [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
         kIdOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QueueModalAction(c.action);
        int result = 0;
        if (c.window) {
            WindowBreakDialog dlg;
            EXPECT_EQ(dlg.windowTitle(), QLit("ｳｨﾝﾄﾞｳ生成ﾌﾞﾚｲｸ"));
            result = dlg.DoModal();
        } else {
            ClickBreakDialog dlg;
            EXPECT_EQ(dlg.windowTitle(), QLit("ｸﾘｯｸｲﾍﾞﾝﾄﾌﾞﾚｲｸ"));
            EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("2")), nullptr);
            result = dlg.DoModal();
        }
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(SettingBitsTest, ChangeBreakPointsButtonEditsThemWithTheBreakDialogAsOwner) {
    for (bool window : {true, false}) {
        SCOPED_TRACE(window ? "window break" : "click break");
        app.BreakPoints = 0x1000;
        QDialog* breakDialog = nullptr;
        QueueModalAction([&](QDialog& d) {
            breakDialog = &d;
            As<Dialog>(d).Control<QPushButton>(1036)->click();
            EXPECT_TRUE(d.isVisible());  // the break dialog stays open
            EXPECT_EQ(app.BreakPoints, 0x1008u);
            As<Dialog>(d).Control<QPushButton>(kIdOk)->click();
        });
        QueueModalAction([&](QDialog& d) {
            EXPECT_EQ(d.parentWidget(), breakDialog);
            As<BreakPointsDialog>(d).Control<QCheckBox>(1031)->click();
            As<BreakPointsDialog>(d).Control<QPushButton>(kIdOk)->click();
        });
        if (window) {
            WindowBreakDialog dlg;
            EXPECT_EQ(dlg.DoModal(), kIdOk);
        } else {
            ClickBreakDialog dlg;
            EXPECT_EQ(dlg.DoModal(), kIdOk);
        }
    }
}

}  // namespace
