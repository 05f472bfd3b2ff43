// What the browser's events carry, whatever the adapter does for speed: each test runs with
// requests held for BeforeNavigate2 (a break before sending is set) and with requests only
// announced (none is). A record of the event sink is dated when its request left and when its
// response came, carries the cookies that its request carried, and its document's properties are
// that document's own, also for a page that leaves at its load event; the events come in the
// browser's order. A request held by BeforeNavigate2 stays held while the holding is switched off
// meanwhile.

#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chromium/event_line.h"
#include "core/app/process_flags.h"
#include "core/platform/cookie_store.h"
#include "core/trace/browser_event_sink.h"
#include "e2e/e2e_support.h"

namespace {

// The real event sink, which keeps the record of each BeforeNavigate2's cookies as it began (the
// record takes the cookies again when its document completes).
class StartCookies final : public BrowserEventSink {
public:
    std::int32_t OnBeforeNavigate2(const std::shared_ptr<Dispatch>& dispatch,
                                   const std::optional<std::string>& url, std::int32_t flags,
                                   const std::optional<std::string>& targetFrameName,
                                   const std::optional<std::string>& postData,
                                   const std::optional<std::string>& headers,
                                   bool& cancel) override {
        std::shared_ptr<NavigationRecord> record;
        BeginNavigation(dispatch, url, flags, targetFrameName, postData, headers, cancel, record);
        if (record) atStart[record->url] = record->cookies;
        return 0;
    }
    std::map<std::string, std::string> atStart;  // by URL
};

class Fidelity : public OneBrowserTest, public ::testing::WithParamInterface<bool> {
protected:
    bool Holding() const override { return GetParam(); }
    void SetUp() override {
        OneBrowserTest::SetUp();
        if (!browser) return;
        closeSync_ = CloseSync;
        CloseSync = 0;
        sink.Connect(browser);
    }
    void TearDown() override {
        sink.Disconnect();
        CloseSync = closeSync_;
    }

    bool WaitForTopComplete(const std::string& url, int timeoutMs = 20000) {
        return PumpUntil(
            [&] {
                for (const auto& e : events.events)
                    if (e.dispid == kDispDocumentComplete && e.dispatch == browser.get() &&
                        e.url == url)
                        return true;
                return false;
            },
            timeoutMs);
    }
    // The Cookie header of the request for path?query as the server received it ("" without).
    std::string SentCookie(const std::string& path, const std::string& query) {
        for (const ReceivedRequest& r : server.RequestsFor(path))
            if (r.query == query) return r.Header("Cookie").value_or(std::string());
        ADD_FAILURE() << "no request for " << path << "?" << query;
        return {};
    }

    StartCookies sink;

private:
    std::int32_t closeSync_ = 1;
};

// The cookies of a Cookie header, whatever their order.
std::set<std::string> CookieSet(const std::string& header) {
    std::set<std::string> items;
    for (std::size_t start = 0; start < header.size();) {
        std::size_t end = header.find("; ", start);
        if (end == std::string::npos) end = header.size();
        items.insert(header.substr(start, end - start));
        start = end + 2;
    }
    return items;
}

std::string Describe(const std::vector<RecordedEvent>& events) {
    std::string out;
    for (const auto& e : events) out += std::to_string(e.dispid) + " " + e.url + "\n";
    return out;
}

// A frameset whose left frame answers after 600 ms and whose right frame answers after 100 ms
// with a cookie of its own. Each frame's times count from its own request; both frames waited
// at once; each request's cookie lines are what the server received, never the right frame's own
// cookie; the frames begin in request order, before any of them is received.
TEST_P(Fidelity, LateFramesAreTimedFromTheirRequestsWithTheCookiesTheyCarried) {
    const std::string top = server.Url("/late-frames.html");
    const std::string left = server.Url("/late?ms=600");
    const std::string right = server.Url("/late?ms=100&cookie=frame");
    chromium.Navigate(*browser, top);
    ASSERT_TRUE(WaitForTopComplete(top)) << Describe(events.events);

    ASSERT_EQ(sink.records.size(), 3u) << Describe(events.Navigation());
    const NavigationRecord& l = *sink.records[1];
    const NavigationRecord& r = *sink.records[2];
    EXPECT_EQ(sink.records[0]->url, top);
    EXPECT_EQ(l.url, left);
    EXPECT_EQ(r.url, right);
    EXPECT_EQ(l.targetFrame, "left");
    EXPECT_EQ(r.targetFrame, "right");
    EXPECT_GE(l.transferMs, 600);
    EXPECT_GE(l.totalMs, 600);
    EXPECT_GE(r.transferMs, 100);
    EXPECT_GE(r.totalMs, 100);
    EXPECT_EQ(sink.maxWaiting, 1);

    EXPECT_EQ(sink.atStart[left], "site=top");
    EXPECT_EQ(sink.atStart[right], "site=top");
    EXPECT_EQ(sink.atStart[left], SentCookie("/late", "ms=600"));
    EXPECT_EQ(sink.atStart[right], SentCookie("/late", "ms=100&cookie=frame"));

    std::vector<std::string> order;
    for (const auto& e : events.Navigation()) {
        if (e.dispatch == browser.get()) continue;
        order.push_back(std::to_string(e.dispid) + " " + e.url);
    }
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "250 " + left);
    EXPECT_EQ(order[1], "250 " + right);
}

