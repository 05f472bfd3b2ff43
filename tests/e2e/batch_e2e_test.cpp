// quorvix --batch as a script or a CI job runs it: the real executable with no display at all
// (no DISPLAY, no Qt platform, no browser flags in its environment), real headless Chromium and
// the local test server. What it promises is checked where the user reads it: the lines on
// standard output, summary.json, the trace log and the timing results in the output folder, the
// exit status and standard error; and that its Chromium and its profile do not outlive it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/codec/cp932.h"
#include "core/trace/trace_lines.h"
#include "e2e/edge_server.h"
#include "e2e/har_support.h"
#include "e2e/program_process.h"
#include "e2e/test_server.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Lines = std::vector<std::string>;

// A server that takes connections and never answers: a listening socket nobody accepts on.
class SilentServer {
public:
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(fd_, 16) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentServer() {
        if (fd_ >= 0) close(fd_);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The pages of the batch run's repeated, compared and budgeted loads, on 127.0.0.1:
//   /vary?key=K&ms=A,B,C  answers the n-th request of K after the n-th delay (round and round)
//   /once?key=K           fails with 503 the first time for K, then answers
//   /images.html?n=N      a page of N images
//   /big?kb=N             a page of N KB
//   /late?ms=N            answers after N ms; &img=1 adds an image
class BatchPages {
public:
    BatchPages() {
        server_.Get("/vary", [this](const httplib::Request& req, httplib::Response& res) {
            std::vector<int> delays;
            std::stringstream list(req.get_param_value("ms"));
            for (std::string ms; std::getline(list, ms, ',');) delays.push_back(std::stoi(ms));
            const int n = Hit(req.get_param_value("key"));
            std::this_thread::sleep_for(
                std::chrono::milliseconds(delays[static_cast<std::size_t>(n) % delays.size()]));
            res.set_content(Page("vary", "<p>" + std::to_string(n) + "</p>"), "text/html");
        });
        server_.Get("/once", [this](const httplib::Request& req, httplib::Response& res) {
            if (Hit(req.get_param_value("key")) == 0) {
                res.status = 503;
                res.set_content(Page("busy", "<p>busy</p>"), "text/html");
                return;
            }
            res.set_content(Page("once", "<p>once</p>"), "text/html");
        });
        server_.Get("/images.html", [](const httplib::Request& req, httplib::Response& res) {
            std::string body;
            for (int i = 0; i < std::stoi(req.get_param_value("n")); ++i)
                body += "<img src=\"/pixel.svg?" + std::to_string(i) + "\">";
            res.set_content(Page("images", body), "text/html");
        });
        server_.Get("/pixel.svg", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>",
                            "image/svg+xml");
        });
        server_.Get("/big", [](const httplib::Request& req, httplib::Response& res) {
            // Letters that do not compress, so that the bytes on the wire are the page's.
            std::string text(std::stoul(req.get_param_value("kb")) * 1024, 'x');
            std::uint32_t state = 12345;
            for (char& c : text) {
                state = state * 1103515245u + 12345u;
                c = static_cast<char>('a' + (state >> 16) % 26);
            }
            res.set_content(Page("big", "<p>" + text + "</p>"), "text/html");
        });
        server_.Get("/late", [](const httplib::Request& req, httplib::Response& res) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::stoi(req.get_param_value("ms"))));
            res.set_content(Page("late", req.has_param("img") ? "<img src=\"/pixel.svg?late\">"
                                                              : "<p>late</p>"),
                            "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~BatchPages() {
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int Hits(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        return hits_[key];
    }

private:
    // No icon to fetch: the pages' requests are their own alone.
    static std::string Page(const std::string& title, const std::string& body) {
        return "<!DOCTYPE html><html><head><title>" + title +
               "</title><link rel=\"icon\" href=\"data:,\"></head><body>" + body + "</body></html>";
    }
    int Hit(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        return hits_[key]++;
    }

    httplib::Server server_;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, int> hits_;
    int port_ = 0;
};

// The fields of one line of standard output.
Lines Fields(const std::string& line) {
    Lines fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.push_back(std::string());
    return fields;
}

Lines LinesOf(const std::string& text) {
    Lines lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool IsMilliseconds(const std::string& field) {
    return !field.empty() && field.find_first_not_of("0123456789") == std::string::npos;
}

class BatchE2e : public ::testing::Test {
protected:
    struct Result {
        std::optional<int> exitCode;  // none: it did not end by itself in time
        std::string output, error;
    };

    void SetUp() override {
        char pattern[] = "/tmp/quorvix-batch-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "tmp");
        out_ = root_ / "out";
    }
    void TearDown() override {
        program_.reset();
        std::error_code error;
        fs::remove_all(root_, error);
    }

    // Starts quorvix with the arguments after the executable, in the test's folder, with the
    // environment a machine without a display gives; temporary files (the run's own Chromium
    // profile) go below the test's folder.
    void Start(const Lines& arguments, const std::string& input = std::string()) {
        Lines argv{QUORVIX_EXECUTABLE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ProgramStreams streams{root_ / "stdin.txt", root_ / "stdout.txt", root_ / "stderr.txt"};
        std::ofstream(streams.input, std::ios::binary) << input;
        Lines overrides{"DISPLAY",         "WAYLAND_DISPLAY",
                        "QT_QPA_PLATFORM", "QUORVIX_BROWSER_ARGS",
                        "QUORVIX_PROFILE", "TMPDIR=" + (root_ / "tmp").string()};
        overrides.insert(overrides.end(), environment_.begin(), environment_.end());
        program_ = std::make_unique<Program>(argv, overrides, root_, streams);
        ASSERT_TRUE(program_->Started());
    }
    Result Finish(std::chrono::seconds limit = std::chrono::seconds(90)) {
        Result result;
        result.exitCode = program_->WaitForExit(limit);
        result.output = ReadAll(root_ / "stdout.txt");
        result.error = ReadAll(root_ / "stderr.txt");
        return result;
    }
    Result Run(const Lines& arguments, const std::string& input = std::string()) {
        Start(arguments, input);
        return Finish();
    }

    json Summary() const { return json::parse(ReadAll(out_ / "summary.json")); }
    // Standard error is the run's closing line alone: the counts, the time, the output folder.
    void ExpectClosingLine(const std::string& error, const std::string& counts) const {
        const Lines lines = LinesOf(error);
        ASSERT_EQ(lines.size(), 1u) << error;
        EXPECT_TRUE(StartsWith(lines[0], "quorvix: 終了: " + counts + " (")) << lines[0];
        EXPECT_TRUE(EndsWith(lines[0], " 秒) 出力ﾃﾞｨﾚｸﾄﾘ " + out_.string())) << lines[0];
    }
    // The run's Chromium, found by its profile below the test's temporary folder.
    std::vector<pid_t> OurChromium() const {
        return ProcessesWith("--user-data-dir=" + (root_ / "tmp").string());
    }
    // The profiles of runs left in the temporary folder.
    std::vector<fs::path> LeftProfiles() const {
        std::vector<fs::path> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(root_ / "tmp"))
            if (StartsWith(entry.path().filename().string(), "quorvix-batch-"))
                left.push_back(entry.path());
        return left;
    }

    fs::path root_, out_;
    Lines environment_;  // more overrides of the program's environment
    std::unique_ptr<Program> program_;
};

class ThreePages : public BatchE2e, public ::testing::WithParamInterface<int> {};

TEST_P(ThreePages, ARedirectAFramesetWithASlowFrameAndAPlainPage) {
    TestServer server;
    server.SetSlowDelay(std::chrono::milliseconds(1200));
    const int jobs = GetParam();
    const Lines urls{server.Url("/redirect"), server.Url("/slow-frameset.html"),
                     server.Url("/plain.html?third")};
    Lines arguments{"--batch", "--out",  out_.string(),       "--settle",
                    "300",     "--jobs", std::to_string(jobs)};
    arguments.insert(arguments.end(), urls.begin(), urls.end());
    const Result result = Run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
    // Nothing on standard error but the closing line.
    ExpectClosingLine(result.error, "ok 3");

    // One line per page, in the input order whatever finished first.
    const Lines lines = LinesOf(result.output);
    ASSERT_EQ(lines.size(), 3u) << result.output;
    const std::string frames[] = {"0", "2", "0"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[i]);
        const Lines f = Fields(lines[i]);
        ASSERT_EQ(f.size(), 6u);
        EXPECT_EQ(f[0], urls[i]);
        EXPECT_EQ(f[1], "ok");
        EXPECT_TRUE(IsMilliseconds(f[2]) && IsMilliseconds(f[3]));
        EXPECT_EQ(f[4], frames[i]);
        EXPECT_EQ(f[5], "");
    }

    const json summary = Summary();
    EXPECT_EQ(summary["finished"], true);
    EXPECT_EQ(summary["exitStatus"], 0);
    EXPECT_EQ(summary["jobs"], jobs);
    const json& pages = summary["pages"];
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(urls[i]);
        EXPECT_EQ(pages[i]["url"], urls[i]);
        EXPECT_EQ(pages[i]["status"], "ok");
        EXPECT_EQ(pages[i]["httpStatus"], 200);
        EXPECT_EQ(pages[i]["reasons"], json::array());
        // The line's times are the summary's.
        EXPECT_EQ(Fields(lines[i])[2], pages[i]["totalMs"].dump());
        EXPECT_EQ(Fields(lines[i])[3], pages[i]["transferMs"].dump());
        EXPECT_GE(pages[i]["totalMs"].get<int>(), pages[i]["transferMs"].get<int>());
    }
    // The redirect ends where the server sent it.
    EXPECT_EQ(pages[0]["finalUrl"], server.Url("/plain.html?redirected"));
    EXPECT_EQ(pages[2]["finalUrl"], urls[2]);
    // The frameset waits for its slow frame, which the table shows as frame [1].
    const json& frameset = pages[1];
    ASSERT_EQ(frameset["frames"].size(), 2u) << frameset.dump(2);
    EXPECT_EQ(frameset["frames"][0]["index"], 0);
    EXPECT_EQ(frameset["frames"][0]["url"], server.Url("/left.html"));
    EXPECT_EQ(frameset["frames"][1]["index"], 1);
    EXPECT_EQ(frameset["frames"][1]["url"], server.Url("/slow?frame"));
    EXPECT_EQ(frameset["frames"][1]["state"], "complete");
    EXPECT_GE(frameset["totalMs"].get<int>(), 1200);
    EXPECT_GE(frameset["totalMs"].get<int>(), frameset["frames"][1]["totalMs"].get<int>());
    EXPECT_GT(frameset["frames"][1]["totalMs"].get<int>(),
              frameset["frames"][0]["totalMs"].get<int>());
    EXPECT_EQ(frameset["requests"], 3);
    EXPECT_TRUE(frameset["maxWaiting"].is_number_integer());

