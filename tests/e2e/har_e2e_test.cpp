// The archive of a real window: headless Chromium loads pages of the local server, the window's
// capture is written as HAR, the independent validator reads the file, and its entries are held
// against what the server saw: every request, with its frame, status, headers and body bytes.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "chromium/har_capture.h"
#include "core/har/har_writer.h"
#include "e2e/e2e_support.h"
#include "e2e/har_server.h"
#include "e2e/har_support.h"

namespace {

using nlohmann::json;

// The cast to unsigned char matters, since tolower is undefined for the negative values that bytes
// above 0x7F take in a signed char.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The target (path and query) of a URL.
std::string TargetOf(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    std::string target = slash == std::string::npos ? "/" : url.substr(slash);
    const std::size_t hash = target.find('#');
    if (hash != std::string::npos) target.resize(hash);
    return target;
}

std::string HeaderOf(const json& headers, const std::string& name) {
    for (const json& h : headers)
        if (Lower(h["name"]) == Lower(name)) return h["value"];
    return "<none>";
}

// The parameter goes to SetRequestHolding, so each test runs once with holding off and once with
// it on and must see the same archive both ways.
class HarE2e : public ::testing::TestWithParam<bool> {
protected:
    // Members are destroyed in reverse order: the window is released before the events object it
    // was given, then the Chromium session ends, and the server stops last.
    HarServer server;
    ChromiumSession chromium;
    RecordingEvents events;
    std::shared_ptr<ChromiumBrowser> browser;
    QTemporaryDir folder;

    void Open() {
        chromium.Host().SetRequestHolding(GetParam());
        browser = chromium.NewBrowser(events);
        ASSERT_TRUE(browser) << "Chromium did not open a window";
    }

    // The entry of the URL, once it is complete.
    static const HarEntry* Complete(const HarLog& log, const std::string& url) {
        // The result points into the log passed in, so it is valid only as long as that log.
        // Callers that pass a temporary snapshot use it just as a yes or no within the same
        // expression.
        for (const HarEntry& e : log.entries)
            if (e.request.url == url && e.complete) return &e;
        return nullptr;
    }

