// The browser port over real headless Chromium against the local server: the events of each kind
// of navigation in the browser's order, the document model, requests as the server receives them.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <set>

#include "e2e/e2e_support.h"

namespace {

// Base of the tests that use one browser and the plain HTTP server. Tests start a navigation, pump
// until its completion is recorded, then examine the recorded events and the requests the server
// received.
class BrowserE2e : public OneBrowserTest {
protected:
    // Waits for the top-level DocumentComplete of the given URL.
    bool WaitForTopComplete(const std::string& url, int timeoutMs = 15000) {
        // The whole recorded list is searched each time, so a completion from before the call
        // counts too. A test that loads the same URL twice must clear the events in between.
        return PumpUntil(
            [&] {
                for (const auto& e : events.events) {
                    // Frames complete with a dispatch of their own, so only an event carrying the
                    // browser itself counts. The URL is compared whole, query included.
                    if (e.dispid == kDispDocumentComplete && e.dispatch == browser.get() &&
                        e.url == url)
                        return true;
                }
                return false;
            },
            timeoutMs);
    }
};

// The events and request data of a navigation are the same whether its request is held for
// BeforeNavigate2 (a break before sending is set) or only announced (none is).
class AnyHolding : public BrowserE2e, public ::testing::WithParamInterface<bool> {
protected:
    // True holds each request for BeforeNavigate2, false only announces it.
    bool Holding() const override { return GetParam(); }
};

// Gives one line per event, its dispid and URL in recorded order, for the failure messages.
std::string Describe(const std::vector<RecordedEvent>& events) {
    std::string out;
    for (const auto& e : events) out += std::to_string(e.dispid) + " " + e.url + "\n";
    return out;
}

TEST_P(AnyHolding, PlainPageRaisesTheNavigationEventsInOrderAndDescribesItsDocument) {
    // Filled while DocumentComplete is being handled and checked after the wait. If the handler
    // never gets that far, the optionals stay empty and the comparisons below fail.
    struct Seen {
        std::optional<std::string> title, charset, mime, updated, url, size, security;
    } seen;
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid != kDispDocumentComplete) return;
        auto doc = args.dispatch->Document();
        // Inside a lambda a failed ASSERT leaves only the lambda: the failure is recorded and the
        // test body goes on.
        ASSERT_TRUE(doc);
        seen = {doc->Title(), doc->Charset(),  doc->MimeType(), doc->FileUpdatedDate(),
                doc->Url(),   doc->FileSize(), doc->Security()};
    };
    const std::string url = server.Url("/plain.html");
    chromium.Navigate(*browser, url);
    ASSERT_TRUE(WaitForTopComplete(url)) << Describe(events.events);

    auto nav = events.Navigation();
    // Must be an ASSERT, as the loop and the checks below index the three entries.
    ASSERT_EQ(nav.size(), 3u) << Describe(nav);
    const int expected[] = {kDispBeforeNavigate2, kDispNavigateComplete2, kDispDocumentComplete};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(nav[i].dispid, expected[i]);
        EXPECT_EQ(nav[i].dispatch, browser.get());
        EXPECT_EQ(nav[i].url, url);
    }
    EXPECT_NE(nav[0].headers.find("User-Agent: "), std::string::npos) << nav[0].headers;
    // A navigation without a body reports no post data at all, which differs from an empty string.
    EXPECT_FALSE(nav[0].postData.has_value());
    EXPECT_EQ(seen.title, "Plain page");
    EXPECT_EQ(seen.charset, "UTF-8");
    EXPECT_EQ(seen.mime, "text/html");
    EXPECT_EQ(seen.updated, "Wed, 01 Dec 2004 10:20:30 GMT");
    EXPECT_EQ(seen.url, url);
    // The document's bytes, also when the server compressed them on the way.
    EXPECT_EQ(seen.size, std::to_string(TestServer::PlainPage().size()));
    // Plain HTTP from this machine counts as a secure context; no TLS details.
    EXPECT_EQ(seen.security, "secure");
    // The title event is not tied to a place in the order above, so it gets a wait of its own; one
    // recorded earlier counts as well.
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (const auto& e : events.events) {
                if (e.dispid == kDispTitleChange && e.text == "Plain page") return true;
            }
            return false;
        },
        3000));
}