    // The trace windows' logs and the timing results, as the program writes them.
    const fs::path results = out_ / Cp932ToUtf8(Sjis("時間計測結果.txt"));
    std::vector<fs::path> files{results, out_ / "summary.json"};
    // The first page alone in the first window; with more windows, the two pages after it in a
    // window each.
    const Lines logs = jobs == 1 ? Lines{"Mirelo00.txt", "Mirelo00.txt", "Mirelo00.txt"}
                                 : Lines{"Mirelo00.txt", "Mirelo00.txt", "Mirelo01.txt"};
    std::string traces;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i == 0 || logs[i] != logs[i - 1]) {
            files.push_back(out_ / logs[i]);
            traces += ReadAll(out_ / logs[i]);
        }
    }
    EXPECT_EQ(pages[0]["trace"], logs[0]);
    EXPECT_EQ(pages[1]["trace"].get<std::string>() + pages[2]["trace"].get<std::string>(),
              logs[1] + logs[2]);
    EXPECT_FALSE(fs::exists(out_ / (jobs == 1 ? "Mirelo01.txt" : "Mirelo02.txt")));
    for (const fs::path& file : files) ExpectOwnerOnly(file);
    ExpectOwnerOnlyCrLfFiles({files[0], files[2]});
    for (const std::string& url : urls)
        EXPECT_NE(traces.find(trace_lines::NavigationStart(true, url) + "\r\n"), std::string::npos)
            << url;
    const Lines table = CrLfLines(ReadAll(results)).value_or(Lines{});
    for (const std::string& url : urls) {
        EXPECT_TRUE(FindLine(table, [&](const std::string& row) {
            return StartsWith(row, Sjis("全体(完)\t")) && EndsWith(row, "\t" + url);
        })) << url;
    }
    // The summary's frame times are those of the table's frame row.
    const json& slow = frameset["frames"][1];
    const std::string slowRow =
        "[1](" + Sjis("完") + ")\t" + trace_lines::Duration(slow["totalMs"].get<int>()) + "\t" +
        trace_lines::Duration(slow["transferMs"].get<int>()) + "\t" + server.Url("/slow?frame");
    EXPECT_TRUE(FindLine(table, [&](const std::string& row) { return row == slowRow; }))
        << Cp932ToUtf8(slowRow);

    // The run's archive: valid for a reader the project does not write, with every document of
    // the three pages in it.
    EXPECT_EQ(summary["har"], "run.har");
    ExpectOwnerOnly(out_ / "run.har");
    std::string said;
    EXPECT_TRUE(ValidHar((out_ / "run.har").string(), said)) << said;
    const json har = json::parse(ReadAll(out_ / "run.har"));
    std::vector<std::string> requested;
    for (const json& entry : har["log"]["entries"])
        requested.push_back(entry["request"]["url"].get<std::string>());
    for (const std::string& url : {urls[0], server.Url("/plain.html?redirected"), urls[1],
                                   server.Url("/left.html"), server.Url("/slow?frame"), urls[2]})
        EXPECT_NE(std::find(requested.begin(), requested.end(), url), requested.end()) << url;

    EXPECT_TRUE(OurChromium().empty());
    EXPECT_TRUE(LeftProfiles().empty()) << "the run's profile was left behind";
}

INSTANTIATE_TEST_SUITE_P(OneJobAndThree, ThreePages, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return "Jobs" + std::to_string(p.param);
                         });

