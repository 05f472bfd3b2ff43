#pragma once
// The cookie entries of the browser's URL cache for one site, as the repeated navigation of an
// edited request needs them: find the entries of a URL's site, read their cookie files, delete
// them with their files. Lives for one operation on the UI thread; talks to CurrentUrlCache() and
// shows its failures through the prompt port.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/perset_cookie.h"

// One cookie entry of the URL cache with the records of its cookie file. Texts are CP932.
struct SiteCache {
    std::string site;                   // URLName after its first '@' (all of it without '@')
    std::vector<PersetCookie> records;  // read from the entry's cookie file
    std::uint32_t CacheType = 0;        // kUrlCacheCookieEntry marks a cookie entry
    std::string URLName;                // "cookie:" user '@' site and path
    std::string LocalFile;              // full path of the entry's file
    std::uint32_t UseCount = 0;
    std::uint32_t HitRate = 0;
    std::uint32_t SizeLow = 0;
    std::uint32_t SizeHigh = 0;
    std::string ModifiedTime;  // the four times as date-time text
    std::string ExpireTime;
    std::string AccessTime;
    std::string LastSyncTime;
    std::string header;  // the entry's header bytes
    std::uint32_t ExemptDelta = 0;
    // The entry's name as the cache spells it (UTF-8), for the calls back into the cache.
    std::string cacheName;
};

// The host and the rest of a URL (CP932) as the cookie entries are matched against them.
struct CookieUrlParts {
    std::string host;  // the first label of the host name
    std::string rest;  // everything after the '.' that ends it
};

// scheme://aa.bb.cc/dir/a.htm gives host "aa" and rest "bb.cc/dir/a.htm". A host without a '.'
// runs on to the next '.' of the URL, or to its end with an empty rest; a URL without ':' gives
// both empty. A port and user information in the authority are dropped first, since cookies do
// not depend on them: scheme://u:p@aa.bb.cc:8080/d gives "aa" and "bb.cc/d".
CookieUrlParts SplitUrlForCookies(std::string_view url);

// Whether the cookie entry named entryName belongs to the site of host and rest: its site (after
// the name's first '@'; all of the name when it has none or ends with it) begins rest, or else
// begins host + "." + rest. So bb.cc/, aa.bb.cc/ and bb.cc/dir/ match scheme://aa.bb.cc/dir/a.htm;
// bb.cc/other/ does not.
bool EntryMatches(std::string_view entryName, std::string_view host, std::string_view rest);

// The cookie entries of one site, owned. Creating a list switches the store's times to UTC
// (cacheTimesInGmt = 1) and asks the cache for the cookie folder.
class SiteCacheList {
public:
    SiteCacheList();
    SiteCacheList(const SiteCacheList&) = delete;
    SiteCacheList& operator=(const SiteCacheList&) = delete;

    // Replaces the list with the cookie entries of the URL's site (CP932), or with all cookie
    // entries for nullptr, and returns how many the list holds afterwards. Failures of the cache
    // are shown as messages; the entries found before them stay.
    int FindSiteEntries(const std::string* url);
    int FindSiteEntries(const std::string& url) { return FindSiteEntries(&url); }

    // Deletes the entry and its file from the cache, then removes it from the list and destroys
    // it (an entry that is not in the list is left to its owner). Returns 0.
    int DeleteSiteEntry(SiteCache& entry);

    int Count() const { return static_cast<int>(entries_.size()); }
    SiteCache& At(int index) { return *entries_.at(static_cast<std::size_t>(index)); }
    const std::vector<std::unique_ptr<SiteCache>>& Entries() const { return entries_; }
    // The cache's cookie folder, CP932.
    const std::string& CookieFolder() const { return cookieFolder_; }

private:
    void AddEntry(const UrlCacheEntry& entry);

    std::vector<std::unique_ptr<SiteCache>> entries_;
    std::string cookieFolder_;
};

// Deletes every cookie entry of the URL's site (CP932) from the cache, with its file: a list,
// FindSiteEntries, DeleteSiteEntry for each entry found. Returns how many were deleted.
int DeleteSiteCookieEntries(const std::string& url);
