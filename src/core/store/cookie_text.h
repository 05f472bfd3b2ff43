#pragma once
// Cookie strings of the program (CP932 "name=value; name2=value2") and the calls that expire and
// set them in the browser's cookie store (CurrentCookieStore(), which speaks UTF-8). UI thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Splits a cookie string at ';' into items and returns their number. Blanks and control bytes
// (0x00 to 0x20) before an item are dropped, trailing ones kept; empty items are left out. So
// "a=1; b=2" gives "a=1" and "b=2".
int SplitCookieText(std::string_view text, std::vector<std::string>& items);

// Removes every cookie of the string from the URL's cookies by setting it again with an expiry in
// the past. Items beginning with "expires=" are attributes, not cookies, and are skipped.
void ExpireCookies(const std::string& url, std::string_view cookieString);

// Expires the cookies that the browser now sends for the URL; nothing happens when it holds none.
void ExpireHeldCookies(const std::string& url);

// "; expires=Sun, 19 Dec 2004 06:12:00 GMT" for an instant in seconds since 1970-01-01 UTC, with
// English day and month names whatever the locale.
std::string CookieExpiryText(std::int64_t utcSeconds);

// The expiry text of a cookie set now (the OS port's UTC clock) that lives lifetimeSeconds.
std::string CookieExpiryTextFromNow(std::int64_t lifetimeSeconds);

// Sets each cookie of the string for the URL as a persistent cookie that lives lifetimeSeconds from
// now: the item followed by the expiry text.
void SetCookiesWithLifetime(const std::string& url, std::string_view cookieString,
                            std::int64_t lifetimeSeconds);
