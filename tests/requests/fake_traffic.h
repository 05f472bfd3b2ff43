/*
 * Keeps entries in a deque whose front has the id first_, so an entry's id is first_ plus its
 * index and stays the same when older ones are dropped. Add, Change and Drop alter the deque first
 * and then call the watchers, so one that reads back through Entry sees the new state. Watch hands
 * out the cookie that Unwatch takes.
 */
#pragma once
// A window's traffic in memory for the request list's tests: entries added, changed and dropped
// as the test says, news told to the watchers at once. UI thread only.

#include <deque>
#include <map>

#include "core/har/har_traffic.h"

class FakeTraffic : public HarTraffic {
public:
    std::uint64_t Add(HarEntry entry) {
        entries_.push_back(std::move(entry));
        const std::uint64_t id = first_ + entries_.size() - 1;
        for (auto& [cookie, watcher] : watchers_) watcher->EntryAdded(id);
        return id;
    }
    // The id must lie from FirstId() up to, not including, NextId(), since it becomes an index
    // directly.
    void Change(std::uint64_t id, HarEntry entry) {
        entries_[id - first_] = std::move(entry);
        for (auto& [cookie, watcher] : watchers_) watcher->EntryChanged(id);
    }
    void Drop(std::size_t n) {
        for (; n > 0 && !entries_.empty(); --n) {
            entries_.pop_front();
            ++first_;
        }
        // Told once with the new first id, even when nothing was dropped.
        for (auto& [cookie, watcher] : watchers_) watcher->EntriesDropped(first_);
    }
    std::size_t Watchers() const { return watchers_.size(); }

    std::uint32_t Watch(HarTrafficObserver& observer) override {
        watchers_[++cookie_] = &observer;
        return cookie_;
    }
    void Unwatch(std::uint32_t cookie) override { watchers_.erase(cookie); }
    std::uint64_t FirstId() const override { return first_; }
    std::uint64_t NextId() const override { return first_ + entries_.size(); }
    std::optional<HarEntry> Entry(std::uint64_t id) const override {
        if (id < first_ || id >= NextId()) return std::nullopt;
        return entries_[id - first_];
    }
    std::vector<HarPage> Pages() const override { return {}; }
    HarLog Snapshot() const override {
        HarLog log;
        log.entries.assign(entries_.begin(), entries_.end());
        return log;
    }

private:
    std::deque<HarEntry> entries_;
    std::uint64_t first_ = 0;
    std::uint32_t cookie_ = 0;
    std::map<std::uint32_t, HarTrafficObserver*> watchers_;
};
