#include "chromium/chromium_url_cache.h"

#include <pwd.h>
#include <unistd.h>

#include <QJsonArray>
#include <algorithm>
#include <ctime>
#include <map>

#include "chromium/chromium_host.h"
#include "chromium/protocol_values.h"

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr double kEpochDifference = 11644473600.0;

// An account without a passwd entry, as in some containers, still gets a user part in its entry
// names.
std::string UserName() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return pw->pw_name;
    return "user";
}

FileTime Now() { return FileTimeFromUnix(static_cast<double>(std::time(nullptr))); }

// Hands out a list made beforehand. A failed fetch is carried along and told by the first Next,
// because FindEntries has no error result of its own.
class GroupEnumeration final : public UrlCacheEnumeration {
public:
    GroupEnumeration(std::vector<UrlCacheEntry> entries, bool failed, std::string error)
        : entries_(std::move(entries)), failed_(failed), error_(std::move(error)) {}
    UrlCacheStatus Next(UrlCacheEntry& entry, std::string* errorText) override {
        // The error is reported once; later calls answer NotFound.
        if (failed_) {
            failed_ = false;
            done_ = true;
            if (errorText) *errorText = error_;
            return UrlCacheStatus::Error;
        }
        if (done_ || next_ >= entries_.size()) {
            done_ = true;
            return UrlCacheStatus::NotFound;
        }
        entry = entries_[next_++];
        return UrlCacheStatus::Ok;
    }

private:
    std::vector<UrlCacheEntry> entries_;
    size_t next_ = 0;
    bool failed_;
    bool done_ = false;
    std::string error_;
};

class TextStream final : public UrlCacheStream {
public:
    explicit TextStream(std::string text) : text_(std::move(text)) {}
    std::uint64_t Size() override { return text_.size(); }
    std::size_t Read(std::uint64_t offset, char* buffer, std::size_t size) override {
        // Must come before the subtraction, which would wrap for an offset past the end. With 10
        // bytes of text, offset 8 and size 4 give 2 bytes.
        if (offset >= text_.size()) return 0;
        size_t n = std::min<size_t>(size, text_.size() - static_cast<size_t>(offset));
        std::copy_n(text_.data() + offset, n, buffer);
        return n;
    }

private:
    std::string text_;
};

}  // namespace

// Counts 100-nanosecond steps from 1601, so 0 seconds gives 116444736000000000. Earlier times than
// 1601 give 0 instead of a negative count.
FileTime FileTimeFromUnix(double seconds) {
    if (seconds < -kEpochDifference) return 0;
    return static_cast<FileTime>((seconds + kEpochDifference) * 1e7);
}

// Both ".example.com" and "example.com" with path "/" give "example.com/", so such cookies share
// one entry.
std::string CookieSite(const CacheCookie& cookie) {
    std::string domain = cookie.domain;
    if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
    return domain + cookie.path;
}

// A cookie with both flags gives 0x2001, which the record shows in decimal as 8193.
std::uint32_t CookieFlags(const CacheCookie& cookie) {
    return (cookie.secure ? 0x1u : 0u) | (cookie.httpOnly ? 0x2000u : 0u);
}

// Each time is written as two decimal 32-bit halves, low before high: 1970-01-01 becomes
// 3577643008, then 27111902. The closing "*" line ends a record, so records can simply be joined.
std::string CookieRecordText(const CacheCookie& cookie, FileTime changeTime) {
    const FileTime expiry = FileTimeFromUnix(cookie.expires);
    auto low = [](FileTime t) {
        return std::to_string(static_cast<std::uint32_t>(t & 0xFFFFFFFFu));
    };
    auto high = [](FileTime t) { return std::to_string(static_cast<std::uint32_t>(t >> 32)); };
    return cookie.name + "\n" + cookie.value + "\n" + CookieSite(cookie) + "\n" +
           std::to_string(CookieFlags(cookie)) + "\n" + low(expiry) + "\n" + high(expiry) + "\n" +
           low(changeTime) + "\n" + high(changeTime) + "\n*\n";
}

ChromiumUrlCache::ChromiumUrlCache(ChromiumHost& host, std::string profileDir)
    : host_(host), profileDir_(std::move(profileDir)), user_(UserName()) {}

