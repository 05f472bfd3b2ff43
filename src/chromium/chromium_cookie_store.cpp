#include "chromium/chromium_cookie_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cctype>
#include <ctime>
#include <vector>

#include "chromium/chromium_host.h"
#include "chromium/protocol_values.h"
#include "codec/ascii.h"

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::int64_t NowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

std::optional<std::int64_t> ParseHttpDate(std::string_view text) {
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    int day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == ',' || text[pos] == '-' || text[pos] == '\t'))
            ++pos;
        size_t end = pos;
        while (end < text.size() && text[end] != ' ' && text[end] != ',' && text[end] != '-' &&
               text[end] != '\t')
            ++end;
        std::string_view token = text.substr(pos, end - pos);
        pos = end;
        if (token.empty()) continue;
        if (token.find(':') != std::string_view::npos) {
            int h, m, s;
            if (std::sscanf(std::string(token).c_str(), "%d:%d:%d", &h, &m, &s) == 3) {
                hour = h;
                minute = m;
                second = s;
            }
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(token[0]))) {
            int n = std::atoi(std::string(token).c_str());
            if (day < 0 && token.size() <= 2) {
                day = n;
            } else if (year < 0) {
                year = token.size() <= 2 ? (n < 70 ? 2000 + n : 1900 + n) : n;
            }
            continue;
        }
        if (token.size() >= 3 && month < 0) {
            for (int i = 0; i < 12; ++i) {
                if (EqualsNoCase(token.substr(0, 3), kMonths[i])) month = i;
            }
        }
    }
    if (day < 1 || day > 31 || month < 0 || year < 1601 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&tm));
}

CookieSpec ParseCookieText(const std::string& name, std::string_view data,
                           std::int64_t nowSeconds) {
    CookieSpec cookie;
    std::vector<std::string_view> items;
    size_t pos = 0;
    while (pos <= data.size()) {
        size_t end = data.find(';', pos);
        if (end == std::string_view::npos) end = data.size();
        items.push_back(Trim(data.substr(pos, end - pos)));
        pos = end + 1;
    }
    std::string_view first = items.empty() ? std::string_view() : items[0];
    size_t eq = first.find('=');
    if (eq != std::string_view::npos) {
        cookie.name = std::string(Trim(first.substr(0, eq)));
        cookie.value = std::string(Trim(first.substr(eq + 1)));
    } else {
        cookie.value = std::string(first);
    }
    if (!name.empty() && cookie.name != name) {
        cookie.name = name;
        cookie.value = std::string(first);
    }
    std::optional<std::int64_t> maxAge;
    for (size_t i = 1; i < items.size(); ++i) {
        std::string_view item = items[i];
        size_t e = item.find('=');
        std::string_view key = Trim(item.substr(0, e));
        std::string_view value =
            e == std::string_view::npos ? std::string_view() : Trim(item.substr(e + 1));
        if (EqualsNoCase(key, "expires")) {
            cookie.expires = ParseHttpDate(value);
        } else if (EqualsNoCase(key, "max-age")) {
            maxAge = std::atoll(std::string(value).c_str());
        } else if (EqualsNoCase(key, "domain") && !value.empty()) {
            cookie.domain = std::string(value);
        } else if (EqualsNoCase(key, "path") && !value.empty()) {
            cookie.path = std::string(value);
        } else if (EqualsNoCase(key, "secure")) {
            cookie.secure = true;
        } else if (EqualsNoCase(key, "httponly")) {
            cookie.httpOnly = true;
        } else if (EqualsNoCase(key, "samesite") && !value.empty()) {
            cookie.sameSite = std::string(value);
        }
    }
    if (maxAge) cookie.expires = nowSeconds + *maxAge;
    return cookie;
}

std::optional<std::string> CookieStringOf(const QJsonArray& cookies) {
    struct Item {
        std::string text;
        qsizetype pathLength;
    };
    std::vector<Item> items;
    for (const QJsonValue& v : cookies) {
        QJsonObject c = v.toObject();
        std::string name = c.value(S("name")).toString().toStdString();
        std::string value = c.value(S("value")).toString().toStdString();
        items.push_back(
            {name.empty() ? value : name + "=" + value, c.value(S("path")).toString().size()});
    }
    if (items.empty()) return std::nullopt;
    // The order in which the browser sends them: longer paths first.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.pathLength > b.pathLength; });
    std::string out;
    for (const Item& i : items) {
        if (!out.empty()) out += "; ";
        out += i.text;
    }
    return out;
}

std::optional<std::string> ChromiumCookieStore::GetCookie(const std::string& url) {
    auto r = host_.CallOnAnyPage(S("Network.getCookies"),
                                 {{S("urls"), QJsonArray{QString::fromStdString(url)}}});
    if (!r) return std::nullopt;
    return CookieStringOf(r->value(S("cookies")).toArray());
}

bool ChromiumCookieStore::SetCookie(const std::string& url, const std::string& name,
                                    const std::string& data) {
    const std::int64_t now = NowSeconds();
    CookieSpec cookie = ParseCookieText(name, data, now);
    if (cookie.name.empty() && cookie.value.empty()) return false;
    const QString qurl = QString::fromStdString(url);
    if (cookie.expires && *cookie.expires <= now) {
        QJsonObject params{{S("name"), QString::fromStdString(cookie.name)}, {S("url"), qurl}};
        if (cookie.domain) params.insert(S("domain"), QString::fromStdString(*cookie.domain));
        if (cookie.path) params.insert(S("path"), QString::fromStdString(*cookie.path));
        return host_.CallOnAnyPage(S("Network.deleteCookies"), params).has_value();
    }
    QJsonObject params{{S("name"), QString::fromStdString(cookie.name)},
                       {S("value"), QString::fromStdString(cookie.value)},
                       {S("url"), qurl}};
    if (cookie.expires) params.insert(S("expires"), static_cast<double>(*cookie.expires));
    if (cookie.domain) params.insert(S("domain"), QString::fromStdString(*cookie.domain));
    if (cookie.path) params.insert(S("path"), QString::fromStdString(*cookie.path));
    if (cookie.secure) params.insert(S("secure"), true);
    if (cookie.httpOnly) params.insert(S("httpOnly"), true);
    if (cookie.sameSite) {
        QString s = QString::fromStdString(*cookie.sameSite).toLower();
        if (s == S("strict")) params.insert(S("sameSite"), S("Strict"));
        if (s == S("lax")) params.insert(S("sameSite"), S("Lax"));
        if (s == S("none")) params.insert(S("sameSite"), S("None"));
    }
    auto r = host_.CallOnAnyPage(S("Network.setCookie"), params);
    return r && r->value(S("success")).toBool(true);
}
