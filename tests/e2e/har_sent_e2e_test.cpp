// The archive holds what was really sent: a request edited at the break, bodies that Chromium
// leaves out of its request events. Real headless Chromium, the local server's record, the
// independent validator.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "chromium/har_capture.h"
#include "core/har/har_writer.h"
#include "e2e/e2e_support.h"
#include "e2e/har_server.h"
#include "e2e/har_support.h"

namespace {

using nlohmann::json;

// The entries of a URL, in order.
std::vector<json> EntriesOf(const json& har, const std::string& url) {
    std::vector<json> found;
    for (const json& e : har["log"]["entries"])
        if (e["request"]["url"] == url) found.push_back(e);
    return found;
}

// The requests the server answered on a path (the query left out).
std::vector<HarServerRequest> Answered(const HarServer& server, const std::string& path) {
    std::vector<HarServerRequest> found;
    for (const HarServerRequest& r : server.Requests())
        if (r.status != 0 && r.target.substr(0, r.target.find('?')) == path) found.push_back(r);
    return found;
}

// The form's POST is stopped at its BeforeNavigate2 while a dialog would be open, and sent again
// with an edited body, as the trace window does when 続行 is pressed after an edit. Only a held
// request can be stopped, so this is a run with a break set.
TEST(HarSentE2eHeld, AnEditedRequestIsArchivedAsSentAndTheStoppedOneAsStopped) {
    HarServer server;
    ChromiumSession chromium;
    RecordingEvents events;
    QTemporaryDir folder;
    chromium.Host().SetRequestHolding(true);
    std::shared_ptr<ChromiumBrowser> browser = chromium.NewBrowser(events);
    ASSERT_TRUE(browser);
    const std::string echo = server.Url("/echo");
    constexpr int kDialogMs = 800;
    bool stopped = false;
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid != kDispBeforeNavigate2 || args.url.value_or("") != echo || stopped) return;
        stopped = true;
        PumpFor(kDialogMs);  // the break dialog, open
        args.cancel = true;
    };
    chromium.Navigate(*browser, server.Url("/post-form.html"));
    ASSERT_TRUE(PumpUntil([&] { return stopped; }));
    PumpFor(200);
    NavigateRequest edited;
    edited.url = echo;
    edited.postData = "word=edited%21";
    edited.headers = "Content-Type: application/x-www-form-urlencoded\r\n";
    browser->Navigate2(edited);
    ASSERT_TRUE(PumpUntil([&] { return !Answered(server, "/echo").empty(); }));
    ASSERT_TRUE(PumpUntil([&] {
        for (const HarEntry& e : browser->HarSnapshot().entries)
            if (!e.complete) return false;
        return true;
    }));
    const std::vector<HarServerRequest> sent = Answered(server, "/echo");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].body, "word=edited%21");

    HarWriteOptions options;
    options.keepSensitive = true;
    const std::string path = folder.filePath(QStringLiteral("edited.har")).toStdString();
    std::ofstream(path, std::ios::binary) << HarJson(browser->HarSnapshot(), options);
    std::string said;
    EXPECT_TRUE(ValidHar(path, said)) << said;
    const json har = json::parse(std::ifstream(path, std::ios::binary));
    const std::vector<json> entries = EntriesOf(har, echo);
    ASSERT_EQ(entries.size(), 2u) << har.dump(1);

    // The stopped original: as the page made it, stopped, the dialog's time in no phase.
    const json& original = entries[0];
    EXPECT_EQ(original["request"]["method"], "POST");
    EXPECT_EQ(original["request"]["postData"]["text"], "word=original");
    EXPECT_EQ(original["response"]["status"], 0);
    EXPECT_NE(original["response"]["_error"].get<std::string>().find("stopped by the user"),
              std::string::npos)
        << original.dump(1);
    EXPECT_GE(original["_heldMs"].get<double>(), kDialogMs - 50);
    EXPECT_LT(original["time"].get<double>(), kDialogMs / 2) << original.dump(1);

    // The edited request as the server received it, with timings of its own.
    const json& resent = entries[1];
    EXPECT_EQ(resent["request"]["method"], sent[0].method);
    EXPECT_EQ(resent["request"]["postData"]["text"], sent[0].body);
    EXPECT_EQ(resent["request"]["postData"]["mimeType"], "application/x-www-form-urlencoded");
    EXPECT_EQ(resent["request"]["postData"]["params"],
              json::parse(R"([{"name": "word", "value": "edited%21"}])"));
    EXPECT_EQ(resent["request"]["bodySize"], sent[0].body.size());
    EXPECT_EQ(resent["_postItems"], json::parse(R"(["word=edited!"])"));
    EXPECT_EQ(resent["response"]["status"], 200);
    EXPECT_FALSE(resent["response"].contains("_error"));
    EXPECT_LT(resent["time"].get<double>(), kDialogMs / 2) << resent.dump(1);
    for (const auto& [name, value] : sent[0].headers) {
        if (name != "Content-Length" && name != "Content-Type") continue;
        bool found = false;
        for (const json& h : resent["request"]["headers"])
            if (h["name"] == name) found = h["value"] == value;
        EXPECT_TRUE(found) << name << ": " << value << "\n" << resent.dump(1);
    }
}

