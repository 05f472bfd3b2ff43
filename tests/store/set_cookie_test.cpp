// The one reading of Set-Cookie texts and cookie dates: what servers send, what the program sends
// itself to the cookie store, and what a hostile page may send (odd case, quotes, control bytes,
// huge texts). Where the cookie store's older reading took more, the comment says what it gave.

#include "core/store/set_cookie.h"

#include <gtest/gtest.h>

#include <string>

#include "core/store/cookie_text.h"

namespace {

constexpr std::int64_t k2015Oct21At0728 = 1445412480;
constexpr std::int64_t k1999Dec31At235959 = 946684799;
constexpr std::int64_t k2004Dec19At0612 = 1103436720;

TEST(CookieDate, ReadsTheFormsServersSendAndNothingElse) {
    const std::string longTail(1 << 20, 'x');
    const std::string longDigits(1 << 20, '7');
    struct Case {
        std::string text;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        // The forms in use.
        {"Wed, 21 Oct 2015 07:28:00 GMT", k2015Oct21At0728},
        {"Wednesday, 21-Oct-15 07:28:00 GMT", k2015Oct21At0728},
        {"Wed Oct 21 07:28:00 2015", k2015Oct21At0728},
        {"Fri, 31 Dec 1999 23:59:59 GMT", k1999Dec31At235959},
        {"Sun, 19 Dec 2004 06:12:00 GMT", k2004Dec19At0612},
        {"Sun, 19-Dec-2004 06:12:00 GMT", k2004Dec19At0612},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Tue, 29 Feb 2000 23:59:59 GMT", 951868799},
        // Lenient about the rest: case, one digit, zones, other delimiters, quotes, tails.
        {"sunday, 19-dec-04 06:12:00 GMT", k2004Dec19At0612},
        {"21 oct 2015 7:28:0", k2015Oct21At0728},
        {"21 OCTOBER 2015 07:28:00", k2015Oct21At0728},
        {"Wed, 21 Octx 2015 07:28:00 GMT", k2015Oct21At0728},
        {"Wed, 21 Oct 2015 07:28:00 GMT+0900", k2015Oct21At0728},
        {"Wed, 21st Oct 2015 07:28:00am", k2015Oct21At0728},
        {"\"Wed, 21 Oct 2015 07:28:00 GMT\"", k2015Oct21At0728},
        {"Wed/21/Oct/2015/07:28:00", k2015Oct21At0728},  // the store read no date here
        {"\tWed,21 Oct 2015  07:28:00\x01GMT", k2015Oct21At0728},
        {"Wed, 21 Oct 2015 07:28:00 GMT " + longTail, k2015Oct21At0728},
        // The first of each part counts (the store took the last time).
        {"07:28:00 21 Oct 2015 08:00:00", k2015Oct21At0728},
        // Two-digit years; the edges of the range.
        {"Thu, 01 Jan 70 00:00:00 GMT", 0},
        {"Wed, 01 Jan 69 00:00:00 GMT", 3124224000},
        {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},
        {"Mon, 01 Jan 1601 00:00:00 GMT", -11644473600},
        {"Wed, 21 Oct 1500 07:28:00 GMT", std::nullopt},
        {"Wed, 21 Oct 5 07:28:00 GMT", std::nullopt},  // one digit is no year (the store: 2005)
        {"Wed, 21 Oct 20150 07:28:00 GMT", std::nullopt},
        // Parts missing or out of range.
        {"", std::nullopt},
        {"tomorrow", std::nullopt},
        {"19 Dec 2004", std::nullopt},
        {"Wed, 21 Oct 2015 GMT", std::nullopt},
        {"Wed, 21 Oct 2015 07:28 GMT", std::nullopt},
        {"Wed, 21 Oct 2015 007:28:00 GMT", std::nullopt},  // the store took 7:28
        {"Sun, 19 Foo 2004 06:12:00 GMT", std::nullopt},
        {"Wed, 32 Oct 2015 07:28:00 GMT", std::nullopt},
        {"Wed, 00 Oct 2015 07:28:00 GMT", std::nullopt},
        {"Wed, 21 Oct 2015 24:00:00 GMT", std::nullopt},
        {"Wed, 21 Oct 2015 07:60:00 GMT", std::nullopt},
        {"Sat, 31 Dec 2016 23:59:60 GMT", std::nullopt},  // the store took a leap second
        // Days their month does not have (both readers before took them as days of the next).
        {"Thu, 29 Feb 2001 00:00:00 GMT", std::nullopt},
        {"Thu, 31 Apr 2015 00:00:00 GMT", std::nullopt},
        // Bytes that are no delimiters stick to their token.
        {std::string("Wed, \0"
                     "21 Oct 2015 07:28:00",
                     26),
         std::nullopt},
        // Runs of digits of any length are no number.
        {"Wed, " + longDigits + " Oct 2015 07:28:00", std::nullopt},
        {"Wed, 21 Oct " + longDigits + " 07:28:00", std::nullopt},
        {longDigits + ":" + longDigits + ":" + longDigits + " 21 Oct 2015", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseCookieDate(c.text), c.seconds) << c.text.substr(0, 60);
}

TEST(CookieDate, ReadsBackTheExpiryTextsTheProgramWrites) {
    for (std::int64_t seconds : {std::int64_t{0}, k2004Dec19At0612, std::int64_t{951868799},
                                 std::int64_t{4102444799}, std::int64_t{-11644473600}}) {
        const std::string text = CookieExpiryText(seconds);  // "; expires=..."
        EXPECT_EQ(ParseCookieDate(text.substr(text.find('=') + 1)), seconds) << text;
    }
}

TEST(SetCookie, NameValueAndAttributes) {
    using SV = std::optional<std::string_view>;
    using I64 = std::optional<std::int64_t>;
    struct Case {
        std::string text;
        std::string name, value;
        I64 expires = std::nullopt, maxAge = std::nullopt;
        SV domain = std::nullopt, path = std::nullopt;
        std::string sameSite = {};
        bool secure = false, httpOnly = false;
    };
    const std::string huge(1 << 20, 'v');
    std::string manyAttributes = "a=1";
    for (int i = 0; i < 100000; ++i) manyAttributes += "; Path=/p";
    const Case cases[] = {
        {"id=x y; Path=/p; Domain=.example.jp; Expires=Wed, 21 Oct 2015 07:28:00 GMT; HttpOnly; "
         "secure; SameSite=Lax",
         "id",
         "x y",
         k2015Oct21At0728,
         {},
         ".example.jp",
         "/p",
         "Lax",
         true,
         true},
        {"sid=abc=1; expires=Fri, 31 Dec 1999 23:59:59 GMT; Path=/x; domain=.bb.cc; Secure; "
         "HttpOnly; SameSite=Lax",
         "sid",
         "abc=1",
         k1999Dec31At235959,
         {},
         ".bb.cc",
         "/x",
         "Lax",
         true,
         true},
        // What the program sends itself: an expired cookie, a cookie with its lifetime.
        {"a=; expires=Fri, 31 Dec 1999 23:59:59 GMT;", "a", "", k1999Dec31At235959},
        {"a=1; expires=Sun, 19 Dec 2004 06:12:00 GMT", "a", "1", k2004Dec19At0612},
        // Blanks around the parts; a nameless cookie.
        {" a = 1 ", "a", "1"},
        {"\ta=1\r", "a", "1"},
        {"hello", "", "hello"},
        {"=v", "", "v"},
        // Attribute names in any case; unknown attributes left alone.
        {"a=1; EXPIRES=Wed, 21 Oct 2015 07:28:00 GMT; pAtH=/q; DOMAIN=x.jp; SECURE; hTTPoNLY; "
         "samesite=strict; MAX-AGE=5; Priority=High; Foo",
         "a", "1", k2015Oct21At0728, 5, "x.jp", "/q", "strict", true, true},
        {"a=1;  Path = /x ;Secure=no", "a", "1", {}, {}, {}, "/x", "", true},
        // Quotes are part of a value; a ';' inside them still ends it.
        {"a=\"x y\"; Path=/", "a", "\"x y\"", {}, {}, {}, "/"},
        {"a=\"x; y\"", "a", "\"x"},
        {"a=1; Expires=\"Wed, 21 Oct 2015 07:28:00 GMT\"", "a", "1", k2015Oct21At0728},
        {"a=1; Path=\"/x\"", "a", "1"},  // no path that begins with '/'
        // The last attribute that can be read counts (the store let a bad Expires undo a good
        // one, and took "60s", "" and "+5" as ages).
        {"a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Expires=soon", "a", "1", k2015Oct21At0728},
        {"a=1; Expires=Fri, 31 Dec 1999 23:59:59 GMT; Expires=Wed, 21 Oct 2015 07:28:00 GMT", "a",
         "1", k2015Oct21At0728},
        {"a=1; Expires", "a", "1"},
        {"a=1; Max-Age=60", "a", "1", {}, 60},
        {"a=1; Max-Age=-1", "a", "1", {}, -1},
        {"a=1; Max-Age=0; Max-Age=60s; Max-Age=; Max-Age=+5; Max-Age=-; Max-Age", "a", "1", {}, 0},
        {"a=1; Max-Age=99999999999999999999999999", "a", "1", {}, kMaxCookieAgeSeconds},
        {"a=1; Max-Age=-99999999999999999999999999", "a", "1", {}, -kMaxCookieAgeSeconds},
        {"a=1; Domain=x.jp; Domain=", "a", "1", {}, {}, "x.jp"},  // the archive wrote no domain
        {"a=1; Path=/a; Path=b", "a", "1"},                       // the default path again
        {"a=1; Path=/a; Path=", "a", "1"},
        {"a=1; SameSite=Strict; SameSite=", "a", "1"},
        // Control bytes stay where they are; only the line end's CR and LF are trimmed.
        {"a\x01=v\x02; Path=/\x7f\r\n", "a\x01", "v\x02", {}, {}, {}, "/\x7f"},
        {std::string("a=\0b; Path=/", 12), "a", std::string("\0b", 2), {}, {}, {}, "/"},
        // Huge texts.
        {"big=" + huge + "; Path=/", "big", huge, {}, {}, {}, "/"},
        {manyAttributes, "a", "1", {}, {}, {}, "/p"},
        {"a=1; Expires=" + huge, "a", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        const SetCookieParts p = ParseSetCookie(c.text);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.value, c.value);
        EXPECT_EQ(p.expires, c.expires);
        EXPECT_EQ(p.maxAge, c.maxAge);
        EXPECT_EQ(p.domain, c.domain);
        EXPECT_EQ(p.path, c.path);
        EXPECT_EQ(p.sameSite, c.sameSite);
        EXPECT_EQ(p.secure, c.secure);
        EXPECT_EQ(p.httpOnly, c.httpOnly);
        EXPECT_FALSE(p.SetsNoCookie());
    }
}

TEST(SetCookie, TheWholePairAndTextsThatSetNoCookie) {
    EXPECT_EQ(ParseSetCookie(" a = 1 ; Path=/").pair, "a = 1");
    EXPECT_EQ(ParseSetCookie("hello;").pair, "hello");
    for (const char* text : {"", "=", " = ; Path=/", ";a=1", "\r\n"})
        EXPECT_TRUE(ParseSetCookie(text).SetsNoCookie()) << text;
}

TEST(SetCookie, MaxAgeCountsFromReceptionAndWinsOverExpires) {
    const std::int64_t now = 1'000'000'000'123;
    struct Case {
        const char* text;
        std::optional<std::int64_t> expiryMs;
    } cases[] = {
        {"a=1", std::nullopt},
        {"a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", k2015Oct21At0728 * 1000},
        {"a=1; Max-Age=60; Expires=Wed, 21 Oct 2015 07:28:00 GMT", now + 60'000},
        {"a=1; Max-Age=0", now},
        {"a=1; Max-Age=-5", now - 5'000},
        {"a=1; Max-Age=99999999999999999999", now + kMaxCookieAgeSeconds * 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CookieExpiryMs(ParseSetCookie(c.text), now), c.expiryMs) << c.text;
}

}  // namespace
