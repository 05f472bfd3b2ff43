// Chromium gone under the program and a page's renderer crashed, end to end with real Chromium:
// every trace window writes one line saying so into its log (before it closes, when Chromium went);
// a crashed renderer leaves its window open.
#include <gtest/gtest.h>
#include <signal.h>

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "chromium/chromium_browser.h"
#include "chromium/chromium_host.h"
#include "core/codec/cp932.h"
#include "core/trace/trace_lines.h"
#include "e2e/page_server.h"
#include "e2e/program_e2e.h"

namespace {

using Lines = std::vector<std::string>;

bool WaitForChromium(const std::function<bool()>& condition) { return WaitFor(condition, 20000); }

std::map<std::string, ServedPage> Pages() {
    return {{"/page.html",
             {"<!DOCTYPE html><html><head><title>Page</title></head><body>p</body></html>"}}};
}

class BrowserGoneE2eTest : public ProgramE2eTest {
protected:
    Lines Log(int window) const { return SplitLines(LogBytes(window)); }
    // The window's log ends with the group of that one line.
    bool EndsWith(int window, const std::string& lineCp932) const {
        const Lines log = Log(window);
        return log.size() >= 2 && log[log.size() - 2] == "----------" &&
               log.back() == Cp932ToUtf8(lineCp932);
    }
    bool Loaded(int window) const {
        for (const std::string& line : Log(window))
            if (line == Cp932ToUtf8(trace_lines::ContentComplete(Sjis(server.Url("/page.html")))))
                return true;
        return false;
    }

    PageServer server{Pages()};
};

TEST_F(BrowserGoneE2eTest, ChromiumKilledWritesOneLineInEveryWindowBeforeItCloses) {
    Start(server.Url("/page.html"), "TraceDescriptions=3FFF\r\n");
    app->NewBrowserWindow();
    ASSERT_EQ(TraceDocs().size(), 2u);
    NavigateRequest request;
    request.url = server.Url("/page.html");
    app->lastBrowser->Navigate2(request);
    ASSERT_TRUE(WaitForChromium([&] { return Loaded(0) && Loaded(1); }));

    ChromiumHost* host = CurrentChromiumHost();
    ASSERT_TRUE(host && host->Connection());
    ::kill(host->Connection()->Pid(), SIGKILL);
    ASSERT_TRUE(WaitForChromium([&] { return TraceDocs().empty(); }));
    for (int window : {0, 1}) {
        SCOPED_TRACE(window);
        EXPECT_TRUE(EndsWith(window, trace_lines::BrowserProcessGone()))
            << ::testing::PrintToString(Log(window));
    }
}

TEST_F(BrowserGoneE2eTest, ACrashedRendererWritesOneLineAndTheWindowStays) {
    Start(server.Url("/page.html"), "TraceDescriptions=3FFF\r\n");
    ASSERT_TRUE(WaitForChromium([&] { return Loaded(0); }));
    auto* browser = dynamic_cast<ChromiumBrowser*>(app->firstBrowser.get());
    ASSERT_NE(browser, nullptr);
    CurrentChromiumHost()->Connection()->Send(QStringLiteral("Page.crash"), {}, browser->Session());
    ASSERT_TRUE(WaitForChromium([&] { return EndsWith(0, trace_lines::RendererGone()); }))
        << ::testing::PrintToString(Log(0));
    // The window stays, and says it once.
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(TraceDocs().size(), 1u);
    EXPECT_TRUE(EndsWith(0, trace_lines::RendererGone()));
}

}  // namespace
