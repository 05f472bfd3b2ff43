#pragma once
// Reads saved timing results back into tables, one line at a time: the page tables and the
// late-frame entries that the tracing writes, whose rows have a fixed form. A saved table holds no
// start times, so every row read back starts at its page's start (startMs 0, the table's
// startsKnown false). Lines that belong to no table are passed over: a text without a table gives
// none, and no error. Texts are CP932. Plain; the reader keeps only where it stands in the text.

#include <cstdint>
#include <string_view>

#include "core/trace/trace_writing.h"

class TimingTableReader {
public:
    // What a line was.
    enum class Kind {
        Other,          // no line of a table, or one that gives nothing to draw (its URLs)
        TableStart,     // the third heading line: a page table begins
        Row,            // a row of a page or frame: `row`
        MaxWaiting,     // the last line of a page table: `maxWaiting`
        LateSeparator,  // the line before a late frame's row
    };
    struct Line {
        Kind kind = Kind::Other;
        // The table the line belongs to, numbered from 0 in the order of the text; a late
        // frame's row belongs to the page table before it. -1 for lines of no table.
        std::int64_t table = -1;
        TimingRow row;
        std::int32_t maxWaiting = 0;
    };

    // The next line of the text, without its line end.
    Line Read(std::string_view line);
    // The number of tables begun so far.
    std::int64_t Tables() const { return tables_; }

private:
    enum class State { Outside, Top, Columns, InTable, LateRow };
    Line ReadOutside(std::string_view line);

    State state_ = State::Outside;
    State beforeLate_ = State::Outside;
    std::int64_t tables_ = 0;
};

// A row line of a table in values ("全体(完)\t 2.345\t 0.678\tURL" and the frame, "---" and late
// frame forms); false when the line is none, which is any line other than the one the tracing
// writes for the values read. The URL is the rest of the line.
bool ParseTimingRow(std::string_view line, TimingRow& row);

// Whether the text (CP932, CR LF or LF) holds a row of a timing table.
bool HoldsTimingTable(std::string_view text);