TEST_F(BatchE2e, AServerThatDoesNotAnswerAndOneThatRefusesFailTheRunWithTheirReasons) {
    TestServer server;
    SilentServer silent;
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(TestServer::RefusingPort()) + "/refused.html";
    const Lines urls{silent.Url("/silent.html"), refused, server.Url("/plain.html")};
    // The URLs come from standard input this time, with a comment and a blank line.
    const Result result = Run({"--batch", "--out", out_.string(), "--timeout", "3", "-"},
                              "# pages\n" + urls[0] + "\n\n" + urls[1] + "\n" + urls[2] + "\n");
    ASSERT_EQ(result.exitCode, 1) << result.output << result.error;

    const Lines lines = LinesOf(result.output);
    ASSERT_EQ(lines.size(), 3u) << result.output;
    EXPECT_EQ(lines[0], urls[0] + "\ttimeout\t-\t-\t0\ttimeout 3 s");
    const Lines refusedLine = Fields(lines[1]);
    ASSERT_EQ(refusedLine.size(), 6u) << lines[1];
    EXPECT_EQ(refusedLine[1], "failed");
    EXPECT_EQ(refusedLine[5], "net::ERR_CONNECTION_REFUSED " + refused);
    EXPECT_EQ(Fields(lines[2])[1], "ok");

    const json pages = Summary()["pages"];
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0]["status"], "timeout");
    EXPECT_EQ(pages[0]["reasons"], json::array({"timeout 3 s"}));
    EXPECT_TRUE(pages[0]["totalMs"].is_null());
    EXPECT_GE(pages[0]["elapsedMs"].get<int>(), 3000);
    EXPECT_EQ(pages[1]["status"], "failed");
    EXPECT_EQ(pages[1]["finalUrl"], refused);
    EXPECT_TRUE(pages[1]["httpStatus"].is_null());
    EXPECT_EQ(pages[1]["reasons"], json::array({"net::ERR_CONNECTION_REFUSED " + refused}));
    // The browser's error page is not waited on.
    EXPECT_LT(pages[1]["elapsedMs"].get<int>(), 3000);
    // The page after them loads as usual in the same window.
    EXPECT_EQ(pages[2]["status"], "ok");
    EXPECT_FALSE(server.RequestsFor("/plain.html").empty());
}

TEST_F(BatchE2e, AUrlLongerThanTheBrowserTakesFailsAtOnceWithItsRefusal) {
    TestServer server;
    // One byte over the 2 MiB Chromium takes; through standard input, as no argument holds it.
    const std::string head = server.Url("/plain.html?x=");
    const std::string tooLong = head + std::string(2 * 1024 * 1024 + 1 - head.size(), 'a');
    const std::string plain = server.Url("/plain.html");
    // Alone (no page makes a timing table), and before a page that loads.
    for (const std::string& list : {tooLong + "\n", tooLong + "\n" + plain + "\n"}) {
        const bool alone = list.size() == tooLong.size() + 1;
        SCOPED_TRACE(alone ? "alone" : "with a page after it");
        fs::remove_all(out_);
        const Result result =
            Run({"--batch", "--out", out_.string(), "--timeout", "30", "-"}, list);
        ASSERT_EQ(result.exitCode, 1) << result.error;

        const json summary = Summary();
        const json pages = summary["pages"];
        ASSERT_EQ(pages.size(), alone ? 1u : 2u);
        EXPECT_EQ(pages[0]["status"], "failed");
        EXPECT_EQ(pages[0]["reasons"], json::array({"net::ERR_ABORTED " + tooLong}));
        EXPECT_LT(pages[0]["elapsedMs"].get<int>(), 15000);
        if (!alone) {
            EXPECT_EQ(pages[1]["status"], "ok");
        }
        // The files the summary names are there, and only those.
        for (const json& page : pages)
            EXPECT_TRUE(fs::exists(out_ / page["trace"].get<std::string>()));
        if (alone) {
            EXPECT_TRUE(summary["results"].is_null()) << summary["results"];
        } else {
            EXPECT_TRUE(fs::exists(out_ / summary["results"].get<std::string>()));
        }
    }
    // Nothing was asked of the server for the long one.
    EXPECT_EQ(server.RequestsFor("/plain.html").size(), 1u);
}

TEST_F(BatchE2e, APageOverItsBudgetFailsTheRunAndOneWithinPasses) {
    TestServer server;
    // Far apart, so that a busy machine does not move either page across the budget; the page
    // within it comes second, when the window's renderer runs already.
    server.SetSlowDelay(std::chrono::milliseconds(2500));
    const Result result = Run({"--batch", "--out", out_.string(), "--budget", "1500",
                               server.Url("/slow"), server.Url("/plain.html")});
    ASSERT_EQ(result.exitCode, 1) << result.output << result.error;
    const Lines lines = LinesOf(result.output);
    ASSERT_EQ(lines.size(), 2u) << result.output;
    const Lines over = Fields(lines[0]);
    ASSERT_EQ(over.size(), 6u);
    EXPECT_EQ(over[1], "over-budget");
    EXPECT_GE(std::stoi(over[2]), 2500);
    EXPECT_EQ(over[5], "budget " + over[2] + " ms > 1500 ms");
    EXPECT_EQ(Fields(lines[1])[1], "ok");
    const json summary = Summary();
    EXPECT_EQ(summary["pages"][0]["status"], "over-budget");
    EXPECT_EQ(summary["pages"][1]["status"], "ok");
    EXPECT_EQ(summary["budgetMs"], 1500);
}

