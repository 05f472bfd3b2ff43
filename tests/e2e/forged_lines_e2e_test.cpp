// Pages and servers that try to write lines into the trace that look like the program's own, end
// to end with real Chromium: a frame name and an element's title with line breaks, two
// Last-Modified headers (which the protocol joins with a line feed), a NUL and a terminal escape
// in the URL's arguments. The log is checked line by line.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "chromium/chromium_browser.h"
#include "chromium/chromium_host.h"
#include "core/app/process_flags.h"
#include "core/codec/cp932.h"
#include "e2e/page_server.h"
#include "e2e/program_e2e.h"

namespace {

using Lines = std::vector<std::string>;

bool WaitForChromium(const std::function<bool()>& condition) { return WaitFor(condition, 20000); }

const char kForged[] = "----------&#13;&#10;[全体更新開始] : URL=http://evil/";

std::map<std::string, ServedPage> Pages() {
    const std::string forged = kForged;
    return {
        {"/forge.html",
         {"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Forge</title></head><body "
          "style=\"margin:0\"><a id=\"link\" href=\"#top\" title=\"x&#13;&#10;" +
              forged +
              "\" style=\"display:block;width:200px;height:200px\">link</a>"
              "<iframe name=\"f&#10;" +
              forged + "\" src=\"/inner.html\"></iframe></body></html>",
          {{"Last-Modified", "Sat, 01 Jan 2000 00:00:00 GMT"},
           {"Last-Modified", "[全体更新開始] : URL=http://evil/"}}}},
        {"/inner.html",
         {"<!DOCTYPE html><html><head><title>Inner</title></head><body>inner</body></html>"}},
    };
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

class ForgedLinesE2eTest : public ProgramE2eTest {
protected:
    Lines Log() const { return SplitLines(LogBytes(0)); }
    bool Has(const std::function<bool(const std::string&)>& is) const {
        for (const std::string& line : Log())
            if (is(line)) return true;
        return false;
    }
    PageServer server{Pages()};
};

TEST_F(ForgedLinesE2eTest, NoLineOfThePageLooksLikeTheProgramsOwn) {
    const std::string page = server.Url("/forge.html?x=%00&y=%1B[2J");
    Start(page, "TraceDescriptions=FFFF\r\n");
    clickTraceEnabled = 1;
    ASSERT_TRUE(WaitForChromium([&] {
        return Has([&](const std::string& l) { return l == "[ｺﾝﾃﾝﾂ展開完了] : URL=" + page; });
    })) << ::testing::PrintToString(Log());
    auto* browser = dynamic_cast<ChromiumBrowser*>(app->firstBrowser.get());
    ASSERT_NE(browser, nullptr);
    for (const char* type : {"mousePressed", "mouseReleased"}) {
        CurrentChromiumHost()->Connection()->Send(
            QStringLiteral("Input.dispatchMouseEvent"),
            {{QStringLiteral("type"), QString::fromLatin1(type)},
             {QStringLiteral("x"), 50},
             {QStringLiteral("y"), 50},
             {QStringLiteral("button"), QStringLiteral("left")},
             {QStringLiteral("clickCount"), 1}},
            browser->Session());
    }
    ASSERT_TRUE(WaitForChromium([&] {
        return Has([](const std::string& l) { return StartsWith(l, "ｸﾘｯｸ要素"); });
    })) << ::testing::PrintToString(Log());

    const Lines log = Log();
    const std::string shown = R"(----------\r\n[全体更新開始] : URL=http://evil/)";
    // Every line is whole and the program's: no control byte but TAB, no page's line of its own.
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(log[i]);
        for (char c : log[i])
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\t') << "a control byte";
        EXPECT_FALSE(StartsWith(log[i], "[全体更新開始] : URL=http://evil/"));
        if (log[i] == "----------") {
            EXPECT_TRUE(i + 1 < log.size() && StartsWith(log[i + 1], "[")) << "a separator alone";
        }
    }
    auto has = [&](const std::string& want) {
        return Has([&](const std::string& l) { return l == want; });
    };
    // The URL's arguments, decoded, show the NUL and the escape.
    EXPECT_TRUE(has(R"(x=\x00)")) << ::testing::PrintToString(log);
    EXPECT_TRUE(has(R"(y=\x1B[2J)"));
    // The two Last-Modified headers on one line, as HTTP joins them.
    EXPECT_TRUE(has("更新日=Sat, 01 Jan 2000 00:00:00 GMT, [全体更新開始] : URL=http://evil/"));
    // The frame's name and the element's title, each on its own line.
    EXPECT_TRUE(Has([&](const std::string& l) {
        return StartsWith(l, "TargetFrame=f") && l.find(R"(f\n)" + shown) != std::string::npos;
    })) << ::testing::PrintToString(log);
    EXPECT_TRUE(Has([&](const std::string& l) {
        return StartsWith(l, "ｸﾘｯｸ要素 : Tag=<A> ID=link") &&
               l.find(R"(Title=x\r\n)" + shown) != std::string::npos;
    }));
}

}  // namespace