TEST_P(AnyHolding, FramesetReportsEachFrameInOrderAndTheTopDocumentLast) {
    std::vector<std::string> frameNames;
    size_t frameCount = 0;
    events.onEvent = [&](int dispid, LiveEvent& args) {
        // Frames raise DocumentComplete too; the frame list is read only when the top document
        // completes, when both frames should have their titles.
        if (dispid != kDispDocumentComplete || args.dispatch.get() != browser.get()) return;
        auto frames = args.dispatch->Document()->Frames();
        ASSERT_TRUE(frames);
        frameCount = static_cast<size_t>(frames->Length());
        for (int i = 0; i < frames->Length(); ++i) {
            auto w = frames->Item(i);
            ASSERT_TRUE(w);
            auto d = w->Document();
            // Gives entries such as "left=Left". A missing name or title turns into "?", so the
            // comparison at the end shows what was absent.
            frameNames.push_back(w->Name().value_or("?") + "=" +
                                 (d ? d->Title().value_or("?") : "no document"));
        }
    };
    const std::string top = server.Url("/frameset.html");
    const std::string left = server.Url("/left.html");
    // Another origin than the top page, so the events must also be right for a frame that Chromium
    // may run in a separate process.
    const std::string right = server.OtherOriginUrl("/right.html");
    chromium.Navigate(*browser, top);
    ASSERT_TRUE(WaitForTopComplete(top)) << Describe(events.events);
    auto nav = events.Navigation();
    ASSERT_FALSE(nav.empty());
    // The top document's BeforeNavigate2 first, its DocumentComplete last.
    EXPECT_EQ(nav.front().url, top);
    EXPECT_EQ(nav.back().url, top);
    EXPECT_EQ(nav.back().dispid, kDispDocumentComplete);
    // The two frames load at the same time and their events may interleave, so the order is
    // checked for each URL by itself and not over the whole list.
    std::map<std::string, std::vector<int>> perUrl;
    std::map<std::string, Dispatch*> dispatchOf;
    for (const auto& e : nav) {
        perUrl[e.url].push_back(e.dispid);
        // Looked up with count first, because operator[] would insert a null dispatch for a URL
        // seen for the first time.
        if (dispatchOf.count(e.url)) {
            EXPECT_EQ(dispatchOf[e.url], e.dispatch) << "one dispatch per frame: " << e.url;
        }
        dispatchOf[e.url] = e.dispatch;
    }
    const std::vector<int> full = {kDispBeforeNavigate2, kDispNavigateComplete2,
                                   kDispDocumentComplete};
    // If a frame raised nothing, operator[] yields an empty vector, which fails the comparison
    // without stopping the test.
    EXPECT_EQ(perUrl[left], full) << Describe(nav);
    EXPECT_EQ(perUrl[right], full) << Describe(nav);
    // Three different dispatches are required: the browser's and one for each frame.
    EXPECT_NE(dispatchOf[left], browser.get());
    EXPECT_NE(dispatchOf[right], browser.get());
    EXPECT_NE(dispatchOf[left], dispatchOf[right]);
    for (const auto& e : nav) {
        if (e.dispid != kDispBeforeNavigate2) continue;
        if (e.url == left) {
            EXPECT_EQ(e.targetFrame, "left");
        } else if (e.url == right) {
            EXPECT_EQ(e.targetFrame, "right");
        }
    }
    EXPECT_EQ(frameCount, 2u);
    // The order matters here: the frames must be listed left first, then right.
    EXPECT_EQ(frameNames, (std::vector<std::string>{"left=Left", "right=Right"}));
}

