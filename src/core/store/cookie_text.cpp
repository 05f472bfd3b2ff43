#include "core/store/cookie_text.h"

#include <chrono>
#include <cstdio>

#include "core/codec/cp932.h"
#include "core/platform/cookie_store.h"
#include "core/platform/os.h"

namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

int SplitCookieText(std::string_view text, std::vector<std::string>& items) {
    items.clear();
    std::string item;
    bool inItem = false;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!inItem) {
            if (byte <= 0x20) continue;
            inItem = true;
        }
        if (c == ';') {
            if (!item.empty()) items.push_back(std::move(item));
            item.clear();
            inItem = false;
        } else {
            item.push_back(c);
        }
    }
    if (!item.empty()) items.push_back(std::move(item));
    return static_cast<int>(items.size());
}

void ExpireCookies(const std::string& url, std::string_view cookieString) {
    std::vector<std::string> items;
    SplitCookieText(cookieString, items);
    const std::string urlUtf8 = Cp932ToUtf8(url);
    for (const std::string& item : items) {
        if (item.starts_with("expires=")) continue;
        const std::string name = item.substr(0, item.find('='));
        const std::string data = name + "=; expires=Fri, 31 Dec 1999 23:59:59 GMT;";
        CurrentCookieStore().SetCookie(urlUtf8, Cp932ToUtf8(name), Cp932ToUtf8(data));
    }
}

void ExpireHeldCookies(const std::string& url) {
    std::optional<std::string> held = CurrentCookieStore().GetCookie(Cp932ToUtf8(url));
    if (held) ExpireCookies(url, Utf8ToCp932(*held));
}

std::string CookieExpiryText(std::int64_t utcSeconds) {
    using namespace std::chrono;
    const sys_seconds instant{seconds{utcSeconds}};
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{instant - day};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "; expires=%s, %02u %s %04d %02d:%02d:%02d GMT",
                  kDayNames[weekday{day}.c_encoding()], static_cast<unsigned>(date.day()),
                  kMonthNames[static_cast<unsigned>(date.month()) - 1],
                  static_cast<int>(date.year()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return buffer;
}

std::string CookieExpiryTextFromNow(std::int64_t lifetimeSeconds) {
    return CookieExpiryText(CurrentOs().UtcNowSeconds() + lifetimeSeconds);
}

void SetCookiesWithLifetime(const std::string& url, std::string_view cookieString,
                            std::int64_t lifetimeSeconds) {
    const std::string expiry = CookieExpiryTextFromNow(lifetimeSeconds);
    std::vector<std::string> items;
    SplitCookieText(cookieString, items);
    const std::string urlUtf8 = Cp932ToUtf8(url);
    for (const std::string& item : items)
        CurrentCookieStore().SetCookie(urlUtf8, std::string(), Cp932ToUtf8(item + expiry));
}