TEST_F(BatchE2e, SigtermInTheMiddleEndsAtOnceWithEverythingWrittenSoFar) {
    TestServer server;
    SilentServer silent;
    const Lines urls{server.Url("/plain.html?first"), silent.Url("/held.html"),
                     server.Url("/plain.html?never")};
    Start({"--batch", "--out", out_.string(), urls[0], urls[1], urls[2]});
    // The first page is done, the second one hangs.
    ASSERT_TRUE(WaitUntil([&] { return LinesOf(ReadAll(root_ / "stdout.txt")).size() == 1; },
                          std::chrono::seconds(60)))
        << ReadAll(root_ / "stderr.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(program_->Running());
    ASSERT_FALSE(OurChromium().empty());

    const auto signalled = std::chrono::steady_clock::now();
    program_->Signal(SIGTERM);
    const Result result = Finish(std::chrono::seconds(10));
    EXPECT_EQ(result.exitCode, 1) << "did not end by itself within 10 s";
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    EXPECT_TRUE(WaitUntil([&] { return OurChromium().empty(); }, std::chrono::seconds(5)))
        << "Chromium outlived the run";
    EXPECT_TRUE(LeftProfiles().empty()) << "the run's profile was left behind";

    const Lines lines = LinesOf(result.output);
    ASSERT_EQ(lines.size(), 3u) << result.output;
    EXPECT_EQ(Fields(lines[0])[1], "ok");
    EXPECT_EQ(lines[1], urls[1] + "\tinterrupted\t-\t-\t0\tinterrupted");
    EXPECT_EQ(lines[2], urls[2] + "\tnot-run\t-\t-\t0\t");

    const json summary = Summary();
    EXPECT_EQ(summary["finished"], true);
    EXPECT_EQ(summary["interrupted"], true);
    EXPECT_EQ(summary["exitStatus"], 1);
    EXPECT_EQ(summary["pages"][0]["status"], "ok");
    EXPECT_EQ(summary["pages"][1]["status"], "interrupted");
    EXPECT_EQ(summary["pages"][2]["status"], "not-run");
    EXPECT_TRUE(server.RequestsFor("/plain.html").size() == 1);
    ExpectOwnerOnlyCrLfFiles({out_ / "Mirelo00.txt", out_ / Cp932ToUtf8(Sjis("時間計測結果.txt"))});
    EXPECT_NE(ReadAll(out_ / "Mirelo00.txt").find(trace_lines::NavigationStart(true, urls[1])),
              std::string::npos);
}

TEST_F(BatchE2e, UsageErrorsEndAtOnceWithOneLineNamingTheProblem) {
    const fs::path notAFolder = root_ / "file";
    std::ofstream(notAFolder) << "x";
    const fs::path large = root_ / "large.ini";
    std::ofstream(large) << std::string(2u << 20, '#');
    struct Case {
        Lines arguments;
        std::string names;
    } cases[] = {
        {{"--batch"}, "URLがありません"},
        {{"--batch", "--bogus", "http://127.0.0.1:1/"}, "不明なｵﾌﾟｼｮﾝです: --bogus"},
        {{"--batch", "--jobs", "many", "http://127.0.0.1:1/"}, "--jobs の値 many は"},
        {{"--batch", "www.example.com"}, "URLではありません: www.example.com"},
        {{"--batch", "-p", "missing.ini", "http://127.0.0.1:1/"},
         "INIﾌｧｲﾙ [" + (root_ / "missing.ini").string() + "] を読み込めません"},
        // A settings file that is there but refused: its reason on the same line, said once.
        {{"--batch", "-p", large.string(), "http://127.0.0.1:1/"},
         "INIﾌｧｲﾙ [" + large.string() + "] を読み込めません. 1MBを超えています."},
        {{"--batch", "-p", root_.string(), "http://127.0.0.1:1/"},
         "INIﾌｧｲﾙ [" + root_.string() + "] を読み込めません. ﾌｧｲﾙではありません."},
        {{"--batch", "--out", (notAFolder / "out").string(), "http://127.0.0.1:1/"},
         "出力ﾃﾞｨﾚｸﾄﾘ [" + (notAFolder / "out").string() + "] に書き込めません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.output, "");
        const Lines error = LinesOf(result.error);
        ASSERT_EQ(error.size(), 1u) << result.error;
        EXPECT_TRUE(StartsWith(error[0], "quorvix: ")) << error[0];
        EXPECT_NE(error[0].find(c.names), std::string::npos) << error[0];
        EXPECT_TRUE(LeftProfiles().empty()) << "a Chromium profile for a usage error";
    }
    // Nothing was written where the program was started.
    for (const fs::directory_entry& entry : fs::directory_iterator(root_))
        EXPECT_TRUE(entry.path().filename() == "tmp" || entry.path().filename() == "file" ||
                    entry.path().filename() == "large.ini" ||
                    StartsWith(entry.path().filename().string(), "std"))
            << entry.path();

    const Result help = Run({"--batch", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(StartsWith(help.output, "使い方: quorvix")) << help.output;
    EXPECT_NE(help.output.find("--budget MS"), std::string::npos);
    const Result version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "Quorvix 1.01\n");
}

// Without --out the run makes a folder of its own below the log root of its settings, named by
// its start; a second run in the same second gets another.
TEST_F(BatchE2e, WithoutAnOutputFolderEachRunGetsANewFolderBelowTheLogRoot) {
    TestServer server;
    fs::create_directories(root_ / "logs");
    std::ofstream(root_ / "run.ini", std::ios::binary)
        << "LogRootDir=" << (root_ / "logs").string() << "\r\nLogSubDir=0\r\nTraceMode=0\r\n";
    for (int run = 0; run < 2; ++run) {
        const Result result =
            Run({"--batch", "-p", "run.ini", "--settle", "0", server.Url("/plain.html")});
        ASSERT_EQ(result.exitCode, 0) << result.error;
    }
    std::vector<fs::path> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(root_ / "logs"))
        folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 2u);
    for (const fs::path& folder : folders) {
        SCOPED_TRACE(folder.string());
        EXPECT_TRUE(fs::exists(folder / "summary.json"));
        EXPECT_TRUE(fs::exists(folder / "Mirelo00.txt"));
        EXPECT_EQ(json::parse(ReadAll(folder / "summary.json"))["pages"][0]["status"], "ok");
    }
}

// --runs: every load in summary.json, the median for the line and the status.
TEST_F(BatchE2e, RunsOfAPageWhoseDelayVariesGiveTheMedianAndTheSpread) {
    BatchPages pages;
    const std::string url = pages.Url("/vary?key=a&ms=100,3000,200");
    const Result result = Run({"--batch", "--out", out_.string(), "--settle", "0", "--runs", "3",
                               "--budget", "2400", url});
    // The slowest run is over the budget; the median is not, with room for a loaded machine (a
    // sanitizer build under a full test run added 600 ms to a load).
    ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
    ExpectClosingLine(result.error, "ok 1");
    EXPECT_EQ(pages.Hits("a"), 3);
    const json summary = Summary();
    EXPECT_EQ(summary["runs"], 3);
    const json& page = summary["pages"][0];
    ASSERT_EQ(page["runs"].size(), 3u) << page.dump(2);
    std::vector<int> totals;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(page["runs"][i]["run"], i + 1);
        EXPECT_EQ(page["runs"][i]["attempt"], 1);
        EXPECT_EQ(page["runs"][i]["status"], "ok");
        EXPECT_EQ(page["runs"][i]["trace"], "Mirelo00.txt");
        totals.push_back(page["runs"][i]["totalMs"].get<int>());
    }
    EXPECT_GE(totals[0], 100);
    EXPECT_GE(totals[1], 3000);
    EXPECT_GE(totals[2], 200);
    std::vector<int> sorted = totals;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(page["totalMs"], sorted[1]);
    EXPECT_EQ(page["spread"]["minMs"], sorted[0]);
    EXPECT_EQ(page["spread"]["maxMs"], sorted[2]);
    EXPECT_EQ(page["attempts"], 3);
    EXPECT_EQ(page["status"], "ok");
    const Lines fields = Fields(LinesOf(result.output).at(0));
    EXPECT_EQ(fields[2], std::to_string(sorted[1]));
    // Each run is in the window's trace.
    const std::string trace = ReadAll(out_ / "Mirelo00.txt");
    std::size_t starts = 0;
    for (std::size_t at = trace.find(trace_lines::NavigationStart(true, url)); at != trace.npos;
         at = trace.find(trace_lines::NavigationStart(true, url), at + 1))
        ++starts;
    EXPECT_EQ(starts, 3u);
}

