#include "core/trace/timing_table_reader.h"

#include <cstdint>
#include <string>

#include "core/codec/cp932.h"
#include "core/trace/navigation_record.h"
#include "core/trace/trace_lines.h"

namespace {

// The most digits of whole seconds read: more than any duration of a day needs, few enough that
// the milliseconds fit 32 bits.
constexpr std::size_t kMaxSecondDigits = 6;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "%2d.%03d" of a duration: spaces, whole seconds, a point and three digits; the milliseconds.
bool ParseDuration(std::string_view text, std::int32_t& ms) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t digits = i;
    std::int32_t seconds = 0;
    while (i < text.size() && IsDigit(text[i])) {
        if (i - digits >= kMaxSecondDigits) return false;
        seconds = seconds * 10 + (text[i] - '0');
        ++i;
    }
    if (i == digits || text.size() != i + 4 || text[i] != '.') return false;
    std::int32_t millis = 0;
    for (std::size_t k = i + 1; k < text.size(); ++k) {
        if (!IsDigit(text[k])) return false;
        millis = millis * 10 + (text[k] - '0');
    }
    ms = seconds * 1000 + millis;
    return true;
}

// The state letter between the parentheses.
bool ParseState(std::string_view text, std::int32_t& state) {
    for (std::int32_t s : {kNavigationWaiting, kNavigationReceived, kNavigationComplete}) {
        if (text == StateLetterOf(s)) {
            state = s;
            return true;
        }
    }
    if (text == StateLetterOf(-1)) {
        state = -1;
        return true;
    }
    return false;
}

// The frame index of a "[%d]" label.
bool ParseFrameIndex(std::string_view label, std::int32_t& index) {
    if (label.size() < 3 || label.size() > 12 || label.front() != '[' || label.back() != ']') {
        return false;
    }
    std::int64_t value = 0;
    for (char c : label.substr(1, label.size() - 2)) {
        if (!IsDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    if (value > INT32_MAX) return false;
    index = static_cast<std::int32_t>(value);
    return true;
}

// A count written with "%d" (never negative here).
bool ParseCount(std::string_view text, std::int32_t& count) {
    if (text.empty() || text.size() > 10) return false;
    std::int64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    if (value > INT32_MAX) return false;
    count = static_cast<std::int32_t>(value);
    return true;
}

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

}  // namespace

bool ParseTimingRow(std::string_view line, TimingRow& row) {
    // label "(" state ")\t" total "\t" transfer "\t" url
    const std::size_t open = line.find('(');
    const std::size_t close = line.find(")\t", open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos) return false;
    const std::size_t tab2 = line.find('\t', close + 2);
    if (tab2 == std::string_view::npos) return false;
    const std::size_t tab3 = line.find('\t', tab2 + 1);
    if (tab3 == std::string_view::npos) return false;

    TimingRow parsed;
    if (!ParseState(line.substr(open + 1, close - open - 1), parsed.state) ||
        !ParseDuration(line.substr(close + 2, tab2 - close - 2), parsed.totalMs) ||
        !ParseDuration(line.substr(tab2 + 1, tab3 - tab2 - 1), parsed.transferMs)) {
        return false;
    }
    const std::string_view label = line.substr(0, open);
    if (label == "---") {
        parsed.place = TimingRow::Place::Unlisted;
    } else if (ParseFrameIndex(label, parsed.frameIndex)) {
        parsed.place = TimingRow::Place::Frame;
    } else if (label == Sjis("全体")) {
        parsed.place = TimingRow::Place::Page;
    } else if (label == Sjis("ﾌﾚｰﾑ")) {
        parsed.place = TimingRow::Place::LateFrame;
    } else {
        return false;
    }
    // The whole row as the tracing writes it: the same label, state and times, and a URL with
    // nothing that the tracing would show otherwise. It writes a control byte of a URL as "\xHH",
    // so a line that holds one as it is was not written by it (and its URL would come back as
    // another text than the line's).
    parsed.url = std::string(line.substr(tab3 + 1));
    if (TimingRowText(parsed) != line) return false;
    row = std::move(parsed);
    return true;
}

TimingTableReader::Line TimingTableReader::Read(std::string_view line) {
    Line result;
    switch (state_) {
        case State::Top:
            if (line == trace_lines::TableColumns()) {
                state_ = State::Columns;
                return result;
            }
            break;
        case State::Columns:
            if (line == trace_lines::TableRule()) {
                state_ = State::InTable;
                result.kind = Kind::TableStart;
                result.table = tables_++;
                return result;
            }
            break;
        case State::InTable: {
            TimingRow row;
            if (ParseTimingRow(line, row) && row.place != TimingRow::Place::LateFrame) {
                result.kind = Kind::Row;
                result.table = tables_ - 1;
                result.row = std::move(row);
                return result;
            }
            static const std::string maxWaiting = Sjis("\t最大通信待数=");
            std::int32_t count = 0;
            if (StartsWith(line, maxWaiting) && ParseCount(line.substr(maxWaiting.size()), count)) {
                result.kind = Kind::MaxWaiting;
                result.table = tables_ - 1;
                result.maxWaiting = count;
                state_ = State::Outside;
                return result;
            }
            break;
        }
        case State::LateRow: {
            TimingRow row;
            state_ = beforeLate_;
            if (ParseTimingRow(line, row) && row.place == TimingRow::Place::LateFrame) {
                result.kind = Kind::Row;
                // The page table before it, or a table of its own when the text has none.
                result.table = tables_ > 0 ? tables_ - 1 : tables_++;
                result.row = std::move(row);
                return result;
            }
            break;
        }
        case State::Outside:
            break;
    }
    return ReadOutside(line);
}

TimingTableReader::Line TimingTableReader::ReadOutside(std::string_view line) {
    Line result;
    if (line == trace_lines::TableTop()) {
        state_ = State::Top;
    } else if (line == trace_lines::LateFrameSeparator()) {
        // A late entry may come between two tables, or (from another window) inside none.
        beforeLate_ = state_ == State::InTable ? State::InTable : State::Outside;
        state_ = State::LateRow;
        result.kind = Kind::LateSeparator;
    } else if (state_ == State::Top || state_ == State::Columns) {
        state_ = State::Outside;  // a heading broken off: no table
    }
    // Any other line leaves an open table open: a table ends at its waiting count.
    return result;
}

bool HoldsTimingTable(std::string_view text) {
    TimingTableReader reader;
    for (std::size_t pos = 0; pos <= text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (reader.Read(line).kind == TimingTableReader::Kind::Row) return true;
        pos = end + 1;
    }
    return false;
}
