#include "core/store/set_cookie.h"

#include <algorithm>
#include <chrono>

#include "core/codec/ascii.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsDateDelimiter(unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
           (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// minDigits to maxDigits digits at the start of the token and then nothing or a non-digit: their
// value. Digits beyond maxDigits are counted, not added, so a run of any length is no number.
std::optional<int> LeadingNumber(std::string_view token, std::size_t minDigits,
                                 std::size_t maxDigits) {
    std::size_t n = 0;
    int value = 0;
    while (n < token.size() && n <= maxDigits && IsDigit(token[n]))
        value = value * 10 + (token[n++] - '0');
    if (n < minDigits || n > maxDigits) return std::nullopt;
    return value;
}

// One field of h:m:s, one or two digits, taken off the front of the token.
std::optional<int> TimeField(std::string_view& token) {
    std::size_t n = 0;
    int value = 0;
    while (n < token.size() && n < 2 && IsDigit(token[n])) value = value * 10 + (token[n++] - '0');
    if (n == 0) return std::nullopt;
    token.remove_prefix(n);
    return value;
}

struct Time {
    int hour, minute, second;
};

std::optional<Time> TimeOf(std::string_view token) {
    const auto h = TimeField(token);
    if (!h || token.empty() || token.front() != ':') return std::nullopt;
    token.remove_prefix(1);
    const auto m = TimeField(token);
    if (!m || token.empty() || token.front() != ':') return std::nullopt;
    token.remove_prefix(1);
    const auto s = TimeField(token);
    if (!s || (!token.empty() && IsDigit(token.front()))) return std::nullopt;
    return Time{*h, *m, *s};
}

std::optional<unsigned> MonthOf(std::string_view token) {
    static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3) return std::nullopt;
    for (unsigned m = 0; m < 12; ++m)
        if (EqualsNoCase(token.substr(0, 3), kMonths[m])) return m + 1;
    return std::nullopt;
}

// Digits with an optional leading '-' and nothing else; kept within the bound.
std::optional<std::int64_t> AgeOf(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return std::nullopt;
    std::int64_t n = 0;
    for (char d : text) n = std::min(n * 10 + (d - '0'), kMaxCookieAgeSeconds);
    return negative ? -n : n;
}

}  // namespace

std::optional<std::int64_t> ParseCookieDate(std::string_view text) {
    std::optional<Time> time;
    std::optional<int> day, year;
    std::optional<unsigned> month;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsDateDelimiter(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t end = i;
        while (end < text.size() && !IsDateDelimiter(static_cast<unsigned char>(text[end]))) ++end;
        const std::string_view token = text.substr(i, end - i);
        i = end;
        if (token.empty()) continue;
        if (!time && (time = TimeOf(token))) continue;
        if (!day && (day = LeadingNumber(token, 1, 2))) continue;
        if (!month && (month = MonthOf(token))) continue;
        if (!year) year = LeadingNumber(token, 2, 4);
    }
    if (!time || !day || !month || !year) return std::nullopt;
    int y = *year;
    if (y >= 70 && y <= 99) y += 1900;
    if (y >= 0 && y <= 69) y += 2000;
    if (y < 1601 || time->hour > 23 || time->minute > 59 || time->second > 59) return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{y}, std::chrono::month{*month},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    if (!date.ok()) return std::nullopt;  // day 0, or a day its month does not have
    const std::int64_t days = sys_days{date}.time_since_epoch().count();
    return days * 86400 + time->hour * 3600 + time->minute * 60 + time->second;
}

SetCookieParts ParseSetCookie(std::string_view text) {
    SetCookieParts c;
    std::size_t semicolon = text.find(';');
    c.pair = Trim(text.substr(0, semicolon));
    const std::size_t eq = c.pair.find('=');
    if (eq == std::string_view::npos) {
        c.value = c.pair;  // a nameless cookie, as browsers take it
    } else {
        c.name = Trim(c.pair.substr(0, eq));
        c.value = Trim(c.pair.substr(eq + 1));
    }
    while (semicolon != std::string_view::npos) {
        const std::size_t start = semicolon + 1;
        semicolon = text.find(';', start);
        const std::string_view attribute =
            text.substr(start, semicolon == std::string_view::npos ? semicolon : semicolon - start);
        const std::size_t at = attribute.find('=');
        const std::string_view key = Trim(attribute.substr(0, at));
        const std::string_view value =
            at == std::string_view::npos ? std::string_view() : Trim(attribute.substr(at + 1));
        if (EqualsNoCase(key, "Expires")) {
            if (auto seconds = ParseCookieDate(value)) c.expires = seconds;
        } else if (EqualsNoCase(key, "Max-Age")) {
            if (auto age = AgeOf(value)) c.maxAge = age;
        } else if (EqualsNoCase(key, "Domain")) {
            if (!value.empty()) c.domain = value;
        } else if (EqualsNoCase(key, "Path")) {
            c.path = value.starts_with('/') ? std::optional(value) : std::nullopt;
        } else if (EqualsNoCase(key, "Secure")) {
            c.secure = true;
        } else if (EqualsNoCase(key, "HttpOnly")) {
            c.httpOnly = true;
        } else if (EqualsNoCase(key, "SameSite")) {
            c.sameSite = value;
        }
    }
    return c;
}

std::optional<std::int64_t> CookieExpiryMs(const SetCookieParts& cookie, std::int64_t nowMs) {
    if (cookie.maxAge) return nowMs + *cookie.maxAge * 1000;
    if (cookie.expires) return *cookie.expires * 1000;
    return std::nullopt;
}
