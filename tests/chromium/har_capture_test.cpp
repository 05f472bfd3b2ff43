// The capture of a window's traffic, fed with protocol events as Chromium sends them (in the
// orders it sends them in), checked through the archive model it hands over.

#include "chromium/har_capture.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// The state's name in a failure's message.
void PrintTo(HarBodyState state, std::ostream* os) {
    // The name is looked up by the enum's numeric value, so the order here has to follow the order
    // in which HarBodyState declares its states. A state whose value lies past the sixth name
    // would read beyond the array.
    static const char* const kNames[] = {"none",      "reading", "kept",
                                         "too large", "dropped", "unavailable"};
    *os << kNames[static_cast<int>(state)];
}

namespace {

// The frame id and the session that the top hook reports as the window's own. The JSON texts below
// spell the frame out as "TOP", so changing this constant alone would turn their requests into
// those of some other frame.
constexpr const char* kTop = "TOP";
constexpr const char* kMain = "S-main";
// A session other than the one the top hook names: events sent with it reach the capture as those
// of a frame that has a session of its own.
constexpr const char* kFrameSession = "S-frame";

// Gives the value of the first header whose name matches exactly, case included. A missing header
// and one with an empty value both come back as an empty string.
std::string HeaderOf(const std::vector<HarHeader>& headers, const std::string& name) {
    for (const HarHeader& h : headers)
        if (h.name == name) return h.value;
    return {};
}

// Feeds a HarCapture with protocol events and plays the browser for it. The hooks only store the
// callbacks they are handed, so each test decides when a body read is answered, in which order,
// and with what.
class HarCaptureTest : public ::testing::Test {
protected:
    // Handed to the capture when Make() builds it. A test that wants other bounds sets them first
    // and then calls Make() again, since SetUp has already built a capture with the defaults.
    HarCapture::Limits limits;
    std::unique_ptr<HarCapture> capture;

    // Body reads asked of the browser, answered by the test.
    std::vector<std::function<void(std::optional<std::string>)>> bodyReads;
    // Response body reads: the request id, and the answer to give.
    std::vector<std::pair<QString, std::function<void(std::optional<QJsonObject>)>>> responseReads;

    // Replaces the capture with a fresh one under the current limits, so a test can run several
    // cases without entries, ids or pages carrying over from one to the next.
    void Make() {
        HarCapture::Hooks hooks;
        hooks.top = [] { return std::pair{QString::fromLatin1(kTop), QString::fromLatin1(kMain)}; };
        // Stores the callback without the ids it was asked for, so tests tell request body reads
        // apart by the order in which they were asked.
        hooks.readBody = [this](const QString&, const QString&,
                                std::function<void(std::optional<std::string>)> done) {
            bodyReads.push_back(std::move(done));
        };
        // Keeps the request id beside the callback, because the order in which response bodies are
        // asked for is itself checked. Nothing is answered here: the entry stays in its reading
        // state until the test calls the stored function.
        hooks.readResponse = [this](const QString& id, const QString&,
                                    std::function<void(std::optional<QJsonObject>)> done) {
            responseReads.emplace_back(id, std::move(done));
        };
        // Callbacks still stored belong to the capture about to be replaced. With the list
        // emptied, index 0 is the first read that the new capture asks for.
        responseReads.clear();
        capture = std::make_unique<HarCapture>(std::move(hooks), limits);
    }
    void SetUp() override { Make(); }

    // Parses the text first, so that a typing error in a test's JSON fails here with the text
    // shown and does not pass as an event with no fields. The assertion leaves only this helper;
    // the test itself goes on after it.
    void Event(const char* method, const std::string& json, const char* session = kMain) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
        capture->OnProtocolEvent(QString::fromLatin1(method), doc.object(),
                                 QString::fromLatin1(session));
    }
    // A plain GET of the frame, answered 200 and finished.
    void Get(const std::string& id, const std::string& url, const std::string& frame = kTop,
             const std::string& type = "Image", const std::string& loader = "L-sub") {
        // The ids and the URL are pasted into the JSON unescaped, so they must hold no quotes or
        // backslashes. A caller that wants a navigation passes the type "Document" and a loader id
        // equal to the request id; the default loader id matches no request.
        Event("Network.requestWillBeSent", R"({"requestId":")" + id + R"(","loaderId":")" + loader +
                                               R"(","frameId":")" + frame + R"(","type":")" + type +
                                               R"(","timestamp":100.5,"wallTime":1079343012.5,
                  "request":{"url":")" + url + R"(","method":"GET","headers":{"Accept":"*/*"}}})");
        // No dataReceived event follows, so the capture has counted no content bytes for such a
        // request. A bound on the body's size can then act only once the body itself is handed
        // over.
        Event("Network.responseReceived",
              R"({"requestId":")" + id + R"(","type":")" + type + R"(","timestamp":100.6,
                  "response":{"status":200,"statusText":"OK","headers":{},"mimeType":"image/png",
                  "protocol":"http/1.1"}})");
        // The end of the response is what makes the capture ask for the body, so each successful
        // call leaves one more read in responseReads, unless the limits on reads hold it back.
        Event("Network.loadingFinished",
              R"({"requestId":")" + id + R"(","timestamp":100.7,"encodedDataLength":10})");
    }
};

