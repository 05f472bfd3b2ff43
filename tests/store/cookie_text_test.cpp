/*
 * Checks how cookie text is split into items and how those items are written to a cookie store,
 * either with a past date that expires them or with a lifetime counted from now. Text and URLs go
 * in as CP932 and must reach the store as UTF-8. The fakes record each store call and fix the
 * clock, so exact strings can be compared.
 */
#include "core/store/cookie_text.h"

#include <gtest/gtest.h>

#include <clocale>

#include "core/codec/cp932.h"
#include "fakes/fake_cookie_store.h"
#include "fakes/fake_os.h"

namespace {

constexpr std::int64_t kDecember19At0612 = 1103436720;  // 2004-12-19 06:12:00 UTC

TEST(SplitCookieText, Items) {
    // Leading control bytes count as blanks, but a NUL inside an item is kept, hence the strings
    // built with an explicit length. The pair 81 40 is a double-byte space and is not dropped.
    struct Case {
        std::string text;
        std::vector<std::string> items;
    } cases[] = {
        {"a=1; b=2", {"a=1", "b=2"}},
        {"", {}},
        {" \t\r\n ", {}},
        {"a=1", {"a=1"}},
        {"  a=1 ;b=2  ", {"a=1 ", "b=2  "}},  // leading blanks dropped, trailing kept
        {"a=1;;b=2; ;", {"a=1", "b=2"}},      // empty items are left out
        {";a", {"a"}},
        {"a = 1 2;", {"a = 1 2"}},
        {std::string("\x01x\0y", 4), {std::string("x\0y", 3)}},
        {Sjis("名=値; b=") + "\x83\x5c",
         {Sjis("名=値"), Sjis("b=") + "\x83\x5c"}},  // double bytes kept
        {"\x81\x40x", {"\x81\x40x"}},
    };
    for (const Case& c : cases) {
        // The old entry must disappear: the function replaces the contents of the vector instead
        // of appending.
        std::vector<std::string> items{"stale"};
        EXPECT_EQ(SplitCookieText(c.text, items), static_cast<int>(c.items.size())) << c.text;
        EXPECT_EQ(items, c.items) << c.text;
    }
}

TEST(ExpireCookies, EachCookieIsSetWithAPastExpiry) {
    FakeCookieStore store;
    ExpireCookies(Sjis("http://bb.cc/日本"),
                  "a=1; expires=Sun, 19 Dec 2004; b=2; flag; expiresX=3");
    const std::string url = "http://bb.cc/\xE6\x97\xA5\xE6\x9C\xAC";
    ASSERT_EQ(store.SetCalls().size(), 4u);
    // The expires item is an attribute, not a cookie, and is skipped. Only the exact name counts,
    // so expiresX is expired like the rest, and flag gets an equals sign although it had none.
    const char* names[] = {"a", "b", "flag", "expiresX"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(store.SetCalls()[i].url, url);
        EXPECT_EQ(store.SetCalls()[i].name, names[i]);
        EXPECT_EQ(store.SetCalls()[i].data,
                  std::string(names[i]) + "=; expires=Fri, 31 Dec 1999 23:59:59 GMT;");
    }
}

TEST(ExpireCookies, HeldCookiesOfTheUrl) {
    FakeCookieStore store;
    store.SetCookieString("http://bb.cc/", "\xE5\x90\x8D=1; b=2");
    ExpireHeldCookies("http://bb.cc/");
    ASSERT_EQ(store.SetCalls().size(), 2u);
    EXPECT_EQ(store.SetCalls()[0].name, "\xE5\x90\x8D");
    EXPECT_EQ(store.SetCalls()[1].name, "b");

    // When the store cannot be read, nothing is set: the count stays at the 2 of the first call.
    store.FailGets(true);
    ExpireHeldCookies("http://bb.cc/");
    EXPECT_EQ(store.SetCalls().size(), 2u);
}

TEST(CookieExpiryText, EnglishNamesInUtc) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {kDecember19At0612, "; expires=Sun, 19 Dec 2004 06:12:00 GMT"},
        {0, "; expires=Thu, 01 Jan 1970 00:00:00 GMT"},
        {951868799, "; expires=Tue, 29 Feb 2000 23:59:59 GMT"},
        {-1, "; expires=Wed, 31 Dec 1969 23:59:59 GMT"},
        {253402300799, "; expires=Fri, 31 Dec 9999 23:59:59 GMT"},
    };
    // The names never follow the locale.
    const char* previous = std::setlocale(LC_TIME, nullptr);
    // Copied because the next setlocale call may overwrite the returned string.
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_TIME, "de_DE.UTF-8");
    for (const Case& c : cases) EXPECT_EQ(CookieExpiryText(c.seconds), c.text) << c.seconds;
    std::setlocale(LC_TIME, saved.c_str());
}

TEST(CookieExpiryText, LifetimeCountsFromTheUtcClock) {
    FakeOs os;
    // The clock reads 05:12, so 3600 seconds lead to 06:12 and 60 to 05:13.
    os.SetUtcSeconds(kDecember19At0612 - 3600);
    os.SetLocalOffset(9 * 3600);  // local time plays no part
    EXPECT_EQ(CookieExpiryTextFromNow(3600), "; expires=Sun, 19 Dec 2004 06:12:00 GMT");
    EXPECT_EQ(CookieExpiryTextFromNow(60), "; expires=Sun, 19 Dec 2004 05:13:00 GMT");
}

TEST(SetCookiesWithLifetime, EachItemGetsTheExpiry) {
    FakeOs os;
    os.SetUtcSeconds(kDecember19At0612 - 3600);
    FakeCookieStore store;
    SetCookiesWithLifetime(Sjis("http://bb.cc/日"), Sjis("a=1; b=値"), 3600);
    ASSERT_EQ(store.SetCalls().size(), 2u);
    EXPECT_EQ(store.SetCalls()[0].url, "http://bb.cc/\xE6\x97\xA5");
    // Unlike the expiring calls, the name is left empty and the whole item goes into the data.
    EXPECT_EQ(store.SetCalls()[0].name, "");
    EXPECT_EQ(store.SetCalls()[0].data, "a=1; expires=Sun, 19 Dec 2004 06:12:00 GMT");
    EXPECT_EQ(store.SetCalls()[1].data, "b=\xE5\x80\xA4; expires=Sun, 19 Dec 2004 06:12:00 GMT");
}

}  // namespace
