#pragma once
// The rows of one window's request list, in the order the requests started: the capture tells
// each entry as it is added and again as it changes (a response, its end, a failure), by the
// capture's own id of the entry. Bounded like the capture: at most a number of rows, the oldest
// dropped first and counted. Keeps, per page, its start and how far its requests reach, for the
// waterfall's time axis. Plain values; one thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/requests/request_row.h"

class RequestTable {
public:
    explicit RequestTable(std::size_t limit = 10000) : limit_(limit ? limit : 1) {}

    // A new entry: appended as the last row. Returns how many of the oldest rows went to keep
    // the bound (they were dropped from the front before the new row came).
    std::size_t Add(std::uint64_t id, const HarEntry& entry);
    // A changed entry: its row's index now, or nullopt when the table does not hold it (never
    // added, or dropped since).
    std::optional<std::size_t> Change(std::uint64_t id, const HarEntry& entry);

    // Lets the n oldest rows go (counted as dropped), so that a view can be told before Add.
    void DropOldest(std::size_t n);
    // Counts n requests that were never kept (more came at once than the bound holds): their
    // numbers are passed over.
    void PassOver(std::size_t n);
    std::size_t Limit() const { return limit_; }

    std::size_t Size() const { return rows_.size(); }
    const RequestRow& Row(std::size_t index) const { return rows_[index]; }
    std::optional<std::size_t> IndexOf(std::uint64_t id) const;
    std::uint64_t IdAt(std::size_t index) const { return ids_[index]; }
    // Rows let go to keep the bound.
    std::uint64_t Dropped() const { return dropped_; }
    // The time axis of a row's page: from the page's start to the latest end of its requests
    // (ms); at least 1.
    double PageSpanMs(const RequestRow& row) const;
    // Every frame the rows name, without the top frame, in name order.
    const std::map<std::string, std::size_t>& FrameNames() const { return frames_; }
    void Clear();

private:
    struct PageAxis {
        double startEpochMs = 0;
        double spanMs = 1;
    };
    PageAxis& AxisOf(const HarEntry& entry);
    void Reach(const RequestRow& row);

    std::size_t limit_;
    std::deque<RequestRow> rows_;
    std::deque<std::uint64_t> ids_;
    std::unordered_map<std::uint64_t, std::uint64_t> places_;  // id -> number of its row
    std::uint64_t nextNumber_ = 1;
    std::uint64_t dropped_ = 0;
    std::map<std::string, PageAxis> pages_;      // by HarEntry::pageRef
    std::map<std::string, std::size_t> frames_;  // frame name -> rows that name it
};
