// The request list end to end: real headless Chromium, a local server that keeps every request
// byte for byte. Every request of a page (documents of the page and its frame, an image, a 404,
// XHR, fetch, a refused connection) is one row with the status and size the server gave; and a
// request copied as cURL and run by curl reaches the server with the bytes the browser sent, for
// a Shift_JIS form, an EUC-JP multipart form and a JSON fetch.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "core/requests/curl_command.h"
#include "e2e/e2e_support.h"
#include "e2e/test_server.h"
#include "e2e/websocket_echo.h"
#include "gui/requests/request_list_model.h"
#include "requests/raw_server.h"

namespace {

std::string Html(const std::string& charset, const std::string& body) {
    return "<!doctype html><html><head><meta charset=\"" + charset +
           "\"><link rel=\"icon\" href=\"data:,\"></head><body>" + body + "</body></html>";
}

// The rows whose URL has this path on the server.
std::vector<const RequestRow*> RowsOf(const RequestListModel& model, const std::string& url) {
    std::vector<const RequestRow*> rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const std::string& u = model.Row(i).entry->request.url;
        if (u.substr(0, u.find('?')) == url) rows.push_back(&model.Row(i));
    }
    return rows;
}

// Every row has ended, but a WebSocket's, which lasts while its page keeps it open.
bool AllComplete(const RequestListModel& model) {
    for (int i = 0; i < model.rowCount(); ++i)
        if (!model.Row(i).entry->complete && model.Row(i).group != ResourceGroup::Socket)
            return false;
    return true;
}

class RequestListE2e : public ::testing::Test {
protected:
    void SetUp() override {
        browser = chromium.NewBrowser(events);
        ASSERT_TRUE(browser) << "Chromium did not open a window";
        ASSERT_NE(browser->Traffic(), nullptr);
        model.Watch(browser->Traffic());
    }
    void TearDown() override { model.Watch(nullptr); }
    // Waits until the rows of the urls are there and every row has ended.
    bool WaitForRows(const std::vector<std::string>& urls) {
        return PumpUntil([&] {
            model.Flush();
            for (const std::string& url : urls)
                if (RowsOf(model, url).empty()) return false;
            return AllComplete(model);
        });
    }

    RawServer server;
    ChromiumSession chromium;
    RecordingEvents events;
    std::shared_ptr<ChromiumBrowser> browser;
    RequestListModel model;
};