// The same break answered with 続行 and no edit: the request goes out as the page made it, and the
// time the dialog was open is no network time either.
TEST(HarSentE2eHeld, TheTimeARequestWaitedAtTheBreakIsInNoPhase) {
    HarServer server;
    ChromiumSession chromium;
    RecordingEvents events;
    QTemporaryDir folder;
    chromium.Host().SetRequestHolding(true);
    std::shared_ptr<ChromiumBrowser> browser = chromium.NewBrowser(events);
    ASSERT_TRUE(browser);
    const std::string echo = server.Url("/echo");
    constexpr int kDialogMs = 800;
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid == kDispBeforeNavigate2 && args.url.value_or("") == echo) PumpFor(kDialogMs);
    };
    chromium.Navigate(*browser, server.Url("/post-form.html"));
    ASSERT_TRUE(PumpUntil([&] {
        for (const HarEntry& e : browser->HarSnapshot().entries)
            if (e.request.url == echo && e.complete) return true;
        return false;
    }));
    HarWriteOptions options;
    const std::string path = folder.filePath(QStringLiteral("held.har")).toStdString();
    std::ofstream(path, std::ios::binary) << HarJson(browser->HarSnapshot(), options);
    std::string said;
    EXPECT_TRUE(ValidHar(path, said)) << said;
    const json har = json::parse(std::ifstream(path, std::ios::binary));
    const std::vector<json> entries = EntriesOf(har, echo);
    ASSERT_EQ(entries.size(), 1u) << har.dump(1);
    const std::vector<HarServerRequest> sent = Answered(server, "/echo");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(entries[0]["request"]["postData"]["text"], sent[0].body);
    EXPECT_EQ(entries[0]["response"]["status"], 200);
    EXPECT_GE(entries[0]["_heldMs"].get<double>(), kDialogMs - 50);
    EXPECT_LT(entries[0]["timings"]["blocked"].get<double>(), kDialogMs / 2) << entries[0].dump(1);
    EXPECT_LT(entries[0]["time"].get<double>(), kDialogMs / 2) << entries[0].dump(1);
}

// A window keeps its last pages only; the entries of a page let go go with it and are counted,
// so that every entry's pageref names a page the archive holds.
TEST(HarPagesE2e, TheEntriesOfADroppedPageGoWithIt) {
    HarServer server;
    ChromiumSession chromium;
    RecordingEvents events;
    QTemporaryDir folder;
    const HarCapture::Limits previous = HarCapture::SetDefaultLimits({10000, 64u << 20, 2});
    std::shared_ptr<ChromiumBrowser> browser = chromium.NewBrowser(events);
    HarCapture::SetDefaultLimits(previous);
    ASSERT_TRUE(browser);
    for (int i = 1; i <= 4; ++i) {
        const std::string url = server.Url("/popup.html?" + std::to_string(i));
        chromium.Navigate(*browser, url);
        ASSERT_TRUE(PumpUntil([&] {
            const HarLog log = browser->HarSnapshot();
            return !log.pages.empty() && log.pages.back().url == url &&
                   log.pages.back().onLoadMs >= 0;
        }));
    }
    PumpFor(300);
    const std::string file = folder.filePath(QStringLiteral("pages.har")).toStdString();
    std::ofstream(file, std::ios::binary) << HarJson(browser->HarSnapshot(), HarWriteOptions{});
    std::string said;
    EXPECT_TRUE(ValidHar(file, said)) << said;
    const json har = json::parse(std::ifstream(file, std::ios::binary));
    const json& log = har["log"];
    ASSERT_EQ(log["pages"].size(), 2u);
    EXPECT_EQ(log["_droppedPages"], 2);
    std::vector<std::string> ids;
    for (const json& p : log["pages"]) ids.push_back(p["id"]);
    for (const json& e : log["entries"]) {
        ASSERT_TRUE(e.contains("pageref")) << e["request"]["url"];
        EXPECT_NE(std::find(ids.begin(), ids.end(), e["pageref"]), ids.end())
            << e["request"]["url"];
        const std::string url = e["request"]["url"];
        EXPECT_TRUE(url.find("?1") == std::string::npos && url.find("?2") == std::string::npos)
            << url;
    }
    EXPECT_EQ(EntriesOf(har, server.Url("/popup.html?3")).size(), 1u);
    EXPECT_EQ(EntriesOf(har, server.Url("/popup.html?4")).size(), 1u);
    // The two documents of the dropped pages at least, each counted.
    EXPECT_GE(log["_droppedEntries"].get<int>(), 2);
}

