#pragma once
// The URL-cache port over Chromium's cookie jar: every (domain, path) group of persistent cookies
// is one cookie entry "cookie:" + user + "@" + domain + path whose file is the nine-line record
// text of those cookies; deleting the entry deletes them from the browser. Read fresh from the
// browser at every enumeration and every open. UI thread only.

#include <QJsonObject>
#include <string>
#include <vector>

#include "core/platform/url_cache.h"

class ChromiumHost;

// One persistent cookie as the entries need it.
struct CacheCookie {
    std::string name, value, domain, path;  // domain as the browser keeps it (may begin with '.')
    double expires = 0;                     // seconds since 1970 UTC
    bool secure = false, httpOnly = false;
};

// Seconds since 1970 UTC as a file time.
FileTime FileTimeFromUnix(double seconds);
// The site of a cookie in an entry name: the domain without a leading '.', then the path.
std::string CookieSite(const CacheCookie& cookie);
// The nine lines of one cookie's record, each ended by a line feed. changeTime stands in for the
// last change, which the browser does not tell.
std::string CookieRecordText(const CacheCookie& cookie, FileTime changeTime);
// The flag word of a record: 0x1 secure, 0x2000 HTTP only.
std::uint32_t CookieFlags(const CacheCookie& cookie);

class ChromiumUrlCache final : public UrlCache {
public:
    ChromiumUrlCache(ChromiumHost& host, std::string profileDir);
    std::string CookieFolder() override { return profileDir_; }
    std::unique_ptr<UrlCacheEnumeration> FindEntries(std::string_view pattern) override;
    UrlCacheStatus OpenEntryStream(const std::string& urlName,
                                   std::unique_ptr<UrlCacheStream>& stream,
                                   std::string* errorText) override;
    bool DeleteEntry(const std::string& urlName) override;

private:
    struct Group {
        std::string urlName;
        std::vector<CacheCookie> cookies;
    };
    // The persistent cookies of the browser in entries; false when the browser cannot say.
    bool Groups(std::vector<Group>& groups, std::string* errorText);

    ChromiumHost& host_;
    std::string profileDir_;
    std::string user_;
};
