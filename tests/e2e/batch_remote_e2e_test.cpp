// quorvix --batch --browser-url against a browser that runs already: a headless Chromium that the
// test starts itself with its DevTools on a loopback port, as a browser container would. Every
// page is traced and timed as with a browser of the program's own; the windows are targets there
// and are gone at the end, while the browser runs on; nothing answering is exit status 2.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/trace/trace_lines.h"
#include "e2e/program_process.h"
#include "e2e/test_server.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Lines = std::vector<std::string>;

Lines LinesOf(const std::string& text) {
    Lines lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The browser binary as the program finds it: $QUORVIX_BROWSER, else chromium on PATH.
std::string BrowserBinary() {
    const char* name = std::getenv("QUORVIX_BROWSER");
    const std::string binary = name && *name ? name : "chromium";
    if (binary.find('/') != std::string::npos) return binary;
    std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    for (std::string folder; std::getline(path, folder, ':');) {
        const fs::path candidate = fs::path(folder) / binary;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return binary;
}

class BatchRemoteE2e : public ::testing::Test {
protected:
    struct Result {
        std::optional<int> exitCode;
        std::string output, error;
    };

    void SetUp() override {
        char pattern[] = "/tmp/quorvix-remote-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "tmp");
        out_ = root_ / "out";
    }
    void TearDown() override {
        program_.reset();
        if (browser_ && browser_->Running()) {
            browser_->Signal(SIGTERM);
            browser_->WaitForExit(std::chrono::seconds(5));
        }
        browser_.reset();
        std::error_code error;
        fs::remove_all(root_, error);
    }

    // A headless Chromium with its DevTools on a port of 127.0.0.1 that it chooses; its port,
    // from the DevToolsActivePort file of its profile.
    int StartBrowser() {
        const fs::path profile = root_ / "remote-profile";
        fs::create_directories(profile);
        Lines argv{BrowserBinary(),
                   "--headless",
                   "--remote-debugging-address=127.0.0.1",
                   "--remote-debugging-port=0",
                   "--user-data-dir=" + profile.string(),
                   "--no-first-run",
                   "--no-default-browser-check",
                   "--disable-background-networking",
                   "--disable-component-update",
                   "--disable-sync"};
        if (geteuid() == 0) argv.push_back("--no-sandbox");
        argv.push_back("about:blank");
        // Its own messages go to files of the test's folder, not into the test's output.
        const ProgramStreams streams{{}, root_ / "browser-out.txt", root_ / "browser-err.txt"};
        browser_ =
            std::make_unique<Program>(argv, Lines{"DISPLAY", "WAYLAND_DISPLAY"}, root_, streams);
        EXPECT_TRUE(browser_->Started());
        int port = 0;
        WaitUntil(
            [&] {
                std::ifstream file(profile / "DevToolsActivePort");
                std::string first, second;
                if (!std::getline(file, first) || !std::getline(file, second)) return false;
                port = std::atoi(first.c_str());
                return port > 0;
            },
            std::chrono::seconds(30), std::chrono::milliseconds(50));
        return port;
    }

    // The browser's targets of a type, by id, from its /json/list.
    std::set<std::string> Targets(int port, const std::string& type) const {
        httplib::Client client("127.0.0.1", port);
        std::set<std::string> ids;
        const httplib::Result list = client.Get("/json/list");
        if (!list || list->status != 200) return ids;
        for (const json& target : json::parse(list->body))
            if (target.value("type", "") == type) ids.insert(target.value("id", ""));
        return ids;
    }
    std::string BrowserWebSocket(int port) const {
        httplib::Client client("127.0.0.1", port);
        const httplib::Result version = client.Get("/json/version");
        if (!version || version->status != 200) return {};
        return json::parse(version->body).value("webSocketDebuggerUrl", "");
    }

    void Start(const Lines& arguments) {
        Lines argv{QUORVIX_EXECUTABLE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ProgramStreams streams{root_ / "stdin.txt", root_ / "stdout.txt", root_ / "stderr.txt"};
        std::ofstream(streams.input, std::ios::binary);
        Lines overrides{"DISPLAY",         "WAYLAND_DISPLAY",
                        "QT_QPA_PLATFORM", "QUORVIX_BROWSER_ARGS",
                        "QUORVIX_PROFILE", "TMPDIR=" + (root_ / "tmp").string()};
        program_ = std::make_unique<Program>(argv, overrides, root_, streams);
        EXPECT_TRUE(program_->Started());
    }
    Result Finish() {
        Result result;
        result.exitCode = program_->WaitForExit(std::chrono::seconds(90));
        result.output = ReadAll(root_ / "stdout.txt");
        result.error = ReadAll(root_ / "stderr.txt");
        return result;
    }
    Result Run(const Lines& arguments) {
        Start(arguments);
        return Finish();
    }

    fs::path root_, out_;
    std::unique_ptr<Program> browser_;
    std::unique_ptr<Program> program_;
};

// The browser named by its HTTP address and by its WebSocket URL.
class BrowserAddress : public BatchRemoteE2e, public ::testing::WithParamInterface<bool> {};

TEST_P(BrowserAddress, PagesAreTracedThereAndNoWindowOfTheRunIsLeftOpen) {
    TestServer server;
    const int port = StartBrowser();
    ASSERT_GT(port, 0);
    const std::set<std::string> pagesBefore = Targets(port, "page");
    const std::string address =
        GetParam() ? BrowserWebSocket(port) : "http://127.0.0.1:" + std::to_string(port);
    ASSERT_FALSE(address.empty());
    // A frame of the other origin, a redirect, and one more than the windows at a time.
    const Lines urls{server.Url("/frameset.html"), server.Url("/redirect"),
                     server.Url("/plain.html?third")};
    Lines arguments{"--batch", "--out", out_.string(),   "--settle", "300",
                    "--jobs",  "2",     "--browser-url", address};
    arguments.insert(arguments.end(), urls.begin(), urls.end());
    const Result result = Run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_EQ(LinesOf(result.output).size(), 3u) << result.output;

    const json summary = json::parse(ReadAll(out_ / "summary.json"));
    EXPECT_EQ(summary["browserUrl"], address);
    EXPECT_EQ(summary["finished"], true);
    const json& pages = summary["pages"];
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(urls[i]);
        EXPECT_EQ(pages[i]["status"], "ok");
        EXPECT_TRUE(pages[i]["totalMs"].is_number());
        const std::string trace = pages[i]["trace"].get<std::string>();
        EXPECT_NE(ReadAll(out_ / trace).find(trace_lines::NavigationStart(true, urls[i])),
                  std::string::npos)
            << trace;
    }
    // Both frames of the frameset, the one of the other origin too, in its trace and its times.
    EXPECT_EQ(pages[0]["frames"].size(), 2u) << pages[0].dump(2);
    const std::string framesetTrace = ReadAll(out_ / pages[0]["trace"].get<std::string>());
    EXPECT_NE(framesetTrace.find(
                  trace_lines::NavigationStart(false, server.OtherOriginUrl("/right.html"))),
              std::string::npos);
    EXPECT_EQ(pages[1]["finalUrl"], server.Url("/plain.html?redirected"));
    EXPECT_EQ(server.RequestsFor("/plain.html").size(), 2u);
    EXPECT_TRUE(fs::exists(out_ / "run.har"));

    // The run's windows are gone from that browser; its own page stays, and so does the browser.
    EXPECT_TRUE(
        WaitUntil([&] { return Targets(port, "page") == pagesBefore; }, std::chrono::seconds(5)))
        << Targets(port, "page").size() << " pages";
    EXPECT_TRUE(browser_->Running());
}

INSTANTIATE_TEST_SUITE_P(HttpAndWebSocket, BrowserAddress, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "WebSocketUrl" : "HttpAddress";
                         });

TEST_F(BatchRemoteE2e, NothingAnsweringAtTheAddressEndsWithStatusTwoAndItsReason) {
    TestServer server;
    const std::string refusing = "127.0.0.1:" + std::to_string(TestServer::RefusingPort());
    // Nothing listening; and a web server that is not a browser's DevTools.
    const Lines addresses{
        "http://" + refusing, "ws://" + refusing + "/devtools/browser/x", server.Url(""),
        "ws://127.0.0.1:" + std::to_string(server.Port()) + "/devtools/browser/x"};
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        const auto started = std::chrono::steady_clock::now();
        const Result result = Run({"--batch", "--out", out_.string(), "--browser-url", address,
                                   server.Url("/plain.html")});
        EXPECT_EQ(result.exitCode, 2) << result.output << result.error;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        const Lines error = LinesOf(result.error);
        ASSERT_EQ(error.size(), 1u) << result.error;
        EXPECT_TRUE(StartsWith(error[0], "quorvix: --browser-url: ")) << error[0];
        EXPECT_NE(error[0].find(address), std::string::npos) << error[0];
        EXPECT_EQ(result.output, "");
        // No page was asked for: no browser loaded one.
        EXPECT_TRUE(server.RequestsFor("/plain.html").empty());
    }
}

// A run ended by SIGTERM while its pages still load closes its windows on that browser too.
TEST_F(BatchRemoteE2e, SigtermWhilePagesLoadLeavesNoWindowOfTheRunOpen) {
    const int port = StartBrowser();
    ASSERT_GT(port, 0);
    const std::set<std::string> pagesBefore = Targets(port, "page");
    // A server that takes the connections and never answers: the pages load until the signal.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 16), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string site = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    Start({"--batch", "--out", out_.string(), "--browser-url",
           "http://127.0.0.1:" + std::to_string(port), site + "/a", site + "/b"});
    EXPECT_TRUE(WaitUntil([&] { return Targets(port, "page").size() > pagesBefore.size(); },
                          std::chrono::seconds(30)));
    ASSERT_TRUE(WaitUntil([&] { return program_->Catches(SIGTERM); }, std::chrono::seconds(10)));
    program_->Signal(SIGTERM);
    const Result result = Finish();
    close(silent);
    EXPECT_EQ(result.exitCode, 1) << result.output << result.error;
    // Straight after the end: nothing of the run is listed any more.
    EXPECT_EQ(Targets(port, "page"), pagesBefore);
    EXPECT_TRUE(browser_->Running());
}

}  // namespace
