/*
 * Keeps the process-wide URL cache as a plain pointer, with an empty cache answering while none is
 * installed, so callers need no null check.
 */
#include "core/platform/url_cache.h"

namespace {

class NoEntries final : public UrlCacheEnumeration {
public:
    UrlCacheStatus Next(UrlCacheEntry&, std::string*) override { return UrlCacheStatus::NotFound; }
};

// The cache of a program that has no browser yet: nothing stored, nothing to delete.
class EmptyUrlCache final : public UrlCache {
public:
    std::string CookieFolder() override { return {}; }
    std::unique_ptr<UrlCacheEnumeration> FindEntries(std::string_view) override {
        return std::make_unique<NoEntries>();
    }
    UrlCacheStatus OpenEntryStream(const std::string&, std::unique_ptr<UrlCacheStream>& stream,
                                   std::string*) override {
        // Drops a stream the caller may still hold from an earlier call, so that NotFound does not
        // leave an old entry's file open.
        stream.reset();
        return UrlCacheStatus::NotFound;
    }
    bool DeleteEntry(const std::string&) override { return false; }
};

EmptyUrlCache g_emptyUrlCache;
UrlCache* g_urlCache = nullptr;

}  // namespace

UrlCache& CurrentUrlCache() { return g_urlCache ? *g_urlCache : g_emptyUrlCache; }

// The result is nullptr when the empty cache was in use.
UrlCache* SetUrlCache(UrlCache* cache) {
    UrlCache* previous = g_urlCache;
    g_urlCache = cache;
    return previous;
}
