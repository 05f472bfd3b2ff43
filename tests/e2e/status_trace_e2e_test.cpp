// What the trace and the timing results say at the edges of the real web, end to end: the
// program as a user starts it, real headless Chromium, a local server that records what it
// received. The status line of "(&F)ｽﾃｰﾀｽ" after the reception lines (an error status, a refused
// connection, an empty reply, an answer without content, a download) and the lines as they were
// without it; a page restored from the back/forward cache timed; a document cut off by a reset
// with the size of what arrived; frames written by script never timed as if a day had passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/cp932.h"
#include "core/trace/timing_table_reader.h"
#include "e2e/edge_server.h"
#include "e2e/program_e2e.h"
#include "e2e/test_server.h"
#include "gui/timing/timing_results_document.h"

namespace {

using Lines = std::vector<std::string>;

bool WaitForChromium(const std::function<bool()>& condition) { return WaitFor(condition, 20000); }

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

class StatusTraceE2eTest : public ProgramE2eTest {
protected:
    void SetUp() override {
        ProgramE2eTest::SetUp();
        // What Chromium downloads lands in the test's folder.
        if (const char* home = std::getenv("HOME")) home_ = home;
        setenv("HOME", Folder().c_str(), 1);
    }
    void TearDown() override {
        ProgramE2eTest::TearDown();
        if (home_) setenv("HOME", home_->c_str(), 1);
    }

    Lines Log() const { return SplitLines(LogBytes(0)); }
    Lines Results() const { return SplitLines(app->timingDocument->FirstView()->GetTextCp932()); }
    void Navigate(const std::string& url) {
        NavigateRequest r;
        r.url = url;
        app->firstBrowser->Navigate2(r);
    }
    // The reception group of the URL: its lines from the separator before "[受信完了] : URL=url"
    // (or its "完了1 URL=url", when the browser showed its own page instead) to the next
    // separator.
    std::optional<Lines> Reception(const Lines& log, const std::string& url) const {
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i] != "[受信完了] : URL=" + url && log[i] != "完了1 URL=" + url) continue;
            std::size_t begin = i;
            while (begin > 0 && log[begin] != "----------") --begin;
            Lines group;
            for (std::size_t j = begin; j < log.size(); ++j) {
                if (j > begin && log[j] == "----------") break;
                group.push_back(log[j]);
            }
            return group;
        }
        return std::nullopt;
    }
    // The documents completed so far, by their lines.
    std::size_t Completions() const {
        std::size_t n = 0;
        for (const std::string& line : Log()) n += StartsWith(line, "[ｺﾝﾃﾝﾂ展開完了] : URL=");
        return n;
    }
    bool WaitForComplete(std::size_t before) {
        return WaitForChromium([&] { return Completions() > before; });
    }
    // Waits until the log holds the reception group of the URL.
    bool WaitForReception(const std::string& url) {
        return WaitForChromium([&] { return Reception(Log(), url).has_value(); });
    }

    EdgeServer server;

private:
    std::optional<std::string> home_;
};