class HarBodiesE2e : public ::testing::TestWithParam<bool> {
protected:
    HarServer server;
    ChromiumSession chromium{{"--disable-popup-blocking"}};  // pages open windows by script
    RecordingEvents events;
    std::shared_ptr<ChromiumBrowser> browser;
    QTemporaryDir folder;

    void SetUp() override {
        chromium.Host().SetRequestHolding(GetParam());
        browser = chromium.NewBrowser(events);
        ASSERT_TRUE(browser) << "Chromium did not open a window";
    }

    // The window's archive once the server has answered every request on the path, written,
    // validated and read back.
    json ArchiveAfter(const std::string& page, const std::string& path, std::size_t answers) {
        chromium.Navigate(*browser, server.Url(page));
        EXPECT_TRUE(PumpUntil([&] { return Answered(server, path).size() == answers; }, 30000));
        EXPECT_TRUE(PumpUntil([&] {
            for (const HarEntry& e : browser->HarSnapshot().entries)
                if (!e.complete || e.request.bodyUnavailable < 0) return false;
            return true;
        }));
        PumpFor(300);  // the headers as sent (ExtraInfo) may come after the end
        HarWriteOptions options;
        const std::string file = folder.filePath(QStringLiteral("bodies.har")).toStdString();
        std::ofstream(file, std::ios::binary) << HarJson(browser->HarSnapshot(), options);
        std::string said;
        EXPECT_TRUE(ValidHar(file, said)) << said;
        return json::parse(std::ifstream(file, std::ios::binary));
    }
};

// A file input's part: Chromium hands over the other parts but never a file's contents. The
// archive has what it gave, the size the server received, and says what it lacks.
TEST_P(HarBodiesE2e, TheBodyOfAnUploadWithAFileIsNotRecordedAsEmpty) {
    const json har = ArchiveAfter("/upload.html", "/echo", 1);
    const HarServerRequest sent = Answered(server, "/echo").at(0);
    const std::string fileBytes = "file-bytes-0123456789";
    ASSERT_EQ(sent.parts, (std::vector<std::pair<std::string, std::string>>{{"file", fileBytes},
                                                                            {"note", "hello"}}));
    std::string length;
    for (const auto& [name, value] : sent.headers)
        if (name == "Content-Length") length = value;
    const std::vector<json> entries = EntriesOf(har, server.Url("/echo?upload"));
    ASSERT_EQ(entries.size(), 1u);
    const json& rq = entries[0]["request"];
    EXPECT_EQ(rq["method"], "POST");
    EXPECT_EQ(std::to_string(rq["bodySize"].get<std::int64_t>()), length);
    const std::string text = rq["postData"]["text"];
    EXPECT_NE(text.find("name=\"note\"\r\n\r\nhello\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("filename=\"a.txt\""), std::string::npos) << text;
    if (GetParam()) {
        // Held at the break, the request had the whole body, the file's bytes too.
        EXPECT_EQ(std::to_string(text.size()), length) << text;
        EXPECT_NE(text.find(fileBytes), std::string::npos) << text;
        EXPECT_FALSE(rq["postData"].contains("_bodyUnavailable"));
        return;
    }
    EXPECT_EQ(std::to_string(text.size() + fileBytes.size()), length) << text;
    EXPECT_EQ(rq["postData"]["_bodyUnavailable"], true);
    EXPECT_EQ(rq["postData"]["_bodyUnavailableBytes"], fileBytes.size());
    EXPECT_FALSE(rq["postData"].contains("params")) << rq["postData"].dump(1);
}

