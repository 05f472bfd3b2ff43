// The edited request of a trace window sent again: cookies expired and set with their lifetime,
// the arguments held with their LOCK and UNLOCK lines, the body making it a POST or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codec/cp932.h"
#include "core/trace/repeated_navigation.h"
#include "core/trace/trace_writing.h"
#include "fakes/fake_browser.h"
#include "fakes/fake_cookie_store.h"
#include "fakes/fake_os.h"
#include "fakes/fake_prompt.h"
#include "fakes/fake_url_cache.h"

namespace {

using Lines = std::vector<std::string>;

// Keeps the lines as the bytes they arrive in, without conversion. A flush is recorded in the same
// list as the trace lines, so a comparison of that list also proves where a flush happened, or
// that none did.
class LineOutput : public TraceOutput {
public:
    void AppendTraceLine(const std::string& line) override { trace.push_back(line); }
    void FlushTrace() override { trace.push_back("<flush>"); }
    void AppendResultLine(const std::string& line) override { results.push_back(line); }
    Lines trace, results;
};

const std::string kLock = "DEBUG : --- Modified Post Data [Value LOCK] -----";
const std::string kUnlock = "DEBUG : --- Modified Post Data [Values UNLOCK] -----";

class RepeatedNavigationTest : public ::testing::Test {
protected:
    // The clock is fixed because the cookie expiry texts are computed from it; googletest builds a
    // new fixture for each test, so no cookie, cache entry or held argument carries over.
    void SetUp() override {
        // 2004-12-19 05:12:00 UTC; an hour later is the expiry of the default lifetime.
        os.SetUtcSeconds(1103433120);
        browser = factory.NewBrowser();
    }

    FakeOs os;
    FakePrompt prompt;
    FakeCookieStore cookies;
    FakeUrlCache cache;
    FakeBrowserFactory factory;
    std::shared_ptr<FakeBrowser> browser;
    // Declared after the fakes, so it is constructed after them and destroyed before them.
    RepeatedNavigation repeated;
    LineOutput out;
};

TEST_F(RepeatedNavigationTest, CookiesShownAtTheBreakAreSetWithTheLifetimeWhenSent) {
    // The last argument is 0 here and 1 in the test of the edited cookie list. With 0 the store
    // step leaves the cookie store and the URL cache untouched, and the cookie text waits for the
    // navigation.
    repeated.Store("http://a/p.cgi?x=1", "", "a=1&b=%82%A0", "X-Test: 1\r\n", "a=1; b=2", 0);
    EXPECT_TRUE(cookies.SetCalls().empty());  // nothing happens before the request is sent
    EXPECT_TRUE(cache.Deleted().empty());

    repeated.Navigate(*browser, 3600, out);
    ASSERT_EQ(cookies.SetCalls().size(), 2u);
    const char* expected[] = {"a=1; expires=Sun, 19 Dec 2004 06:12:00 GMT",
                              "b=2; expires=Sun, 19 Dec 2004 06:12:00 GMT"};
    // The cookie text is split into one call for each pair. The name stays empty because the pair
    // travels whole in the data, followed by the expiry: 05:12:00 plus 3600 seconds is 06:12:00.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cookies.SetCalls()[i].url, "http://a/p.cgi?x=1");
        EXPECT_EQ(cookies.SetCalls()[i].name, "");
        EXPECT_EQ(cookies.SetCalls()[i].data, expected[i]);
    }

    ASSERT_EQ(browser->navigations.size(), 1u);
    const NavigateRequest& sent = browser->navigations[0];
    EXPECT_EQ(sent.url, "http://a/p.cgi?x=1");
    EXPECT_EQ(sent.flags, 0);
    EXPECT_EQ(sent.targetFrame, "");
    EXPECT_EQ(sent.headers, "X-Test: 1\r\n");
    EXPECT_EQ(sent.postData, std::optional<std::string>("a=1&b=%82%A0"));
    EXPECT_EQ(repeated.navArgsHeld, 1);
    // The length counts the body as sent, with its escapes: "a=1&b=" is 6 characters and "%82%A0"
    // another 6.
    EXPECT_EQ(repeated.navPostLength, 12);
    EXPECT_EQ(out.trace, Lines{kLock});  // written, not flushed

