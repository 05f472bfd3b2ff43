// "通信速度の制限(&N)..." of a trace window on the real widgets: its place in the ﾄﾚｰｽ menu, the
// dialog that opens on the window's network, what each answer gives the window's browser and its
// title, the title after the page's own title changes, and a popup of a limited window.

#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>

#include "gui/app_fixture.h"
#include "gui/framework/edit_view.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"
#include "gui/res/resource_ids.h"
#include "gui/trace/network_throttle_dialog.h"
#include "gui/trace/trace_event_sink.h"

namespace {

using NetworkThrottleTest = AppTest;
using Dlg = NetworkThrottleDialog;

// What the test does in the dialog: the radio to click, the figures to type (for ｶｽﾀﾑ), OK or
// Cancel; and what it finds there when it opens.
struct Answer {
    int radio;
    int latency = 0, down = 0, up = 0;
    bool ok = true;
};

void AnswerDialog(const Answer& a, int* checkedAtOpen = nullptr) {
    QueueModalAction([=](QDialog& d) {
        auto* dialog = qobject_cast<NetworkThrottleDialog*>(&d);
        ASSERT_NE(dialog, nullptr) << "not the network's dialog";
        EXPECT_EQ(dialog->windowTitle(), QLit("通信速度の制限"));
        for (int id = Dlg::kIdNone; id <= Dlg::kIdCustom; ++id) {
            auto* radio = dialog->Control<QRadioButton>(id);
            if (radio && radio->isChecked() && checkedAtOpen) *checkedAtOpen = id;
        }
        auto* latency = dialog->Control<QSpinBox>(Dlg::kIdLatency);
        ASSERT_NE(latency, nullptr);
        // The figures are the user's only for ｶｽﾀﾑ.
        EXPECT_EQ(latency->isEnabled(), dialog->Control<QRadioButton>(Dlg::kIdCustom)->isChecked());
        auto* radio = dialog->Control<QRadioButton>(a.radio);
        ASSERT_NE(radio, nullptr) << a.radio;
        radio->click();
        EXPECT_EQ(latency->isEnabled(), a.radio == Dlg::kIdCustom);
        if (a.radio == Dlg::kIdCustom) {
            latency->setValue(a.latency);
            dialog->Control<QSpinBox>(Dlg::kIdDownKbit)->setValue(a.down);
            dialog->Control<QSpinBox>(Dlg::kIdUpKbit)->setValue(a.up);
        }
        dialog->Control<QPushButton>(a.ok ? kIdOk : kIdCancel)->click();
    });
}

QString TitleOf(TraceDocument* doc) {
    MdiChild* child = doc->FirstView() ? doc->FirstView()->GetParentFrame() : nullptr;
    return child ? child->windowTitle() : QString();
}

TEST_F(NetworkThrottleTest, TheCommandStandsInTheTraceMenuWithItsTexts) {
    TraceDocument* doc = OpenTraceWindow();
    ASSERT_NE(doc, nullptr);
    QMenu* trace = Frame().Menus(kIdrDocumentType)[2];
    EXPECT_EQ(trace->title(), QLit("ﾄﾚｰｽ(&T)"));
    QAction* action = Frame().CommandAction(kIdNetworkThrottle);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(trace->actions().contains(action));
    // Without a window there is no network of one to limit.
    QMenu* bare = Frame().Menus(kIdrMainFrame)[1];
    EXPECT_EQ(bare->title(), QLit("ﾄﾚｰｽ(&T)"));
    EXPECT_FALSE(bare->actions().contains(action));
    EXPECT_EQ(action->text(), QLit("通信速度の制限(&N)..."));
    EXPECT_EQ(action->statusTip(), QLit("このｳｨﾝﾄﾞｳの通信速度を制限"));
    EXPECT_EQ(action->toolTip(), QLit("通信速度の制限"));
    EXPECT_TRUE(RouteUpdate({doc}, kIdNetworkThrottle).enabled);
    // A window without a browser has no network to limit.
    doc->sink.reset();
    EXPECT_FALSE(RouteUpdate({doc}, kIdNetworkThrottle).enabled);
}

TEST_F(NetworkThrottleTest, EachAnswerGoesToTheWindowsBrowserAndTitle) {
    TraceDocument* other = OpenTraceWindow();
    TraceDocument* doc = OpenTraceWindow();
    ASSERT_TRUE(other && doc);
    FakeBrowser& browser = *browsers.Last();
    const QString plain = TitleOf(doc);
    ASSERT_FALSE(plain.isEmpty());
    struct Case {
        Answer answer;
        int checkedAtOpen;  // what the dialog shows first: the window's network so far
        std::optional<NetworkThrottle> network;
        const char* note;  // after the title; "" for none
    } cases[] = {
        {{Dlg::kIdFirstPreset + 1}, Dlg::kIdNone, ParseThrottle("slow-3g"), " (通信制限: 低速3G)"},
        // Cancel leaves it as it was, and the browser is not asked again.
        {{Dlg::kIdFirstPreset, 0, 0, 0, false},
         Dlg::kIdFirstPreset + 1,
         ParseThrottle("slow-3g"),
         " (通信制限: 低速3G)"},
        {{Dlg::kIdCustom, 300, 1600, 0},
         Dlg::kIdFirstPreset + 1,
         ParseThrottle("300,1600,0"),
         " (通信制限: ｶｽﾀﾑ 300ms 1600/-kbit/s)"},
        {{Dlg::kIdFirstPreset}, Dlg::kIdCustom, ParseThrottle("offline"), " (通信制限: ｵﾌﾗｲﾝ)"},
        {{Dlg::kIdFirstPreset + 2},
         Dlg::kIdFirstPreset,
         ParseThrottle("fast-3g"),
         " (通信制限: 高速3G)"},
        {{Dlg::kIdNone}, Dlg::kIdFirstPreset + 2, std::nullopt, ""},
    };
    std::size_t asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.note) + (c.answer.ok ? "" : " cancelled"));
        int checked = -1;
        AnswerDialog(c.answer, &checked);
        ASSERT_TRUE(Frame().ExecuteCommand(kIdNetworkThrottle));
        EXPECT_EQ(PendingModalActions(), 0);
        EXPECT_EQ(checked, c.checkedAtOpen);
        EXPECT_EQ(doc->NetworkThrottleOf(), c.network);
        if (c.answer.ok) ++asked;
        ASSERT_EQ(browser.networks.size(), asked);
        EXPECT_EQ(browser.networks.back(), c.network);
        EXPECT_EQ(TitleOf(doc), plain + QLit(c.note));
    }
    // The other window's network is its own.
    EXPECT_TRUE(browsers.Browsers()[0]->networks.empty());
    EXPECT_FALSE(other->NetworkThrottleOf());
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(NetworkThrottleTest, TheNoteOutlivesThePagesTitleAndGoesToItsPopups) {
    TraceDocument* doc = OpenTraceWindow();
    ASSERT_NE(doc, nullptr);
    std::shared_ptr<FakeBrowser> browser = browsers.Last();
    AnswerDialog({Dlg::kIdFirstPreset + 1});
    ASSERT_TRUE(Frame().ExecuteCommand(kIdNetworkThrottle));
    // A navigation's page names the window; the network stays, and says so.
    browser->Fire(TitleChangeEvent{"ページ"});
    EXPECT_EQ(TitleOf(doc), QLit("ページ (通信制限: 低速3G)"));
    EXPECT_EQ(Frame().windowTitle(), QLit("Quorvix - ページ (通信制限: 低速3G)"));

    // A window the page opens sees the same network before its first request.
    const NewWindowAnswer answer = browser->FireNewWindow2();
    ASSERT_FALSE(answer.cancel);
    ASSERT_EQ(TraceDocs().size(), 2u);
    TraceDocument* popup = TraceDocs().back();
    EXPECT_EQ(popup->NetworkThrottleOf(), ParseThrottle("slow-3g"));
    ASSERT_EQ(answer.window, browsers.Last());
    EXPECT_EQ(browsers.Last()->networks,
              (std::vector<std::optional<NetworkThrottle>>{ParseThrottle("slow-3g")}));
    EXPECT_TRUE(TitleOf(popup).endsWith(QLit(" (通信制限: 低速3G)")))
        << TitleOf(popup).toStdString();

    // A window opened by the user starts on the network as it is.
    TraceDocument* fresh = OpenTraceWindow();
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->NetworkThrottleOf());
    EXPECT_TRUE(browsers.Last()->networks.empty());
    EXPECT_FALSE(TitleOf(fresh).contains(QLit("通信制限")));
}

}  // namespace
