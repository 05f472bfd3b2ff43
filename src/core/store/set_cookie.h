#pragma once
// The one reading of a Set-Cookie text ("name=value; Expires=...; Path=/; HttpOnly") and of the
// dates in it, for every cookie the program sees or sets: the cookies of a response in an archive
// and the texts the cookie store is given. It reads a line as browsers read a server's: whatever
// it cannot use is skipped, never guessed at, and a number it takes is a number. Plain functions,
// any thread.

#include <cstdint>
#include <optional>
#include <string_view>

// A cookie date ("Wed, 21 Oct 2015 07:28:00 GMT", "Wednesday, 21-Oct-15 07:28:00 GMT",
// "Wed Oct 21 07:28:00 2015" and what servers make of them) in seconds since 1970-01-01 UTC.
// The text is cut into tokens at the delimiters (blanks and punctuation but ':'); the first token
// that is a time (h:m:s, one or two digits each), the first day (one or two digits), the first
// month name (its first three letters) and the first year (two to four digits) are taken, each
// possibly followed by anything that begins with no digit. Years 70 to 99 are 19xx, 0 to 69 20xx.
// nullopt when a part is missing, the year is before 1601, the time is beyond 23:59:59 (no leap
// second) or the day does not exist in its month.
std::optional<std::int64_t> ParseCookieDate(std::string_view text);

// The parts of one Set-Cookie text, as views into that text (valid while it lives). The pair is
// what comes before the first ';', the name what of it comes before its first '=' (a pair without
// '=' is a nameless cookie: its value is the whole pair); attributes follow, each after a ';'.
// Names, values and attributes are trimmed of blanks and tabs, and of CR and LF (what is left of
// a line end). An attribute may come more than once; the last one that can be read counts.
struct SetCookieParts {
    std::string_view pair, name, value;
    // Expires: the last one that is a cookie date.
    std::optional<std::int64_t> expires;
    // Max-Age: the last one that is a decimal number, with an optional '-' (kept within
    // kMaxCookieAgeSeconds either way).
    std::optional<std::int64_t> maxAge;
    // Domain: the last that is not empty, as written (a leading '.' stays).
    std::optional<std::string_view> domain;
    // Path: the last one, when it begins with '/'; one that does not (or is empty) stands for the
    // default path, nullopt.
    std::optional<std::string_view> path;
    // SameSite: the value of the last one, as written; empty for none.
    std::string_view sameSite;
    bool secure = false, httpOnly = false;

    // A text whose name and value are both empty sets no cookie.
    bool SetsNoCookie() const { return name.empty() && value.empty(); }
};

// About 31,700 years: the bound of a Max-Age, so that every expiry time stays a number.
inline constexpr std::int64_t kMaxCookieAgeSeconds = 1'000'000'000'000;

SetCookieParts ParseSetCookie(std::string_view text);

// When the cookie expires, in milliseconds since 1970 UTC, for a text received at nowMs: a
// Max-Age counts from then and wins over Expires (an age of 0 or less gives a time not after
// nowMs: the cookie is gone); nullopt for a session cookie.
std::optional<std::int64_t> CookieExpiryMs(const SetCookieParts& cookie, std::int64_t nowMs);