// Plays one page load in full: a navigation redirected once, a document in a child frame, and a
// POST that is never answered. Both hops of the navigation carry the request id "NAV", and only
// the redirectResponse in the second request tells where the first hop ends.
TEST_F(HarCaptureTest, ARedirectedNavigationAndItsPageWithTheEventsInChromiumsOrders) {
    // The navigation: its ExtraInfo before the request, a redirect, the final document with its
    // response ExtraInfo before the response.
    Event("Network.requestWillBeSentExtraInfo",
          R"({"requestId":"NAV","headers":{"Cookie":"a=1","Host":"h"}})");
    Event("Network.requestWillBeSent", R"({"requestId":"NAV","loaderId":"NAV","frameId":"TOP",
          "type":"Document","timestamp":10.0,"wallTime":1079343012.0,"request":{
          "url":"http://h/redirect","urlFragment":"#x","method":"GET","headers":{"Accept":"a"}}})");
    // Two Set-Cookie lines stand in the raw header text, while the headers object has only
    // Location. The entry is expected to list both cookies, so its headers must be taken from the
    // text when there is one.
    Event("Network.responseReceivedExtraInfo", R"({"requestId":"NAV","statusCode":302,
          "headers":{"Location":"/page"},"headersText":"HTTP/1.1 302 Found\r\nLocation: /page\r\nSet-Cookie: s=1\r\nSet-Cookie: t=2\r\n\r\n"})");
    // Arrives while the first hop is still the open one. That hop already has its sent headers, so
    // these must wait for the next hop and not overwrite "a=1" with "a=1; s=1".
    Event("Network.requestWillBeSentExtraInfo",
          R"({"requestId":"NAV","headers":{"Cookie":"a=1; s=1","Host":"h"}})");
    // The timing values are milliseconds after requestTime, with -1 for a phase that did not
    // happen. The first hop's phases follow by subtraction: blocked 1 up to dnsStart, dns 3 - 1 =
    // 2, connect 8 - 3 = 5, send 10 - 9 = 1, wait 60 - 10 = 50.
    Event("Network.requestWillBeSent", R"({"requestId":"NAV","loaderId":"NAV","frameId":"TOP",
          "type":"Document","timestamp":10.1,"wallTime":1079343012.1,"request":{
          "url":"http://h/page","method":"GET","headers":{}},
          "redirectResponse":{"status":302,"statusText":"Found","headers":{"Location":"/page"},
          "mimeType":"","protocol":"http/1.1","remoteIPAddress":"[::1]","connectionId":7,
          "timing":{"requestTime":10.0,"dnsStart":1,"dnsEnd":3,"connectStart":3,"connectEnd":8,
          "sslStart":-1,"sslEnd":-1,"sendStart":9,"sendEnd":10,"receiveHeadersEnd":60}}})");
    // The only place where the document's charset is told: the response event below has empty
    // headers and an empty charset. The entries of the child frame and of the POST are later
    // expected to carry this EUC-JP.
    Event("Network.responseReceivedExtraInfo", R"({"requestId":"NAV","statusCode":200,
          "headers":{"Content-Type":"text/html; charset=EUC-JP"}})");
    // The headers end 50 ms after 10.1, at 10.15, and loading finishes at 10.25, which leaves the
    // 100 ms expected as the receive phase.
    Event("Network.responseReceived", R"({"requestId":"NAV","type":"Document","timestamp":10.2,
          "frameId":"TOP","response":{"status":200,"statusText":"OK","headers":{},
          "mimeType":"text/html","charset":"","protocol":"h2",
          "timing":{"requestTime":10.1,"dnsStart":-1,"dnsEnd":-1,"connectStart":-1,
          "connectEnd":-1,"sslStart":-1,"sslEnd":-1,"sendStart":2,"sendEnd":3,
          "receiveHeadersEnd":50}}})");
    // Decoded lengths add up to the content size, 700 + 300 = 1000. The encoded ones, 300 + 100,
    // agree with the total of 400 that the finish event gives as the transfer size.
    Event("Network.dataReceived",
          R"({"requestId":"NAV","dataLength":700,"encodedDataLength":300})");
    Event("Network.dataReceived",
          R"({"requestId":"NAV","dataLength":300,"encodedDataLength":100})");
    Event("Network.loadingFinished",
          R"({"requestId":"NAV","timestamp":10.25,"encodedDataLength":400})");
    Event("Page.frameNavigated", R"({"frame":{"id":"TOP","name":"","url":"http://h/page"}})");
    // A frame's document, its name from its commit in another session.
    Get("F1", "http://localhost/frame", "CHILD", "Document", "F1");
    // The frame's name becomes known only after its document has been recorded, and through
    // another session. The entry must therefore get the name by its frame id, not from what was
    // known when the request began.
    Event("Page.frameNavigated", R"({"frame":{"id":"CHILD","parentId":"TOP","name":"left"}})",
          kFrameSession);
    // A form in the page posts; its data is in the page's charset.
    Event("Network.requestWillBeSent", R"({"requestId":"P","loaderId":"L2","frameId":"TOP",
          "type":"Fetch","timestamp":11.0,"wallTime":1079343013.0,"request":{
          "url":"http://h/api?q=%C6%FC","method":"POST","hasPostData":true,
          "headers":{"Content-Type":"application/x-www-form-urlencoded"},
          "postDataEntries":[{"bytes":"d29yZD0lQzYlRkM="}]}})");
    // Were this one counted, the content load time would be 500 ms and not the expected 400.
    Event("Page.domContentEventFired", R"({"timestamp":10.5})", kFrameSession);  // not the page's
    // Page times count from the start of the navigation's first hop at 10.0, redirect included:
    // 10.4 gives 400 ms and the load event's 10.9 gives 900 ms. Counted from the final document's
    // start at 10.1 they would be 300 and 800.
    Event("Page.domContentEventFired", R"({"timestamp":10.4})");
    Event("Page.loadEventFired", R"({"timestamp":10.9})");
    capture->TitleChange(TitleChangeEvent{"ページ"});

    const HarLog log = capture->Snapshot();
    // Neither the redirect's second hop nor the child frame's document begins a page of its own,
    // though both are requests of the type "Document".
    ASSERT_EQ(log.pages.size(), 1u);
    const HarPage& page = log.pages[0];
    EXPECT_EQ(page.title, "ページ");
    // The page keeps the address first asked for, fragment included, and not the one where the
    // redirect ended.
    EXPECT_EQ(page.url, "http://h/redirect#x");
    EXPECT_DOUBLE_EQ(page.startedEpochMs, 1079343012000.0);
    EXPECT_NEAR(page.onContentLoadMs, 400, 1e-6);
    EXPECT_NEAR(page.onLoadMs, 900, 1e-6);

    // Entries stand in the order in which their requests began: the redirected hop, the final
    // document, the frame's document, the POST.
    ASSERT_EQ(log.entries.size(), 4u);
    const HarEntry& hop = log.entries[0];
    EXPECT_EQ(hop.pageRef, page.id);
    EXPECT_EQ(hop.request.url, "http://h/redirect#x");
    // The headers of the ExtraInfo event replace those of the request event and are not merged
    // with them: the "Accept" sent with the request is gone.
    EXPECT_EQ(hop.request.headers, (std::vector<HarHeader>{{"Cookie", "a=1"}, {"Host", "h"}}));
    EXPECT_EQ(hop.response.status, 302);
    // The relative Location "/page" is resolved against the hop's own URL.
    EXPECT_EQ(hop.response.redirectUrl, "http://h/page");
    EXPECT_EQ(hop.response.headers,
              (std::vector<HarHeader>{
                  {"Location", "/page"}, {"Set-Cookie", "s=1"}, {"Set-Cookie", "t=2"}}));
    // The protocol is written as in a status line: "http/1.1" becomes "HTTP/1.1" here, and "h2"
    // becomes "HTTP/2" for the document below. The request has no version of its own in the events
    // and takes the response's.
    EXPECT_EQ(hop.response.httpVersion, "HTTP/1.1");
    EXPECT_EQ(hop.request.httpVersion, "HTTP/1.1");
    // An IPv6 address comes in brackets and is kept without them.
    EXPECT_EQ(hop.serverIpAddress, "::1");
    EXPECT_EQ(hop.connection, "7");
    EXPECT_TRUE(hop.topFrame);
    EXPECT_TRUE(hop.complete);
    EXPECT_NEAR(hop.timings.blocked, 1, 1e-6);
    EXPECT_NEAR(hop.timings.dns, 2, 1e-6);
    EXPECT_NEAR(hop.timings.connect, 5, 1e-6);
    // A phase that did not happen stays -1, which is different from one that took 0 ms.
    EXPECT_EQ(hop.timings.ssl, -1);
    EXPECT_NEAR(hop.timings.send, 1, 1e-6);
    EXPECT_NEAR(hop.timings.wait, 50, 1e-6);
    // The headers of this hop ended at 10.0 s + 60 ms = 10.06 and the next hop starts at 10.1. A
    // redirected hop gets no finish event of its own, so that start closes its receive phase.
    EXPECT_NEAR(hop.timings.receive, 40, 1e-6);  // to the next hop's start

    const HarEntry& doc = log.entries[1];
    EXPECT_EQ(doc.request.headers, (std::vector<HarHeader>{{"Cookie", "a=1; s=1"}, {"Host", "h"}}));
    EXPECT_EQ(doc.response.status, 200);
    EXPECT_EQ(doc.response.httpVersion, "HTTP/2");
    EXPECT_EQ(doc.response.contentSize, 1000);
    EXPECT_EQ(doc.response.transferSize, 400);
    EXPECT_EQ(doc.response.redirectUrl, "");
    EXPECT_NEAR(doc.timings.receive, 100, 1e-6);

    const HarEntry& frame = log.entries[2];
    EXPECT_EQ(frame.frameName, "left");
    EXPECT_FALSE(frame.topFrame);
    EXPECT_EQ(frame.charset, "EUC-JP") << "a frame with no document of its own takes the window's";

    const HarEntry& post = log.entries[3];
    // Only the base64 of the protocol is undone. The percent escapes stay as they were sent, and
    // the charset kept beside the body is what a reader needs to turn them into text.
    EXPECT_EQ(post.request.body, "word=%C6%FC");
    EXPECT_EQ(post.charset, "EUC-JP");
    // A request still unanswered is in the snapshot all the same, marked incomplete and with
    // status 0.
    EXPECT_FALSE(post.complete);
    EXPECT_EQ(post.response.status, 0);
    EXPECT_EQ(log.browserName, "Chromium");
}