bool ChromiumUrlCache::Groups(std::vector<Group>& groups, std::string* errorText) {
    groups.clear();
    if (!host_.Running()) return true;  // no browser, no cookies it could hold
    auto r = host_.CallBrowser(S("Storage.getCookies"), {}, errorText);
    if (!r) return false;
    std::map<std::string, size_t> index;
    for (const QJsonValue& v : r->value(S("cookies")).toArray()) {
        QJsonObject c = v.toObject();
        // A cookie counts as persistent only when the browser says session is false; a missing
        // field skips it.
        if (c.value(S("session")).toBool(true)) continue;
        CacheCookie cookie{c.value(S("name")).toString().toStdString(),
                           c.value(S("value")).toString().toStdString(),
                           c.value(S("domain")).toString().toStdString(),
                           c.value(S("path")).toString().toStdString(),
                           c.value(S("expires")).toDouble(),
                           c.value(S("secure")).toBool(),
                           c.value(S("httpOnly")).toBool()};
        const std::string name =
            std::string(kUrlCacheCookiePattern) + user_ + "@" + CookieSite(cookie);
        // The stored value is the position the new group is about to take; for a known name it is
        // ignored and the earlier position stands. Positions stay valid when the vector grows,
        // where pointers would not.
        auto [it, added] = index.try_emplace(name, groups.size());
        if (added) groups.push_back({name, {}});
        groups[it->second].cookies.push_back(std::move(cookie));
    }
    return true;
}

std::unique_ptr<UrlCacheEnumeration> ChromiumUrlCache::FindEntries(std::string_view pattern) {
    std::vector<Group> groups;
    std::string error;
    if (!Groups(groups, &error))
        return std::make_unique<GroupEnumeration>(std::vector<UrlCacheEntry>{}, true, error);
    const FileTime now = Now();
    std::vector<UrlCacheEntry> entries;
    for (const Group& g : groups) {
        // The pattern is a plain prefix, so an empty one matches every entry.
        if (g.urlName.compare(0, pattern.size(), pattern) != 0) continue;
        UrlCacheEntry e;
        e.cacheType = kUrlCacheCookieEntry;
        e.urlName = g.urlName;
        std::string text;
        double latest = 0;
        for (const CacheCookie& c : g.cookies) {
            text += CookieRecordText(c, now);
            // The entry lives as long as its longest-lived cookie: expiries of 1000 and 2000 give
            // 2000.
            latest = std::max(latest, c.expires);
        }
        e.size = text.size();
        e.lastModifiedTime = now;
        e.lastAccessTime = now;
        e.lastSyncTime = now;
        e.expireTime = FileTimeFromUnix(latest);
        entries.push_back(std::move(e));
    }
    return std::make_unique<GroupEnumeration>(std::move(entries), false, std::string());
}

// Needs the full entry name, not a prefix. The stream is set only on Ok and owns its text, so it
// outlives the groups read here.
UrlCacheStatus ChromiumUrlCache::OpenEntryStream(const std::string& urlName,
                                                 std::unique_ptr<UrlCacheStream>& stream,
                                                 std::string* errorText) {
    std::vector<Group> groups;
    if (!Groups(groups, errorText)) return UrlCacheStatus::Error;
    const FileTime now = Now();
    for (const Group& g : groups) {
        if (g.urlName != urlName) continue;
        std::string text;
        for (const CacheCookie& c : g.cookies) text += CookieRecordText(c, now);
        stream = std::make_unique<TextStream>(std::move(text));
        return UrlCacheStatus::Ok;
    }
    return UrlCacheStatus::NotFound;
}

bool ChromiumUrlCache::DeleteEntry(const std::string& urlName) {
    std::vector<Group> groups;
    if (!Groups(groups, nullptr)) return false;
    for (const Group& g : groups) {
        if (g.urlName != urlName) continue;
        // Setting a cookie again, expired, removes it; this needs no page.
        QJsonArray expired;
        for (const CacheCookie& c : g.cookies) {
            expired.append(QJsonObject{{S("name"), QString::fromStdString(c.name)},
                                       {S("value"), QString()},
                                       {S("domain"), QString::fromStdString(c.domain)},
                                       {S("path"), QString::fromStdString(c.path)},
                                       {S("secure"), c.secure},
                                       {S("httpOnly"), c.httpOnly},
                                       {S("expires"), 1.0}});
        }
        host_.NoteCookieWrite();
        return host_.CallBrowser(S("Storage.setCookies"), {{S("cookies"), expired}}).has_value();
    }
    return false;
}