// --baseline and --compare: one page made slower regresses, one unchanged stays ok.
TEST_F(BatchE2e, ABaselineFailsThePageMadeSlowerAndCompareShowsIt) {
    BatchPages pages;
    const std::string same = pages.Url("/late?ms=200");
    const std::string slower = pages.Url("/vary?key=s&ms=50,50,900");
    const fs::path before = root_ / "before";
    const Result first =
        Run({"--batch", "--out", before.string(), "--settle", "0", "--runs", "2", same, slower});
    ASSERT_EQ(first.exitCode, 0) << first.output << first.error;
    // The slower page takes 900 ms from now on.
    // A first page that the baseline does not have takes the start of the window's renderer,
    // which the first run's first page had to itself; it is not compared.
    const std::string warm = pages.Url("/late?ms=0&warm");
    const Result second =
        Run({"--batch", "--out", out_.string(), "--settle", "0", "--baseline",
             (before / "summary.json").string(), "--max-regress", "100", warm, same, slower});
    ASSERT_EQ(second.exitCode, 1) << second.output << second.error;
    ExpectClosingLine(second.error, "ok 2, regressed 1");
    const Lines lines = LinesOf(second.output);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Fields(lines[1])[1], "ok");
    const Lines regressed = Fields(lines[2]);
    EXPECT_EQ(regressed[1], "regressed");
    const json old = json::parse(ReadAll(before / "summary.json"));
    const std::string oldMs = old["pages"][1]["totalMs"].dump();
    EXPECT_EQ(regressed[5],
              "regressed " + regressed[2] + " ms > " + oldMs + " ms +100% (baseline)");
    EXPECT_FALSE(Summary()["pages"][0].contains("baseline"));
    const json page = Summary()["pages"][2];
    EXPECT_EQ(page["status"], "regressed");
    ASSERT_EQ(page["baseline"].size(), 1u) << page.dump(2);
    EXPECT_EQ(page["baseline"][0]["row"], "page");
    EXPECT_EQ(page["baseline"][0]["baselineMs"].dump(), oldMs);
    EXPECT_EQ(page["baseline"][0]["totalMs"].dump(), regressed[2]);
    EXPECT_EQ(page["baseline"][0]["regressed"], true);
    EXPECT_EQ(Summary()["pages"][1]["status"], "ok");
    EXPECT_EQ(Summary()["pages"][1]["baseline"][0]["regressed"], false);

    // The same two runs side by side: folders, and a summary.json against an archive.
    const Result compared =
        Run({"--compare", before.string(), out_.string(), "--max-regress", "100"});
    EXPECT_EQ(compared.exitCode, 1) << compared.output << compared.error;
    EXPECT_EQ(compared.error, "");
    const Lines table = LinesOf(compared.output);
    const auto row =
        FindLine(table, [&](const std::string& l) { return StartsWith(l, slower + "\t"); });
    ASSERT_TRUE(row) << compared.output;
    const Lines cells = Fields(table[*row]);
    ASSERT_EQ(cells.size(), 6u) << table[*row];
    EXPECT_EQ(cells[1], oldMs);
    EXPECT_EQ(cells[2], regressed[2]);
    EXPECT_EQ(cells[3], "+" + std::to_string(std::stoi(regressed[2]) - std::stoi(oldMs)));
    EXPECT_EQ(cells[5], "regressed");
    const auto sameRow =
        FindLine(table, [&](const std::string& l) { return StartsWith(l, same + "\t"); });
    ASSERT_TRUE(sameRow);
    EXPECT_EQ(Fields(table[*sameRow])[5], "");
    // Against itself nothing regressed.
    const Result itself =
        Run({"--compare", (out_ / "summary.json").string(), (out_ / "run.har").string()});
    EXPECT_EQ(itself.exitCode, 0) << itself.output << itself.error;
    const Result missing = Run({"--compare", before.string(), (root_ / "nothing").string()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.error.find("nothing"), std::string::npos) << missing.error;
}

// --compare lists the requests that one run's archive has and the other's not.
TEST_F(BatchE2e, CompareListsTheRequestsAddedAndRemoved) {
    BatchPages pages;
    const fs::path before = root_ / "before";
    const std::string plain = pages.Url("/late?ms=0");
    ASSERT_EQ(Run({"--batch", "--out", before.string(), "--settle", "0", plain,
                   pages.Url("/images.html?n=2")})
                  .exitCode,
              0);
    ASSERT_EQ(Run({"--batch", "--out", out_.string(), "--settle", "0", plain,
                   pages.Url("/images.html?n=3")})
                  .exitCode,
              0);
    // Two different pages now: the images page of the second run is new, the first one gone.
    // (Their times are not what this is about: a margin no noise reaches.)
    const Result compared =
        Run({"--compare", before.string(), out_.string(), "--max-regress", "10000"});
    EXPECT_EQ(compared.exitCode, 0) << compared.error;
    const Lines table = LinesOf(compared.output);
    EXPECT_TRUE(FindLine(table, [&](const std::string& l) {
        return StartsWith(l, "  + " + pages.Url("/pixel.svg?2"));
    })) << compared.output;
    EXPECT_TRUE(FindLine(table, [&](const std::string& l) {
        return StartsWith(l, "  - " + pages.Url("/images.html?n=2"));
    })) << compared.output;
    EXPECT_FALSE(FindLine(table, [&](const std::string& l) {
        return StartsWith(l, "  + " + plain) || StartsWith(l, "  - " + plain);
    })) << compared.output;
}

// --junit: the file is valid against the schema of the JUnit XML that CI report pages read.
TEST_F(BatchE2e, TheJunitFileIsValidAgainstTheSchemaWithFailuresAndProperties) {
    BatchPages pages;
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(TestServer::RefusingPort()) + "/x?a=<b>&c";
    const fs::path junit = root_ / "report" / "junit.xml";
    fs::create_directories(junit.parent_path());
    const Result result =
        Run({"--batch", "--out", out_.string(), "--settle", "0", "--junit", junit.string(),
             "--throttle", "1,0,0", pages.Url("/late?ms=0"), refused});
    ASSERT_EQ(result.exitCode, 1) << result.output << result.error;
    ExpectOwnerOnly(junit);
    const std::string command = "xmllint --noout --schema '" + std::string(QUORVIX_JUNIT_SCHEMA) +
                                "' '" + junit.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) said += buffer;
    EXPECT_EQ(::pclose(pipe), 0) << said;
    const std::string xml = ReadAll(junit);
    EXPECT_NE(xml.find("tests=\"2\" failures=\"1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<property name=\"throttle\" value=\"custom\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<property name=\"throttle.latencyMs\" value=\"1\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<failure message=\"failed: net::ERR_CONNECTION_REFUSED "),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("/x?a=&lt;b&gt;&amp;c"), std::string::npos);
    EXPECT_NE(xml.find("trace: Mirelo00.txt"), std::string::npos);
    EXPECT_NE(xml.find("archive: run.har"), std::string::npos);
}

// A user name and password in a URL stay out of the files a CI job uploads, as they stay out
// of the archive: summary.json and the JUnit file, reasons included.
TEST_F(BatchE2e, AUrlsPasswordIsInNeitherTheSummaryNorTheJunitFile) {
    TestServer server;
    auto withUser = [](const std::string& url) {
        return "http://user:secret@" + url.substr(std::string("http://").size());
    };
    const std::string page = server.Url("/plain.html");
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(TestServer::RefusingPort()) + "/refused.html";
    const fs::path junit = root_ / "junit.xml";
    const Result result = Run({"--batch", "--out", out_.string(), "--settle", "0", "--junit",
                               junit.string(), withUser(page), withUser(refused)});
    ASSERT_EQ(result.exitCode, 1) << result.output << result.error;
    const std::string summaryText = ReadAll(out_ / "summary.json");
    EXPECT_EQ(summaryText.find("secret"), std::string::npos) << summaryText;
    const std::string xml = ReadAll(junit);
    EXPECT_EQ(xml.find("secret"), std::string::npos) << xml;
    const json pages = Summary()["pages"];
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]["status"], "ok");
    EXPECT_EQ(pages[0]["url"], page);
    EXPECT_EQ(pages[0]["finalUrl"], page);
    EXPECT_EQ(pages[1]["url"], refused);
    EXPECT_EQ(pages[1]["reasons"], json::array({"net::ERR_CONNECTION_REFUSED " + refused}));
    EXPECT_NE(xml.find("<testcase name=\"" + page + "\""), std::string::npos) << xml;
}