TEST_F(RequestListE2e, EveryRequestOfAPageIsOneRowWithTheServersStatusAndSize) {
    WebSocketEcho echo;
    const int refused = TestServer::RefusingPort();
    const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(refused) + "/x.png";
    server.Serve("/list.html",
                 {200, "text/html; charset=utf-8",
                  Html("utf-8",
                       "<iframe name=\"f1\" src=\"/frame.html\"></iframe>"
                       "<img src=\"/img.png\"><img src=\"/missing.png\"><img src=\"" +
                           refusedUrl +
                           "\"><script>var x=new XMLHttpRequest();x.open('GET','/xhr');x.send();"
                           "fetch('/fetch?n=1').then(r=>r.text());"
                           "const ws=new WebSocket('" +
                           echo.Url("/echo") +
                           "');ws.onopen=()=>ws.send('hi');ws.onmessage=()=>ws.send('bye');"
                           "</script>")});
    server.Serve("/frame.html",
                 {200, "text/html; charset=utf-8", Html("utf-8", "<img src=\"/frame.png\">")});
    server.Serve("/img.png", {200, "image/png", std::string(1234, 'i')});
    server.Serve("/frame.png", {200, "image/png", std::string(321, 'f')});
    server.Serve("/xhr", {200, "text/plain", "xhr answer"});
    server.Serve("/fetch", {200, "application/json", "{\"fetched\":true}"});
    chromium.Navigate(*browser, server.Url("/list.html"));
    const std::vector<std::string> paths{"/list.html",   "/frame.html", "/frame.png", "/img.png",
                                         "/missing.png", "/xhr",        "/fetch"};
    std::vector<std::string> urls;
    for (const std::string& p : paths) urls.push_back(server.Url(p));
    urls.push_back(refusedUrl);
    ASSERT_TRUE(WaitForRows(urls));
    ASSERT_TRUE(PumpUntil([&] { return echo.Received().size() >= 2; }));
    PumpFor(300);  // nothing more comes
    model.Flush();

    // Every request the server answered is one row, with its status and size.
    for (const RawRequest& r : server.Requests()) {
        const auto rows = RowsOf(model, server.Url(r.Path()));
        ASSERT_EQ(rows.size(), 1u) << r.requestLine;
        const HarEntry& e = *rows[0]->entry;
        EXPECT_EQ(e.response.status, r.status) << r.requestLine;
        EXPECT_EQ(e.response.contentSize, static_cast<std::int64_t>(r.answeredBytes))
            << r.requestLine;
    }
    struct Expected {
        std::string path, type, frame;
        StatusClass status;
    } expected[] = {
        {"/list.html", "Document", "", StatusClass::Ok2xx},
        {"/frame.html", "Document", "f1", StatusClass::Ok2xx},
        {"/frame.png", "Image", "f1", StatusClass::Ok2xx},
        {"/img.png", "Image", "", StatusClass::Ok2xx},
        {"/missing.png", "Image", "", StatusClass::Client4xx},
        {"/xhr", "XHR", "", StatusClass::Ok2xx},
        {"/fetch", "Fetch", "", StatusClass::Ok2xx},
    };
    for (const Expected& x : expected) {
        const auto rows = RowsOf(model, server.Url(x.path));
        ASSERT_EQ(rows.size(), 1u) << x.path;
        EXPECT_EQ(rows[0]->entry->resourceType, x.type) << x.path;
        EXPECT_EQ(rows[0]->status, x.status) << x.path;
        const int row = static_cast<int>(rows[0]->number - model.Row(0).number);
        EXPECT_EQ(model.index(row, RequestListModel::kFrame).data().toString().toStdString(),
                  x.frame)
            << x.path;
    }
    const auto failed = RowsOf(model, refusedUrl);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]->status, StatusClass::Failed);
    EXPECT_NE(failed[0]->entry->response.error.find("ERR_CONNECTION_REFUSED"), std::string::npos)
        << failed[0]->entry->response.error;
    // The WebSocket: one row, its handshake's status, its messages in order.
    model.Flush();
    ASSERT_TRUE(PumpUntil([&] {
        model.Flush();
        const auto rows = RowsOf(model, echo.Url("/echo"));
        return rows.size() == 1 && rows[0]->entry->messages.size() >= 3;
    }));
    const auto socket = RowsOf(model, echo.Url("/echo"));
    ASSERT_EQ(socket.size(), 1u);
    EXPECT_EQ(socket[0]->entry->resourceType, "WebSocket");
    EXPECT_EQ(socket[0]->entry->response.status, 101);
    EXPECT_EQ(socket[0]->group, ResourceGroup::Socket);
    const std::vector<HarMessage>& messages = socket[0]->entry->messages;
    ASSERT_GE(messages.size(), 3u);
    EXPECT_TRUE(messages[0].sent);
    EXPECT_EQ(messages[0].data, "hi");
    EXPECT_FALSE(messages[1].sent);
    EXPECT_EQ(messages[1].data, "hi");
    EXPECT_TRUE(messages[2].sent);
    EXPECT_EQ(messages[2].data, "bye");
    // Navigations only: what the trace shows, the two documents.
    RequestFilterProxy proxy;
    proxy.setSourceModel(&model);
    RequestFilter filter;
    filter.SetNavigationsOnly(true);
    proxy.SetFilter(filter);
    EXPECT_EQ(proxy.rowCount(), 2);
}

// The lines of a request as the server got them, the header lines in name order: the browser's
// events give the headers as sent but not their order.
struct Received {
    std::string requestLine;
    std::vector<std::string> headers;
    std::string body;
    bool operator==(const Received&) const = default;
};
Received Sorted(const RawRequest& r) {
    Received out{r.requestLine, r.headers, r.body};
    std::sort(out.headers.begin(), out.headers.end());
    return out;
}
std::ostream& operator<<(std::ostream& out, const Received& r) {
    out << r.requestLine << "\n";
    for (const std::string& h : r.headers) out << h << "\n";
    return out << "\n" << r.body;
}

