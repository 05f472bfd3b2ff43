#pragma once
// The cookie-store port: the browser's cookie functions. URLs, names and data are UTF-8 text.
// UI thread only.

#include <optional>
#include <string>

class CookieStore {
public:
    virtual ~CookieStore() = default;
    // The cookie string that the browser would send for the URL: "name=value; name2=value2".
    // nullopt when the call fails (also when no cookie is held for the URL).
    virtual std::optional<std::string> GetCookie(const std::string& url) = 0;
    // Stores a cookie for the URL. name may be empty, then data is "name=value; attributes".
    // An expiry in the data makes the cookie persistent; an expiry in the past removes it.
    virtual bool SetCookie(const std::string& url, const std::string& name,
                           const std::string& data) = 0;
};

// The process-wide cookie store (not owned). Until one is installed, every call fails.
CookieStore& CurrentCookieStore();
CookieStore* SetCookieStore(CookieStore* store);