// The trace's event of the upload: the parts the browser gave, and whether it kept the files
// back.
TEST_P(HarBodiesE2e, TheNavigationEventOfAnUploadSaysWhenItsFilesAreNotAvailable) {
    const std::string upload = server.Url("/echo?upload");
    std::optional<std::string> postData;
    bool unavailable = false;
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid != kDispBeforeNavigate2 || args.url.value_or("") != upload) return;
        postData = args.postData;
        unavailable = args.postDataUnavailable;
    };
    chromium.Navigate(*browser, server.Url("/upload.html"));
    ASSERT_TRUE(PumpUntil([&] { return postData.has_value(); }));
    EXPECT_NE(postData->find("name=\"note\"\r\n\r\nhello\r\n"), std::string::npos) << *postData;
    EXPECT_NE(postData->find("filename=\"a.txt\""), std::string::npos) << *postData;
    // Held, the request has its files; announced, the browser keeps them back.
    EXPECT_EQ(postData->find("file-bytes-0123456789") != std::string::npos, GetParam());
    EXPECT_EQ(unavailable, !GetParam());
    // A form's body that came whole is not said to lack anything.
    postData.reset();
    const std::string echo = server.Url("/echo");
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid != kDispBeforeNavigate2 || args.url.value_or("") != echo) return;
        postData = args.postData;
        unavailable = args.postDataUnavailable;
    };
    chromium.Navigate(*browser, server.Url("/post-form.html"));
    ASSERT_TRUE(PumpUntil([&] { return postData.has_value(); }));
    EXPECT_EQ(*postData, "word=original");
    EXPECT_FALSE(unavailable);
}

// A Blob body and one larger than Chromium puts into its event are read from the browser.
TEST_P(HarBodiesE2e, BodiesLeftOutOfTheRequestEventAreReadFromTheBrowser) {
    const json har = ArchiveAfter("/bodies.html", "/echo", 2);
    for (const HarServerRequest& sent : Answered(server, "/echo")) {
        const std::vector<json> entries = EntriesOf(har, server.Url(sent.target));
        ASSERT_EQ(entries.size(), 1u) << sent.target;
        const json& rq = entries[0]["request"];
        EXPECT_EQ(rq["bodySize"], sent.body.size()) << sent.target;
        EXPECT_FALSE(rq["postData"].contains("_bodyUnavailable")) << sent.target;
        const std::string text = rq["postData"]["text"];
        const std::uint64_t leftOut = rq["postData"].value("_bodyLeftOut", 0);
        EXPECT_EQ(text.size() + leftOut, sent.body.size()) << sent.target;
        EXPECT_EQ(text, sent.body.substr(0, text.size())) << sent.target;
    }
}

// A URL with a user and password, typed and reached by a redirect: the sanitized archive writes
// none of them (request URLs, the Location header, the redirect URL, the page), the full one all.
TEST_P(HarBodiesE2e, ASanitizedArchiveHoldsNoCredentialsOfUrls) {
    const std::string typed =
        "http://user:password@127.0.0.1:" +
        server.Url("/credentials.html").substr(std::string("http://127.0.0.1:").size());
    // Each page loaded, its image too, before the next navigation.
    auto loaded = [&](std::size_t pages) {
        const HarLog log = browser->HarSnapshot();
        return log.pages.size() == pages && log.pages.back().onLoadMs >= 0;
    };
    chromium.Navigate(*browser, typed);
    ASSERT_TRUE(PumpUntil([&] { return loaded(1); }));
    chromium.Navigate(*browser, server.Url("/to-credentials"));
    ASSERT_TRUE(PumpUntil([&] { return loaded(2); }));
    PumpFor(300);
    const HarLog log = browser->HarSnapshot();
    HarWriteOptions keep;
    keep.keepSensitive = true;
    const std::string full = HarJson(log, keep);
    ASSERT_NE(full.find("user:password@"), std::string::npos) << full;

    const std::string file = folder.filePath(QStringLiteral("sanitized.har")).toStdString();
    std::ofstream(file, std::ios::binary) << HarJson(log, HarWriteOptions{});
    std::string said;
    EXPECT_TRUE(ValidHar(file, said)) << said;
    const json har = json::parse(std::ifstream(file, std::ios::binary));
    const std::string text = har.dump();
    EXPECT_EQ(text.find("password"), std::string::npos) << har.dump(1);
    // The requests are all there, at the URLs without their credentials.
    EXPECT_EQ(EntriesOf(har, server.Url("/credentials.html")).size(), 2u) << har.dump(1);
    const std::vector<json> redirect = EntriesOf(har, server.Url("/to-credentials"));
    ASSERT_EQ(redirect.size(), 1u);
    EXPECT_EQ(redirect[0]["response"]["redirectURL"], server.Url("/credentials.html"));
    EXPECT_EQ(har["log"]["pages"][0]["_url"], server.Url("/credentials.html"));
}