// The protocol counts lines from 0 and the archive from 1, so 11 is kept as 12 and 0 as 1. An
// initiator that names no line has -1, which keeps it apart from the first line.
TEST_F(HarCaptureTest, EachRequestKeepsWhatInitiatedIt) {
    struct Case {
        const char* initiator;
        // Type, URL and line, in that order.
        HarInitiator kept;
    } cases[] = {
        {R"({"type":"other"})", {"other", "", -1}},
        {R"({"type":"parser","url":"http://h/page","lineNumber":11})",
         {"parser", "http://h/page", 12}},
        // The innermost call frame of the script, the one of an async parent where it has none.
        {R"({"type":"script","stack":{"callFrames":[{"functionName":"f","url":"http://h/a.js",
           "lineNumber":4,"columnNumber":2},{"url":"http://h/b.js","lineNumber":9}]}})",
         {"script", "http://h/a.js", 5}},
        {R"({"type":"script","stack":{"callFrames":[],"parent":{"callFrames":[
           {"url":"http://h/c.js","lineNumber":0}]}}})",
         {"script", "http://h/c.js", 1}},
        {R"({"type":"preflight","url":"http://h/api"})", {"preflight", "http://h/api", -1}},
    };
    // Ids must differ, since a request told again under a known id adds no entry. One entry for
    // each case keeps entry i beside case i in the comparison below.
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = "R" + std::to_string(++n);
        Event("Network.requestWillBeSent", R"({"requestId":")" + id +
                                               R"(","loaderId":"L","frameId":"TOP","type":"Script",
              "timestamp":1,"wallTime":2,"request":{"url":"http://h/x","method":"GET",
              "headers":{}},"initiator":)" + c.initiator +
                                               "}");
    }
    const HarLog log = capture->Snapshot();
    ASSERT_EQ(log.entries.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(log.entries[i].initiator, cases[i].kept) << cases[i].initiator;
}

// Covers what must not count twice: a request reported by two sessions, and a second failure of a
// request that has already ended.
TEST_F(HarCaptureTest, FailuresAndRequestsToldTwice) {
    Event("Network.requestWillBeSent", R"({"requestId":"X","loaderId":"X","frameId":"TOP",
          "type":"Document","timestamp":5.0,"wallTime":1.0,"request":{
          "url":"http://127.0.0.1:1/","method":"GET","headers":{}}})");
    // The same request again from another session: one entry.
    Event("Network.requestWillBeSent", R"({"requestId":"X","loaderId":"X","frameId":"TOP",
          "type":"Document","timestamp":5.0,"wallTime":1.0,"request":{
          "url":"http://127.0.0.1:1/","method":"GET","headers":{}}})",
          kFrameSession);
    // The request failed without any response, so there are no timing values to split. The whole
    // time from 5.0 to 5.25 goes to the blocked phase, 250 ms.
    Event("Network.loadingFailed", R"({"requestId":"X","timestamp":5.25,
          "errorText":"net::ERR_CONNECTION_REFUSED","canceled":false})");
    // The entry ended with the failure above. This text must not replace its error, nor 6 its end
    // time.
    Event("Network.loadingFailed", R"({"requestId":"X","timestamp":6,"errorText":"again"})");
    Event("Network.requestWillBeSent", R"({"requestId":"B","frameId":"TOP","type":"Image",
          "timestamp":6.0,"wallTime":2.0,"request":{"url":"http://h/ad.png","method":"GET",
          "headers":{}}})");
    // The block reason and the cancelling are added to the error text, each in its own brackets
    // and in this order.
    Event("Network.loadingFailed",
          R"({"requestId":"B","timestamp":6.1,"errorText":"net::ERR_BLOCKED_BY_CLIENT",
          "blockedReason":"inspector","canceled":true})");
    const HarLog log = capture->Snapshot();
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].response.status, 0);
    EXPECT_EQ(log.entries[0].response.error, "net::ERR_CONNECTION_REFUSED");
    EXPECT_NEAR(log.entries[0].timings.blocked, 250, 1e-6);
    EXPECT_TRUE(log.entries[0].complete);
    EXPECT_EQ(log.entries[1].response.error,
              "net::ERR_BLOCKED_BY_CLIENT (blocked: inspector) (canceled)");
}

TEST_F(HarCaptureTest, AHugeBodyKeepsItsStartAndCountsTheRest) {
    // Bounds what is kept of one request body. The bytes beyond it are only counted, so kept and
    // left out add up to the size sent: 10 + 15 = 25 for P1.
    limits.bodyBytes = 10;
    Make();
    // 25 bytes in two entries ("abcdefghijklmnopqrst" and "uvwxy"), a body of 10 and one of 3.
    const struct {
        const char* id;
        const char* entries;
        const char* kept;
        // P2 has exactly as many bytes as the bound and loses none. In P1 the first entry already
        // fills the bound, and the second must still be counted.
        std::uint64_t leftOut;
    } cases[] = {
        {"P1", R"([{"bytes":"YWJjZGVmZ2hpamtsbW5vcHFyc3Q="},{"bytes":"dXZ3eHk="}])", "abcdefghij",
         15},
        {"P2", R"([{"bytes":"YWJjZGVmZ2hpag=="}])", "abcdefghij", 0},
        {"P3", R"([{"bytes":"YWJj"}])", "abc", 0},
    };
    for (const auto& c : cases)
        Event("Network.requestWillBeSent",
              std::string(R"({"requestId":")") + c.id +
                  R"(","frameId":"TOP","type":"XHR","timestamp":1,"wallTime":1,"request":{
                  "url":"http://h/up","method":"POST","headers":{},"hasPostData":true,
                  "postDataEntries":)" +
                  c.entries + "}}");
    const HarLog log = capture->Snapshot();
    ASSERT_EQ(log.entries.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(log.entries[i].request.body, cases[i].kept) << cases[i].id;
        EXPECT_EQ(log.entries[i].request.bodyLeftOut, cases[i].leftOut) << cases[i].id;
    }
}

