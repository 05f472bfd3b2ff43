/*
 * Holds entries in a list and file contents in a map keyed by local file, joined through an
 * entry's localFile. Enumerations and streams are handed out with their own copies of entries,
 * staged failures and bytes, so later additions, deletions or staging do not reach them. A staged
 * failure is not used up: it answers every later matching call.
 */
#include "fakes/fake_url_cache.h"

#include <algorithm>
#include <cstring>

namespace {

class FakeEnumeration final : public UrlCacheEnumeration {
public:
    FakeEnumeration(std::vector<UrlCacheEntry> entries,
                    std::map<int, std::pair<UrlCacheStatus, std::string>> failures)
        : entries_(std::move(entries)), failures_(std::move(failures)) {}

    UrlCacheStatus Next(UrlCacheEntry& entry, std::string* errorText) override {
        if (over_) return UrlCacheStatus::NotFound;
        const int call = calls_++;
        // Checked before the end of the list, so a failure can also replace the final NotFound.
        // With three entries, call 3 can fail, but call 4 is never reached because the enumeration
        // is over by then.
        if (auto it = failures_.find(call); it != failures_.end()) {
            over_ = true;
            if (errorText) *errorText = it->second.second;
            return it->second.first;
        }
        if (next_ >= entries_.size()) {
            over_ = true;
            return UrlCacheStatus::NotFound;
        }
        entry = entries_[next_++];
        return UrlCacheStatus::Ok;
    }

private:
    std::vector<UrlCacheEntry> entries_;
    std::map<int, std::pair<UrlCacheStatus, std::string>> failures_;
    std::size_t next_ = 0;
    int calls_ = 0;
    bool over_ = false;
};

class FakeStream final : public UrlCacheStream {
public:
    FakeStream(std::string bytes, std::uint64_t failAt)
        : bytes_(std::move(bytes)), failAt_(failAt) {}

    std::uint64_t Size() override { return bytes_.size(); }
    std::size_t Read(std::uint64_t offset, char* buffer, std::size_t size) override {
        // A read that crosses the failure offset comes back short: with 10 bytes failing at 6,
        // reading 8 at offset 4 gives 2, and the next read gives 0. Size still reports 10, which
        // tells a failure from the end.
        const std::uint64_t end = std::min<std::uint64_t>(bytes_.size(), failAt_);
        if (offset >= end) return 0;
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - offset));
        std::memcpy(buffer, bytes_.data() + offset, count);
        return count;
    }

private:
    std::string bytes_;  // a copy: the entry may be deleted while the stream is open
    std::uint64_t failAt_;
};

}  // namespace

std::unique_ptr<UrlCacheEnumeration> FakeUrlCache::FindEntries(std::string_view pattern) {
    patterns_.emplace_back(pattern);
    std::vector<UrlCacheEntry> matching;
    // The pattern is a plain, case-sensitive prefix; an empty one matches every entry.
    for (const UrlCacheEntry& entry : entries_)
        if (std::string_view(entry.urlName).starts_with(pattern)) matching.push_back(entry);
    // Failure is private to FakeUrlCache, so the enumeration class outside it receives pairs
    // instead.
    std::map<int, std::pair<UrlCacheStatus, std::string>> failures;
    for (const auto& [call, failure] : findFailures_)
        failures.emplace(call, std::make_pair(failure.status, failure.errorText));
    return std::make_unique<FakeEnumeration>(std::move(matching), std::move(failures));
}

UrlCacheStatus FakeUrlCache::OpenEntryStream(const std::string& urlName,
                                             std::unique_ptr<UrlCacheStream>& stream,
                                             std::string* errorText) {
    opened_.push_back(urlName);
    // Cleared first, so the caller holds no old stream after any failure.
    stream.reset();
    // A staged failure answers even for a name that has no entry.
    if (auto it = openFailures_.find(urlName); it != openFailures_.end()) {
        if (errorText) *errorText = it->second.errorText;
        return it->second.status;
    }
    auto entry = std::find_if(entries_.begin(), entries_.end(),
                              [&](const UrlCacheEntry& e) { return e.urlName == urlName; });
    if (entry == entries_.end()) return UrlCacheStatus::NotFound;
    auto file = files_.find(entry->localFile);
    // An entry added without a local file has nothing stored, and so ends here.
    if (file == files_.end()) return UrlCacheStatus::NotFound;
    auto failure = readFailures_.find(urlName);
    stream = std::make_unique<FakeStream>(
        file->second, failure == readFailures_.end() ? UINT64_MAX : failure->second);
    return UrlCacheStatus::Ok;
}

bool FakeUrlCache::DeleteEntry(const std::string& urlName) {
    deleted_.push_back(urlName);
    auto entry = std::find_if(entries_.begin(), entries_.end(),
                              [&](const UrlCacheEntry& e) { return e.urlName == urlName; });
    if (entry == entries_.end()) return false;
    // The file goes first because erasing the entry invalidates the iterator that names it.
    // Entries sharing a local file lose it together.
    files_.erase(entry->localFile);
    entries_.erase(entry);
    return true;
}

void FakeUrlCache::AddEntry(UrlCacheEntry entry, std::string file) {
    // The size is taken before the contents are moved away, and replaces whatever the caller set.
    // Duplicate names are kept; opening and deleting use the first.
    entry.size = file.size();
    if (!entry.localFile.empty()) files_[entry.localFile] = std::move(file);
    entries_.push_back(std::move(entry));
}

void FakeUrlCache::AddCookieEntry(const std::string& urlName, std::string file) {
    UrlCacheEntry entry;
    entry.cacheType = kUrlCacheCookieEntry;
    entry.urlName = urlName;
    std::string fileName = urlName.substr(urlName.find(':') + 1);
    std::replace(fileName.begin(), fileName.end(), '/', '_');
    entry.localFile = cookieFolder_ + "/" + fileName + ".txt";
    AddEntry(std::move(entry), std::move(file));
}

void FakeUrlCache::StageFindFailure(int call, UrlCacheStatus status, std::string errorText) {
    findFailures_[call] = {status, std::move(errorText)};
}

void FakeUrlCache::StageOpenFailure(const std::string& urlName, UrlCacheStatus status,
                                    std::string errorText) {
    openFailures_[urlName] = {status, std::move(errorText)};
}

void FakeUrlCache::StageReadFailure(const std::string& urlName, std::uint64_t offset) {
    readFailures_[urlName] = offset;
}

bool FakeUrlCache::HasEntry(const std::string& urlName) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const UrlCacheEntry& e) { return e.urlName == urlName; });
}