// A results file that cannot be written (a folder of its name here; a full disk goes the same
// way) fails the run as an archive that cannot be written does, and no file names it.
TEST_F(BatchE2e, AResultsFileThatCannotBeWrittenFailsTheRunAndIsNotNamed) {
    TestServer server;
    fs::create_directories(out_ / "時間計測結果.txt");
    const fs::path junit = root_ / "junit.xml";
    const Result result = Run({"--batch", "--out", out_.string(), "--settle", "0", "--junit",
                               junit.string(), server.Url("/plain.html")});
    ASSERT_EQ(result.exitCode, 1) << result.output << result.error;
    EXPECT_EQ(Fields(LinesOf(result.output).at(0))[1], "ok") << result.output;
    EXPECT_NE(result.error.find("時間計測結果.txt]に書き込みできません."), std::string::npos)
        << result.error;
    const json summary = Summary();
    EXPECT_EQ(summary["exitStatus"], 1);
    EXPECT_TRUE(summary["results"].is_null()) << summary["results"];
    EXPECT_EQ(summary["har"], "run.har");
    EXPECT_EQ(ReadAll(junit).find("name=\"results\""), std::string::npos);
}

// --max-requests and --max-bytes count every request of the page's window in the archive.
TEST_F(BatchE2e, RequestAndByteBudgetsOnAPageOfFiftyImages) {
    BatchPages pages;
    const std::string images = pages.Url("/images.html?n=50");
    const std::string plain = pages.Url("/late?ms=0");
    const Result requests = Run({"--batch", "--out", out_.string(), "--settle", "100",
                                 "--max-requests", "20", images, plain});
    ASSERT_EQ(requests.exitCode, 1) << requests.output << requests.error;
    json summary = Summary();
    EXPECT_EQ(summary["maxRequests"], 20);
    EXPECT_EQ(summary["pages"][0]["status"], "over-budget");
    EXPECT_EQ(summary["pages"][0]["archiveRequests"], 51);
    EXPECT_EQ(summary["pages"][0]["reasons"], json::array({"requests 51 > 20"}));
    EXPECT_EQ(summary["pages"][1]["status"], "ok");
    EXPECT_EQ(summary["pages"][1]["archiveRequests"], 1);

    const Result bytes = Run({"--batch", "--out", out_.string(), "--settle", "100",
                              "--max-requests", "100", "--max-bytes", "5000", images, plain});
    ASSERT_EQ(bytes.exitCode, 1) << bytes.output << bytes.error;
    summary = Summary();
    const json& over = summary["pages"][0];
    EXPECT_EQ(over["status"], "over-budget");
    EXPECT_GT(over["archiveBytes"].get<std::int64_t>(), 5000);
    EXPECT_EQ(over["reasons"], json::array({"bytes " + over["archiveBytes"].dump() + " > 5000"}));
    EXPECT_EQ(summary["pages"][1]["status"], "ok");
    EXPECT_GT(summary["pages"][1]["archiveBytes"].get<std::int64_t>(), 0);
}

// --retries: a page that fails the first time only counts its second load; both are traced.
TEST_F(BatchE2e, RetriesLoadAPageThatFailsTheFirstTimeAgain) {
    BatchPages pages;
    const std::string once = pages.Url("/once?key=r");
    const Result result = Run({"--batch", "--out", out_.string(), "--settle", "0", "--retries", "2",
                               once, pages.Url("/late?ms=0")});
    ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_EQ(pages.Hits("r"), 2);
    const json page = Summary()["pages"][0];
    EXPECT_EQ(page["status"], "ok");
    EXPECT_EQ(page["reasons"], json::array());
    EXPECT_EQ(page["attempts"], 2);
    ASSERT_EQ(page["runs"].size(), 2u);
    EXPECT_EQ(page["runs"][0]["attempt"], 1);
    EXPECT_EQ(page["runs"][0]["status"], "failed");
    EXPECT_EQ(page["runs"][0]["reasons"][0], "HTTP 503 Service Unavailable " + once);
    EXPECT_EQ(page["runs"][1]["attempt"], 2);
    EXPECT_EQ(page["runs"][1]["status"], "ok");
    EXPECT_EQ(page["totalMs"], page["runs"][1]["totalMs"]);
    const std::string trace = ReadAll(out_ / page["runs"][0]["trace"].get<std::string>());
    EXPECT_NE(trace.find(trace_lines::NavigationStart(true, once)),
              trace.rfind(trace_lines::NavigationStart(true, once)));

    // Without retries the failure stands.
    const Result failing =
        Run({"--batch", "--out", out_.string(), "--settle", "0", pages.Url("/once?key=q")});
    EXPECT_EQ(failing.exitCode, 1);
    EXPECT_EQ(Summary()["pages"][0]["status"], "failed");
    EXPECT_FALSE(Summary()["pages"][0].contains("runs"));
}

// --shard I/N: the shards together load the list once, each in the input order.
TEST_F(BatchE2e, ShardsTogetherCoverTheListOnceInItsOrder) {
    BatchPages pages;
    Lines urls;
    for (int i = 0; i < 5; ++i) urls.push_back(pages.Url("/late?ms=0&page=" + std::to_string(i)));
    Lines seen;
    for (int shard = 1; shard <= 3; ++shard) {
        Lines arguments{"--batch",
                        "--out",
                        out_.string(),
                        "--settle",
                        "0",
                        "--shard",
                        std::to_string(shard) + "/3",
                        "-"};
        std::string input;
        for (const std::string& url : urls) input += url + "\n";
        const Result result = Run(arguments, input);
        ASSERT_EQ(result.exitCode, 0) << result.error;
        const json summary = Summary();
        EXPECT_EQ(summary["shard"]["index"], shard);
        EXPECT_EQ(summary["shard"]["count"], 3);
        EXPECT_EQ(summary["shard"]["listSize"], 5);
        const std::size_t first = summary["shard"]["first"].get<std::size_t>();
        for (std::size_t i = 0; i < summary["pages"].size(); ++i) {
            EXPECT_EQ(summary["pages"][i]["url"], urls[first + i]);
            seen.push_back(summary["pages"][i]["url"]);
        }
    }
    EXPECT_EQ(seen, urls);
    // More shards than URLs: an empty shard is a run with nothing to do.
    const Result empty = Run({"--batch", "--out", out_.string(), "--shard", "3/3", urls[0]});
    EXPECT_EQ(empty.exitCode, 0) << empty.error;
    EXPECT_EQ(Summary()["pages"], json::array());
    EXPECT_EQ(Summary()["finished"], true);
}