// Each case has one bound that is small and others too large to matter. Case one makes 1 + 1 + 9 =
// 11 entries, of which 5 stay and 6 go. Case three makes 4 navigations and the late image; two
// pages go with one entry each, so 3 entries stay.
TEST_F(HarCaptureTest, TheOldestEntriesGoFirstAndAreCounted) {
    struct Case {
        std::size_t entries, bytes, pages;
        int navigations, images;
        std::size_t keptEntries;
        // Kept and dropped add up to the entries made. The 3 and 8 of the byte case depend on how
        // many bytes the capture reckons for an entry, so a change to that reckoning or to the
        // entry's size can move them.
        std::uint64_t droppedEntries;
        std::size_t keptPages;
    } cases[] = {
        // Entries: the navigations, the late image, the other images.
        {5, 1u << 20, 100, 1, 9, 5, 6, 1},
        {100, 256 * 4, 100, 1, 9, 3, 8, 1},  // a few entries' worth of bytes
        // Pages: the entries of the two dropped pages go with them.
        {100, 1u << 20, 2, 4, 0, 3, 2, 2},
    };
    for (const Case& c : cases) {
        // The values are given by position and follow the order in which Limits declares its
        // members. A member added in between would shift them without an error.
        limits = {c.entries, c.bytes, c.pages, 1u << 20};
        Make();
        // The loader id equals the request id, so each of these begins a page. Without that, the
        // third case would have no four pages to bring down to two.
        for (int n = 0; n < c.navigations; ++n)
            Get("N" + std::to_string(n), "http://h/" + std::to_string(n), kTop, "Document",
                "N" + std::to_string(n));
        // The last image starts before the ones before it have finished.
        Event("Network.requestWillBeSent", R"({"requestId":"LATE","frameId":"TOP","type":"Image",
              "timestamp":1,"wallTime":1,"request":{"url":"http://h/late","method":"GET","headers":{}}})");
        for (int i = 0; i < c.images; ++i)
            Get("I" + std::to_string(i), "http://h/i" + std::to_string(i));
        // An event of a dropped request changes nothing.
        Event("Network.loadingFinished",
              R"({"requestId":"LATE","timestamp":2,"encodedDataLength":1})");
        const HarLog log = capture->Snapshot();
        EXPECT_EQ(log.entries.size(), c.keptEntries) << c.entries << " " << c.bytes;
        EXPECT_EQ(log.droppedEntries, c.droppedEntries) << c.entries << " " << c.bytes;
        EXPECT_EQ(log.pages.size(), c.keptPages);
        // Whatever was dropped, the newest entry has to be still there.
        if (c.images > 0) {
            EXPECT_EQ(log.entries.back().request.url, "http://h/i" + std::to_string(c.images - 1));
        }
        // The third case is left out of this check: it has no other images, so the late one is its
        // newest entry and is meant to stay.
        for (const HarEntry& e : log.entries) {
            // Dropped for the bounds of entries and bytes, the late image went, being older.
            EXPECT_TRUE(c.images == 0 || c.droppedEntries < 2 || e.request.url != "http://h/late");
        }
    }
}

}  // namespace

namespace {

// Chromium sends the ExtraInfo events from the network process: before or after the events of
// the hop they belong to, and a redirect's after the next hop has begun.
TEST_F(HarCaptureTest, ExtraInfoEventsFindTheirHopWhateverTheirPlace) {
    // The request event has no cookie. A "Cookie" in this hop's entry can therefore only come from
    // the ExtraInfo event that belongs to it.
    const std::string first = R"({"requestId":"R","loaderId":"R","frameId":"CHILD",
        "type":"Document","timestamp":1,"wallTime":1,"request":{"url":"http://h/submit",
        "method":"POST","headers":{"Origin":"o"},"hasPostData":true,
        "postDataEntries":[{"bytes":"YT0x"}]}})";
    // Closes the first hop and opens the second. Its flag says that an ExtraInfo event exists for
    // the response just closed, so one that turns up later still has a hop to go to.
    const std::string second = R"({"requestId":"R","loaderId":"R","frameId":"CHILD",
        "type":"Document","timestamp":2,"wallTime":2,"request":{"url":"http://h/done",
        "method":"GET","headers":{}},"redirectHasExtraInfo":true,
        "redirectResponse":{"status":302,"headers":{"Location":"/done"}}})";
    const std::string response = R"({"requestId":"R","type":"Document","timestamp":3,
        "hasExtraInfo":true,"response":{"status":200,"headers":{},"mimeType":"text/html"}})";
    const std::string sent1 = R"({"requestId":"R","headers":{"Cookie":"a=1","Origin":"o"}})";
    const std::string sent2 = R"({"requestId":"R","headers":{"Cookie":"a=1; s=1"}})";
    // Has the status line and Set-Cookie that the redirectResponse lacks. Put on the wrong hop, it
    // would leave the POST without "s=1" and give the final document a Location.
    const std::string got1 = R"({"requestId":"R","statusCode":302,"headers":{},
        "headersText":"HTTP/1.1 302 Found\r\nLocation: /done\r\nSet-Cookie: s=1\r\n\r\n"})";
    const std::string got2 = R"({"requestId":"R","statusCode":200,
        "headers":{"Content-Type":"text/html"}})";
    using Step = std::pair<const char*, const std::string*>;
    const char* kSent = "Network.requestWillBeSentExtraInfo";
    const char* kGot = "Network.responseReceivedExtraInfo";
    const char* kRequest = "Network.requestWillBeSent";
    const char* kResponse = "Network.responseReceived";
    // In each order the sent headers of the first hop come before those of the second, and the
    // same holds for the received ones. Within one kind, the first belongs to the first hop and
    // the second to the second, wherever they fall among the other events.
    const std::vector<std::vector<Step>> orders = {
        // each ExtraInfo right before its event
        {{kSent, &sent1},
         {kRequest, &first},
         {kGot, &got1},
         {kSent, &sent2},
         {kRequest, &second},
         {kGot, &got2},
         {kResponse, &response}},
        // each right after (the redirect's after the next hop began)
        {{kRequest, &first},
         {kSent, &sent1},
         {kRequest, &second},
         {kGot, &got1},
         {kSent, &sent2},
         {kResponse, &response},
         {kGot, &got2}},
        // all at the end
        {{kRequest, &first},
         {kRequest, &second},
         {kResponse, &response},
         {kSent, &sent1},
         {kGot, &got1},
         {kSent, &sent2},
         {kGot, &got2}},
    };
    for (std::size_t n = 0; n < orders.size(); ++n) {
        // The orders use the same request ids, so each needs a capture that has not seen them.
        Make();
        // All events come through a session that is not the window's own, as for a frame with its
        // own session. Requests are recorded from there too.
        for (const auto& [method, json] : orders[n]) Event(method, *json, kFrameSession);
        const HarLog log = capture->Snapshot();
        ASSERT_EQ(log.entries.size(), 2u) << n;
        const HarEntry& post = log.entries[0];
        const HarEntry& done = log.entries[1];
        EXPECT_EQ(post.request.headers,
                  (std::vector<HarHeader>{{"Cookie", "a=1"}, {"Origin", "o"}}))
            << n;
        EXPECT_EQ(done.request.headers, (std::vector<HarHeader>{{"Cookie", "a=1; s=1"}})) << n;
        EXPECT_EQ(post.response.headers,
                  (std::vector<HarHeader>{{"Location", "/done"}, {"Set-Cookie", "s=1"}}))
            << n;
        EXPECT_EQ(post.response.status, 302) << n;
        EXPECT_EQ(done.response.headers, (std::vector<HarHeader>{{"Content-Type", "text/html"}}))
            << n;
        EXPECT_EQ(post.request.body, "a=1") << n;
    }
}

