#pragma once
// The groups of trace lines and timing rows that the tracing handlers write for one event, from a
// record, a document or a click, into a TraceOutput. The handlers (TraceEventSink,
// TraceClickSink) decide when to write and when to break; what is written is here, without Qt,
// so that it is tested on the fake browser. Texts are CP932; the document model's UTF-8 texts are
// converted as they are read. UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/browser.h"

class BrowserEventSink;
class NavigationRecord;

// One row of a timing table in values, as its text was written: where its record stands in the
// table, the record's state, durations and URLs (CP932), and when its request began, which the
// table does not print.
struct TimingRow {
    enum class Place { Page, Frame, Unlisted, LateFrame };
    Place place = Place::Page;
    std::int32_t frameIndex = -1;  // Frame: the index in the top document's frames collection
    std::int32_t state = 0;        // NavigationRecord::state
    std::int32_t totalMs = 0;
    std::int32_t transferMs = 0;
    std::string url, receivedUrl, completedUrl;
    // From the page's request to this record's request (negative for a record that began before
    // it, such as an unlisted one of an earlier page).
    std::int32_t startMs = 0;
    // Whether it failed (no response, or an HTTP status of 400 or more), and its status as the
    // status line gives it (CP932; empty when not known, as in a table read back from its text).
    bool failed = false;
    std::string status = {};
};

// A page table (its rows in order, the page row first, and the most requests waiting at once) or
// the entry of a late frame (its one row, no waiting count).
struct TimingTable {
    std::vector<TimingRow> rows;
    std::optional<std::int32_t> maxWaiting;
    // The page the table belongs to, its top-level record as a number that is only compared: a
    // late frame's entry names the page whose table came before it. 0 when that page is unknown.
    std::uintptr_t page = 0;
    // Whether the rows' startMs are known: not for a late frame whose page is unknown, nor for a
    // table read back from its text.
    bool startsKnown = true;
};

// The text of a row as a timing table shows it, from its place, state, times and URL.
std::string TimingRowText(const TimingRow& row);

// Where the lines go: the trace document's log and the timing results.
class TraceOutput {
public:
    virtual ~TraceOutput() = default;
    virtual void AppendTraceLine(const std::string& line) = 0;
    virtual void FlushTrace() = 0;
    virtual void AppendResultLine(const std::string& line) = 0;
    // After the lines of a page table or a late-frame entry: the same in values.
    virtual void TimingTableWritten(const TimingTable& table) { (void)table; }
};

// The decode letter of request data: the record's charset letter with decoding on, else ' '.
char DecodeLetter(const NavigationRecord& record, bool decodeFlag);
// Request data as the trace shows it: unescaped and converted by the letter, one line per
// '&'-separated item.
std::string DecodedEntry(char letter, const std::string& escaped);

// BeforeNavigate2: the separator and the start line, when any of the bits 0x01-0x80 is set.
void WriteNavigationStart(std::uint32_t traceDescriptions, const NavigationRecord& record,
                          TraceOutput& out);
// BeforeNavigate2 of a navigation that goes on: the item lines of the bits 0x01-0x20.
void WriteRequestItems(std::uint32_t traceDescriptions, const NavigationRecord& record,
                       char decodeLetter, TraceOutput& out);

// NavigateComplete2, and a navigation that ended at its response: with bit 0x40 or 0x10000 the
// separator and the reception line, with bit 0x40 the requested and response URLs, with bit
// 0x10000 the status line; record may be none.
void WriteReceptionLines(std::uint32_t traceDescriptions, const std::string& url,
                         const NavigationRecord* record, TraceOutput& out);
// The status of the record as the status line and the waterfall's tool tip show it (CP932), and
// whether it failed (no response, or an HTTP status of 400 or more).
std::string StatusText(const NavigationRecord& record);
bool Failed(const NavigationRecord& record);

// DocumentComplete: the separator and the start line, when bit 0x80 or any of 0x100-0x2000 is
// set (written before the record is looked up).
void WriteContentStart(std::uint32_t traceDescriptions, const std::string& url, TraceOutput& out);
// DocumentComplete: the property lines of the laid-out document (no flush).
void WriteDocumentProperties(std::uint32_t traceDescriptions, const NavigationRecord& record,
                             HtmlDocument& document, char decodeLetter, TraceOutput& out);

// The timing table of a page whose top-level document is complete: heading rows, the page row,
// a row per frame of the document's frames collection (frames that cannot be matched leave a
// trace line instead), a "---" row for every record not yet listed and the most requests waiting
// at once. Marks the listed records and moves the sink's liveStart past the page.
void WritePageTable(BrowserEventSink& sink, NavigationRecord& page, HtmlDocument& document,
                    TraceOutput& out);
// The entry of a frame that completed after its page's table was written.
void WriteLateFrameEntry(const NavigationRecord& record, TraceOutput& out);

// A click on the element: position and keys, the element, and for the link or input it belongs
// to and its form their key properties. Flushes after the element line and at the end.
void WriteClickLines(HtmlEventObj& event, const std::shared_ptr<HtmlElement>& element,
                     TraceOutput& out);
