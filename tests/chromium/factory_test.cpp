// Creating a browser fails cleanly, with a reason, when Chromium is missing or does not speak
// the protocol; the cookie store and the URL cache then answer as empty.

#include <gtest/gtest.h>

#include "chromium/chromium_cookie_store.h"
#include "chromium/chromium_host.h"
#include "chromium/chromium_url_cache.h"

namespace {

TEST(ChromiumFactory, FailsWithAReasonWhenChromiumCannotBeStarted) {
    struct Case {
        std::vector<std::string> argv;
        const char* reason;  // a part of the error text
    };
    const Case cases[] = {
        {{"/nonexistent/chromium", "--remote-debugging-pipe"}, "No such file"},
        {{"quorvix-no-such-browser"}, "No such file"},
        // Starts, but closes the pipe at once.
        {{"/bin/true"}, "did not start"},
        // Starts and keeps the pipe open, but never answers: bounded by the start timeout.
        {{"/bin/sleep", "30"}, "did not start"},
    };
    for (const Case& c : cases) {
        ChromiumHostOptions options;
        options.argv = c.argv;
        options.startTimeoutMs = 300;
        ChromiumHost host(options);
        std::string error;
        EXPECT_EQ(host.CreateBrowser(&error), nullptr) << c.argv[0];
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.argv[0] << ": " << error;
        EXPECT_FALSE(host.Running());
        ChromiumCookieStore cookies(host);
        EXPECT_EQ(cookies.GetCookie("http://127.0.0.1/"), std::nullopt);
        EXPECT_FALSE(cookies.SetCookie("http://127.0.0.1/", "", "a=1"));
        ChromiumUrlCache cache(host, "/tmp");
        UrlCacheEntry entry;
        EXPECT_EQ(cache.FindEntries(kUrlCacheCookiePattern)->Next(entry, nullptr),
                  UrlCacheStatus::NotFound);
    }
}

}  // namespace