// A popup's requests are its window's: its archive has them from its first request on.
TEST_P(HarBodiesE2e, APopupsArchiveHoldsEveryRequestOfThePopup) {
    RecordingEvents popupEvents;
    std::shared_ptr<ChromiumBrowser> popup;
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid != kDispNewWindow2) return;
        popup = chromium.NewBrowser(popupEvents);
        args.newWindow = popup;
    };
    chromium.Navigate(*browser, server.Url("/opener.html"));
    ASSERT_TRUE(PumpUntil([&] { return Answered(server, "/pixel.png").size() == 1; }));
    ASSERT_TRUE(popup);
    const std::string image = server.Url("/pixel.png?popup");
    PumpUntil([&] {
        for (const HarEntry& e : popup->HarSnapshot().entries)
            if (e.request.url == image && e.complete) return true;
        return false;
    });
    const std::string file = folder.filePath(QStringLiteral("popup.har")).toStdString();
    std::ofstream(file, std::ios::binary) << HarJson(popup->HarSnapshot(), HarWriteOptions{});
    std::string said;
    EXPECT_TRUE(ValidHar(file, said)) << said;
    const json har = json::parse(std::ifstream(file, std::ios::binary));
    for (const std::string& url : {server.Url("/popup.html"), image}) {
        const std::vector<json> entries = EntriesOf(har, url);
        ASSERT_EQ(entries.size(), 1u) << url << "\n" << har.dump(1);
        EXPECT_EQ(entries[0]["response"]["status"], 200) << url;
        EXPECT_EQ(entries[0]["pageref"], har["log"]["pages"][0]["id"]) << url;
    }
    EXPECT_EQ(har["log"]["pages"][0]["_url"], server.Url("/popup.html"));
    EXPECT_TRUE(EntriesOf(har, server.Url("/opener.html")).empty());
}