// The first page of a new window sets cookies only after its request left (its response, one
// of them HttpOnly, and its inline script): its BeforeNavigate2 carries none of them, as its
// request carried none; the next request carries them all, and so does its event.
TEST_P(Fidelity, TheFirstPageOfAWindowIsNotShownTheCookiesItSetItself) {
    const std::string first = server.Url("/cookies-later.html?1");
    const std::string second = server.Url("/cookies-later.html?2");
    chromium.Navigate(*browser, first);
    ASSERT_TRUE(WaitForTopComplete(first)) << Describe(events.events);
    EXPECT_EQ(SentCookie("/cookies-later.html", "1"), "");
    EXPECT_EQ(sink.atStart[first], "");

    chromium.Navigate(*browser, second);
    ASSERT_TRUE(WaitForTopComplete(second)) << Describe(events.events);
    const std::string sent = SentCookie("/cookies-later.html", "2");
    EXPECT_NE(sent.find("hidden=1"), std::string::npos) << sent;
    EXPECT_NE(sent.find("scripted=1"), std::string::npos) << sent;
    // A held request's cookies are read from the store, which does not tell the order of the
    // header.
    EXPECT_EQ(CookieSet(sink.atStart[second]), CookieSet(sent));
    if (!Holding()) {
        EXPECT_EQ(sink.atStart[second], sent);
    }
}

// Pages whose cookies change while they load (the response's Set-Cookie, one HttpOnly, and an
// inline script; an image's HttpOnly Set-Cookie; a load listener of the page that runs after the
// document reported itself; a same-origin and a cross-origin frame): each DocumentComplete
// carries what the store holds for its URL once the page is complete.
TEST_P(Fidelity, EachDocumentCompletesWithTheStoresCookiesOfItsUrl) {
    std::map<std::string, std::string> atComplete;  // by URL
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid == kDispDocumentComplete && args.url)
            atComplete[*args.url] = args.cookies.value_or("(none)");
    };
    struct Case {
        std::string page;
        std::vector<std::string> documents;  // the frames' documents, then the page's
    };
    const std::vector<Case> cases = {
        {server.Url("/cookies-later.html?a"), {}},
        {server.Url("/cookie-image.html?b"), {}},
        {server.Url("/cookie-listener.html?c"), {}},
        {server.Url("/cookie-frames.html?d"),
         {server.Url("/cookies-later.html?leftd"),
          server.OtherOriginUrl("/cookies-later.html?rightd")}},
        // Again, with every cookie there already: what changes is their values.
        {server.Url("/cookies-later.html?e"), {}},
        {server.Url("/cookie-image.html?f"), {}},
        {server.Url("/cookie-listener.html?g"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        chromium.Navigate(*browser, c.page);
        ASSERT_TRUE(WaitForTopComplete(c.page)) << Describe(events.events);
        std::vector<std::string> documents = c.documents;
        documents.push_back(c.page);
        for (const std::string& url : documents) {
            SCOPED_TRACE(url);
            ASSERT_TRUE(atComplete.count(url)) << Describe(events.Navigation());
            const std::string store = CurrentCookieStore().GetCookie(url).value_or("");
            // A cross-site frame may set none: its cookies are third-party ones.
            if (url.rfind(server.Url("/"), 0) == 0) {
                EXPECT_FALSE(store.empty());
            }
            EXPECT_EQ(CookieSet(atComplete[url]), CookieSet(store));
        }
    }
}

// Pages that each go on to the next at their load event: every DocumentComplete describes its
// own page (title and size), never the page that replaced it.
TEST_P(Fidelity, EachPageOfAChainThatLeavesAtItsLoadEventDescribesItself) {
    constexpr int kLast = 12;
    struct Seen {
        std::string url;
        std::optional<std::string> title, size;
    };
    std::vector<Seen> seen;
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid != kDispDocumentComplete || args.dispatch.get() != browser.get()) return;
        auto doc = args.dispatch->Document();
        ASSERT_TRUE(doc);
        seen.push_back({args.url.value_or(""), doc->Title(), doc->FileSize()});
    };
    const std::string last =
        server.Url("/chain?n=" + std::to_string(kLast) + "&last=" + std::to_string(kLast));
    chromium.Navigate(*browser, server.Url("/chain?n=0&last=" + std::to_string(kLast)));
    ASSERT_TRUE(WaitForTopComplete(last)) << Describe(events.events);

    ASSERT_EQ(seen.size(), static_cast<size_t>(kLast + 1)) << Describe(events.Navigation());
    for (int n = 0; n <= kLast; ++n) {
        const Seen& s = seen[static_cast<size_t>(n)];
        SCOPED_TRACE(s.url);
        EXPECT_EQ(s.url,
                  server.Url("/chain?n=" + std::to_string(n) + "&last=" + std::to_string(kLast)));
        EXPECT_EQ(s.title, "Chain " + std::to_string(n));
        EXPECT_EQ(s.size, std::to_string(TestServer::ChainPage(n, kLast).size()));
    }
}

