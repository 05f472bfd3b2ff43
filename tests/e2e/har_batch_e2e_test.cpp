// The run's archive of quorvix --batch: the real executable, real headless Chromium, the archive
// server's record and the independent validator.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/body_server.h"
#include "e2e/har_server.h"
#include "e2e/har_support.h"
#include "e2e/program_process.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class HarBatchE2e : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvix-har-batch-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "tmp");
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(root_, error);
    }

    // quorvix --batch on the URLs into root/out, as a machine without a display runs it; run.har
    // once it has ended, after the validator has accepted it.
    // exitCode: 1 when a page fails (an error status).
    json RunHar(const std::vector<std::string>& urls, const char* settle = "1500", int exitCode = 0,
                const std::vector<std::string>& options = {}) {
        std::error_code error;
        fs::remove_all(root_ / "out", error);
        std::vector<std::string> argv{
            QUORVIX_EXECUTABLE, "--batch", "--settle", settle, "--out", (root_ / "out").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), urls.begin(), urls.end());
        std::ofstream(root_ / "stdin.txt");
        Program program(argv,
                        {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                         // Pages here open windows by script, without a click.
                         "QUORVIX_BROWSER_ARGS=--headless --disable-popup-blocking",
                         "QUORVIX_PROFILE", "TMPDIR=" + (root_ / "tmp").string()},
                        root_, {root_ / "stdin.txt", root_ / "stdout.txt", root_ / "stderr.txt"});
        EXPECT_TRUE(program.Started());
        const std::optional<int> code = program.WaitForExit(std::chrono::seconds(90));
        EXPECT_EQ(code, exitCode) << ReadAll(root_ / "stdout.txt") << ReadAll(root_ / "stderr.txt");
        const fs::path har = root_ / "out" / "run.har";
        std::string said;
        EXPECT_TRUE(ValidHar(har.string(), said)) << said;
        return json::parse(ReadAll(har), nullptr, false);
    }

    fs::path root_;
};

std::vector<std::string> RequestedUrls(const json& har) {
    std::vector<std::string> urls;
    for (const json& e : har["log"]["entries"]) urls.push_back(e["request"]["url"]);
    return urls;
}

// Every request of the run means every window's: a popup the page opened is in run.har, its
// entries pointing at a page of its own; also one that closed itself before the run ended.
struct PopupPages {
    const char* opener;
    const char* popup;
};
void PrintTo(const PopupPages& pages, std::ostream* out) {
    *out << pages.opener << " opens " << pages.popup;
}

class HarBatchPopupE2e : public HarBatchE2e, public ::testing::WithParamInterface<PopupPages> {};

TEST_P(HarBatchPopupE2e, ThePopupsOfAPageAreInTheRunsArchive) {
    const auto [opener, popupPage] = GetParam();
    const std::string tag = std::string(popupPage) == "/popup.html" ? "popup" : "closing";
    HarServer server;
    const json har = RunHar({server.Url(opener)});
    ASSERT_TRUE(har.is_object());
    // The popup was really opened, and loaded its image.
    bool image = false;
    for (const HarServerRequest& r : server.Requests()) image |= r.target == "/pixel.png?" + tag;
    ASSERT_TRUE(image) << "the popup never loaded";
    const std::vector<std::string> urls = RequestedUrls(har);
    for (const std::string& url :
         {server.Url(opener), server.Url(popupPage), server.Url("/pixel.png?" + tag)})
        EXPECT_NE(std::find(urls.begin(), urls.end(), url), urls.end()) << url << "\n"
                                                                        << har.dump(1);
    std::vector<std::string> pages;
    for (const json& p : har["log"]["pages"]) pages.push_back(p["id"]);
    for (const json& e : har["log"]["entries"]) {
        if (e["request"]["url"] != server.Url("/pixel.png?" + tag)) continue;
        ASSERT_TRUE(e.contains("pageref"));
        EXPECT_NE(std::find(pages.begin(), pages.end(), e["pageref"]), pages.end());
        EXPECT_EQ(e["pageref"].get<std::string>().rfind("Mirelo00/", 0), std::string::npos)
            << "the popup's own window, not the opener's";
    }
}

// Each page has the title of its own document, also one that ends as soon as it completes (an
// error status, no time to settle), whose title the browser tells after the next page started.
TEST_F(HarBatchE2e, EveryPageHasItsOwnDocumentsTitle) {
    HarServer server;
    const std::vector<std::pair<std::string, std::string>> pages{
        {server.Url("/missing.html"), "Not here"},
        {server.Url("/empty500"), ""},
        {server.Url("/popup.html"), "Popup"},
        {server.Url("/missing.html?again"), "Not here"},
    };
    std::vector<std::string> urls;
    for (const auto& p : pages) urls.push_back(p.first);
    // The title came late at random: a few runs show it.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const json har = RunHar(urls, "0", 1);
        ASSERT_TRUE(har.is_object());
        std::vector<std::pair<std::string, std::string>> seen;
        for (const json& p : har["log"]["pages"])
            seen.emplace_back(p.value("_url", ""), p.value("title", ""));
        EXPECT_EQ(seen, pages);
        fs::remove_all(root_ / "out");
    }
}

// The run's archive holds the response bodies with --har-content only: text read in its charset
// (here one the response does not name, read in its page's), off by default.
TEST_F(HarBatchE2e, TheResponseBodiesOnlyWithHarContent) {
    BodyServer server;
    const std::string text = server.Url("/plain.txt");
    for (const bool content : {false, true}) {
        const json har = RunHar(
            {server.Url("/sjis-page.html")}, "500", 0,
            content ? std::vector<std::string>{"--har-content"} : std::vector<std::string>{});
        ASSERT_TRUE(har.is_object());
        bool seen = false;
        for (const json& e : har["log"]["entries"]) {
            if (e["request"]["url"] != text) continue;
            seen = true;
            const json& c = e["response"]["content"];
            if (content) {
                EXPECT_EQ(c.value("text", ""), BodyServer::Japanese());
            } else {
                EXPECT_FALSE(c.contains("text"));
            }
        }
        EXPECT_TRUE(seen) << RequestedUrls(har).size() << " entries";
    }
}

INSTANTIATE_TEST_SUITE_P(
    OpenOrClosed, HarBatchPopupE2e,
    ::testing::Values(PopupPages{"/opener.html", "/popup.html"},
                      PopupPages{"/opener-closing.html", "/closing-popup.html"}),
    [](const auto& param) { return std::string(param.index == 0 ? "StillOpen" : "ClosedItself"); });

}  // namespace
