// Set-Cookie texts and cookie dates as servers and pages send them: any bytes, of any length. The
// reader must take them all, give parts that lie inside the text and hold what they say, and read
// every date it finds back from the expiry text the program writes for it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/store/cookie_text.h"
#include "core/store/set_cookie.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr std::int64_t k1601 = -11'644'473'600;   // 1601-01-01 00:00:00 UTC
constexpr std::int64_t k10000 = 253'402'300'800;  // 10000-01-01 00:00:00 UTC

bool Inside(std::string_view part, std::string_view text) {
    return part.empty() ||
           (part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size());
}

bool Trimmed(std::string_view part) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    return part.empty() || (!blank(part.front()) && !blank(part.back()));
}

void CheckDate(std::optional<std::int64_t> seconds) {
    if (!seconds) return;
    Check(*seconds >= k1601 && *seconds < k10000);
    const std::string text = CookieExpiryText(*seconds);  // "; expires=..."
    Check(ParseCookieDate(text.substr(text.find('=') + 1)) == seconds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    CheckDate(ParseCookieDate(text));

    const SetCookieParts c = ParseSetCookie(text);
    for (std::string_view part : {c.pair, c.name, c.value, c.sameSite}) {
        Check(Inside(part, text));
        Check(Trimmed(part));
    }
    Check(c.pair.find(';') == std::string_view::npos);
    Check(c.name.find('=') == std::string_view::npos);
    Check(Inside(c.name, c.pair) && Inside(c.value, c.pair));
    Check(c.SetsNoCookie() == (c.name.empty() && c.value.empty()));
    if (c.domain) Check(!c.domain->empty() && Inside(*c.domain, text) && Trimmed(*c.domain));
    if (c.path) Check(c.path->starts_with('/') && Inside(*c.path, text) && Trimmed(*c.path));
    CheckDate(c.expires);
    if (c.maxAge) Check(*c.maxAge >= -kMaxCookieAgeSeconds && *c.maxAge <= kMaxCookieAgeSeconds);

    // Max-Age wins and counts from reception, whatever the time of reception.
    for (std::int64_t now :
         {std::int64_t{0}, std::int64_t{-10'000'000'000'000}, std::int64_t{10'000'000'000'000}}) {
        const std::optional<std::int64_t> expiry = CookieExpiryMs(c, now);
        Check(expiry.has_value() == (c.maxAge || c.expires));
        if (c.maxAge) Check(*expiry == now + *c.maxAge * 1000);
    }
    return 0;
}
