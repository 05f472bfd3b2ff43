// Where a navigation ends, as the port reports it, at the edges of the real web: an answer without
// content and a download end at their response, and a frame that gets one keeps nobody waiting;
// a page restored from the back/forward cache completes as it is shown; a load event that the
// page dispatches itself ends nothing; a document whose connection broke off has the size of
// what arrived. Real headless Chromium against a local server that records what it received,
// with requests held and announced.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdlib>

#include "e2e/e2e_support.h"
#include "e2e/edge_server.h"

namespace {

// $HOME for the test's Chromium, so that what it downloads lands below the test's own folder.
class HomeFolder {
public:
    HomeFolder() {
        if (const char* home = std::getenv("HOME")) previous_ = home;
        setenv("HOME", folder_.path().toUtf8().constData(), 1);
    }
    ~HomeFolder() {
        if (previous_.empty()) {
            unsetenv("HOME");
        } else {
            setenv("HOME", previous_.c_str(), 1);
        }
    }

private:
    QTemporaryDir folder_;
    std::string previous_;
};

class NavigationEndE2e : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        chromium.Host().SetRequestHolding(GetParam());
        browser = chromium.NewBrowser(events);
        ASSERT_TRUE(browser) << "Chromium did not open a window";
    }

    // The index of the first event of the kind for the URL from `from` on; -1 when none.
    int IndexOf(int dispid, const std::string& url, std::size_t from = 0) const {
        for (std::size_t i = from; i < events.events.size(); ++i)
            if (events.events[i].dispid == dispid && events.events[i].url == url)
                return static_cast<int>(i);
        return -1;
    }
    bool TopComplete(const std::string& url, std::size_t from = 0) const {
        for (std::size_t i = from; i < events.events.size(); ++i) {
            const RecordedEvent& e = events.events[i];
            if (e.dispid == kDispDocumentComplete && e.dispatch == browser.get() && e.url == url)
                return true;
        }
        return false;
    }
    std::string Describe() const {
        std::string out;
        for (const RecordedEvent& e : events.events)
            out += std::to_string(e.dispid) + " " + std::to_string(e.status) + " " + e.url + " " +
                   e.text + "\n";
        return out;
    }
    // Loads the page and waits for its top-level document.
    void Load(const std::string& path) {
        chromium.Navigate(*browser, server.Url(path));
        ASSERT_TRUE(PumpUntil([&] { return TopComplete(server.Url(path)); })) << Describe();
    }

    HomeFolder home;  // before Chromium starts
    EdgeServer server;
    ChromiumSession chromium;
    RecordingEvents events;
    std::shared_ptr<ChromiumBrowser> browser;
};

TEST_P(NavigationEndE2e, AnAnswerWithoutContentAndADownloadEndAtTheirResponse) {
    Load("/start.html");
    struct Case {
        std::string path;
        int status;
        std::string text;
        int why;
    } cases[] = {
        {"/no-content", 204, "No Content", kNavigationEndNoContent},
        {"/download", 200, "OK", kNavigationEndDownload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::size_t from = events.events.size();
        const std::string url = server.Url(c.path);
        chromium.Navigate(*browser, url);
        // At once: well before any time limit of a page.
        ASSERT_TRUE(PumpUntil([&] { return IndexOf(kDispNavigationEnded, url, from) >= 0; }, 5000))
            << Describe();
        const RecordedEvent& ended = events.events[IndexOf(kDispNavigationEnded, url, from)];
        EXPECT_EQ(ended.dispatch, browser.get());
        EXPECT_EQ(ended.status, c.status);
        EXPECT_EQ(ended.why, c.why);
        EXPECT_EQ(ended.text, c.text);
        EXPECT_LT(IndexOf(kDispBeforeNavigate2, url, from),
                  IndexOf(kDispNavigationEnded, url, from));
        EXPECT_EQ(server.CountOf(c.path), 1u);
        // The browser stays on the page before: nothing commits, nothing failed.
        PumpFor(300);
        for (std::size_t i = from; i < events.events.size(); ++i) {
            EXPECT_NE(events.events[i].dispid, kDispNavigateComplete2) << Describe();
            EXPECT_NE(events.events[i].dispid, kDispNavigateError) << Describe();
            EXPECT_NE(events.events[i].dispid, kDispDocumentComplete) << Describe();
        }
    }
}

TEST_P(NavigationEndE2e, AFrameAnsweredWithoutContentKeepsNobodyWaiting) {
    Load("/frame-no-content.html");
    const int ended = IndexOf(kDispNavigationEnded, server.Url("/no-content"));
    ASSERT_GE(ended, 0) << Describe();
    EXPECT_NE(events.events[ended].dispatch, browser.get());
    EXPECT_EQ(events.events[ended].status, 204);
}

TEST_P(NavigationEndE2e, APageRestoredFromTheBackForwardCacheCompletesAsItIsShown) {
    Load("/kept.html");
    Load("/leave-and-back.html");
    const std::size_t from = events.events.size();
    ASSERT_TRUE(PumpUntil([&] { return TopComplete(server.Url("/kept.html"), from); }, 5000))
        << Describe();
    // Restored, not loaded again.
    EXPECT_EQ(server.CountOf("/kept.html"), 1u);
    const int before = IndexOf(kDispBeforeNavigate2, server.Url("/kept.html"), from);
    const int received = IndexOf(kDispNavigateComplete2, server.Url("/kept.html"), from);
    const int complete = IndexOf(kDispDocumentComplete, server.Url("/kept.html"), from);
    EXPECT_GE(before, 0);
    EXPECT_LT(before, received);
    EXPECT_LT(received, complete);
    // Its document answers as the page it is.
    bool titled = false;
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid != kDispDocumentComplete || !args.dispatch) return;
        if (auto d = args.dispatch->Document())
            titled = d->Title() == std::optional<std::string>("Kept");
    };
    Load("/leave-and-back.html");
    const std::size_t again = events.events.size();
    ASSERT_TRUE(PumpUntil([&] { return TopComplete(server.Url("/kept.html"), again); }, 5000))
        << Describe();
    EXPECT_TRUE(titled);
    EXPECT_EQ(server.CountOf("/kept.html"), 1u);
}

TEST_P(NavigationEndE2e, ALoadEventThatThePageDispatchesItselfEndsNothing) {
    QElapsedTimer clock;
    clock.start();
    Load("/forged-load.html");
    // Its image came first, and only then the browser's own load event.
    EXPECT_GE(clock.elapsed(), EdgeServer::kSlowImageMs - 200) << Describe();
    EXPECT_EQ(server.CountOf("/slow-image"), 1u);
    std::size_t completions = 0;
    for (const RecordedEvent& e : events.events)
        completions +=
            e.dispid == kDispDocumentComplete && e.url == server.Url("/forged-load.html");
    EXPECT_EQ(completions, 1u) << Describe();
}

TEST_P(NavigationEndE2e, ADocumentWhoseConnectionBrokeOffHasTheSizeOfWhatArrived) {
    for (const char* path : {"/reset.html", "/cut.html"}) {
        SCOPED_TRACE(path);
        std::optional<std::string> size;
        events.onEvent = [&](int dispid, LiveEvent& args) {
            if (dispid != kDispDocumentComplete || args.dispatch.get() != browser.get()) return;
            if (auto d = args.dispatch->Document()) size = d->FileSize();
        };
        Load(path);
        EXPECT_EQ(size, std::to_string(EdgeServer::kCutBodyBytes));
        events.onEvent = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(HeldAndAnnounced, NavigationEndE2e, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "Held" : "Announced");
                         });

}  // namespace