    // The log written to a file and read back, after the validator has accepted the file.
    json WrittenAndValid(const HarLog& log, bool keepSensitive, const std::string& name) {
        // The output stream is a temporary that closes at the end of its statement, so the whole
        // text is in the file before the validator opens it. A rejected file is recorded as a
        // failure without stopping the read, but text that is no JSON makes the parse throw.
        HarWriteOptions options;
        options.keepSensitive = keepSensitive;
        const std::string path = folder.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << HarJson(log, options);
        std::string said;
        EXPECT_TRUE(ValidHar(path, said)) << said;
        std::ifstream in(path, std::ios::binary);
        return json::parse(in);
    }
};

TEST_P(HarE2e, EveryRequestOfAFramesetWithItsFrameStatusHeadersAndBody) {
    Open();
    chromium.Navigate(*browser, server.Url("/frameset.html"));
    // These two end the longest chains: form, submit, redirect, done in the right frame, and left,
    // script, fetch in the left one. The page's load time is awaited too, because it is set apart
    // from the entries.
    const std::string done = server.OtherOriginUrl("/done.html");
    const std::string api = server.Url("/api?q=%E6%97%A5&n=1");
    ASSERT_TRUE(PumpUntil(
        [&] {
            const HarLog log = browser->HarSnapshot();
            return Complete(log, done) && Complete(log, api) && !log.pages.empty() &&
                   log.pages[0].onLoadMs >= 0;
        },
        20000));
    PumpFor(300);  // late events of the finished requests
    // Both exports below are written from this one snapshot, so their entry counts can be compared
    // even if the browser sends something more.
    const HarLog log = browser->HarSnapshot();
    const std::vector<HarServerRequest> seen = server.Requests();

    // Sensitive values are kept here, because the Cookie and Authorization headers are compared
    // with what the server received.
    const json full = WrittenAndValid(log, true, "full.har");
    const json& entries = full["log"]["entries"];
    std::ostringstream listing;
    for (const json& e : entries)
        listing << e["request"]["method"].get<std::string>() << " "
                << e["request"]["url"].get<std::string>() << " " << e["response"]["status"] << " "
                << e["_frameName"] << "\n";

    // One page, with its title and load times.
    ASSERT_EQ(full["log"]["pages"].size(), 1u);
    const json& page = full["log"]["pages"][0];
    EXPECT_EQ(page["title"], "HAR frameset");
    EXPECT_GE(page["pageTimings"]["onContentLoad"].get<double>(), 0);
    EXPECT_GE(page["pageTimings"]["onLoad"].get<double>(),
              page["pageTimings"]["onContentLoad"].get<double>());

    // Every request the server saw is an entry, one for one, in the order they were sent where
    // one followed from the other.
    std::vector<bool> used(entries.size(), false);
    std::vector<std::size_t> placeOf;
    for (const HarServerRequest& r : seen) {
        // The browser asks for the icon by itself, not because of the page, so it may or may not
        // be there. The reverse check further down leaves it out as well.
        if (r.target == "/favicon.ico") continue;
        std::size_t found = entries.size();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const json& rq = entries[i]["request"];
            // An entry can be matched only once, so two equal requests need two entries. The
            // target is compared and not the whole URL, because both host names lead to the same
            // server and its record holds only path and query.
            if (!used[i] && rq["method"] == r.method && TargetOf(rq["url"]) == r.target) {
                found = i;
                break;
            }
        }
        ASSERT_LT(found, entries.size()) << r.method << " " << r.target << "\n" << listing.str();
        used[found] = true;
        placeOf.push_back(found);
        const json& e = entries[found];
        EXPECT_EQ(e["response"]["status"], r.status) << r.target;
        EXPECT_EQ(e["pageref"], page["id"]) << r.target;
        // The headers as the server received them, each with its value.
        for (const auto& [name, value] : r.headers) {
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                name == "LOCAL_PORT")
                continue;  // the server's own notes
            EXPECT_EQ(HeaderOf(e["request"]["headers"], name), value)
                << r.target << " " << name << "\n"
                << e["request"]["headers"].dump(1);
        }
        // The browser follows the 302 with a GET, so /done.html has no body to compare and only
        // /submit comes here.
        if (r.method == "POST") {
            EXPECT_EQ(e["request"]["postData"]["text"], r.body);
        }
    }
    // The other direction: an entry left unmatched would be a request that the capture made up or
    // listed twice.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string url = entries[i]["request"]["url"];
        EXPECT_TRUE(used[i] || url.find("favicon") != std::string::npos)
            << "an entry the server never saw: " << url << "\n"
            << listing.str();
    }

    // Returns a reference into the parsed file, or to a static empty object that outlives the call
    // when the URL is not found.
    auto entry = [&](const std::string& url) -> const json& {
        for (const json& e : entries)
            if (e["request"]["url"] == url) return e;
        ADD_FAILURE() << "no entry for " << url << "\n" << listing.str();
        static const json none = json::object();
        return none;
    };
    // Compares the first place of each URL. The size of the list stands for "not found", so a
    // missing first URL is never before anything.
    auto before = [&](const std::string& a, const std::string& b) {
        std::size_t ia = entries.size(), ib = entries.size();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i]["request"]["url"] == a && ia == entries.size()) ia = i;
            if (entries[i]["request"]["url"] == b && ib == entries.size()) ib = i;
        }
        return ia < ib;
    };
    const std::string frameset = server.Url("/frameset.html");
    const std::string left = server.Url("/left.html");
    const std::string form = server.OtherOriginUrl("/form.html");
    const std::string submit = server.OtherOriginUrl("/submit");
    // Only pairs where one request causes the other are listed. The image and the script of the
    // left frame are not held against each other, nor are the two frames, since their order is up
    // to the browser.
    for (const auto& [a, b] :
         std::vector<std::pair<std::string, std::string>>{{frameset, left},
                                                          {frameset, form},
                                                          {left, server.Url("/pixel.png")},
                                                          {left, server.Url("/app.js")},
                                                          {server.Url("/app.js"), api},
                                                          {form, submit},
                                                          {submit, done}}) {
        EXPECT_TRUE(before(a, b)) << a << " before " << b << "\n" << listing.str();
    }

    // Frames, the top document, the charset and the decoded items.
    struct Expected {
        std::string url, frame;
        bool top;
        std::string resourceType;
    } expected[] = {
        {frameset, "", true, "Document"},
        {left, "left", false, "Document"},
        {server.Url("/pixel.png"), "left", false, "Image"},
        {server.Url("/app.js"), "left", false, "Script"},
        {api, "left", false, "Fetch"},
        {form, "right", false, "Document"},
        {submit, "right", false, "Document"},
        {done, "right", false, "Document"},
    };
    // The form posts within its own frame, so the submit and the page it redirects to still belong
    // to "right". The top document has no frame name and is the only one with the top flag.
    for (const Expected& x : expected) {
        const json& e = entry(x.url);
        EXPECT_EQ(e["_frameName"], x.frame) << x.url;
        EXPECT_EQ(e["_topDocument"], x.top) << x.url;
        EXPECT_EQ(e["_resourceType"], x.resourceType) << x.url;
    }
    const json& post = entry(submit);
    EXPECT_EQ(post["_charset"], "E");
    EXPECT_EQ(post["request"]["postData"]["mimeType"], "application/x-www-form-urlencoded");
    // The raw text stays as it was sent, while the items are decoded: the bytes C6 FC CB DC B8 EC
    // are read as EUC-JP, "+" becomes a space, and %26 becomes "&" only after the split into
    // items, so "n=a b&c" stays one item.
    EXPECT_EQ(post["request"]["postData"]["text"], "word=%C6%FC%CB%DC%B8%EC&n=a+b%26c");
    EXPECT_EQ(post["_postItems"], json::parse(R"(["word=日本語", "n=a b&c"])"));
    EXPECT_EQ(post["response"]["status"], 302);
    // The server sends the relative "/done.html"; the entry must hold it resolved against the URL
    // of the request. The redirect and its destination are two entries.
    EXPECT_EQ(post["response"]["redirectURL"], done);
    EXPECT_EQ(entry(api)["_urlArguments"], json::parse(R"(["q=日", "n=1"])"));
    EXPECT_EQ(entry(api)["_charset"], "U");
    const json& image = entry(server.Url("/pixel.png"));
    EXPECT_EQ(image["response"]["content"]["mimeType"], "image/png");
    // 67 is the byte length of the image that the server sends.
    EXPECT_EQ(image["response"]["content"]["size"], 67);
    EXPECT_EQ(image["serverIPAddress"], "127.0.0.1");
    EXPECT_EQ(image["request"]["httpVersion"], "HTTP/1.1");
    const json& first = entry(frameset);
    ASSERT_EQ(first["response"]["cookies"].size(), 1u);
    EXPECT_EQ(first["response"]["cookies"][0]["value"], "secret-session");
    EXPECT_EQ(first["response"]["cookies"][0]["httpOnly"], true);
    // The cookie set by the frameset comes back with the left frame, which has the same host.
    EXPECT_EQ(HeaderOf(entry(left)["request"]["headers"], "Cookie"), "sid=secret-session");
    EXPECT_EQ(HeaderOf(entry(api)["request"]["headers"], "Authorization"), "Bearer secret-token");
    for (const json& e : entries) {
        const json& t = e["timings"];
        EXPECT_GE(t["send"].get<double>(), 0);
        EXPECT_GE(t["wait"].get<double>(), 0);
        EXPECT_GE(t["receive"].get<double>(), 0);
    }

    // The sanitized export: the same entries, none of the secrets.
    HarWriteOptions sanitized;
    // The options are left at their defaults, so this also checks that secrets are left out unless
    // asked for. The whole text is searched, as a secret could turn up in a header, a cookie list
    // or elsewhere.
    const std::string text = HarJson(log, sanitized);
    for (const char* secret : {"secret-session", "secret-token"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    const json clean = WrittenAndValid(log, false, "sanitized.har");
    EXPECT_EQ(clean["log"]["entries"].size(), entries.size());
}

TEST_P(HarE2e, ARefusedConnectionIsAnEntryWithStatusZeroAndItsError) {
    Open();
    chromium.Navigate(*browser, server.RefusedUrl());
    // No response ever comes, so completion here means that the failure itself finished the entry.
    ASSERT_TRUE(PumpUntil([&] { return Complete(browser->HarSnapshot(), server.RefusedUrl()); }));
    const json har = WrittenAndValid(browser->HarSnapshot(), false, "refused.har");
    const json& e = har["log"]["entries"][0];
    EXPECT_EQ(e["request"]["url"], server.RefusedUrl());
    EXPECT_EQ(e["response"]["status"], 0);
    EXPECT_EQ(e["response"]["_error"], "net::ERR_CONNECTION_REFUSED");
}

TEST_P(HarE2e, AWindowWithMoreRequestsThanTheCaptureKeeps) {
    // The new limits have to be in place while Open creates the window, and are put back right
    // after it, so that later tests get the previous ones. The first number is the count of
    // entries kept.
    const HarCapture::Limits previous = HarCapture::SetDefaultLimits({10, 64u << 20, 100});
    Open();
    HarCapture::SetDefaultLimits(previous);
    chromium.Navigate(*browser, server.Url("/many.html"));
    // A status other than 0 means that the server has answered. The browser may report that later,
    // so the second wait goes on until no kept entry is unfinished.
    ASSERT_TRUE(PumpUntil([&] {
        std::size_t images = 0;
        for (const HarServerRequest& r : server.Requests())
            if (r.target.rfind("/pixel.png?", 0) == 0 && r.status != 0) ++images;
        return images == HarServer::kManyImages;
    }));
    ASSERT_TRUE(PumpUntil([&] {
        for (const HarEntry& e : browser->HarSnapshot().entries)
            if (!e.complete) return false;
        return true;
    }));
    const HarLog log = browser->HarSnapshot();
    const json har = WrittenAndValid(log, false, "many.har");
    std::string urls;
    for (const json& e : har["log"]["entries"])
        urls += e["request"]["url"].get<std::string>() + "\n";
    EXPECT_EQ(har["log"]["entries"].size(), 10u) << urls;
    // The page and its images were all requested once; the oldest went first.
    const std::uint64_t total = 1 + HarServer::kManyImages;
    EXPECT_EQ(har["log"]["_droppedEntries"], total - 10) << urls;
    EXPECT_EQ(har["log"]["entries"].back()["request"]["url"].get<std::string>().find("/pixel.png?"),
              server.Url("").size());
}

INSTANTIATE_TEST_SUITE_P(HeldOrAnnounced, HarE2e, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             // Gives the two runs readable names in place of an index.
                             return param.param ? std::string("Held") : std::string("Announced");
                         });

}  // namespace