// A request held at its break: stopped there, or sent on as the break rewrote it. The archive
// has each as it went out, the time held in no phase.
TEST_F(HarCaptureTest, HeldRequestsAreArchivedAsTheBreakReleasedThem) {
    // Both requests start at 20.0 with the same body "a=1", so what differs between the two
    // entries comes from how they were released.
    const auto post = [this](const char* id) {
        Event("Network.requestWillBeSent", std::string(R"({"requestId":")") + id +
                                               R"(","loaderId":")" + id +
                                               R"(","frameId":"TOP","type":"Document",
              "timestamp":20.0,"wallTime":1079343020.0,"request":{"url":"http://h/post",
              "method":"POST","hasPostData":true,"headers":{},
              "postDataEntries":[{"bytes":"YT0x"}]}})");
    };
    // Puts the start of the hold half a second in the past, so no sleep is needed. The held time
    // is then at least 500 ms, and more on a slow machine.
    const auto since = EventLine::Clock::now() - std::chrono::milliseconds(500);
    post("STOPPED");
    capture->OnRequestHeld(QStringLiteral("STOPPED"), since, nullptr);
    // The true says that the user stopped the request. It is told before the browser's failure
    // event arrives, so that the failure can be put down to the user and not to the network.
    capture->OnRequestReleased(QStringLiteral("STOPPED"), true, nullptr);
    // Ends 600 ms after the start. With the 500 or more held milliseconds taken out, about 100
    // remain as blocked, and a slow run only makes that smaller.
    Event("Network.loadingFailed", R"({"requestId":"STOPPED","timestamp":20.6,
          "errorText":"net::ERR_ABORTED","canceled":true})");
    post("EDITED");
    capture->OnRequestHeld(QStringLiteral("EDITED"), since, nullptr);
    // Method, body and headers as the break sent them on. The headers take the place of the old
    // ones: the entry is expected to have "X-Edited" and nothing else.
    const SentRewrite rewrite{"PUT", std::string("b=2"),
                              QJsonObject{{QStringLiteral("X-Edited"), QStringLiteral("1")}}};
    capture->OnRequestReleased(QStringLiteral("EDITED"), false, &rewrite);

    const HarLog log = capture->Snapshot();
    ASSERT_EQ(log.entries.size(), 2u);
    const HarEntry& stopped = log.entries[0];
    EXPECT_EQ(stopped.request.body, "a=1");
    // Checks only the beginning of the text, as rfind from position 0 can match nowhere else. What
    // follows it is left open.
    EXPECT_EQ(stopped.response.error.rfind("stopped by the user", 0), 0u) << stopped.response.error;
    EXPECT_GE(stopped.heldMs, 500);
    EXPECT_LT(stopped.timings.blocked, 200);  // 600 ms in all, 500 of them held
    const HarEntry& edited = log.entries[1];
    EXPECT_EQ(edited.request.method, "PUT");
    EXPECT_EQ(edited.request.body, "b=2");
    EXPECT_EQ(edited.request.headers, (std::vector<HarHeader>{{"X-Edited", "1"}}));
    EXPECT_FALSE(edited.stoppedByUser);
}

// A body Chromium leaves out of its event is read from the browser: not had until the answer,
// then the bytes, and what the sent length says the browser kept back.
TEST_F(HarCaptureTest, ABodyLeftOutOfItsEventIsReadAndWhatItLacksCounted) {
    // The request says that it has a body but brings no postDataEntries. That combination is what
    // makes the capture ask through the readBody hook, at once and not when the request ends.
    Event("Network.requestWillBeSent", R"({"requestId":"U","loaderId":"U","frameId":"TOP",
          "type":"Fetch","timestamp":30.0,"wallTime":1079343030.0,"request":{
          "url":"http://h/upload","method":"POST","hasPostData":true,
          "headers":{"Content-Type":"multipart/form-data; boundary=b"}}})");
    ASSERT_EQ(bodyReads.size(), 1u);
    // Here -1 means that the body is not had at all, while 0 or more is the number of bytes
    // missing from a body that is had.
    EXPECT_EQ(capture->Snapshot().entries.at(0).request.bodyUnavailable, -1);
    bodyReads[0](std::string("--b--\r\n"));
    EXPECT_EQ(capture->Snapshot().entries.at(0).request.body, "--b--\r\n");
    EXPECT_EQ(capture->Snapshot().entries.at(0).request.bodyUnavailable, 0);
    // The length sent becomes known only after the body was read, so the missing part is worked
    // out again: 17 announced less the 7 bytes of "--b--\r\n" leaves 10.
    Event("Network.requestWillBeSentExtraInfo",
          R"({"requestId":"U","headers":{"Content-Length":"17"}})");
    EXPECT_EQ(capture->Snapshot().entries.at(0).request.bodyUnavailable, 10);
    // A body the browser cannot give stays not had.
    Event("Network.requestWillBeSent", R"({"requestId":"V","loaderId":"V","frameId":"TOP",
          "type":"Fetch","timestamp":31.0,"wallTime":1079343031.0,"request":{
          "url":"http://h/none","method":"POST","hasPostData":true,"headers":{}}})");
    ASSERT_EQ(bodyReads.size(), 2u);
    // The refusal leaves the -1 in place, so such a body is not mistaken for an empty one of which
    // nothing is missing.
    bodyReads[1](std::nullopt);
    EXPECT_EQ(capture->Snapshot().entries.at(1).request.bodyUnavailable, -1);
}

}  // namespace

