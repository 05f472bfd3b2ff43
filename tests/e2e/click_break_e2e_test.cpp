// The break on a click, the program end to end: click tracing switched on in the trace-content
// dialog as a user does, a break on a click set, and a click on a link, a submit button or an
// element with an onclick handler of a page in real headless Chromium. While the click break is
// open the page stays as it was and the server sees nothing of the click; when it ends the click
// goes on once, and a break before sending that the click causes comes after it, not inside it.
// Each with requests held (a break before sending set) and announced.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "chromium/chromium_browser.h"
#include "chromium/chromium_host.h"
#include "core/codec/cp932.h"
#include "e2e/program_e2e.h"
#include "e2e/tracing_server.h"
#include "gui/editing/break_dialog.h"
#include "gui/editing/trace_contents_dialog.h"
#include "gui/framework/qt_text.h"
#include "gui/res/resource_ids.h"

namespace {

struct ClickCase {
    const char* name;
    int y;                    // of the element in /clicks.html (each is 200 by 50 pixels)
    const char* elementLine;  // the trace's line of the clicked element
    const char* path;         // of the request that the click makes
    bool navigates;           // that request is the page's next document
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class ClickBreakE2e : public ProgramE2eTest,
                      public ::testing::WithParamInterface<std::tuple<ClickCase, bool>> {
protected:
    // Real Chromium answers in its own time, slower than the fakes.
    static bool WaitForChromium(const std::function<bool()>& condition) {
        return WaitFor(condition, 20000);
    }
    bool Logged(const std::string& line) const {
        const std::vector<std::string> lines = SplitLines(LogBytes(0));
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The page's title and path in its own world, asked while it may be held.
    static std::string PageState() {
        auto r = CurrentChromiumHost()->CallOnAnyPage(
            QStringLiteral("Runtime.evaluate"),
            {{QStringLiteral("expression"),
              QStringLiteral("document.title + ' ' + location.pathname")},
             {QStringLiteral("returnByValue"), true}});
        if (!r) return "no answer";
        return r->value(QStringLiteral("result"))
            .toObject()
            .value(QStringLiteral("value"))
            .toString()
            .toStdString();
    }
    static void ClickAt(ChromiumBrowser& browser, int x, int y) {
        for (const char* type : {"mousePressed", "mouseReleased"})
            CurrentChromiumHost()->Connection()->Send(
                QStringLiteral("Input.dispatchMouseEvent"),
                {{QStringLiteral("type"), QString::fromLatin1(type)},
                 {QStringLiteral("x"), x},
                 {QStringLiteral("y"), y},
                 {QStringLiteral("button"), QStringLiteral("left")},
                 {QStringLiteral("clickCount"), 1}},
                browser.Session());
    }

    TracingServer server;
};

TEST_P(ClickBreakE2e, ThePageWaitsForTheClickBreakAndWhatTheClickCausesComesAfterIt) {
    const auto& [c, held] = GetParam();
    // Every break before sending passes its request on; it notes the URL and whether the click
    // break was open around it.
    std::vector<std::string> sendBreaks;
    bool inClickBreak = false, nested = false;
    const ModalAction pass = [&](QDialog& d) {
        auto& dialog = static_cast<BreakDialog&>(d);
        sendBreaks.push_back(dialog.urlPath);
        nested = nested || inClickBreak;
        dialog.Control<QPushButton>(kIdOk)->click();
    };
    if (held) QueueModalAction(pass);  // the home page
    // Everything traced; the click item of the file alone does not switch click tracing on.
    Start(server.Url("/clicks.html?home"), std::string("TraceDescriptions=FFFF\r\nBreakPoints=") +
                                               (held ? "1011" : "1010") + "\r\n");
    ASSERT_TRUE(WaitForChromium(
        [&] { return Logged("[ｺﾝﾃﾝﾂ展開完了] : URL=" + server.Url("/clicks.html?home")); }));

    // Click tracing on, as a user switches it on: "全選択" in the trace-content dialog.
    QueueModalAction([](QDialog& d) {
        auto& dialog = static_cast<TraceContentsDialog&>(d);
        dialog.Control<QPushButton>(TraceContentsDialog::kIdSelectAll)->click();
        dialog.Control<QPushButton>(kIdOk)->click();
    });
    app->MainFrame()->ExecuteCommand(kIdTraceContents);
    ASSERT_EQ(app->TraceDescriptions, 0x1FFFFu);

    // A page that completes now gets a click sink.
    auto browser = std::dynamic_pointer_cast<ChromiumBrowser>(app->firstBrowser);
    ASSERT_TRUE(browser);
    if (held) QueueModalAction(pass);
    const std::string page = server.Url("/clicks.html");
    NavigateRequest request;
    request.url = page;
    browser->Navigate2(request);
    ASSERT_TRUE(WaitForChromium([&] {
        return Logged("[ｺﾝﾃﾝﾂ展開完了] : URL=" + page) && browser->Listening(browser->TargetId());
    }));
    ASSERT_EQ(PendingModalActions(), 0);

    bool broke = false;
    QueueModalAction([&](QDialog& d) {
        broke = true;
        inClickBreak = true;
        EXPECT_EQ(d.windowTitle(), QLit("ｸﾘｯｸｲﾍﾞﾝﾄﾌﾞﾚｲｸ"));
        // The click was traced before the break, with its element.
        EXPECT_TRUE(Logged(c.elementLine));
        // The program runs on while the dialog is open; the page does not.
        WaitFor([] { return false; }, 800);
        EXPECT_TRUE(server.RequestsFor(c.path).empty());
        EXPECT_EQ(PageState(), "Clicks /clicks.html");
        inClickBreak = false;
        d.findChild<QPushButton*>(QString::number(kIdOk))->click();
    });
    if (held && c.navigates) QueueModalAction(pass);
    ClickAt(*browser, 20, c.y + 20);

    ASSERT_TRUE(WaitForChromium([&] { return server.RequestsFor(c.path).size() == 1; }));
    WaitFor([] { return false; }, 500);
    EXPECT_TRUE(broke);
    EXPECT_EQ(server.RequestsFor(c.path).size(), 1u);
    EXPECT_FALSE(nested);
    if (held && c.navigates) {
        ASSERT_EQ(sendBreaks.size(), 3u);
        EXPECT_EQ(sendBreaks.back(), Sjis(server.Url(c.path)));
    }
    if (!c.navigates) {
        EXPECT_EQ(PageState(), "clicked /clicks.html");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, ClickBreakE2e,
    ::testing::Combine(
        ::testing::Values(
            ClickCase{"Link", 0, "ｸﾘｯｸ要素 : Tag=<A> ID=link, Class=, Title=", "/clicked.html",
                      true},
            ClickCase{"SubmitButton", 60,
                      "ｸﾘｯｸ要素 : Tag=<INPUT> ID=go, Class=, Title=", "/submitted", true},
            ClickCase{"OnclickHandler", 120,
                      "ｸﾘｯｸ要素 : Tag=<DIV> ID=handler, Class=, Title=", "/effect", false}),
        ::testing::Bool()),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) ? "Held" : "Announced");
    });

}  // namespace
