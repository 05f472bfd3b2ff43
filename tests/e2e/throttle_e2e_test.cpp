// "通信速度の制限" end to end: the program with real headless Chromium and a local server. A
// 100 KB page in a limited window takes at least the preset's latency and transfer, in a
// navigation to another site (another renderer) too, in a frame of another site and in a popup;
// 制限なし gives the page its own speed back; the window's title says so all along.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <chrono>
#include <random>

#include "core/platform/browser.h"
#include "e2e/page_server.h"
#include "e2e/program_e2e.h"
#include "gui/framework/edit_view.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/qt_text.h"
#include "gui/res/resource_ids.h"
#include "gui/timing/timing_results_document.h"
#include "gui/trace/network_throttle_dialog.h"
#include "gui/trace/trace_event_sink.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPageBytes = 100 * 1000;

// A page of kPageBytes that no compression makes smaller, never cached.
ServedPage BigPage() {
    std::mt19937 random(7);
    std::string text;
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    while (text.size() < kPageBytes) text += letters[random() % (sizeof letters - 1)];
    return {"<!DOCTYPE html><html><head><title>big</title></head><body>" + text + "</body></html>",
            {{"Cache-Control", "no-store"}}};
}

// The same path on the other site (localhost), whose pages Chromium puts in another renderer.
std::string OtherSite(const std::string& url) {
    const std::string host = "127.0.0.1";
    return "http://localhost" + url.substr(url.find(host) + host.size());
}

class ThrottleE2e : public ProgramE2eTest {
protected:
    ThrottleE2e()
        : server({{"/start.html", {"<title>start</title>start"}},
                  {"/big.html", BigPage()},
                  // The frame's site is the other one, on this server's port: its script is
                  // fetched by the frame's own renderer.
                  {"/framed.html",
                   {"<title>framed</title><script>document.write('<iframe name=\"f\" "
                    "src=\"http://localhost:' + location.port + '/frame.html\"></iframe>');"
                    "</script>"}},
                  {"/opener.html",
                   {"<title>opener</title><script>onload = () => "
                    "window.open('/big.html?popup');</script>"}},
                  {"/frame.html", {"<title>frame</title><script src=\"/big.js\"></script>"}},
                  {"/big.js",
                   {"/*" + BigPage().body + "*/",
                    {{"Cache-Control", "no-store"}},
                    "text/javascript"}}}) {}

    // Chooses the radio in the dialog "通信速度の制限" of the window, made the active one.
    void Choose(TraceDocument* doc, int radio) {
        app->MainFrame()->MdiArea()->setActiveSubWindow(doc->FirstView()->GetParentFrame());
        QueueModalAction([radio](QDialog& d) {
            auto* dialog = qobject_cast<NetworkThrottleDialog*>(&d);
            ASSERT_NE(dialog, nullptr);
            dialog->Control<QRadioButton>(radio)->click();
            dialog->Control<QPushButton>(kIdOk)->click();
        });
        ASSERT_TRUE(app->MainFrame()->ExecuteCommand(kIdNetworkThrottle));
        EXPECT_EQ(PendingModalActions(), 0);
    }
    // Whether the timing results hold the whole-page row of the URL.
    bool Timed(const std::string& url) const {
        for (const std::string& row : SplitLines(app->timingDocument->FirstView()->GetTextCp932()))
            if (row.rfind("全体(完)\t", 0) == 0) {
                const std::size_t at = row.find('\t' + url);
                const std::size_t end = at + 1 + url.size();
                if (at != std::string::npos && (end == row.size() || row[end] == '\t')) return true;
            }
        return false;
    }
    // Loads the URL in the window and waits for the whole page of `timed` (the URL itself when
    // empty) to be timed: the milliseconds from the navigation to then.
    std::int64_t Load(TraceDocument* doc, const std::string& url, std::string timed = {}) {
        if (timed.empty()) timed = url;
        const Clock::time_point start = Clock::now();
        NavigateRequest request;
        request.url = url;
        doc->sink->browser->Navigate2(request);
        EXPECT_TRUE(WaitFor([&] { return Timed(timed); }, 30000)) << timed;
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    }
    QString Title(TraceDocument* doc) const {
        return doc->FirstView()->GetParentFrame()->windowTitle();
    }

    PageServer server;
};

TEST_F(ThrottleE2e, AHundredKilobytePageTakesThePresetsTimeUntilTheLimitIsLifted) {
    Start(server.Url("/start.html"), "");
    ASSERT_EQ(TraceDocs().size(), 1u);
    TraceDocument* doc = TraceDocs()[0];
    ASSERT_TRUE(WaitFor([&] { return Timed(server.Url("/start.html")); }, 20000));

    // 低速3G: 2000 ms before the answer, then 50,000 bytes a second. Chromium lets the first read
    // of a body through at once (measured: about 30 KB of this page at 400 kbit/s, whose
    // 100 KB took 1.6 s instead of 2), so one read buffer of 32 KiB is not counted.
    const NetworkThrottle slow = *ParseThrottle("slow-3g");
    constexpr std::int64_t kFirstRead = 32 * 1024;
    const std::int64_t least =
        slow.latencyMs +
        (static_cast<std::int64_t>(kPageBytes) - kFirstRead) * 1000 / slow.downloadBytesPerSecond;
    Choose(doc, NetworkThrottleDialog::kIdFirstPreset + 1);
    EXPECT_TRUE(Title(doc).endsWith(QLit(" (通信制限: 低速3G)"))) << Title(doc).toStdString();

    struct Case {
        const char* what;
        std::string url;
        std::int64_t least;
    } limited[] = {
        {"the window's page", server.Url("/big.html?1"), least},
        // Another site: the page's document comes from another renderer process.
        {"a page of another site", OtherSite(server.Url("/big.html?2")), least},
        // The page, its frame and the frame's script one after the other, each after the latency.
        {"the script of a frame of another site", server.Url("/framed.html"),
         2 * slow.latencyMs + least},
    };
    for (const Case& c : limited) {
        SCOPED_TRACE(c.what);
        EXPECT_GE(Load(doc, c.url), c.least);
        EXPECT_TRUE(Title(doc).endsWith(QLit(" (通信制限: 低速3G)"))) << Title(doc).toStdString();
    }
    EXPECT_EQ(server.Count("/big.html"), 2);
    EXPECT_EQ(server.Count("/big.js"), 1);

    // A window that the page opens has the limit from its first request on: its page comes
    // after the opener's.
    EXPECT_GE(Load(doc, server.Url("/opener.html"), server.Url("/big.html?popup")),
              slow.latencyMs + least);
    ASSERT_EQ(TraceDocs().size(), 2u);
    TraceDocument* popup = TraceDocs()[1];
    EXPECT_TRUE(Title(popup).endsWith(QLit(" (通信制限: 低速3G)"))) << Title(popup).toStdString();

    // 制限なし: the page at the local server's own speed, far below the latency alone.
    Choose(doc, NetworkThrottleDialog::kIdNone);
    EXPECT_FALSE(Title(doc).contains(QLit("通信制限")));
    EXPECT_LT(Load(doc, server.Url("/big.html?4")), slow.latencyMs);
    // The popup's limit is its own.
    EXPECT_TRUE(Title(popup).endsWith(QLit(" (通信制限: 低速3G)")));
    EXPECT_TRUE(prompt.Shown().empty());
}

}  // namespace
