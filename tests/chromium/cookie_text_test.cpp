// The texts the cookie store and the URL cache read and write: "name=value; attr" cookie texts
// with the name given apart or not, the nine-line records of the cache entries. (The dates and
// attributes themselves are read by the store's one Set-Cookie reader, tested with it.)

#include <gtest/gtest.h>

#include "chromium/chromium_cookie_store.h"
#include "chromium/chromium_url_cache.h"

namespace {

TEST(CookieText, SplitsNameValueAndAttributes) {
    const std::int64_t now = 1000000000;
    CookieSpec a = ParseCookieText("",
                                   "sid=abc=1; expires=Fri, 31 Dec 1999 23:59:59 GMT; Path=/x; "
                                   "domain=.bb.cc; Secure; HttpOnly; SameSite=Lax",
                                   now);
    EXPECT_EQ(a.name, "sid");
    EXPECT_EQ(a.value, "abc=1");
    EXPECT_EQ(a.expires, 946684799);
    EXPECT_EQ(a.path, "/x");
    EXPECT_EQ(a.domain, ".bb.cc");
    EXPECT_TRUE(a.secure);
    EXPECT_TRUE(a.httpOnly);
    EXPECT_EQ(a.sameSite, "Lax");

    // max-age wins over expires and counts from now.
    CookieSpec b =
        ParseCookieText("", "n=v; expires=Fri, 31 Dec 1999 23:59:59 GMT; max-age=60", now);
    EXPECT_EQ(b.expires, now + 60);

    // A session cookie: no expiry.
    CookieSpec c = ParseCookieText("", " a = 1 ", now);
    EXPECT_EQ(c.name, "a");
    EXPECT_EQ(c.value, "1");
    EXPECT_FALSE(c.expires.has_value());

    // The name given apart: the text either repeats it ("name=; expires=...") or is the value.
    CookieSpec d = ParseCookieText("a", "a=; expires=Fri, 31 Dec 1999 23:59:59 GMT;", now);
    EXPECT_EQ(d.name, "a");
    EXPECT_EQ(d.value, "");
    EXPECT_EQ(d.expires, 946684799);
    CookieSpec e = ParseCookieText("a", "hello", now);
    EXPECT_EQ(e.name, "a");
    EXPECT_EQ(e.value, "hello");
}

TEST(CookieRecord, IsNineLinesWithTheTimesAsFileTimeHalves) {
    CacheCookie c{"second", "two", ".bb.cc", "/dir/", 1103436720.0, true, true};
    EXPECT_EQ(CookieSite(c), "bb.cc/dir/");
    EXPECT_EQ(CookieFlags(c), 0x2001u);
    const FileTime expiry = FileTimeFromUnix(1103436720.0);
    EXPECT_EQ(expiry, (1103436720ull + 11644473600ull) * 10000000ull);
    const FileTime change = 0x0000000100000002ull;
    const std::string text = CookieRecordText(c, change);
    const std::string expected =
        "second\ntwo\nbb.cc/dir/\n8193\n" + std::to_string(static_cast<std::uint32_t>(expiry)) +
        "\n" + std::to_string(static_cast<std::uint32_t>(expiry >> 32)) + "\n2\n1\n*\n";
    EXPECT_EQ(text, expected);
    // A host-only cookie keeps its host; a time before 1601 is no time.
    CacheCookie h{"a", "1", "127.0.0.1", "/", 0, false, false};
    EXPECT_EQ(CookieSite(h), "127.0.0.1/");
    EXPECT_EQ(FileTimeFromUnix(-1e12), 0u);
}

}  // namespace
