#include "core/store/site_cache.h"

#include <algorithm>

#include "core/codec/cp932.h"
#include "core/platform/prompt.h"

namespace {

// The text of a failed cache call, under the caption "Error".
void ShowCacheError(const std::string& errorTextUtf8) {
    PromptRequest request;
    request.text = Utf8ToCp932(errorTextUtf8);
    request.caption = "Error";
    request.buttons = PromptButtons::Ok;
    request.icon = PromptIcon::Information;
    ShowPrompt(request);
}

// The port and the user information say nothing about which cookies a URL gets.
std::string WithoutPortAndUser(std::string_view authority) {
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    const std::size_t colon = authority.rfind(':');
    const std::size_t bracket = authority.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket) &&
        std::all_of(authority.begin() + static_cast<std::ptrdiff_t>(colon) + 1, authority.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        authority = authority.substr(0, colon);
    return std::string(authority);
}

}  // namespace

CookieUrlParts SplitUrlForCookies(std::string_view url) {
    CookieUrlParts parts;
    std::size_t pos = url.find(':');
    if (pos == std::string_view::npos) return parts;
    ++pos;
    while (pos < url.size() && url[pos] == '/') ++pos;
    std::size_t end = url.find_first_of("/?#", pos);
    if (end == std::string_view::npos) end = url.size();
    std::string text = WithoutPortAndUser(url.substr(pos, end - pos));
    text.append(url.substr(end));
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos) {
        parts.host = std::move(text);
    } else {
        parts.host = text.substr(0, dot);
        parts.rest = text.substr(dot + 1);
    }
    return parts;
}

bool EntryMatches(std::string_view entryName, std::string_view host, std::string_view rest) {
    std::string_view site = entryName;
    const std::size_t at = entryName.find('@');
    if (at != std::string_view::npos && at + 1 < entryName.size()) site = entryName.substr(at + 1);
    if (rest.starts_with(site)) return true;
    std::string whole(host);
    whole += '.';
    whole.append(rest);
    return std::string_view(whole).starts_with(site);
}

SiteCacheList::SiteCacheList() {
    cacheTimesInGmt = 1;
    cookieFolder_ = Utf8ToCp932(CurrentUrlCache().CookieFolder());
}

int SiteCacheList::FindSiteEntries(const std::string* url) {
    entries_.clear();
    CookieUrlParts parts;
    if (url) parts = SplitUrlForCookies(*url);

    std::unique_ptr<UrlCacheEnumeration> enumeration =
        CurrentUrlCache().FindEntries(kUrlCacheCookiePattern);
    if (!enumeration) return Count();
    for (bool first = true;; first = false) {
        UrlCacheEntry entry;
        std::string errorText;
        const UrlCacheStatus status = enumeration->Next(entry, &errorText);
        if (status == UrlCacheStatus::NotFound) break;
        if (status == UrlCacheStatus::OutOfMemory) {
            // The first answer and a grown one are told apart by the full stop.
            ShowMessage(Sjis(first ? "ﾒﾓﾘが足りません" : "ﾒﾓﾘが足りません."));
            break;
        }
        if (status == UrlCacheStatus::Error) {
            ShowCacheError(errorText);
            break;
        }
        if (!url || EntryMatches(Utf8ToCp932(entry.urlName), parts.host, parts.rest))
            AddEntry(entry);
    }
    return Count();
}

void SiteCacheList::AddEntry(const UrlCacheEntry& entry) {
    auto site = std::make_unique<SiteCache>();
    site->CacheType = entry.cacheType;
    site->URLName = Utf8ToCp932(entry.urlName);
    site->cacheName = entry.urlName;
    site->LocalFile = Utf8ToCp932(entry.localFile);
    site->UseCount = entry.useCount;
    site->HitRate = entry.hitRate;
    site->SizeLow = static_cast<std::uint32_t>(entry.size);
    site->SizeHigh = static_cast<std::uint32_t>(entry.size >> 32);
    DateTimeText(entry.lastModifiedTime, site->ModifiedTime);
    DateTimeText(entry.expireTime, site->ExpireTime);
    DateTimeText(entry.lastAccessTime, site->AccessTime);
    DateTimeText(entry.lastSyncTime, site->LastSyncTime);
    site->header = entry.headerInfo;
    site->ExemptDelta = entry.exemptDelta;
    const std::size_t at = site->URLName.find('@');
    site->site = at == std::string::npos ? site->URLName : site->URLName.substr(at + 1);

    if (site->CacheType & kUrlCacheCookieEntry) {
        std::unique_ptr<UrlCacheStream> stream;
        const UrlCacheStatus status =
            CurrentUrlCache().OpenEntryStream(entry.urlName, stream, nullptr);
        if (status == UrlCacheStatus::OutOfMemory)
            ShowMessage(Sjis("ﾒﾓﾘが足りません"));
        else if (status == UrlCacheStatus::Ok && stream)
            ReadCookieLines(*stream, site->records);
    }
    // The entry is kept whatever its file gave: it is still to be deleted.
    entries_.push_back(std::move(site));
}

int SiteCacheList::DeleteSiteEntry(SiteCache& entry) {
    // The cache deletes the entry's file together with the entry.
    CurrentUrlCache().DeleteEntry(entry.cacheName.empty() ? Cp932ToUtf8(entry.URLName)
                                                          : entry.cacheName);
    auto it =
        std::find_if(entries_.begin(), entries_.end(),
                     [&entry](const std::unique_ptr<SiteCache>& e) { return e.get() == &entry; });
    if (it != entries_.end()) entries_.erase(it);
    return 0;
}

int DeleteSiteCookieEntries(const std::string& url) {
    SiteCacheList list;
    list.FindSiteEntries(url);
    int deleted = 0;
    while (list.Count() > 0) {
        list.DeleteSiteEntry(list.At(0));
        ++deleted;
    }
    return deleted;
}
