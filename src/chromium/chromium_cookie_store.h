#pragma once
// The cookie-store port over Chromium's own cookie jar (the Network domain of a page session),
// and the parsing of the "name=value; expires=..." form it is given. UI thread only.

#include <QJsonArray>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/cookie_store.h"

class ChromiumHost;

// One cookie as a Set-Cookie-like text gives it.
struct CookieSpec {
    std::string name, value;
    std::optional<std::int64_t> expires;  // seconds since 1970 UTC; nullopt: a session cookie
    std::optional<std::string> domain, path, sameSite;
    bool secure = false, httpOnly = false;
};

// "name=value; expires=...; path=/..." as ParseSetCookie reads it, with the name given apart when
// name is not empty (then a text that does not begin with that name is the value alone). max-age,
// seen relative to nowSeconds, wins over expires.
CookieSpec ParseCookieText(const std::string& name, std::string_view data, std::int64_t nowSeconds);

// The cookie string that a request carries for cookies as Network.getCookies lists them:
// "name=value; name2=value2", longer paths first; nullopt when there are none.
std::optional<std::string> CookieStringOf(const QJsonArray& cookies);

class ChromiumCookieStore final : public CookieStore {
public:
    explicit ChromiumCookieStore(ChromiumHost& host) : host_(host) {}
    std::optional<std::string> GetCookie(const std::string& url) override;
    bool SetCookie(const std::string& url, const std::string& name,
                   const std::string& data) override;

private:
    ChromiumHost& host_;
};
