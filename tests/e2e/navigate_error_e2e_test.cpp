// How a document that does not load reaches the port: NavigateError with the HTTP status or, when
// no response came, the browser's reason, raised before the NavigateComplete2 of what the browser
// shows instead; and the HTTP status of every committed document with its NavigateComplete2.
// Real headless Chromium against the local server, with requests held and announced.

#include <gtest/gtest.h>

#include "e2e/e2e_support.h"

namespace {

class NavigateErrorE2e : public OneBrowserTest, public ::testing::WithParamInterface<bool> {
protected:
    bool Holding() const override { return GetParam(); }

    bool WaitForTopComplete() {
        return PumpUntil([&] {
            for (const RecordedEvent& e : events.events)
                if (e.dispid == kDispDocumentComplete && e.dispatch == browser.get()) return true;
            return false;
        });
    }
    std::vector<RecordedEvent> Of(int dispid) const {
        std::vector<RecordedEvent> found;
        for (const RecordedEvent& e : events.events)
            if (e.dispid == dispid) found.push_back(e);
        return found;
    }
    // The position of the first event of that kind for the URL; -1 when there is none.
    int IndexOf(int dispid, const std::string& url) const {
        for (size_t i = 0; i < events.events.size(); ++i)
            if (events.events[i].dispid == dispid && events.events[i].url == url)
                return static_cast<int>(i);
        return -1;
    }
};

std::string Describe(const std::vector<RecordedEvent>& events) {
    std::string out;
    for (const RecordedEvent& e : events)
        out += std::to_string(e.dispid) + " " + std::to_string(e.status) + " " + e.url + " " +
               e.text + "\n";
    return out;
}

TEST_P(NavigateErrorE2e, TopDocumentsReportTheirStatusAndFailuresTheirReason) {
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(TestServer::RefusingPort()) + "/nothing.html";
    struct Case {
        std::string url;
        int status;                        // of the NavigateComplete2 of the URL (-1: none with it)
        std::optional<std::string> error;  // the NavigateError's text; nullopt: none
        int errorStatus;
    } cases[] = {
        {server.Url("/plain.html"), 200, std::nullopt, 0},
        {server.Url("/gone.html"), 404, "Not Found", 404},
        // Without a body of its own the browser shows its error page instead, under a URL of its
        // own.
        {server.Url("/missing.html"), -1, "Not Found", 404},
        {refused, -1, "net::ERR_CONNECTION_REFUSED", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        events.events.clear();
        chromium.Navigate(*browser, c.url);
        ASSERT_TRUE(WaitForTopComplete()) << Describe(events.events);

        const std::vector<RecordedEvent> errors = Of(kDispNavigateError);
        const int complete = c.status < 0 ? -1 : IndexOf(kDispNavigateComplete2, c.url);
        if (c.status >= 0) {
            ASSERT_GE(complete, 0) << Describe(events.events);
            EXPECT_EQ(events.events[complete].status, c.status);
        }
        if (!c.error) {
            EXPECT_TRUE(errors.empty()) << Describe(events.events);
            continue;
        }
        ASSERT_EQ(errors.size(), 1u) << Describe(events.events);
        EXPECT_EQ(errors[0].dispatch, browser.get());
        EXPECT_EQ(errors[0].url, c.url);
        EXPECT_EQ(errors[0].text, *c.error);
        EXPECT_EQ(errors[0].status, c.errorStatus);
        // After the request's BeforeNavigate2, before any NavigateComplete2.
        const int error = IndexOf(kDispNavigateError, c.url);
        EXPECT_LT(IndexOf(kDispBeforeNavigate2, c.url), error);
        for (size_t i = 0; i < static_cast<size_t>(error); ++i)
            EXPECT_NE(events.events[i].dispid, kDispNavigateComplete2) << Describe(events.events);
    }
}

TEST_P(NavigateErrorE2e, AFrameThatIsNotThereIsReportedWithItsFrame) {
    chromium.Navigate(*browser, server.Url("/missing-frame.html"));
    ASSERT_TRUE(WaitForTopComplete()) << Describe(events.events);
    const std::vector<RecordedEvent> errors = Of(kDispNavigateError);
    ASSERT_EQ(errors.size(), 1u) << Describe(events.events);
    EXPECT_NE(errors[0].dispatch, browser.get());
    EXPECT_EQ(errors[0].url, server.Url("/missing.html"));
    EXPECT_EQ(errors[0].targetFrame, "gone");
    EXPECT_EQ(errors[0].status, 404);
    // The frame's document commits all the same, with its status.
    const int complete = IndexOf(kDispNavigateComplete2, server.Url("/missing.html"));
    ASSERT_GE(complete, 0);
    EXPECT_EQ(events.events[complete].status, 404);
    EXPECT_EQ(events.events[complete].dispatch, errors[0].dispatch);
    EXPECT_EQ(events.events[IndexOf(kDispNavigateComplete2, server.Url("/left.html"))].status, 200);
}

INSTANTIATE_TEST_SUITE_P(HeldAndAnnounced, NavigateErrorE2e, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "Held" : "Announced");
                         });

}  // namespace