TEST_F(StatusTraceE2eTest, TheStatusItemWritesTheStatusOrTheReasonAfterTheReceptionLines) {
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(TestServer::RefusingPort()) + "/refused.html";
    // With the documents' titles, so that the test sees each page complete before the next.
    Start(server.Url("/start.html"), "TraceDescriptions=100C0\r\n");
    ASSERT_TRUE(WaitForComplete(0)) << ::testing::PrintToString(Log());
    EXPECT_EQ(
        Reception(Log(), server.Url("/start.html")),
        (Lines{"----------", "[受信完了] : URL=" + server.Url("/start.html"), "ｽﾃｰﾀｽ=200 OK"}));
    struct Case {
        std::string url;
        std::string status;
        bool document;  // the browser shows a document for it (its own, for a failure)
    } cases[] = {
        {server.Url("/status?code=404"), "ｽﾃｰﾀｽ=404 Not Found", true},
        {server.Url("/status?code=500"), "ｽﾃｰﾀｽ=500 Internal Server Error", true},
        {refused, "ｽﾃｰﾀｽ=net::ERR_CONNECTION_REFUSED", true},
        {server.Url("/empty"), "ｽﾃｰﾀｽ=net::ERR_EMPTY_RESPONSE", true},
        {server.Url("/no-content"), "ｽﾃｰﾀｽ=204 No Content (表示ﾍﾟｰｼﾞ変更なし)", false},
        {server.Url("/download"), "ｽﾃｰﾀｽ=200 OK (ﾀﾞｳﾝﾛｰﾄﾞ)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::size_t completed = Completions();
        Navigate(c.url);
        ASSERT_TRUE(WaitForReception(c.url)) << ::testing::PrintToString(Log());
        if (c.document) {
            ASSERT_TRUE(WaitForComplete(completed)) << ::testing::PrintToString(Log());
        }
        const Lines group = *Reception(Log(), c.url);
        // The reception lines as they are, then the status.
        ASSERT_GE(group.size(), 3u) << ::testing::PrintToString(group);
        EXPECT_TRUE(StartsWith(group[1], "[受信完了] : URL="));
        EXPECT_EQ(group.back(), c.status) << ::testing::PrintToString(group);
        for (std::size_t i = 2; i + 1 < group.size(); ++i)
            EXPECT_TRUE(StartsWith(group[i], "完了")) << group[i];
    }
    // The answer without content and the download left the page as it was: no more documents.
    EXPECT_EQ(server.CountOf("/no-content"), 1u);
    EXPECT_EQ(server.CountOf("/download"), 1u);
}

TEST_F(StatusTraceE2eTest, WithoutTheStatusItemTheReceptionLinesStayAsTheyWere) {
    Start(server.Url("/start.html"), "TraceDescriptions=40\r\n");
    ASSERT_TRUE(WaitForReception(server.Url("/start.html")));
    for (const char* path : {"/status?code=404", "/no-content"}) {
        SCOPED_TRACE(path);
        const std::string url = server.Url(path);
        Navigate(url);
        ASSERT_TRUE(WaitForReception(url)) << ::testing::PrintToString(Log());
        EXPECT_EQ(Reception(Log(), url), (Lines{"----------", "[受信完了] : URL=" + url}));
    }
    for (const std::string& line : Log()) EXPECT_FALSE(StartsWith(line, "ｽﾃｰﾀｽ")) << line;
}

TEST_F(StatusTraceE2eTest, APageRestoredFromTheBackForwardCacheIsTimedAgain) {
    const std::string kept = server.Url("/kept.html");
    Start(kept, "TraceDescriptions=3F\r\n");
    auto pageRows = [&] {
        std::size_t rows = 0;
        for (const std::string& row : Results())
            rows += StartsWith(row, "全体(完)\t") && row.ends_with("\t" + kept);
        return rows;
    };
    ASSERT_TRUE(WaitForChromium([&] { return pageRows() == 1; }));
    Navigate(server.Url("/leave-and-back.html"));
    ASSERT_TRUE(WaitForChromium([&] { return pageRows() == 2; }))
        << ::testing::PrintToString(Results());
    EXPECT_EQ(server.CountOf("/kept.html"), 1u);
}

TEST_F(StatusTraceE2eTest, APageRestoredFromTheBackForwardCacheHasTheStatusOfItsKeptDocument) {
    const std::string kept = server.Url("/kept.html");
    Start(kept, "TraceDescriptions=100C0\r\n");
    ASSERT_TRUE(WaitForComplete(0)) << ::testing::PrintToString(Log());
    Navigate(server.Url("/leave-and-back.html"));
    // The kept page, the one that goes back, and the kept page again.
    ASSERT_TRUE(WaitForChromium([&] { return Completions() >= 3; }))
        << ::testing::PrintToString(Log());
    ASSERT_EQ(server.CountOf("/kept.html"), 1u);
    std::vector<Lines> groups;
    Lines log = Log();
    while (auto group = Reception(log, kept)) {
        groups.push_back(*group);
        log.erase(log.begin(), std::find(log.begin(), log.end(), "[受信完了] : URL=" + kept) + 1);
    }
    ASSERT_EQ(groups.size(), 2u) << ::testing::PrintToString(Log());
    EXPECT_EQ(groups[1].back(), "ｽﾃｰﾀｽ=200 OK") << ::testing::PrintToString(groups[1]);
}

TEST_F(StatusTraceE2eTest, ADocumentCutOffByAResetHasTheSizeOfWhatArrived) {
    const std::string cut = server.Url("/reset.html");
    Start(cut, "TraceDescriptions=100\r\n");
    ASSERT_TRUE(WaitForChromium([&] {
        for (const std::string& line : Log())
            if (StartsWith(line, "Size=")) return true;
        return false;
    })) << ::testing::PrintToString(Log());
    const Lines log = Log();
    EXPECT_NE(
        std::find(log.begin(), log.end(), "Size=" + std::to_string(EdgeServer::kCutBodyBytes)),
        log.end())
        << ::testing::PrintToString(log);
}

TEST_F(StatusTraceE2eTest, FramesWrittenByScriptAreNeverTimedAsIfADayHadPassed) {
    const std::string page = server.Url("/written-frames.html");
    // Loaded a few times: the fault came in some loads only.
    Start(page, "TraceDescriptions=3F\r\n");
    auto tables = [&] {
        std::size_t n = 0;
        for (const std::string& row : Results()) n += StartsWith(row, "全体(");
        return n;
    };
    for (std::size_t load = 1; load <= 4; ++load) {
        ASSERT_TRUE(WaitForChromium([&] { return tables() == load; }))
            << ::testing::PrintToString(Results());
        if (load < 4) Navigate(page + "?" + std::to_string(load));
    }
    TimingTableReader reader;
    std::size_t rows = 0;
    for (const std::string& line : Results()) {
        const TimingTableReader::Line read = reader.Read(Sjis(line));
        if (read.kind != TimingTableReader::Kind::Row) continue;
        ++rows;
        SCOPED_TRACE(line);
        EXPECT_LT(read.row.totalMs, 60000);
        EXPECT_LT(read.row.transferMs, 60000);
        EXPECT_LE(read.row.transferMs, read.row.totalMs);
    }
    EXPECT_GE(rows, 4u * EdgeServer::kWrittenFrames);
}

}  // namespace