TEST_P(AnyHolding, RedirectRaisesOneBeforeNavigateAndCompletesWithTheFinalUrl) {
    const std::string start = server.Url("/redirect");
    const std::string final = server.Url("/plain.html?redirected");
    chromium.Navigate(*browser, start);
    // Waits for the URL after the redirect, since the completion carries that one and not the URL
    // asked for.
    ASSERT_TRUE(WaitForTopComplete(final)) << Describe(events.events);
    auto nav = events.Navigation();
    // A second BeforeNavigate2 for the redirect's target would make this four.
    ASSERT_EQ(nav.size(), 3u) << Describe(nav);
    EXPECT_EQ(nav[0].dispid, kDispBeforeNavigate2);
    EXPECT_EQ(nav[0].url, start);
    EXPECT_EQ(nav[1].dispid, kDispNavigateComplete2);
    EXPECT_EQ(nav[1].url, final);
}

TEST_P(AnyHolding, EucJpFormBodyReachesTheSinkAndTheServerUnchanged) {
    const std::string form = server.Url("/form-euc.html");
    const std::string submit = server.Url("/submit");
    chromium.Navigate(*browser, form);
    // The form page submits itself, so the test only opens it and waits for the page that receives
    // the form.
    ASSERT_TRUE(WaitForTopComplete(submit)) << Describe(events.events);
    // The word is the EUC-JP bytes of its three characters, C6FC CBDC B8EC, each percent-encoded.
    // In the second field "a b&c" the space becomes "+" and the ampersand %26, so that it does not
    // split the field.
    const std::string expected = "word=%C6%FC%CB%DC%B8%EC&n=a+b%26c";
    std::optional<std::string> body;
    std::string headers;
    for (const auto& e : events.events) {
        if (e.dispid == kDispBeforeNavigate2 && e.url == submit) {
            body = e.postData;
            headers = e.headers;
        }
    }
    // The body is an optional: without a matching event it stays empty and this fails.
    EXPECT_EQ(body, expected);
    EXPECT_NE(headers.find("Content-Type: application/x-www-form-urlencoded\r\n"),
              std::string::npos)
        << headers;
    auto received = server.RequestsFor("/submit");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].body, expected);
}

// Held, a cancelled request is never sent. Announced only, it is on its way when BeforeNavigate2
// cancels it: the load is stopped before its response replaces the page.
TEST_P(AnyHolding, CancelAtBeforeNavigateLeavesThePageAsItWas) {
    const std::string first = server.Url("/plain.html");
    chromium.Navigate(*browser, first);
    ASSERT_TRUE(WaitForTopComplete(first));
    // Cleared so that the counts below cover the second navigation alone.
    events.events.clear();
    // The delay must stay shorter than the 1500 ms pumped below. Then a load that was not
    // cancelled would have time to answer and replace the page, and the checks would notice.
    server.SetSlowDelay(std::chrono::milliseconds(800));
    const std::string slow = server.Url("/slow");
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid == kDispBeforeNavigate2 && args.url == slow) args.cancel = true;
    };
    chromium.Navigate(*browser, slow);
    // The test expects events to be absent, so there is nothing to wait for and a fixed time is
    // pumped.
    PumpFor(1500);
    EXPECT_EQ(events.Count(kDispBeforeNavigate2), 1u) << Describe(events.events);
    EXPECT_EQ(events.Count(kDispNavigateComplete2), 0u) << Describe(events.events);
    // Checked only when holding: an announced request may have reached the server before the
    // cancel.
    if (GetParam()) {
        EXPECT_TRUE(server.RequestsFor("/slow").empty()) << "a held request was sent";
    }
    auto doc = browser->Document();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Url(), first);
}

// Starts with requests only announced, so that a test can switch holding on in a running session.
class Announcing : public BrowserE2e {
protected:
    bool Holding() const override { return false; }
};

