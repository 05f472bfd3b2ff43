/*
 * Reads and writes cookies through DevTools Network commands, sent on the session of a window that
 * is still open. A read goes from Network.getCookies to CookieStringOf, which joins the listed
 * cookies into one string. A write goes through ParseCookieText into a CookieSpec, whose expiry
 * decides between Network.setCookie and Network.deleteCookies. Without an open window a read gives
 * nullopt and a write gives false.
 */
#include "chromium/chromium_cookie_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <ctime>
#include <vector>

#include "chromium/chromium_host.h"
#include "chromium/protocol_values.h"
#include "core/store/set_cookie.h"

namespace {

std::int64_t NowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

CookieSpec ParseCookieText(const std::string& name, std::string_view data,
                           std::int64_t nowSeconds) {
    const SetCookieParts parts = ParseSetCookie(data);
    CookieSpec cookie;
    // The comparison is case-sensitive. With name "a", the text "a=1; path=/" gives a the value
    // "1", while "b=1; path=/" gives a the value "b=1".
    if (!name.empty() && parts.name != name) {
        // The name given apart and a text that does not repeat it: the pair is the value.
        cookie.name = name;
        cookie.value = std::string(parts.pair);
    } else {
        cookie.name = std::string(parts.name);
        cookie.value = std::string(parts.value);
    }
    // Both times are whole seconds, so the milliseconds divide exactly.
    if (auto ms = CookieExpiryMs(parts, nowSeconds * 1000)) cookie.expires = *ms / 1000;
    if (parts.domain) cookie.domain = std::string(*parts.domain);
    if (parts.path) cookie.path = std::string(*parts.path);
    // Left as nullopt when the text has no SameSite, so that SetCookie sends no such parameter.
    if (!parts.sameSite.empty()) cookie.sameSite = std::string(parts.sameSite);
    cookie.secure = parts.secure;
    cookie.httpOnly = parts.httpOnly;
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
        // A cookie without a name is its value alone, with no "=" before it.
        items.push_back(
            {name.empty() ? value : name + "=" + value, c.value(S("path")).toString().size()});
    }
    if (items.empty()) return std::nullopt;
    // The order in which the browser sends them: longer paths first.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.pathLength > b.pathLength; });
    // Paths of equal length keep the listed order. For a=1 on "/" and b=2 on "/app" the result is
    // "b=2; a=1".
    std::string out;
    for (const Item& i : items) {
        if (!out.empty()) out += "; ";
        out += i.text;
    }
    return out;
}

// nullopt stands both for a call that failed and for a URL without cookies.
std::optional<std::string> ChromiumCookieStore::GetCookie(const std::string& url) {
    auto r = host_.CallOnAnyPage(S("Network.getCookies"),
                                 {{S("urls"), QJsonArray{QString::fromStdString(url)}}});
    if (!r) return std::nullopt;
    return CookieStringOf(r->value(S("cookies")).toArray());
}

bool ChromiumCookieStore::SetCookie(const std::string& url, const std::string& name,
                                    const std::string& data) {
    // One clock reading serves the parser and the expiry test, so a relative lifetime is judged
    // against the same second it was counted from.
    const std::int64_t now = NowSeconds();
    CookieSpec cookie = ParseCookieText(name, data, now);
    if (cookie.name.empty() && cookie.value.empty()) return false;
    const QString qurl = QString::fromStdString(url);
    // An expiry at or before now asks for removal: with now at 1000, 1000 deletes and 1001 sets.
    if (cookie.expires && *cookie.expires <= now) {
        QJsonObject params{{S("name"), QString::fromStdString(cookie.name)}, {S("url"), qurl}};
        if (cookie.domain) params.insert(S("domain"), QString::fromStdString(*cookie.domain));
        if (cookie.path) params.insert(S("path"), QString::fromStdString(*cookie.path));
        host_.NoteCookieWrite();
        // Any answer counts as success, whether or not a cookie matched.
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
        // The protocol knows just Strict, Lax and None, spelled so; another word is not sent.
        QString s = QString::fromStdString(*cookie.sameSite).toLower();
        if (s == S("strict")) params.insert(S("sameSite"), S("Strict"));
        if (s == S("lax")) params.insert(S("sameSite"), S("Lax"));
        if (s == S("none")) params.insert(S("sameSite"), S("None"));
    }
    host_.NoteCookieWrite();
    auto r = host_.CallOnAnyPage(S("Network.setCookie"), params);
    // An answer without the success field counts as success; no answer is a failure.
    return r && r->value(S("success")).toBool(true);
}