TEST_F(RequestListE2e, ACopiedCurlCommandSendsTheBytesTheBrowserSent) {
    // "あいう" as the page's own charset makes it: %82%A0%82%A2%82%A4 in Shift_JIS, raw EUC-JP
    // bytes in the multipart body.
    server.Serve("/sjis.html",
                 {200, "text/html; charset=Shift_JIS",
                  Html("Shift_JIS",
                       "<form method=post action=\"/sjis-submit?from=form\"><input name=word>"
                       "<input name=mark value=\"a&b c\"></form><script>"
                       "document.forms[0].word.value='\\u3042\\u3044\\u3046';"
                       "document.forms[0].submit();</script>")});
    server.Serve("/euc.html", {200, "text/html; charset=EUC-JP",
                               Html("EUC-JP",
                                    "<form method=post enctype=\"multipart/form-data\" "
                                    "action=\"/euc-submit\"><input name=word><textarea "
                                    "name=note></textarea></form><script>"
                                    "document.forms[0].word.value='\\u65e5\\u672c';"
                                    "document.forms[0].note.value='a\\r\\nb\\'\\\\';"
                                    "document.forms[0].submit();</script>")});
    server.Serve("/json.html",
                 {200, "text/html; charset=utf-8",
                  Html("utf-8",
                       "<script>fetch('/json-submit',{method:'POST',headers:{'Content-Type':"
                       "'application/json','X-Quote':\"it's $HOME `x` !\"},body:JSON.stringify("
                       "{word:'\\u3042',ctl:'\\u0001\\t'})}).then(r=>r.text());</script>")});
    for (const char* page : {"/sjis-submit", "/euc-submit", "/json-submit"})
        server.Serve(page, {200, "text/html; charset=utf-8", Html("utf-8", "done")});

    QTemporaryDir folder;
    for (const std::string page : {"/sjis", "/euc", "/json"}) {
        SCOPED_TRACE(page);
        chromium.Navigate(*browser, server.Url(page + ".html"));
        const std::string submitted = server.Url(page + "-submit");
        ASSERT_TRUE(WaitForRows({submitted}));
        const auto rows = RowsOf(model, submitted);
        ASSERT_EQ(rows.size(), 1u);
        const HarEntry& entry = *rows[0]->entry;
        ASSERT_TRUE(CurlCommandIsWhole(entry));
        ASSERT_TRUE(entry.request.body && !entry.request.body->empty());

        const std::string script = folder.filePath(QStringLiteral("curl.sh")).toStdString();
        std::ofstream(script, std::ios::binary | std::ios::trunc) << CurlCommand(entry) << "\n";
        ASSERT_EQ(std::system(("bash " + script + " >/dev/null 2>&1").c_str()), 0)
            << CurlCommand(entry);

        std::vector<RawRequest> got;
        for (const RawRequest& r : server.Requests())
            if (r.Path() == page + "-submit") got.push_back(r);
        ASSERT_EQ(got.size(), 2u);  // the browser's, then curl's
        EXPECT_EQ(Sorted(got[1]), Sorted(got[0])) << CurlCommand(entry);
    }
    // The bytes are those of each page's charset.
    for (const RawRequest& r : server.Requests()) {
        if (r.Path() == "/sjis-submit") {
            EXPECT_EQ(r.body, "word=%82%A0%82%A2%82%A4&mark=a%26b+c");
        }
        if (r.Path() == "/euc-submit") {
            EXPECT_NE(r.body.find("\xC6\xFC\xCB\xDC"), std::string::npos);
        }
    }
}

}  // namespace