// Chromium's error page is not the site: none of its requests are entries, and a page gets the
// title its document really had, or none.
TEST_P(HarBodiesE2e, ChromiumsErrorPagesAreNotArchivedAsTheSite) {
    const struct {
        std::string url, title;
    } cases[] = {
        {server.RefusedUrl(), ""},
        {server.Url("/empty500"), ""},
        {server.Url("/missing.html"), "Not here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const std::size_t before = browser->HarSnapshot().pages.size();
        chromium.Navigate(*browser, c.url);
        ASSERT_TRUE(PumpUntil([&] {
            for (const HarEntry& e : browser->HarSnapshot().entries)
                if (e.request.url == c.url && e.complete) return true;
            return false;
        }));
        PumpFor(700);  // the error page shows, its title comes
        const std::string file = folder.filePath(QStringLiteral("error.har")).toStdString();
        std::ofstream(file, std::ios::binary) << HarJson(browser->HarSnapshot(), HarWriteOptions{});
        std::string said;
        EXPECT_TRUE(ValidHar(file, said)) << said;
        const json har = json::parse(std::ifstream(file, std::ios::binary));
        for (const json& e : har["log"]["entries"]) {
            const std::string url = e["request"]["url"];
            EXPECT_EQ(url.rfind("data:", 0), std::string::npos) << url.substr(0, 60);
        }
        ASSERT_GT(har["log"]["pages"].size(), before);
        const json& page = har["log"]["pages"][before];
        EXPECT_EQ(page["_url"], c.url);
        EXPECT_EQ(page["title"], c.title);
    }
}

// A request's cookies carry the store's flags: HttpOnly, SameSite, path, domain and expiry as
// the cookie was set, not the defaults of a name and a value.
TEST_P(HarBodiesE2e, ARequestsCookiesHaveTheFlagsOfTheStore) {
    chromium.Navigate(*browser, server.Url("/set-cookies"));
    const std::string image = server.Url("/pixel.png?cookies");
    ASSERT_TRUE(PumpUntil([&] {
        for (const HarEntry& e : browser->HarSnapshot().entries)
            if (e.request.url == image && e.complete) return true;
        return false;
    }));
    PumpFor(300);
    HarWriteOptions keep;
    keep.keepSensitive = true;
    const std::string file = folder.filePath(QStringLiteral("cookies.har")).toStdString();
    std::ofstream(file, std::ios::binary) << HarJson(browser->HarSnapshot(), keep);
    std::string said;
    EXPECT_TRUE(ValidHar(file, said)) << said;
    const json har = json::parse(std::ifstream(file, std::ios::binary));
    const std::vector<json> entries = EntriesOf(har, image);
    ASSERT_EQ(entries.size(), 1u);
    // What the server received.
    std::string sent;
    for (const HarServerRequest& r : server.Requests())
        if (r.target == "/pixel.png?cookies")
            for (const auto& [name, value] : r.headers)
                if (name == "Cookie") sent = value;
    std::map<std::string, json> cookies;
    for (const json& c : entries[0]["request"]["cookies"]) cookies[c["name"]] = c;
    ASSERT_EQ(cookies.size(), 3u) << entries[0]["request"]["cookies"].dump(1);
    for (const auto& [name, c] : cookies)
        EXPECT_NE(sent.find(name + "=" + c["value"].get<std::string>()), std::string::npos)
            << name << " in " << sent;
    const struct {
        std::string name;
        bool httpOnly;
        std::string sameSite;
        bool expires;
    } expected[] = {{"hidden", true, "", false},
                    {"strict", false, "Strict", true},
                    {"script", false, "", false}};
    for (const auto& x : expected) {
        const json& c = cookies[x.name];
        EXPECT_EQ(c["httpOnly"], x.httpOnly) << x.name;
        EXPECT_EQ(c["secure"], false) << x.name;
        EXPECT_EQ(c["path"], "/") << x.name;
        EXPECT_EQ(c["domain"], "127.0.0.1") << x.name;
        EXPECT_EQ(c.contains("expires"), x.expires) << x.name;
        EXPECT_EQ(c.value("_sameSite", ""), x.sameSite) << x.name;
    }
}

// A page behind Basic authentication: Chromium answers the 401 with the credentials of the URL
// within the same request; the entry's sizes are those of the response it has, not the 401's too.
TEST_P(HarBodiesE2e, TheSizesOfAResponseAfterAnAuthenticationChallengeAreItsOwn) {
    const std::string url = server.Url("/auth.html");
    const std::string withCredentials =
        "http://user:pass@" + url.substr(std::string("http://").size());
    chromium.Navigate(*browser, withCredentials);
    ASSERT_TRUE(PumpUntil([&] {
        for (const HarEntry& e : browser->HarSnapshot().entries)
            if (e.request.url == withCredentials && e.complete) return true;
        return false;
    }));
    PumpFor(300);
    std::vector<int> statuses;
    for (const HarServerRequest& r : server.Requests())
        if (r.target == "/auth.html") statuses.push_back(r.status);
    ASSERT_EQ(statuses, (std::vector<int>{401, 200})) << "the challenge, then the page";
    const std::string file = folder.filePath(QStringLiteral("auth.har")).toStdString();
    std::ofstream(file, std::ios::binary) << HarJson(browser->HarSnapshot(), HarWriteOptions{});
    std::string said;
    EXPECT_TRUE(ValidHar(file, said)) << said;
    const json har = json::parse(std::ifstream(file, std::ios::binary));
    const std::vector<json> entries = EntriesOf(har, url);
    ASSERT_EQ(entries.size(), 1u) << har.dump(1);
    const json& rs = entries[0]["response"];
    EXPECT_EQ(rs["status"], 200);
    std::string length;
    for (const json& h : rs["headers"])
        if (h["name"] == "Content-Length") length = h["value"];
    ASSERT_FALSE(length.empty()) << rs.dump(1);
    EXPECT_EQ(std::to_string(rs["bodySize"].get<std::int64_t>()), length) << rs.dump(1);
    EXPECT_LT(rs["headersSize"].get<std::int64_t>(), 300) << rs.dump(1);
}

INSTANTIATE_TEST_SUITE_P(HeldOrAnnounced, HarBodiesE2e, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("Held") : std::string("Announced");
                         });

}  // namespace