// Frames that load without a request (about:blank, a data: URL) are announced as they commit,
// received and completed, each with its own document.
TEST_P(Fidelity, FramesWithoutARequestAreAnnouncedReceivedAndCompleted) {
    std::map<std::string, std::optional<std::string>> titles;
    std::map<std::string, std::string> targets;
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (args.dispatch.get() == browser.get() || !args.url) return;
        if (dispid == kDispBeforeNavigate2) targets[*args.url] = args.targetFrameName.value_or("");
        if (dispid == kDispDocumentComplete) titles[*args.url] = args.dispatch->Document()->Title();
    };
    const std::string page = server.Url("/requestless-frames.html");
    chromium.Navigate(*browser, page);
    ASSERT_TRUE(WaitForTopComplete(page)) << Describe(events.events);
    const std::string data = TestServer::RequestlessDataUrl();
    for (const std::string& url : {std::string("about:blank"), data}) {
        SCOPED_TRACE(url);
        std::vector<int> kinds;
        for (const auto& e : events.Navigation())
            if (e.dispatch != browser.get() && e.url == url) kinds.push_back(e.dispid);
        EXPECT_EQ(kinds, (std::vector<int>{kDispBeforeNavigate2, kDispNavigateComplete2,
                                           kDispDocumentComplete}))
            << Describe(events.Navigation());
    }
    EXPECT_EQ(targets["about:blank"], "blank");
    EXPECT_EQ(targets[data], "data");
    EXPECT_EQ(titles[data], "Data");
}

// A navigation that begins while the one before it in the same window is still to commit (its
// response is in, but the busy renderer has not committed it yet): each is announced once, at
// its request, whichever commits first.
TEST_P(Fidelity, ANavigationBegunBeforeThePreviousOneCommittedIsAnnouncedOnce) {
    // Now and then the first navigation is replaced before it could commit; the case is tried
    // again then, a few times at most.
    bool overlapped = false;  // the first committed after the second had begun
    for (int attempt = 0; attempt < 4 && !overlapped; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const std::string n = std::to_string(attempt);
        const std::string busy = server.Url("/busy.html?" + n);
        events.onEvent = nullptr;
        chromium.Navigate(*browser, busy);
        ASSERT_TRUE(WaitForTopComplete(busy));
        const std::string first = server.Url("/plain.html?first" + n);
        const std::string second = server.Url("/plain.html?second" + n);
        events.onEvent = [&, first, second](int dispid, LiveEvent& args) {
            if (dispid == kDispBeforeNavigate2 && args.url == first)
                QTimer::singleShot(50, [&, second] { chromium.Navigate(*browser, second); });
        };
        chromium.Navigate(*browser, first);
        ASSERT_TRUE(WaitForTopComplete(second)) << Describe(events.Navigation());
        PumpFor(500);
        std::map<std::string, int> begun;
        for (const auto& e : events.Navigation()) {
            if (e.dispatch != browser.get()) continue;
            if (e.dispid == kDispBeforeNavigate2) ++begun[e.url];
            if (e.dispid == kDispNavigateComplete2 && e.url == first && begun[second] > 0)
                overlapped = true;
        }
        EXPECT_EQ(begun[first], 1) << Describe(events.Navigation());
        EXPECT_EQ(begun[second], 1) << Describe(events.Navigation());
    }
    EXPECT_TRUE(overlapped) << "the first navigation never committed after the second began";
}