namespace {

// What a watcher heard, one line per piece of news: "+3" added, "~3" changed, "<3" dropped
// below 3.
struct HeardNews : HarTrafficObserver {
    std::vector<std::string> heard;
    // Run from inside EntryAdded, after the news has been logged, so a test can call back into the
    // capture while it is still telling its watchers.
    std::function<void()> onAdded;
    void EntryAdded(std::uint64_t id) override {
        heard.push_back("+" + std::to_string(id));
        if (onAdded) onAdded();
    }
    void EntryChanged(std::uint64_t id) override { heard.push_back("~" + std::to_string(id)); }
    // Names the first id still kept. Ids grow by one and are not given out again, so a single
    // number covers however many entries went.
    void EntriesDropped(std::uint64_t firstKept) override {
        heard.push_back("<" + std::to_string(firstKept));
    }
};

// With room for two entries, the third request pushes out the first. The ids keep counting, so a
// watcher can hold on to an id and find out later whether its entry still exists.
TEST_F(HarCaptureTest, WatchersHearEachEntryAddedOnceThenItsChangesAndWhatWasDropped) {
    limits.entries = 2;
    Make();
    HeardNews news;
    capture->Watch(news);
    const char* redirect = R"({"requestId":"R","loaderId":"R","frameId":"TOP","type":"Document",
          "timestamp":1,"wallTime":1,"request":{"url":"http://h/b","method":"GET","headers":{}},
          "redirectResponse":{"status":302,"statusText":"Found","headers":{"Location":"/b"},
          "mimeType":"text/html","protocol":"http/1.1"}})";
    // The news is compared as a list, so its order counts. A redirect reports the end of the old
    // hop before the new entry, "~0" then "+1", and a full capture reports what it dropped before
    // what it added, "<1" then "+2".
    const struct {
        const char* method;
        std::string params;
        std::vector<std::string> heard;  // after this event
    } steps[] = {
        {"Network.requestWillBeSent",
         R"({"requestId":"R","loaderId":"R","frameId":"TOP","type":"Document","timestamp":1,
           "wallTime":1,"request":{"url":"http://h/a","method":"GET","headers":{}}})",
         {"+0"}},
        // The same request from another session is no news.
        {"Network.requestWillBeSent",
         R"({"requestId":"R","loaderId":"R","frameId":"TOP","type":"Document","timestamp":1,
           "wallTime":1,"request":{"url":"http://h/a","method":"GET","headers":{}}})",
         {}},
        // The first hop ends with its redirect; the second begins.
        {"Network.requestWillBeSent", redirect, {"~0", "+1"}},
        {"Network.responseReceived",
         R"({"requestId":"R","type":"Document","timestamp":2,"response":{"status":200,
           "statusText":"OK","headers":{},"mimeType":"text/html","protocol":"http/1.1"}})",
         {"~1"}},
        {"Network.dataReceived",
         R"({"requestId":"R","dataLength":5,"encodedDataLength":5})",
         {"~1"}},
        {"Network.loadingFinished",
         R"({"requestId":"R","timestamp":3,"encodedDataLength":90})",
         {"~1"}},
        // Events of no kept request, and of other domains, are no news.
        {"Network.loadingFinished", R"({"requestId":"R","timestamp":4})", {}},
        {"Runtime.consoleAPICalled", R"({"type":"log"})", {}},
        // A third entry drops the first.
        {"Network.requestWillBeSent",
         R"({"requestId":"I","frameId":"TOP","type":"Image","timestamp":3,"wallTime":3,
           "request":{"url":"http://h/i.png","method":"GET","headers":{}}})",
         {"<1", "+2"}},
    };
    for (const auto& step : steps) {
        news.heard.clear();
        Event(step.method, step.params);
        EXPECT_EQ(news.heard, step.heard) << step.method << " " << step.params;
    }
    // Kept ids run from FirstId up to, but not including, NextId: here 1 and 2. Asking for 0,
    // which was dropped, or for 3, not given out yet, gives nothing.
    EXPECT_EQ(capture->FirstId(), 1u);
    EXPECT_EQ(capture->NextId(), 3u);
    EXPECT_FALSE(capture->Entry(0));
    ASSERT_TRUE(capture->Entry(1));
    // An entry reads as the archive has it.
    EXPECT_EQ(capture->Entry(1)->response.status, 200);
    EXPECT_EQ(capture->Entry(1)->response.contentSize, 5);
    EXPECT_EQ(capture->Entry(2)->request.url, "http://h/i.png");
    EXPECT_FALSE(capture->Entry(3));
    // The page outlives the entry that began it: entry 0 is gone, but its second hop still belongs
    // to the page, which keeps the address of the first.
    ASSERT_EQ(capture->Pages().size(), 1u);
    EXPECT_EQ(capture->Pages()[0].url, "http://h/a");
}

// Removing watchers in the middle of a round must neither upset the round nor reach one that has
// just been removed.
TEST_F(HarCaptureTest, AWatcherMayUnwatchWhileItIsTold) {
    HeardNews first, second;
    std::uint32_t secondCookie = 0;
    // Watch returns the cookie that Unwatch needs. Watchers are told in the order they joined, and
    // the check depends on that: the first has to run before the second.
    const std::uint32_t firstCookie = capture->Watch(first);
    secondCookie = capture->Watch(second);
    // The first, told of the entry, unwatches both: the second hears nothing of it.
    first.onAdded = [&] {
        capture->Unwatch(firstCookie);
        capture->Unwatch(secondCookie);
    };
    // Sends three events. Only the first is heard, and only by the first watcher, since both are
    // gone before the response and the finish.
    Get("A", "http://h/a");
    EXPECT_EQ(first.heard, (std::vector<std::string>{"+0"}));
    EXPECT_TRUE(second.heard.empty());
    Get("B", "http://h/b");
    EXPECT_EQ(first.heard.size(), 1u);
}

}  // namespace