// --throttle: a 100 KB page on the fast 3G preset takes at least its latency and transfer.
TEST_F(BatchE2e, ThrottlingMakesAHundredKilobytePageTakeThePresetsTime) {
    BatchPages pages;
    const std::string big = pages.Url("/big?kb=100");
    // A byte budget that nothing reaches, for the bytes on the wire (the server compresses).
    const Result result = Run({"--batch", "--out", out_.string(), "--settle", "0", "--throttle",
                               "fast-3g", "--max-bytes", "100000000", big});
    ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
    const json summary = Summary();
    EXPECT_EQ(summary["throttle"]["preset"], "fast-3g");
    EXPECT_EQ(summary["throttle"]["latencyMs"], 563);
    EXPECT_EQ(summary["throttle"]["downloadBytesPerSecond"], 180000);
    // The bytes at 180,000 a second, after the latency.
    const std::int64_t bytes = summary["pages"][0]["archiveBytes"].get<std::int64_t>();
    EXPECT_GT(bytes, 50000);
    EXPECT_GE(summary["pages"][0]["totalMs"].get<std::int64_t>(), 563 + bytes * 1000 / 180000);

    const Result offline = Run({"--batch", "--out", out_.string(), "--throttle", "offline", big});
    EXPECT_EQ(offline.exitCode, 1);
    EXPECT_EQ(Summary()["pages"][0]["status"], "failed");
    EXPECT_NE(Summary()["pages"][0]["reasons"][0].get<std::string>().find("INTERNET_DISCONNECTED"),
              std::string::npos)
        << Summary()["pages"][0].dump();
}

// The renderers of the run's Chromium that show pages (not its own user interface).
std::vector<pid_t> PageRenderers(const fs::path& profileRoot) {
    std::vector<pid_t> renderers;
    for (pid_t pid : ProcessesWith("--user-data-dir=" + profileRoot.string())) {
        const std::string command = ReadAll(fs::path("/proc") / std::to_string(pid) / "cmdline");
        if (command.find("--type=renderer") != std::string::npos &&
            command.find("--top-chrome-webui") == std::string::npos &&
            command.find("--extension-process") == std::string::npos)
            renderers.push_back(pid);
    }
    return renderers;
}

TEST_F(BatchE2e, PagesThatShowNothingOrWhoseRendererCrashedEndAtOnceWithTheirReasons) {
    EdgeServer server;
    // What the run downloads lands below the test's folder.
    environment_.push_back("HOME=" + root_.string());
    const Lines urls{server.Url("/no-content"), server.Url("/download"),
                     server.Url("/hanging.html"), server.Url("/start.html")};
    Start(
        {"--batch", "--out", out_.string(), "--timeout", "40", urls[0], urls[1], urls[2], urls[3]});
    // The hanging page loads; then every renderer that shows a page ends, as in a crash.
    ASSERT_TRUE(
        WaitUntil([&] { return server.CountOf("/slow-image") == 1; }, std::chrono::seconds(30)))
        << ReadAll(root_ / "stdout.txt") << ReadAll(root_ / "stderr.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<pid_t> renderers = PageRenderers(root_ / "tmp");
    ASSERT_FALSE(renderers.empty());
    for (pid_t pid : renderers) kill(pid, SIGKILL);
    const Result result = Finish(std::chrono::seconds(60));
    ASSERT_EQ(result.exitCode, 1) << result.output << result.error;

    const Lines lines = LinesOf(result.output);
    ASSERT_EQ(lines.size(), 4u) << result.output;
    const Lines reasons{"HTTP 204 No Content " + urls[0], "download " + urls[1], "renderer crashed",
                        ""};
    const json pages = Summary()["pages"];
    ASSERT_EQ(pages.size(), 4u);
    const int httpStatus[] = {204, 200, 200, 200};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(urls[i]);
        const Lines f = Fields(lines[i]);
        ASSERT_EQ(f.size(), 6u) << lines[i];
        EXPECT_EQ(f[1], i < 3 ? "failed" : "ok");
        EXPECT_EQ(f[5], reasons[i]);
        EXPECT_EQ(pages[i]["status"], i < 3 ? "failed" : "ok");
        EXPECT_EQ(pages[i]["httpStatus"], httpStatus[i]);
        // Never the time limit.
        EXPECT_LT(pages[i]["elapsedMs"].get<int>(), 15000);
    }
    EXPECT_EQ(pages[0]["finalUrl"], urls[0]);
    EXPECT_EQ(pages[1]["finalUrl"], urls[1]);
    EXPECT_EQ(server.CountOf("/no-content"), 1u);
    EXPECT_EQ(server.CountOf("/download"), 1u);
    // The trace says so as it happened.
    EXPECT_NE(ReadAll(out_ / "Mirelo00.txt").find(trace_lines::RendererGone() + "\r\n"),
              std::string::npos);
}