INSTANTIATE_TEST_SUITE_P(Requests, Fidelity, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Held" : "Announced");
                         });

// A receiver slower than a page that navigates its frames without end: what waits for it stays
// bounded, the navigations that could not be taken down are counted to it, and what it gets
// still comes in the browser's order (no frame is received or completed before it began). With
// requests announced: held, each navigation waits for its event, and most of the loop's are
// replaced before their request could be paused.
class Announced : public Fidelity {
protected:
    bool Holding() const override { return false; }
};

TEST_F(Announced, AReceiverSlowerThanAFrameLoopIsToldHowManyNavigationsWereLeftOut) {
    int leftOut = 0;
    std::size_t mostWaiting = 0;
    std::map<Dispatch*, bool> begun;
    bool outOfOrder = false;
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid == kDispNavigationsLeftOut) leftOut += args.count;
        if (dispid == kDispBeforeNavigate2) {
            begun[args.dispatch.get()] = true;
            // Slower than the page: a receiver that writes every request out.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if ((dispid == kDispNavigateComplete2 || dispid == kDispDocumentComplete) &&
            !begun[args.dispatch.get()])
            outOfOrder = true;
    };
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { mostWaiting = std::max(mostWaiting, browser->EventsWaiting()); });
    sampler.start(20);
    chromium.Navigate(*browser, server.Url("/frame-loop.html"));
    EXPECT_TRUE(PumpUntil([&] { return leftOut > 0; }, 60000)) << "nothing was left out";
    PumpFor(2000);
    sampler.stop();
    EXPECT_GT(events.Count(kDispBeforeNavigate2), 100u);
    // The bound, and what the navigations already taken down bring after it: the page has six
    // frames (its own and five iframes).
    EXPECT_LE(mostWaiting, EventLine::kMaxEntries + 6 * EventLine::kFollowUpsPerFrame);
    EXPECT_FALSE(outOfOrder);
}

// A receiver slower than a page that changes its title without end: the changes beyond the
// line's bound are left out rather than waiting without limit.
TEST_F(Announced, AReceiverSlowerThanATitleLoopKeepsTheLineBounded) {
    std::size_t mostWaiting = 0;
    events.onEvent = [&](int dispid, LiveEvent&) {
        if (dispid == kDispTitleChange) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { mostWaiting = std::max(mostWaiting, browser->EventsWaiting()); });
    sampler.start(20);
    chromium.Navigate(*browser, server.Url("/title-loop.html"));
    PumpFor(8000);
    sampler.stop();
    EXPECT_GT(events.Count(kDispTitleChange), 100u);
    EXPECT_LE(mostWaiting, EventLine::kMaxEntries + EventLine::kFollowUpsPerFrame);
}

// While BeforeNavigate2 holds a request (a break dialog is open), the holding is switched off
// (the break before sending unticked from inside the dialog): the request stays held until the
// event ends. Cancelled, the server never sees it; cancelled and sent again edited, the server
// sees only the edited one.
class HoldingSwitchedOff : public OneBrowserTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(HoldingSwitchedOff, InsideBeforeNavigateKeepsTheHeldRequestHeld) {
    const std::string edit = GetParam();
    const std::string original = server.Url("/echo?original");
    const std::string edited = server.Url("/echo?edited");
    bool held = false;
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid != kDispBeforeNavigate2 || args.url != original) return;
        chromium.Host().SetRequestHolding(false);
        // The dialog stays open a while; events and the switch's commands go on meanwhile.
        PumpFor(800);
        held = server.RequestsFor("/echo").empty();
        args.cancel = true;
        if (edit == "Edited") {
            // The edited request is sent again from outside the event, as the trace does.
            QTimer::singleShot(0, [&] { chromium.Navigate(*browser, edited); });
        }
    };
    chromium.Navigate(*browser, original);
    ASSERT_TRUE(PumpUntil([&] { return events.Count(kDispBeforeNavigate2) >= 1; }));
    if (edit == "Edited") {
        ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor("/echo").empty(); }));
    }
    PumpFor(1000);
    EXPECT_TRUE(held) << "the held request went out while its event ran";
    std::vector<std::string> queries;
    for (const ReceivedRequest& r : server.RequestsFor("/echo")) queries.push_back(r.query);
    EXPECT_EQ(queries,
              edit == "Edited" ? std::vector<std::string>{"edited"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Breaks, HoldingSwitchedOff, ::testing::Values("Cancelled", "Edited"));

}  // namespace
