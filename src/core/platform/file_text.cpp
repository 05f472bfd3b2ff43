#include "core/platform/file_text.h"

#include <algorithm>
#include <cstring>
#include <limits>

FileText::FileText(std::string bytes) : bytes_(std::move(bytes)) {
    if (bytes_.size() <= std::numeric_limits<std::uint32_t>::max()) starts_.push_back(0);
}

bool FileText::IndexSome(std::size_t maxBytes) {
    if (Indexed()) return true;
    // A text too large for the index's offsets has no lines (the files that open are smaller).
    if (starts_.empty()) {
        indexedTo_ = bytes_.size();
        closed_ = true;
        return true;
    }
    const char* base = bytes_.data();
    const std::size_t n = bytes_.size();
    const std::size_t stop = std::min(n, indexedTo_ + std::max<std::size_t>(maxBytes, 1));
    std::size_t pos = indexedTo_;
    while (pos < stop) {
        const void* lf = std::memchr(base + pos, '\n', stop - pos);
        const std::size_t lfAt =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : stop;
        const void* cr = std::memchr(base + pos, '\r', lfAt - pos);
        std::size_t endAt;
        std::size_t next;
        if (cr) {
            endAt = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
            next = endAt + 1 < n && base[endAt + 1] == '\n' ? endAt + 2 : endAt + 1;
        } else if (lf) {
            endAt = lfAt;
            next = lfAt + 1;
        } else {
            pos = stop;
            break;
        }
        longest_ = std::max<std::size_t>(longest_, endAt - starts_.back());
        starts_.push_back(static_cast<std::uint32_t>(next));
        pos = next;
    }
    // After the first slice, room for the lines that a text of its kind holds, so that the index
    // is not copied at every doubling (its peak would be three times its size).
    if (indexedTo_ == 0 && pos < n && pos > 0) {
        const double perByte = static_cast<double>(starts_.size()) / static_cast<double>(pos);
        starts_.reserve(static_cast<std::size_t>(perByte * 1.05 * static_cast<double>(n)) + 16);
    }
    indexedTo_ = std::max(pos, indexedTo_);
    if (indexedTo_ >= n) {
        indexedTo_ = n;
        closed_ = true;
        longest_ = std::max<std::size_t>(longest_, n - starts_.back());
        if (starts_.capacity() > starts_.size() + starts_.size() / 4 + 16) starts_.shrink_to_fit();
    }
    return Indexed();
}

std::string_view FileText::Line(std::int64_t number) const {
    if (number < 0 || number >= LineCount()) return {};
    const std::size_t index = static_cast<std::size_t>(number);
    const std::size_t start = starts_[index];
    if (index + 1 >= starts_.size()) return std::string_view(bytes_).substr(start);
    std::size_t end = starts_[index + 1];
    // The line end: LF, CR LF or a lone CR (within the line's own bytes).
    if (end > start && bytes_[end - 1] == '\n') {
        --end;
        if (end > start && bytes_[end - 1] == '\r') --end;
    } else if (end > start && bytes_[end - 1] == '\r') {
        --end;
    }
    return std::string_view(bytes_).substr(start, end - start);
}