// A break set while the window is open holds the very next request, and cleared, lets it run.
TEST_F(Announcing, HoldingSwitchedOnHoldsTheNextRequestAndOffLetsItGo) {
    const std::string first = server.Url("/plain.html");
    chromium.Navigate(*browser, first);
    ASSERT_TRUE(WaitForTopComplete(first));
    // Switched after a page has loaded, so it must take effect on a browser that is already open.
    chromium.Host().SetRequestHolding(true);
    const std::string never = server.Url("/echo?never");
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid == kDispBeforeNavigate2 && args.url == never) args.cancel = true;
    };
    chromium.Navigate(*browser, never);
    // Two, because the events were not cleared: one from the first page and one from the request
    // to be cancelled.
    ASSERT_TRUE(PumpUntil([&] { return events.Count(kDispBeforeNavigate2) == 2; }, 5000));
    // Leaves time for a request that escaped the cancel to reach the server before its log is
    // read.
    PumpFor(500);
    EXPECT_TRUE(server.RequestsFor("/echo").empty()) << "the cancelled request was sent";

    chromium.Host().SetRequestHolding(false);
    events.events.clear();
    const std::string again = server.Url("/echo?again");
    chromium.Navigate(*browser, again);
    ASSERT_TRUE(WaitForTopComplete(again)) << Describe(events.events);
    EXPECT_EQ(events.Count(kDispBeforeNavigate2), 1u) << Describe(events.events);
    // The log is asked by path without the query, so this one entry also shows that the cancelled
    // "/echo?never" did not arrive late.
    EXPECT_EQ(server.RequestsFor("/echo").size(), 1u);
}

TEST_P(AnyHolding, Navigate2SendsItsBodyAndHeadersToTheServer) {
    NavigateRequest r;
    r.url = server.Url("/echo");
    // Already percent-encoded, and expected to arrive byte for byte.
    r.postData = std::string("a=1&b=%82%A0", 12);
    // Each header line ends in CRLF, the last one too. No Content-Type is given, yet the server
    // must see the form type for this body.
    r.headers = "X-Quorvix-Test: yes\r\nAccept-Language: ja\r\n";
    browser->Navigate2(r);
    ASSERT_TRUE(WaitForTopComplete(r.url)) << Describe(events.events);
    auto received = server.RequestsFor("/echo");
    ASSERT_EQ(received.size(), 1u);
    // The request names no method; having post data makes it a POST.
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, *r.postData);
    EXPECT_EQ(received[0].Header("X-Quorvix-Test"), "yes");
    EXPECT_EQ(received[0].Header("Accept-Language"), "ja");
    EXPECT_EQ(received[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(received[0].Header("User-Agent").has_value()) << "the browser's own headers stay";
    EXPECT_FALSE(received[0].Header("Cookie").has_value());
    ASSERT_GE(events.events.size(), 1u);
    // The sink must be shown the same body in BeforeNavigate2 that the server received.
    EXPECT_EQ(events.Navigation().front().postData, r.postData);
}

TEST_F(BrowserE2e, CookiesSetByTheServerAndByTheStoreAreTheUrlsCookieString) {
    const std::string url = server.Url("/setcookie.html");
    chromium.Navigate(*browser, url);
    ASSERT_TRUE(WaitForTopComplete(url));
    CookieStore& store = CurrentCookieStore();
    // Chromium does not tell the creation order that breaks ties between cookies of one path.
    auto asSet = [](std::optional<std::string> text) {
        std::set<std::string> items;
        std::string s = text.value_or("<none>");
        for (size_t pos = 0; pos <= s.size();) {
            size_t end = s.find("; ", pos);
            if (end == std::string::npos) end = s.size();
            items.insert(s.substr(pos, end - pos));
            pos = end + 2;
        }
        return items;
    };
    using Items = std::set<std::string>;
    EXPECT_EQ(asSet(store.GetCookie(url)), (Items{"first=one", "second=two"}));
    // With an empty name argument the name is taken from the text, here "third".
    EXPECT_TRUE(store.SetCookie(url, "", "third=3; expires=Fri, 31 Dec 2100 23:59:59 GMT"));
    EXPECT_EQ(asSet(store.GetCookie(url)), (Items{"first=one", "second=two", "third=3"}));
    // An expiry in the past deletes, with or without the name given apart.
    EXPECT_TRUE(store.SetCookie(url, "first", "first=; expires=Fri, 31 Dec 1999 23:59:59 GMT;"));
    EXPECT_TRUE(store.SetCookie(url, "", "third=; expires=Fri, 31 Dec 1999 23:59:59 GMT"));
    // With a single cookie left there is no order to allow for, so the string is compared
    // directly.
    EXPECT_EQ(store.GetCookie(url), "second=two");
    // The browser sends what the store holds.
    server.ClearRequests();
    chromium.Navigate(*browser, server.Url("/echo"));
    ASSERT_TRUE(WaitForTopComplete(server.Url("/echo")));
    auto received = server.RequestsFor("/echo");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].Header("Cookie"), "second=two");
    // A URL without cookies gives no value, not an empty string. Cookies are not kept apart by
    // port, so this needs the other origin to have another host.
    EXPECT_EQ(store.GetCookie(server.OtherOriginUrl("/echo")), std::nullopt);
}

