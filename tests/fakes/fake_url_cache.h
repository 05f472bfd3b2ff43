#pragma once
// An in-memory URL cache: entries with their files, in the order they were added, and staged
// failures for the store's error paths. Installs itself as the current cache while it lives.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/url_cache.h"

class FakeUrlCache final : public UrlCache {
public:
    FakeUrlCache() { previous_ = SetUrlCache(this); }
    ~FakeUrlCache() override { SetUrlCache(previous_); }
    FakeUrlCache(const FakeUrlCache&) = delete;
    FakeUrlCache& operator=(const FakeUrlCache&) = delete;

    std::string CookieFolder() override { return cookieFolder_; }
    std::unique_ptr<UrlCacheEnumeration> FindEntries(std::string_view pattern) override;
    UrlCacheStatus OpenEntryStream(const std::string& urlName,
                                   std::unique_ptr<UrlCacheStream>& stream,
                                   std::string* errorText) override;
    bool DeleteEntry(const std::string& urlName) override;

    // Adds an entry with its file. A cookie entry of the given name: type kUrlCacheCookieEntry,
    // its file under the cookie folder.
    void AddEntry(UrlCacheEntry entry, std::string file);
    void AddCookieEntry(const std::string& urlName, std::string file);
    void SetCookieFolder(std::string folder) { cookieFolder_ = std::move(folder); }

    // The answer of the call-th Next of every later enumeration (0: the first entry).
    void StageFindFailure(int call, UrlCacheStatus status, std::string errorText = {});
    // The answer of OpenEntryStream for the entry.
    void StageOpenFailure(const std::string& urlName, UrlCacheStatus status,
                          std::string errorText = {});
    // Reads of the entry's file fail from this offset on.
    void StageReadFailure(const std::string& urlName, std::uint64_t offset);

    bool HasEntry(const std::string& urlName) const;
    bool HasFile(const std::string& localFile) const { return files_.count(localFile) != 0; }
    std::size_t EntryCount() const { return entries_.size(); }
    const std::vector<std::string>& Deleted() const { return deleted_; }
    const std::vector<std::string>& Patterns() const { return patterns_; }
    const std::vector<std::string>& Opened() const { return opened_; }

private:
    struct Failure {
        UrlCacheStatus status;
        std::string errorText;
    };

    UrlCache* previous_ = nullptr;
    std::string cookieFolder_ = "/home/user/.local/share/quorvix/profile";
    std::vector<UrlCacheEntry> entries_;
    std::map<std::string, std::string> files_;  // by local file
    std::map<int, Failure> findFailures_;
    std::map<std::string, Failure> openFailures_;
    std::map<std::string, std::uint64_t> readFailures_;
    std::vector<std::string> deleted_, patterns_, opened_;
};
