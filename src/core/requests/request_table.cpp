/*
 * Keeps the rows, their ids, the page axes and the frame counts in step as requests come, change
 * and go. Add makes room at the front, builds the row on its page's axis and appends it; Change
 * finds the row through IndexOf and rebuilds it in place; both then call Reach to stretch the
 * axis. An id leads to a row through the row's number, so the numbers of the rows held must follow
 * each other without a gap.
 */
#include "core/requests/request_table.h"

#include <algorithm>

namespace {

// Pages kept for the axis beyond those the rows still name; the oldest go first.
constexpr std::size_t kPagesKept = 2000;

}  // namespace

RequestTable::PageAxis& RequestTable::AxisOf(const HarEntry& entry) {
    auto [it, added] = pages_.try_emplace(entry.pageRef);
    // A page starts with its document, the first request that names it.
    if (added) it->second.startEpochMs = entry.startedEpochMs;
    // A call adds at most one page, so at most one goes. The page just asked for is spared, since
    // its reference is returned; std::map keeps that reference good when another page is erased.
    if (pages_.size() > kPagesKept) {
        // Page ids are "page_N" in the order they started; keep the newest.
        auto oldest = std::min_element(pages_.begin(), pages_.end(), [](auto& a, auto& b) {
            return a.second.startEpochMs < b.second.startEpochMs;
        });
        if (oldest != it) pages_.erase(oldest);
    }
    return it->second;
}

void RequestTable::Reach(const RequestRow& row) {
    PageAxis& axis = AxisOf(*row.entry);
    axis.spanMs = std::max(axis.spanMs, row.timing.offsetMs + row.timing.TotalMs());
}

void RequestTable::DropOldest(std::size_t n) {
    for (; n > 0 && !rows_.empty(); --n) {
        const RequestRow& oldest = rows_.front();
        // Undoes the count Add or Change made for this row; a frame that no row names any more
        // leaves the list.
        if (!oldest.entry->frameName.empty() && !oldest.entry->topFrame) {
            auto f = frames_.find(oldest.entry->frameName);
            if (f != frames_.end() && --f->second == 0) frames_.erase(f);
        }
        places_.erase(ids_.front());
        rows_.pop_front();
        ids_.pop_front();
        ++dropped_;
    }
}

// Call it with no rows held: a jump in the numbers between two rows would put IndexOf off.
void RequestTable::PassOver(std::size_t n) {
    nextNumber_ += n;
    dropped_ += n;
}

std::size_t RequestTable::Add(std::uint64_t id, const HarEntry& entry) {
    // With a limit of 3 and 3 rows held, 3 - 3 + 1 = 1 row goes; after a DropOldest by the caller
    // this is 0.
    const std::size_t dropped = rows_.size() >= limit_ ? rows_.size() - limit_ + 1 : 0;
    DropOldest(dropped);
    const PageAxis& axis = AxisOf(entry);
    RequestRow row =
        RequestRow::Of(nextNumber_, std::make_shared<const HarEntry>(entry), axis.startEpochMs);
    if (!entry.frameName.empty() && !entry.topFrame) ++frames_[entry.frameName];
    places_[id] = nextNumber_++;
    Reach(row);
    rows_.push_back(std::move(row));
    ids_.push_back(id);
    return dropped;
}

std::optional<std::size_t> RequestTable::IndexOf(std::uint64_t id) const {
    auto it = places_.find(id);
    if (it == places_.end() || rows_.empty()) return std::nullopt;
    // If the front row is number 41, number 43 is at index 2.
    return static_cast<std::size_t>(it->second - rows_.front().number);
}

std::optional<std::size_t> RequestTable::Change(std::uint64_t id, const HarEntry& entry) {
    const std::optional<std::size_t> index = IndexOf(id);
    if (!index) return std::nullopt;
    RequestRow& row = rows_[*index];
    // Refers into the old entry, so the frame counts are settled before the row is replaced below.
    const std::string& oldFrame = row.entry->frameName;
    const bool countedBefore = !oldFrame.empty() && !row.entry->topFrame;
    const bool countedNow = !entry.frameName.empty() && !entry.topFrame;
    if (countedBefore && (!countedNow || oldFrame != entry.frameName)) {
        auto f = frames_.find(oldFrame);
        if (f != frames_.end() && --f->second == 0) frames_.erase(f);
    }
    if (countedNow && (!countedBefore || oldFrame != entry.frameName)) ++frames_[entry.frameName];
    const PageAxis& axis = AxisOf(entry);
    row = RequestRow::Of(row.number, std::make_shared<const HarEntry>(entry), axis.startEpochMs);
    Reach(row);
    return index;
}

double RequestTable::PageSpanMs(const RequestRow& row) const {
    auto it = pages_.find(row.entry->pageRef);
    return it == pages_.end() ? std::max(1.0, row.timing.offsetMs + row.timing.TotalMs())
                              : it->second.spanMs;
}

void RequestTable::Clear() {
    // The numbering and the dropped count run on, so a later row never gets a used number.
    rows_.clear();
    ids_.clear();
    places_.clear();
    pages_.clear();
    frames_.clear();
}