// --jobs over several Chromium processes: two windows to each, every page traced in the file of
// the window that loaded it, and no Chromium or profile left at the end.
TEST_F(BatchE2e, JobsSpreadOverSeveralBrowsersTraceEachPageInItsWindowsFile) {
    BatchPages pages;
    Lines urls;
    for (int i = 0; i < 6; ++i) urls.push_back(pages.Url("/late?ms=800&page=" + std::to_string(i)));
    Lines arguments{"--batch", "--out", out_.string(),           "--settle", "0",
                    "--jobs",  "4",     "--windows-per-browser", "2"};
    arguments.insert(arguments.end(), urls.begin(), urls.end());
    Start(arguments);
    // The profiles of the Chromium processes while the pages load.
    std::set<std::string> profiles;
    WaitUntil(
        [&] {
            for (pid_t pid : OurChromium()) {
                std::string line = ReadAll("/proc/" + std::to_string(pid) + "/cmdline");
                std::replace(line.begin(), line.end(), '\0', ' ');
                const std::size_t at = line.find("--user-data-dir=");
                if (at != std::string::npos)
                    profiles.insert(line.substr(at, line.find(' ', at) - at));
            }
            return profiles.size() >= 2 || !program_->Running();
        },
        std::chrono::seconds(60), std::chrono::milliseconds(20));
    const Result result = Finish();
    ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_EQ(profiles.size(), 2u);
    const json summary = Summary();
    EXPECT_EQ(summary["windowsPerBrowser"], 2);
    std::set<std::string> traces;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const json& page = summary["pages"][i];
        EXPECT_EQ(page["status"], "ok");
        const std::string trace = page["trace"].get<std::string>();
        traces.insert(trace);
        EXPECT_NE(ReadAll(out_ / trace).find(trace_lines::NavigationStart(true, urls[i])),
                  std::string::npos)
            << urls[i] << " in " << trace;
    }
    EXPECT_EQ(traces.size(), 4u);
    EXPECT_TRUE(WaitUntil([&] { return OurChromium().empty(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(LeftProfiles().empty());
}

// The Chromiums that the windows of --jobs need start together, not each after the windows of
// the one before have opened (half a second each, or more, before their pages could start).
// The first page takes 800 ms: a Chromium started after it is later than that.
TEST_F(BatchE2e, TheChromiumsOfJobsStartTogether) {
    BatchPages pages;
    Lines arguments{"--batch", "--out", out_.string(),           "--settle", "0",
                    "--jobs",  "6",     "--windows-per-browser", "2"};
    for (int i = 0; i < 6; ++i)
        arguments.push_back(pages.Url("/late?ms=800&together=" + std::to_string(i)));
    Start(arguments);
    // The first browser process of each profile (not its renderers and helpers, which have a
    // --type) and when it started, in clock ticks since boot.
    std::map<std::string, long long> started;
    std::string seen;  // for the failure message
    WaitUntil(
        [&] {
            for (pid_t pid : OurChromium()) {
                std::string line = ReadAll("/proc/" + std::to_string(pid) + "/cmdline");
                std::replace(line.begin(), line.end(), '\0', ' ');
                const std::size_t at = line.find("--user-data-dir=");
                if (at == std::string::npos ||
                    line.find("--remote-debugging-pipe") == std::string::npos ||
                    line.find(" --type=") != std::string::npos)
                    continue;
                const std::string profile = line.substr(at, line.find(' ', at) - at);
                const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
                const std::size_t close = stat.rfind(')');
                if (close == std::string::npos) continue;
                std::istringstream fields(stat.substr(close + 2));
                std::string field;
                // After the name: the state is field 3, the start time field 22.
                for (int i = 3; i <= 22 && fields >> field; ++i) {
                    if (i != 22) continue;
                    const long long ticks = std::stoll(field);
                    if (!started.count(profile) || ticks < started[profile]) {
                        started[profile] = ticks;
                        seen += std::to_string(pid) + " " + field + " " + profile + "\n";
                    }
                }
            }
            return started.size() >= 3 || !program_->Running();
        },
        std::chrono::seconds(60), std::chrono::milliseconds(10));
    const Result result = Finish();
    ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
    ASSERT_EQ(started.size(), 3u) << seen;
    long long first = started.begin()->second, last = first;
    for (const auto& [profile, ticks] : started) {
        first = std::min(first, ticks);
        last = std::max(last, ticks);
    }
    EXPECT_LT(static_cast<double>(last - first) * 1000 / static_cast<double>(sysconf(_SC_CLK_TCK)),
              500)
        << seen;
}

// A page that has loaded and then goes to an answer without content stays the page it was.
TEST_F(BatchE2e, APageThatGoesOnToAnAnswerWithoutContentStaysAsItLoaded) {
    EdgeServer server;
    const std::string url = server.Url("/then-no-content.html");
    const Result result = Run({"--batch", "--out", out_.string(), "--timeout", "40", url});
    ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
    const json page = Summary()["pages"][0];
    EXPECT_EQ(page["status"], "ok") << page.dump(2);
    EXPECT_EQ(page["httpStatus"], 200);
    EXPECT_EQ(page["finalUrl"], url);
    EXPECT_EQ(page["reasons"], json::array());
    EXPECT_LT(page["elapsedMs"].get<int>(), 15000);
    EXPECT_EQ(server.CountOf("/no-content"), 1u);
}

// On a terminal, standard error shows the progress: the pages done, and each page under way with
// its run and its retry. The terminal is script(1)'s; standard output goes to a file.
TEST_F(BatchE2e, TheProgressOnATerminalNamesTheRunAndTheRetry) {
    BatchPages pages;
    const std::string once = pages.Url("/once?key=t");
    const fs::path typescript = root_ / "terminal.txt";
    const std::string command = std::string(QUORVIX_EXECUTABLE) + " --batch --out '" +
                                out_.string() + "' --settle 200 --runs 2 --retries 1 '" + once +
                                "' > '" + (root_ / "stdout.txt").string() + "'";
    program_ = std::make_unique<Program>(
        Lines{"/usr/bin/script", "-qec", command, typescript.string()},
        Lines{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QUORVIX_BROWSER_ARGS",
              "QUORVIX_PROFILE", "TMPDIR=" + (root_ / "tmp").string()},
        root_);
    ASSERT_TRUE(program_->Started());
    ASSERT_EQ(program_->WaitForExit(std::chrono::seconds(90)), 0) << ReadAll(typescript);
    const std::string shown = ReadAll(typescript);
    for (const std::string& part : Lines{"[0/1] " + once + " (1/2回目)", "(1/2回目) (再試行 1)",
                                         "[0/1] " + once + " (2/2回目)", "quorvix: 終了: ok 1 ("})
        EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
    EXPECT_EQ(Fields(LinesOf(ReadAll(root_ / "stdout.txt")).at(0))[1], "ok");
}

}  // namespace

namespace {

// --rules in a CI run: a page the server never sees is answered locally and traced, the break
// rule of the file is left out and said once; a broken rules file ends the run before any page.
TEST_F(BatchE2e, RulesAnswerAPageLocallyAndLeaveTheirBreaksOut) {
    TestServer server;
    const fs::path rules = root_ / "tmp" / "rules.json";
    fs::create_directories(rules.parent_path());
    std::ofstream(rules) << R"({"rules": [
      {"name": "break", "action": {"kind": "breakAtRequest"}},
      {"name": "local", "match": {"url": "*/answered.html"},
       "action": {"kind": "respond", "status": 200,
                  "headers": [{"name": "Content-Type", "value": "text/html"}],
                  "body": "<title>local</title>answered here"}}]})";
    const std::string url = server.Url("/answered.html");
    const Result result = Run({"--batch", "--out", out_.string(), "--rules", rules.string(), url});
    ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_EQ(Fields(LinesOf(result.output).at(0)).at(1), "ok") << result.output;
    const std::string breaks = "--rules: ﾌﾞﾚｰｸのﾙｰﾙ 1 件は --batch では使いません";
    const std::size_t said = result.error.find(breaks);
    EXPECT_NE(said, std::string::npos) << result.error;
    EXPECT_EQ(result.error.find(breaks, said + 1), std::string::npos) << result.error;
    EXPECT_TRUE(server.RequestsFor("/answered.html").empty());
    const std::string trace = ReadAll(out_ / "Mirelo00.txt");
    EXPECT_NE(trace.find(trace_lines::NavigationStart(true, url)), std::string::npos);
    EXPECT_NE(trace.find(trace_lines::RuleActed("local", "respond", "", url) + "\r\n"),
              std::string::npos)
        << Cp932ToUtf8(trace);

    std::ofstream(rules, std::ios::trunc) << R"({"rules": [{"action": {"kind": "explode"}}]})";
    const Result broken =
        Run({"--batch", "--out", (root_ / "out2").string(), "--rules", rules.string(), url});
    EXPECT_EQ(broken.exitCode, 2);
    const Lines error = LinesOf(broken.error);
    ASSERT_EQ(error.size(), 1u) << broken.error;
    EXPECT_NE(error[0].find("ﾙｰﾙ ﾌｧｲﾙとして読めません"), std::string::npos) << error[0];
    EXPECT_NE(error[0].find("explode"), std::string::npos) << error[0];

    // A line break in the file's name or in a value it holds cannot start a line of the run's own.
    std::ofstream(rules, std::ios::trunc)
        << R"({"rules": [{"action": {"kind": "explode\nquorvix: 終了: ok 1"}}]})";
    for (const fs::path& given : {rules, root_ / "no\nsuch.json"}) {
        const Result refused =
            Run({"--batch", "--out", (root_ / "out3").string(), "--rules", given.string(), url});
        EXPECT_EQ(refused.exitCode, 2);
        const Lines lines = LinesOf(refused.error);
        ASSERT_EQ(lines.size(), 1u) << refused.error;
        EXPECT_NE(lines[0].find("\\x0A"), std::string::npos) << lines[0];
    }
}

}  // namespace