namespace {

// Has the shape of the protocol's answer to a response body request: the text, and whether it is
// base64. With the flag unset the body is taken as text, so it must be valid UTF-8 here.
QJsonObject BodyReply(const std::string& body, bool base64) {
    return QJsonObject{{QStringLiteral("body"), QString::fromStdString(body)},
                       {QStringLiteral("base64Encoded"), base64}};
}

// Two bounds work together: 8 bytes for one response and 13 for all content of the window. The
// bodies have 4, 6 and 7 bytes. The first two make 10, the third would make 17, and letting the
// oldest go brings it to exactly 13, which is still allowed.
TEST_F(HarCaptureTest, ResponseBodiesAreReadWhenTheyEndAndKeptWithinTheirBounds) {
    limits.responseBytes = 8;
    limits.contentBytes = 13;
    Make();
    HeardNews news;
    capture->Watch(news);
    Get("A", "http://h/a");
    // Read once the response has ended, not before; the entry says so meanwhile.
    ASSERT_EQ(responseReads.size(), 1u);
    EXPECT_EQ(responseReads[0].first, QStringLiteral("A"));
    EXPECT_EQ(capture->Entry(0)->response.bodyState, HarBodyState::kReading);
    news.heard.clear();
    // Eight base64 characters stand for 4 bytes, and the decoded size is what counts against the
    // bounds.
    responseReads[0].second(BodyReply("iVBORw==", true));  // base64 of 89 50 4E 47
    EXPECT_EQ(news.heard, (std::vector<std::string>{"~0"}));
    HarEntry a = *capture->Entry(0);
    EXPECT_EQ(a.response.bodyState, HarBodyState::kKept);
    ASSERT_TRUE(a.response.body);
    EXPECT_EQ(*a.response.body, "\x89PNG");
    EXPECT_FALSE(a.response.bodyIsText);

    // Text as the browser decoded it; then one that takes the window's bound past its limit,
    // so that the oldest body goes and is counted.
    Get("B", "http://h/b");
    responseReads[1].second(BodyReply("abcdef", false));
    EXPECT_EQ(capture->Entry(1)->response.bodyState, HarBodyState::kKept);
    EXPECT_TRUE(capture->Entry(1)->response.bodyIsText);
    Get("C", "http://h/c");
    news.heard.clear();
    responseReads[2].second(BodyReply("0123456", false));
    // The body let go is news of its own entry and comes before the one that took its place. Entry
    // 0 itself stays; only its body is gone.
    EXPECT_EQ(news.heard, (std::vector<std::string>{"~0", "~2"}));
    EXPECT_EQ(capture->Entry(0)->response.bodyState, HarBodyState::kDropped);
    EXPECT_FALSE(capture->Entry(0)->response.body);
    EXPECT_EQ(*capture->Entry(1)->response.body, "abcdef");
    EXPECT_EQ(*capture->Entry(2)->response.body, "0123456");
    EXPECT_EQ(capture->Snapshot().droppedBodies, 1u);

    // Over one response's bound: by the bytes that came, never read; by the answer, not kept.
    Event("Network.requestWillBeSent", R"({"requestId":"D","frameId":"TOP","type":"Script",
          "timestamp":1,"wallTime":1,"request":{"url":"http://h/d","method":"GET","headers":{}}})");
    Event("Network.responseReceived", R"({"requestId":"D","type":"Script","timestamp":1.5,
          "response":{"status":200,"headers":{},"mimeType":"text/javascript"}})");
    // Nine bytes against a bound of 8: the size is known before the response ends, so the browser
    // is not asked at all and the number of reads stays at 3.
    Event("Network.dataReceived", R"({"requestId":"D","dataLength":9,"encodedDataLength":9})");
    Event("Network.loadingFinished", R"({"requestId":"D","timestamp":2,"encodedDataLength":9})");
    EXPECT_EQ(responseReads.size(), 3u);
    EXPECT_EQ(capture->Entry(3)->response.bodyState, HarBodyState::kTooLarge);
    Get("E", "http://h/e");
    // No data events told the size of this one, so it could be judged only by the answer. Its 9
    // bytes are thrown away with the same state as above.
    responseReads[3].second(BodyReply("123456789", false));
    EXPECT_EQ(capture->Entry(4)->response.bodyState, HarBodyState::kTooLarge);
    // The browser had none to give.
    Get("F", "http://h/f");
    responseReads[4].second(std::nullopt);
    EXPECT_EQ(capture->Entry(5)->response.bodyState, HarBodyState::kUnavailable);
}

// Three ways in which an entry has no body to read: it failed, it was a redirect, or it is an
// event stream. All of them keep the state "none", which differs from a body that was asked for
// and not given.
TEST_F(HarCaptureTest, NoBodyIsAskedOfAFailureARedirectOrAStream) {
    Event("Network.requestWillBeSent", R"({"requestId":"X","frameId":"TOP","type":"Image",
          "timestamp":1,"wallTime":1,"request":{"url":"http://h/x","method":"GET","headers":{}}})");
    Event("Network.loadingFailed", R"({"requestId":"X","timestamp":2,"errorText":"net::ERR"})");
    Event("Network.requestWillBeSent", R"({"requestId":"R","frameId":"TOP","type":"Script",
          "timestamp":1,"wallTime":1,"request":{"url":"http://h/r","method":"GET","headers":{}}})");
    // Ends the first hop with a redirect. The second hop gets no finish event, so it has no reason
    // to be read either.
    Event("Network.requestWillBeSent", R"({"requestId":"R","frameId":"TOP","type":"Script",
          "timestamp":2,"wallTime":2,"request":{"url":"http://h/s","method":"GET","headers":{}},
          "redirectResponse":{"status":302,"headers":{},"mimeType":"","protocol":"http/1.1"}})");
    Event("Network.requestWillBeSent", R"({"requestId":"E","frameId":"TOP","type":"EventSource",
          "timestamp":1,"wallTime":1,"request":{"url":"http://h/e","method":"GET","headers":{}}})");
    Event("Network.responseReceived", R"({"requestId":"E","type":"EventSource","timestamp":1.5,
          "response":{"status":200,"headers":{},"mimeType":"text/event-stream"}})");
    // The stream ends like any successful response, with status 200 and a finish event. Only its
    // being an event stream keeps the read from being asked.
    Event("Network.loadingFinished", R"({"requestId":"E","timestamp":3,"encodedDataLength":9})");
    EXPECT_TRUE(responseReads.empty());
    // Four entries, as the redirected request has one for each of its hops.
    for (std::uint64_t id = 0; id < capture->NextId(); ++id)
        EXPECT_EQ(capture->Entry(id)->response.bodyState, HarBodyState::kNone) << id;
}

// A connection keeps its newest 3 messages and counts the others. The binary payloads come as
// base64 and are kept as bytes, the text ones as they are.
TEST_F(HarCaptureTest, ConnectionMessagesInOrderWithinTheirBoundAndCounted) {
    limits.messages = 3;
    Make();
    HeardNews news;
    capture->Watch(news);
    // A WebSocket has no requestWillBeSent event, so this event has to make the entry. It names no
    // frame, and the entry is expected to count as the top frame's.
    Event("Network.webSocketCreated", R"({"requestId":"W","url":"ws://h/echo"})");
    // Ties the two clocks together: timestamp 10 is the wall time 1000 s. A frame at 11.5 was
    // therefore at 1001.5 s, or 1001500 ms, as checked below.
    Event("Network.webSocketWillSendHandshakeRequest", R"({"requestId":"W","timestamp":10,
          "wallTime":1000,"request":{"headers":{"Upgrade":"websocket"}}})");
    // The request headers are told again, now with the key that the handshake request event did
    // not have. The entry is expected to show the fuller set.
    Event("Network.webSocketHandshakeResponseReceived", R"({"requestId":"W","timestamp":10.25,
          "response":{"status":101,"statusText":"Switching Protocols",
          "headers":{"Upgrade":"websocket"},"requestHeaders":{"Upgrade":"websocket",
          "Sec-WebSocket-Key":"k"}}})");
    news.heard.clear();
    const struct {
        const char* method;
        double at;
        int opcode;
        const char* payload;
    } frames[] = {
        {"Network.webSocketFrameSent", 11, 1, "one"},
        {"Network.webSocketFrameReceived", 11.5, 1, "one"},
        {"Network.webSocketFrameSent", 12, 2, "AAEC"},  // base64 of 00 01 02
        {"Network.webSocketFrameReceived", 12.5, 2, "AAEC"},
    };
    for (const auto& f : frames)
        Event(f.method, std::string(R"({"requestId":"W","timestamp":)") + std::to_string(f.at) +
                            R"(,"response":{"opcode":)" + std::to_string(f.opcode) +
                            R"(,"mask":false,"payloadData":")" + f.payload + R"("}})");
    // One piece of news for each frame, also for the fourth, which pushes the first one out: the
    // loss is part of the same change.
    EXPECT_EQ(news.heard, (std::vector<std::string>{"~0", "~0", "~0", "~0"}));
    Event("Network.webSocketClosed", R"({"requestId":"W","timestamp":13})");
    HarEntry w = *capture->Entry(0);
    EXPECT_EQ(w.resourceType, "WebSocket");
    EXPECT_EQ(w.request.url, "ws://h/echo");
    EXPECT_EQ(w.response.status, 101);
    EXPECT_EQ(HeaderOf(w.request.headers, "Sec-WebSocket-Key"), "k");
    EXPECT_TRUE(w.complete);
    EXPECT_TRUE(w.topFrame);
    // The oldest went for the bound of three; the rest in their order, at their times.
    EXPECT_EQ(w.messagesDropped, 1u);
    ASSERT_EQ(w.messages.size(), 3u);
    EXPECT_FALSE(w.messages[0].sent);
    EXPECT_EQ(w.messages[0].data, "one");
    EXPECT_NEAR(w.messages[0].epochMs, 1000 * 1000.0 + 1500, 1e-3);
    EXPECT_TRUE(w.messages[1].sent);
    EXPECT_EQ(w.messages[1].opcode, 2);
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(w.messages[1].data, std::string("\0\1\2", 3));
    EXPECT_FALSE(w.messages[2].sent);
    // A frame after the close belongs to no kept connection.
    Event("Network.webSocketFrameReceived",
          R"({"requestId":"W","timestamp":14,"response":{"opcode":1,"payloadData":"late"}})");
    EXPECT_EQ(capture->Entry(0)->messages.size(), 3u);

    Event("Network.requestWillBeSent", R"({"requestId":"E","frameId":"TOP","type":"EventSource",
          "timestamp":20,"wallTime":2000,"request":{"url":"http://h/events","method":"GET",
          "headers":{}}})");
    // The \n stands inside a raw string, so it is JSON's escape and becomes a real line break only
    // when parsed. Time works as for the frames: 21 - 20 = 1 s after 2000 s.
    Event("Network.eventSourceMessageReceived", R"({"requestId":"E","timestamp":21,
          "eventName":"tick","eventId":"7","data":"line1\nline2"})");
    const HarEntry e = *capture->Entry(1);
    ASSERT_EQ(e.messages.size(), 1u);
    EXPECT_FALSE(e.messages[0].sent);
    EXPECT_EQ(e.messages[0].eventName, "tick");
    EXPECT_EQ(e.messages[0].eventId, "7");
    EXPECT_EQ(e.messages[0].data, "line1\nline2");
    EXPECT_NEAR(e.messages[0].epochMs, 2000 * 1000.0 + 1000, 1e-3);
}

