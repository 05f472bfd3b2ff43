// A window's network changed while its page is open, over real headless Chromium: a frame of
// another site, whose renderer has a session of its own that is already attached, has its next
// request limited too, and the window's own page as well.

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "e2e/e2e_support.h"
#include "e2e/page_server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kScriptBytes = 100 * 1000;

std::string Incompressible(std::size_t size) {
    std::mt19937 random(11);
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text;
    while (text.size() < size) text += letters[random() % (sizeof letters - 1)];
    return text;
}

// The top page's frame is on the other site (localhost); half a second after it has loaded it
// fetches a 100 KB script and then goes on to /done.html.
std::map<std::string, ServedPage> Pages() {
    return {
        {"/top.html",
         {"<title>top</title><script>document.write('<iframe name=\"f\" src=\"http://localhost:' "
          "+ location.port + '/frame.html\"></iframe>');</script>"}},
        {"/frame.html",
         {"<title>frame</title><script>onload = () => setTimeout(() => fetch('/big.js')"
          ".then(r => r.text()).then(() => location.replace('/done.html')), 500);</script>"}},
        {"/big.js",
         {"/*" + Incompressible(kScriptBytes) + "*/",
          {{"Cache-Control", "no-store"}},
          "text/javascript"}},
        {"/done.html", {"<title>done</title>done"}},
    };
}

bool Completed(const RecordingEvents& events, const std::string& path) {
    for (const RecordedEvent& e : events.events)
        if (e.dispid == kDispDocumentComplete && e.url.find(path) != std::string::npos) return true;
    return false;
}

TEST(NetworkChangeE2e, AFrameOfAnotherSiteAlreadyOpenIsLimitedFromItsNextRequest) {
    PageServer server(Pages());
    ChromiumSession chromium;
    RecordingEvents events;
    std::shared_ptr<ChromiumBrowser> browser = chromium.NewBrowser(events);
    ASSERT_TRUE(browser);
    // 1000 ms before each answer, 400 kbit/s down. Chromium lets the first read of a body
    // (about 30 KB) through at once, so 32 KiB of the script are not counted.
    const NetworkThrottle limit = *ParseThrottle("1000,400,0");
    const std::int64_t least =
        limit.latencyMs + (kScriptBytes - 32 * 1024) * 1000 / limit.downloadBytesPerSecond;

    // Set as the frame's document completes: before its script asks for anything more.
    Clock::time_point set{};
    events.onEvent = [&](int dispid, LiveEvent& e) {
        if (dispid == kDispDocumentComplete && e.url && e.url->find("/frame.html") != e.url->npos &&
            set == Clock::time_point{}) {
            EXPECT_TRUE(browser->SetNetworkThrottle(limit));
            set = Clock::now();
        }
    };
    chromium.Navigate(*browser, server.Url("/top.html"));
    ASSERT_TRUE(PumpUntil([&] { return Completed(events, "/done.html"); }, 30000));
    ASSERT_NE(set, Clock::time_point{});
    // The script's latency and transfer, then /done.html's latency.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - set).count(),
              least + limit.latencyMs);
    EXPECT_EQ(server.Count("/big.js"), 1);

    // Lifted: the window's next page at the local server's speed.
    events.onEvent = nullptr;
    ASSERT_TRUE(browser->SetNetworkThrottle(std::nullopt));
    const Clock::time_point start = Clock::now();
    chromium.Navigate(*browser, server.Url("/done.html?again"));
    ASSERT_TRUE(PumpUntil([&] { return Completed(events, "/done.html?again"); }, 30000));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(),
              limit.latencyMs);
}

}  // namespace