    repeated.Release(out);
    EXPECT_EQ(out.trace, (Lines{kLock, kUnlock}));
    EXPECT_EQ(repeated.navArgsHeld, 0);
    EXPECT_EQ(repeated.navPostLength, 0);
    repeated.Release(out);  // nothing held: no second line
    EXPECT_EQ(out.trace.size(), 2u);
}

TEST_F(RepeatedNavigationTest, EditedCookieListExpiresTheHeldCookiesAndTheSiteEntriesFirst) {
    // The host aa.bb.cc lies within bb.cc, and /dir/a.cgi lies under both / and /dir/, so those
    // two cache entries belong to the request. The one for /other/ does not and has to survive.
    cookies.SetCookieString("http://aa.bb.cc/dir/a.cgi", "old=1; other=2");
    cache.AddCookieEntry("cookie:user@bb.cc/", "old\n1\nbb.cc/\n0\n0\n0\n0\n0\n*\n");
    cache.AddCookieEntry("cookie:user@bb.cc/dir/", "");
    cache.AddCookieEntry("cookie:user@bb.cc/other/", "");

    repeated.Store("http://aa.bb.cc/dir/a.cgi", "", "", "", "new=3", 1);
    // Expiring is done while storing, before the request is sent. These calls carry the cookie's
    // name and a date in the past, unlike the calls that set new values.
    ASSERT_EQ(cookies.SetCalls().size(), 2u);
    EXPECT_EQ(cookies.SetCalls()[0].name, "old");
    EXPECT_EQ(cookies.SetCalls()[0].data, "old=; expires=Fri, 31 Dec 1999 23:59:59 GMT;");
    EXPECT_EQ(cookies.SetCalls()[1].name, "other");
    EXPECT_TRUE(cache.HasEntry("cookie:user@bb.cc/other/"));
    EXPECT_FALSE(cache.HasEntry("cookie:user@bb.cc/"));
    EXPECT_FALSE(cache.HasEntry("cookie:user@bb.cc/dir/"));

    repeated.Navigate(*browser, 60, out);
    ASSERT_EQ(cookies.SetCalls().size(), 3u);
    // The new cookie comes third, after the two expiries, so it is not wiped by them. Its lifetime
    // of 60 seconds ends at 05:13:00.
    EXPECT_EQ(cookies.SetCalls()[2].data, "new=3; expires=Sun, 19 Dec 2004 05:13:00 GMT");
}

TEST_F(RepeatedNavigationTest, EmptyBodyIsSentAsGetAlsoAfterAPost) {
    repeated.Store("http://a/p.cgi", "main", "a=1", "", "", 0);
    repeated.Navigate(*browser, 3600, out);
    // A second edited request before any response: the first arguments are released first.
    repeated.Store("http://a/q.cgi", "", "", "", "", 0);
    repeated.Navigate(*browser, 3600, out);

    ASSERT_EQ(browser->navigations.size(), 2u);
    EXPECT_EQ(browser->navigations[0].targetFrame, "main");
    EXPECT_TRUE(browser->navigations[0].postData.has_value());
    EXPECT_EQ(browser->navigations[1].url, "http://a/q.cgi");
    // An empty body must reach the browser as no value at all; an optional holding an empty string
    // would still count as a body.
    EXPECT_FALSE(browser->navigations[1].postData.has_value());
    EXPECT_EQ(repeated.navPostLength, 0);
    // The request without a body takes the lock as well, so the second LOCK line appears and stays
    // open, as nothing releases it here.
    EXPECT_EQ(out.trace, (Lines{kLock, kUnlock, kLock}));
}

TEST_F(RepeatedNavigationTest, JapaneseTextReachesTheBrowserAsUtf8) {
    // The inputs are CP932 and the expectations below are UTF-8, so the conversion lies between
    // storing and the browser. The body passes with its percent escapes unchanged: %82%A0 is not
    // decoded on the way.
    repeated.Store(Sjis("http://a/検索?q=1"), Sjis("右"), "q=%82%A0", Sjis("X-Name: 名前\r\n"), "",
                   0);
    repeated.Navigate(*browser, 3600, out);
    ASSERT_EQ(browser->navigations.size(), 1u);
    EXPECT_EQ(browser->navigations[0].url, "http://a/検索?q=1");
    EXPECT_EQ(browser->navigations[0].targetFrame, "右");
    EXPECT_EQ(browser->navigations[0].headers, "X-Name: 名前\r\n");
    EXPECT_EQ(browser->navigations[0].postData, std::optional<std::string>("q=%82%A0"));
}

}  // namespace
