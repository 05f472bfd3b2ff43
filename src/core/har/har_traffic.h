#pragma once
// A window's traffic as it happens: the archive's entries, each known by an id that stays its own
// while it is kept, and news of each entry as it comes and changes, for a view that lists them
// live. The capture of a browser implements it; a view watches the browser of its window. Plain,
// UI thread only: news is given on the loop's thread, at the end of the browser event that caused
// it, in the order of the ids.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/har/har_log.h"

class HarTrafficObserver {
public:
    virtual ~HarTrafficObserver() = default;
    // A new entry (a request, or the next hop of a redirected one).
    virtual void EntryAdded(std::uint64_t id) = 0;
    // Something of a kept entry changed: its headers, its response, its end, its body, a message.
    virtual void EntryChanged(std::uint64_t id) = 0;
    // The entries below firstKept were let go to keep the capture bounded.
    virtual void EntriesDropped(std::uint64_t firstKept) { (void)firstKept; }
};

class HarTraffic {
public:
    virtual ~HarTraffic() = default;
    // News goes to the observer (not owned) until Unwatch with the cookie; it may unwatch itself
    // or read entries while it is told, but must not feed the browser.
    virtual std::uint32_t Watch(HarTrafficObserver& observer) = 0;
    virtual void Unwatch(std::uint32_t cookie) = 0;
    // The ids kept are FirstId() up to, not including, NextId(); ids grow from 0 and never repeat.
    virtual std::uint64_t FirstId() const = 0;
    virtual std::uint64_t NextId() const = 0;
    // An entry as the archive would write it now; nullopt once it is dropped (or not yet there).
    virtual std::optional<HarEntry> Entry(std::uint64_t id) const = 0;
    // The pages kept, oldest first (an entry names its page by HarEntry::pageRef).
    virtual std::vector<HarPage> Pages() const = 0;
    // Everything kept, as HarSnapshot gives it.
    virtual HarLog Snapshot() const = 0;
};