// Runs each AnyHolding test twice and ends its name in "Held" or "Announced". The suffixes must be
// unique and may hold no spaces.
INSTANTIATE_TEST_SUITE_P(Requests, AnyHolding, ::testing::Bool(), [](const auto& param) {
    return std::string(param.param ? "Held" : "Announced");
});

}  // namespace

namespace {

// A handler that runs a modal loop inside BeforeNavigate2, as the break dialog does: the other
// browser's events arrive meanwhile, the held request waits and goes on afterwards. A port call
// inside a handler never delivers an event from within it.
TEST_F(BrowserE2e, EventsArriveDuringAModalLoopInBeforeNavigateAndNeverInsideAPortCall) {
    // Declared before the browser that reports to it, so it is destroyed after that browser.
    RecordingEvents otherEvents;
    auto other = chromium.NewBrowser(otherEvents);
    ASSERT_TRUE(other);
    const std::string held = server.Url("/plain.html?held");
    const std::string meanwhile = server.Url("/left.html");
    // Counts the handlers now running, over both browsers, as they share the guard below.
    int depth = 0;
    bool reentered = false;
    bool otherDoneInsideLoop = false;
    auto guard = [&](int, LiveEvent& args) {
        // Entering while another guard is still at work means an event was delivered from within
        // one of its port calls.
        if (depth > 0) reentered = true;
        ++depth;
        if (args.dispatch) {
            // Synchronous port calls, with events arriving while they wait.
            if (auto doc = args.dispatch->Document()) {
                (void)doc->Title();
                (void)doc->Frames();
            }
            (void)CurrentCookieStore().GetCookie(server.Url("/"));
        }
        // Back to zero before the modal loop starts, so events that arrive in that loop are not
        // taken for reentry.
        --depth;
    };
    otherEvents.onEvent = guard;
    events.onEvent = [&](int dispid, LiveEvent& args) {
        guard(dispid, args);
        // Only the held navigation opens the loop; other events just pass the guard.
        if (dispid != kDispBeforeNavigate2 || args.url != held) return;
        // Started from inside the handler, so this whole navigation has to run while the first
        // browser's BeforeNavigate2 has not yet returned.
        chromium.Navigate(*other, meanwhile);
        QEventLoop loop;
        QTimer timer;
        // Checks the other browser's recorded events every 20 ms. The loop is the context object,
        // so the connection ends with it.
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            for (const auto& e : otherEvents.events) {
                if (e.dispid == kDispDocumentComplete && e.url == meanwhile) {
                    otherDoneInsideLoop = true;
                    loop.quit();
                }
            }
        });
        timer.start(20);
        // Ends the loop after 10 s at the latest. The flag then stays false and the test fails
        // instead of hanging.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // Blocks here, so the handler has not answered and the held request has to wait until the
        // loop ends.
        loop.exec();
    };
    chromium.Navigate(*browser, held);
    ASSERT_TRUE(WaitForTopComplete(held)) << Describe(events.events);
    EXPECT_TRUE(otherDoneInsideLoop);
    EXPECT_FALSE(reentered);
    // The held request went out after the loop, and only once.
    EXPECT_EQ(server.RequestsFor("/plain.html").size(), 1u);
}

}  // namespace