namespace {

// A subresource sent again is fetched by the page itself: its method, its headers that a page
// may set, and its body byte for byte; listed like any other request.
TEST_F(RequestListE2e, ARequestFetchedFromThePageGoesWithItsMethodHeadersAndBytes) {
    server.Serve("/page.html", {200, "text/html; charset=utf-8", Html("utf-8", "page")});
    server.Serve("/api", {200, "text/plain", "ok"});
    chromium.Navigate(*browser, server.Url("/page.html"));
    ASSERT_TRUE(WaitForRows({server.Url("/page.html")}));
    PageFetchRequest fetch;
    fetch.method = "PUT";
    fetch.url = server.Url("/api?id=7");
    fetch.headers = {{"Content-Type", "text/plain; charset=EUC-JP"},
                     {"X-Quote", "it's \"quoted\" </script>"},
                     {":authority", "ignored"},
                     {"Cookie", "a page may not set this"}};
    fetch.body = std::string("\xC6\xFC\x00\xFF'\"\\", 7);
    ASSERT_TRUE(browser->FetchFromPage(fetch));
    // It ends, as a page's fetch whose answer is read does.
    ASSERT_TRUE(WaitForRows({server.Url("/api")}));
    std::vector<RawRequest> got;
    for (const RawRequest& r : server.Requests())
        if (r.Path() == "/api") got.push_back(r);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].requestLine, "PUT /api?id=7 HTTP/1.1");
    EXPECT_EQ(got[0].body, *fetch.body);
    // A page's headers go with their names in lower case.
    auto has = [&](const std::string& line) {
        return std::find(got[0].headers.begin(), got[0].headers.end(), line) !=
               got[0].headers.end();
    };
    EXPECT_TRUE(has("x-quote: it's \"quoted\" </script>"));
    EXPECT_TRUE(has("Content-Type: text/plain; charset=EUC-JP") ||
                has("content-type: text/plain; charset=EUC-JP"));
    EXPECT_FALSE(has("cookie: a page may not set this"));
    EXPECT_FALSE(has("Cookie: a page may not set this"));
    const auto rows = RowsOf(model, server.Url("/api"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->entry->request.method, "PUT");
    EXPECT_EQ(rows[0]->entry->resourceType, "Fetch");
}

}  // namespace

namespace {

// A request of a frame is sent again from that frame's document: the one in the top document's
// renderer and the one of another site in a renderer of its own; and from the top document
// when the frame is gone.
TEST_F(RequestListE2e, ARequestOfAFrameIsFetchedFromThatFramesDocument) {
    const std::string other = "http://localhost:" + std::to_string(server.Port());
    server.Serve("/frames.html", {200, "text/html; charset=utf-8",
                                  Html("utf-8",
                                       "<iframe name=\"same\" src=\"/inner.html\"></iframe>"
                                       "<iframe name=\"other\" src=\"" +
                                           other + "/outer.html\"></iframe>")});
    server.Serve("/inner.html", {200, "text/html; charset=utf-8", Html("utf-8", "inner")});
    server.Serve("/outer.html", {200, "text/html; charset=utf-8", Html("utf-8", "outer")});
    server.Serve("/again", {200, "text/plain", "again"});
    chromium.Navigate(*browser, server.Url("/frames.html"));
    ASSERT_TRUE(WaitForRows(
        {server.Url("/frames.html"), server.Url("/inner.html"), other + "/outer.html"}));
    PumpFor(300);  // the frames' names are known

    struct Case {
        std::string frame, query, referer;
    } cases[] = {
        {"same", "1", server.Url("/inner.html")},
        {"other", "2", other + "/"},  // a page of another site tells its origin only
        {"gone", "3", server.Url("/frames.html")},
    };
    for (const Case& c : cases) {
        PageFetchRequest fetch;
        fetch.method = "GET";
        fetch.url = server.Url("/again?n=" + c.query);
        fetch.frameName = c.frame;
        ASSERT_TRUE(browser->FetchFromPage(fetch));
        ASSERT_TRUE(PumpUntil([&] {
            for (const RawRequest& r : server.Requests())
                if (r.requestLine.find("/again?n=" + c.query + " ") != std::string::npos)
                    return true;
            return false;
        })) << c.frame;
        for (const RawRequest& r : server.Requests()) {
            if (r.requestLine.find("/again?n=" + c.query + " ") == std::string::npos) continue;
            EXPECT_NE(std::find(r.headers.begin(), r.headers.end(), "Referer: " + c.referer),
                      r.headers.end())
                << c.frame;
        }
    }
}

}  // namespace
