#pragma once
// The URL-cache port: the browser's store of per-site cookie files. The store
// (core/store/site_cache.h) enumerates its cookie entries by name, reads an entry's file as a byte
// stream and deletes entries with their files. Implemented over Chromium in src/chromium/ and in
// memory in tests/fakes/.
//
// On Chromium each (domain, path) group of persistent cookies is one entry of type
// kUrlCacheCookieEntry named "cookie:" + user + "@" + domain + path (for example
// "cookie:alice@bb.cc/"), the domain without a leading '.' and without a port, since the store
// matches the name's site against the host name of a URL. Its file is the nine-line record text of
// those cookies, one record per cookie, every line ended by a line feed:
//   name, value, domain + path, flag word (decimal), expiry low 32 bits, expiry high 32 bits,
//   change time low 32 bits, change time high 32 bits, "*"
// with the two times as file times (see FileTime) and the halves in decimal. Deleting the entry
// deletes those cookies from the browser.
//
// Texts (entry names, paths, the cookie folder, error texts) cross this port as UTF-8; the store
// turns them into CP932 on arrival. Header bytes and file bytes are passed as they are held (on
// Chromium the record text is UTF-8). Enumerations and streams are owned by the caller and release
// what they hold when destroyed. UI thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A point in time as the cache keeps it: 100-nanosecond units since 1601-01-01 00:00:00 UTC.
using FileTime = std::uint64_t;

// The type flag of a cookie entry.
inline constexpr std::uint32_t kUrlCacheCookieEntry = 0x00100000;

// The search pattern that selects the cookie entries.
inline constexpr std::string_view kUrlCacheCookiePattern = "cookie:";

// One entry as the cache reports it.
struct UrlCacheEntry {
    std::uint32_t cacheType = 0;  // type flags; kUrlCacheCookieEntry marks a cookie entry
    std::string urlName;          // "cookie:user@site/path" for a cookie entry
    std::string localFile;        // full path of the entry's file; may be empty when the cache
                                  // keeps the file elsewhere than on disk (Chromium does)
    std::uint32_t useCount = 0;
    std::uint32_t hitRate = 0;
    std::uint64_t size = 0;  // size of the entry's file in bytes
    FileTime lastModifiedTime = 0;
    FileTime expireTime = 0;
    FileTime lastAccessTime = 0;
    FileTime lastSyncTime = 0;
    std::string headerInfo;  // the entry's header bytes; empty when it has none
    std::uint32_t exemptDelta = 0;
};

// The outcome of a cache call. The store shows a message for OutOfMemory and Error, none for
// NotFound.
enum class UrlCacheStatus {
    Ok,
    // Nothing (more) to deliver: no entry matches, the enumeration is over, the entry has no file
    // or the cache is not available. Not a fault.
    NotFound,
    // The memory for the answer could not be had.
    OutOfMemory,
    // The cache holds the item but could not deliver it; errorText says why (the system's or the
    // browser's own text).
    Error,
};

// An open enumeration of entries; destroying it closes the enumeration.
class UrlCacheEnumeration {
public:
    virtual ~UrlCacheEnumeration() = default;
    // The first entry on the first call, then the next one. On Ok the entry is filled; on Error
    // errorText (when given) receives the reason. After anything but Ok the enumeration is over.
    virtual UrlCacheStatus Next(UrlCacheEntry& entry, std::string* errorText) = 0;
};

// The file of one entry, held open (locked against deletion) until the stream is destroyed.
class UrlCacheStream {
public:
    virtual ~UrlCacheStream() = default;
    // Size of the file in bytes.
    virtual std::uint64_t Size() = 0;
    // Copies up to size bytes starting at offset into buffer and returns how many it copied;
    // 0 at the end of the file or when the read fails.
    virtual std::size_t Read(std::uint64_t offset, char* buffer, std::size_t size) = 0;
};

class UrlCache {
public:
    virtual ~UrlCache() = default;
    // The folder in which the cache keeps the user's cookies (on Chromium the browser profile
    // folder); empty when there is none.
    virtual std::string CookieFolder() = 0;
    // Enumerates the entries whose names begin with pattern (all entries for an empty pattern), in
    // the cache's order. Never nullptr.
    virtual std::unique_ptr<UrlCacheEnumeration> FindEntries(std::string_view pattern) = 0;
    // Opens the file of the named entry. On Ok stream holds it; on Error errorText (when given)
    // receives the reason.
    virtual UrlCacheStatus OpenEntryStream(const std::string& urlName,
                                           std::unique_ptr<UrlCacheStream>& stream,
                                           std::string* errorText) = 0;
    // Deletes the named entry and its file; false when there was no such entry or it could not be
    // deleted.
    virtual bool DeleteEntry(const std::string& urlName) = 0;
};

// The process-wide URL cache (not owned). Until one is installed it is empty: no entries, no
// cookie folder.
UrlCache& CurrentUrlCache();
// Installs a cache (nullptr restores the empty one). Returns the previous one.
UrlCache* SetUrlCache(UrlCache* cache);