namespace {

// Navigate2 into a named frame, here one in another process: the frame's own dispatch announces
// it, and the rewritten request reaches the server.
TEST_P(AnyHolding, Navigate2IntoANamedFrameRewritesThatFramesRequest) {
    const std::string top = server.Url("/frameset.html");
    chromium.Navigate(*browser, top);
    ASSERT_TRUE(WaitForTopComplete(top));
    // Remembers the frame's dispatch from the first load; the new navigation must be announced by
    // the same one.
    Dispatch* right = nullptr;
    for (const auto& e : events.events) {
        if (e.url == server.OtherOriginUrl("/right.html")) right = e.dispatch;
    }
    ASSERT_TRUE(right);
    // Only events of the frame's navigation may remain, as the loop below requires each of them to
    // come from the frame.
    events.events.clear();
    NavigateRequest r;
    r.url = server.OtherOriginUrl("/echo");
    r.targetFrame = "right";
    r.postData = "x=1";
    browser->Navigate2(r);
    // WaitForTopComplete would not do here: this completion carries the frame's dispatch, not the
    // browser's.
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& e : events.events) {
            if (e.dispid == kDispDocumentComplete && e.url == r.url) return true;
        }
        return false;
    })) << Describe(events.events);
    auto nav = events.Navigation();
    ASSERT_FALSE(nav.empty());
    EXPECT_EQ(nav.front().dispid, kDispBeforeNavigate2);
    EXPECT_EQ(nav.front().dispatch, right);
    EXPECT_EQ(nav.front().postData, "x=1");
    // A single event from the browser's own dispatch would mean that the top page had navigated
    // instead of the frame.
    for (const auto& e : nav) EXPECT_EQ(e.dispatch, right) << "the top stays: " << e.url;
    auto received = server.RequestsFor("/echo");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, "x=1");
}

}  // namespace

namespace {

// Over HTTPS the security text names the protocol and the cipher.
TEST(SecurityE2e, HttpsDocumentDescribesItsConnection) {
    // Stands outside the fixtures because it needs the TLS server and a session started with a
    // switch of its own.
    TlsTestServer server;
    ASSERT_TRUE(server.Ok());
    // Lets Chromium accept the test server's certificate, without which it would show an error
    // page.
    ChromiumSession chromium({"--ignore-certificate-errors"});
    RecordingEvents events;
    auto browser = chromium.NewBrowser(events);
    ASSERT_TRUE(browser);
    std::optional<std::string> security;
    bool done = false;
    // Reads the security text as the document completes and raises the flag that the wait below
    // looks at.
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid != kDispDocumentComplete) return;
        security = args.dispatch->Document()->Security();
        done = true;
    };
    chromium.Navigate(*browser, server.Url("/secure.html"));
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    ASSERT_TRUE(security);
    // Matches both TLS 1.2 and TLS 1.3, so the test does not depend on which one is negotiated.
    EXPECT_NE(security->find(": TLS 1."), std::string::npos) << *security;
    // Expects an AES cipher; a connection that settled on ChaCha20 would fail here.
    EXPECT_NE(security->find("AES"), std::string::npos) << *security;
}

}  // namespace