TEST_F(HarCaptureTest, TheWindowsBoundLetsTheOldestConnectionsMessagesGo) {
    // A message is reckoned as its structure plus its payload. Each payload below is the 4 bytes
    // "data", so three messages fill the bound exactly and a fourth goes over it.
    limits.contentBytes = 3 * (sizeof(HarMessage) + 4);
    Make();
    for (const char* id : {"W1", "W2"}) {
        Event("Network.webSocketCreated",
              std::string(R"({"requestId":")") + id + R"(","url":"ws://h/"})");
        Event("Network.webSocketWillSendHandshakeRequest",
              std::string(R"({"requestId":")") + id +
                  R"(","timestamp":1,"wallTime":1,"request":{"headers":{}}})");
    }
    auto frame = [&](const char* id) {
        Event("Network.webSocketFrameReceived",
              std::string(R"({"requestId":")") + id +
                  R"(","timestamp":2,"response":{"opcode":1,"payloadData":"data"}})");
    };
    frame("W1");
    frame("W1");
    frame("W2");
    // Three messages in all are just within the bound, so nothing has gone yet.
    EXPECT_EQ(capture->Entry(0)->messages.size(), 2u);
    frame("W2");  // over the bound: the first holder's messages go, counted
    // The oldest connection gives up both of its messages, although one would have made enough
    // room. The connection that received the new one loses nothing.
    EXPECT_TRUE(capture->Entry(0)->messages.empty());
    EXPECT_EQ(capture->Entry(0)->messagesDropped, 2u);
    EXPECT_EQ(capture->Entry(1)->messages.size(), 2u);
    // The first connection keeps what comes after.
    frame("W1");
    // Its earlier loss does not shut the connection out: with the 2 messages of the other, this
    // makes 3 again and fits.
    EXPECT_EQ(capture->Entry(0)->messages.size(), 1u);
}

}  // namespace

namespace {

TEST_F(HarCaptureTest, AMessageLargerThanAConnectionsBoundIsCountedNotKept) {
    // The bound for one response body also holds for the messages of one connection. The 5 bytes
    // of "small" fit in the 8 left beside the structure, and the longer text does not.
    limits.responseBytes = sizeof(HarMessage) + 8;
    Make();
    Event("Network.webSocketCreated", R"({"requestId":"W","url":"ws://h/"})");
    for (const char* payload : {"small", "far too large for the bound"})
        Event("Network.webSocketFrameReceived",
              std::string(R"({"requestId":"W","timestamp":1,"response":{"opcode":1,)") +
                  R"("payloadData":")" + payload + R"("}})");
    // The large one neither stays nor pushes out what the connection kept.
    const HarEntry w = *capture->Entry(0);
    // Making room for the large message first would have cost the small one and gained nothing, so
    // it has to be turned away before anything is dropped.
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].data, "small");
    EXPECT_EQ(w.messagesDropped, 1u);
}

}  // namespace

namespace {

// Responses ending faster than the browser hands over their bodies: a few asked at once, the
// others waiting in turn, and the oldest waiting let go once too many wait.
TEST_F(HarCaptureTest, BodiesAreAskedAFewAtATimeAndTheOldestWaitingLetGo) {
    // Two reads may be out and two more may wait. A and B are asked, C and D wait, and E finds the
    // queue full, so C, the oldest waiting, is given up and counted as a dropped body.
    limits.readsAtOnce = 2;
    limits.readsWaiting = 2;
    Make();
    for (const char* id : {"A", "B", "C", "D", "E"}) Get(id, std::string("http://h/") + id);
    // Joins the ids in the order in which the reads were asked, so "ABD" means that C was passed
    // over.
    auto asked = [&] {
        std::string ids;
        for (const auto& [id, done] : responseReads) ids += id.toStdString();
        return ids;
    };
    EXPECT_EQ(asked(), "AB");
    EXPECT_EQ(capture->Entry(2)->response.bodyState, HarBodyState::kDropped);  // C
    EXPECT_EQ(capture->Snapshot().droppedBodies, 1u);
    responseReads[0].second(BodyReply("a", false));
    EXPECT_EQ(asked(), "ABD");
    // A refusal frees its place just as a body does. Without that, E would wait for ever after a
    // few failed reads.
    responseReads[1].second(std::nullopt);
    EXPECT_EQ(asked(), "ABDE");
    responseReads[2].second(BodyReply("d", false));
    responseReads[3].second(BodyReply("e", false));
    // In the order of the ids A to E: B was asked and refused, while C was never asked.
    const HarBodyState states[] = {HarBodyState::kKept, HarBodyState::kUnavailable,
                                   HarBodyState::kDropped, HarBodyState::kKept,
                                   HarBodyState::kKept};
    for (std::uint64_t id = 0; id < 5; ++id)
        EXPECT_EQ(capture->Entry(id)->response.bodyState, states[id]) << id;
}

}  // namespace
