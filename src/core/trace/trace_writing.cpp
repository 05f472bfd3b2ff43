#include "core/trace/trace_writing.h"

#include <optional>
#include <vector>

#include "core/app/settings_bits.h"
#include "core/codec/cp932.h"
#include "core/codec/escaped_text.h"
#include "core/trace/browser_event_sink.h"
#include "core/trace/navigation_record.h"
#include "core/trace/trace_lines.h"

namespace {

// A document-model text in CP932; a property that the object does not give is empty.
std::string Text(const std::optional<std::string>& utf8) {
    return utf8 ? Utf8ToCp932(*utf8) : std::string();
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The page whose table a late frame's entry follows: the newest top-level record of the frame's
// list that a table has shown. none when the frame is off its list.
const NavigationRecord* ListedPageOf(const NavigationRecord& record) {
    if (!record.sink) return nullptr;
    const auto& records = record.sink->records;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if ((*it)->topLevel != 0 && (*it)->listed != 0) return it->get();
    }
    return nullptr;
}

std::uintptr_t PageId(const NavigationRecord& page) {
    return reinterpret_cast<std::uintptr_t>(&page);
}

// A record's row followed by its response and laid-out URLs when it has them; the row's values
// go into the table, with its start after the page's request.
void WriteRecordRows(const NavigationRecord& record, TimingRow::Place place,
                     std::int32_t frameIndex, const NavigationRecord* page, TimingTable& table,
                     TraceOutput& out) {
    TimingRow row{
        place,
        frameIndex,
        record.state,
        record.totalMs,
        record.transferMs,
        record.url,
        record.receivedUrl,
        record.completedUrl,
        page ? record.StartedAfterMs(*page) : 0,
        Failed(record),
        record.httpStatus != 0 || !record.failure.empty() ? StatusText(record) : std::string()};
    out.AppendResultLine(TimingRowText(row));
    if (!record.receivedUrl.empty())
        out.AppendResultLine(trace_lines::ReceivedUrlRow(record.receivedUrl));
    if (!record.completedUrl.empty())
        out.AppendResultLine(trace_lines::CompletedUrlRow(record.completedUrl));
    table.rows.push_back(std::move(row));
}

void WriteDecoded(const std::string& heading, char letter, const std::string& escaped,
                  TraceOutput& out) {
    out.AppendTraceLine(heading);
    out.AppendTraceLine(trace_lines::DecodedLines(DecodedEntry(letter, escaped)));
}

}  // namespace

std::string TimingRowText(const TimingRow& row) {
    const std::string& state = StateLetterOf(row.state);
    switch (row.place) {
        case TimingRow::Place::Page:
            return trace_lines::PageRow(state, row.totalMs, row.transferMs, row.url);
        case TimingRow::Place::Frame:
            return trace_lines::FrameRow(row.frameIndex, state, row.totalMs, row.transferMs,
                                         row.url);
        case TimingRow::Place::Unlisted:
            return trace_lines::UnlistedRow(state, row.totalMs, row.transferMs, row.url);
        case TimingRow::Place::LateFrame:
            break;
    }
    return trace_lines::LateFrameRow(state, row.totalMs, row.transferMs, row.url);
}

char DecodeLetter(const NavigationRecord& record, bool decodeFlag) {
    return decodeFlag ? record.charset : ' ';
}

std::string DecodedEntry(char letter, const std::string& escaped) {
    std::string decoded;
    DecodeEscapedText(letter, false, escaped, decoded);
    return decoded;
}

void WriteNavigationStart(std::uint32_t traceDescriptions, const NavigationRecord& record,
                          TraceOutput& out) {
    if ((traceDescriptions & 0xFFu) == 0) return;
    out.AppendTraceLine(trace_lines::Separator());
    out.AppendTraceLine(trace_lines::NavigationStart(record.topLevel != 0, record.url));
}

void WriteRequestItems(std::uint32_t traceDescriptions, const NavigationRecord& record,
                       char decodeLetter, TraceOutput& out) {
    using namespace trace_bits;
    if (traceDescriptions & kTitle) out.AppendTraceLine(trace_lines::DocTitle(record.title));
    if (traceDescriptions & kTargetFrame)
        out.AppendTraceLine(trace_lines::TargetFrame(record.targetFrame));
    if ((traceDescriptions & kHeaders) && !record.headers.empty()) {
        out.AppendTraceLine(trace_lines::HeaderHeading());
        out.AppendTraceLine(trace_lines::HeaderLines(record.headers));
    }
    if ((traceDescriptions & kPostData) && !record.postData.empty())
        WriteDecoded(trace_lines::PostDataHeading(decodeLetter), decodeLetter, record.postData,
                     out);
    if ((traceDescriptions & kPostData) && record.postDataUnavailable)
        out.AppendTraceLine(trace_lines::PostDataUnavailable(record.postData.empty()));
    if ((traceDescriptions & kUrlArguments) && !record.urlArguments.empty())
        WriteDecoded(trace_lines::UrlArgumentsHeading(decodeLetter), decodeLetter,
                     record.urlArguments, out);
    if ((traceDescriptions & kCookies) && !record.cookies.empty())
        WriteDecoded(trace_lines::CookieHeading(decodeLetter), decodeLetter, record.cookies, out);
}

void WriteReceptionLines(std::uint32_t traceDescriptions, const std::string& url,
                         const NavigationRecord* record, TraceOutput& out) {
    if ((traceDescriptions & (trace_bits::kReceived | trace_bits::kStatus)) == 0) return;
    out.AppendTraceLine(trace_lines::Separator());
    out.AppendTraceLine(trace_lines::Received(url));
    if (record && (traceDescriptions & trace_bits::kReceived)) {
        if (record->url != url) out.AppendTraceLine(trace_lines::ReceivedRequestedUrl(record->url));
        if (!record->receivedUrl.empty())
            out.AppendTraceLine(trace_lines::ReceivedResponseUrl(record->receivedUrl));
    }
    if (traceDescriptions & trace_bits::kStatus) {
        out.AppendTraceLine(record ? trace_lines::Status(record->httpStatus, record->statusText,
                                                         record->failure, record->ended)
                                   : trace_lines::Status(0, {}, {}, 0));
    }
}

std::string StatusText(const NavigationRecord& record) {
    // The value of the status line, without its name.
    const std::string line =
        trace_lines::Status(record.httpStatus, record.statusText, record.failure, record.ended);
    return line.substr(trace_lines::Status(0, {}, {}, 0).size());
}

bool Failed(const NavigationRecord& record) {
    return record.httpStatus >= 400 || (record.httpStatus == 0 && !record.failure.empty());
}

void WriteContentStart(std::uint32_t traceDescriptions, const std::string& url, TraceOutput& out) {
    if ((traceDescriptions & (trace_bits::kDocumentTitle | 0x3F00u)) == 0) return;
    out.AppendTraceLine(trace_lines::Separator());
    out.AppendTraceLine(trace_lines::ContentComplete(url));
}

void WriteDocumentProperties(std::uint32_t traceDescriptions, const NavigationRecord& record,
                             HtmlDocument& document, char decodeLetter, TraceOutput& out) {
    using namespace trace_bits;
    if (traceDescriptions & kDocumentTitle)
        out.AppendTraceLine(trace_lines::DocTitle(record.title));
    if (traceDescriptions & kDocumentSize)
        out.AppendTraceLine(trace_lines::Size(Text(document.FileSize())));
    if (traceDescriptions & kDocumentEncoding)
        out.AppendTraceLine(trace_lines::Charset(Text(document.Charset())));
    if (traceDescriptions & kDocumentSecurity)
        out.AppendTraceLine(trace_lines::Security(record.security));
    if ((traceDescriptions & kDocumentCookies) && !record.cookies.empty())
        WriteDecoded(trace_lines::CookieHeading(decodeLetter), decodeLetter, record.cookies, out);
    if (traceDescriptions & kDocumentMimeType)
        out.AppendTraceLine(trace_lines::MimeType(Text(document.MimeType())));
    if (traceDescriptions & kDocumentLastModified)
        out.AppendTraceLine(trace_lines::Updated(Text(document.FileUpdatedDate())));
}

void WritePageTable(BrowserEventSink& sink, NavigationRecord& page, HtmlDocument& document,
                    TraceOutput& out) {
    page.listed = 1;
    TimingTable table;
    table.page = PageId(page);
    out.AppendResultLine(trace_lines::TableTop());
    out.AppendResultLine(trace_lines::TableColumns());
    out.AppendResultLine(trace_lines::TableRule());
    WriteRecordRows(page, TimingRow::Place::Page, -1, &page, table, out);

    std::shared_ptr<FramesCollection> frames = document.Frames();
    const std::int32_t length = frames ? frames->Length() : 0;
    for (std::int32_t i = 0; i < length; ++i) {
        std::shared_ptr<HtmlWindow> window = frames->Item(i);
        if (!window) continue;  // an item that is not a window
        std::shared_ptr<HtmlDocument> frameDocument = window->Document();
        if (!frameDocument) {
            out.AppendTraceLine(trace_lines::FrameDocumentUnreachable(i));
            out.FlushTrace();
            continue;
        }
        std::shared_ptr<NavigationRecord> record = sink.FindRecordByUrl(Text(frameDocument->Url()));
        if (!record) {
            out.AppendTraceLine(trace_lines::FrameUrlUnmatched(i));
            continue;
        }
        record->listed = 1;
        WriteRecordRows(*record, TimingRow::Place::Frame, i, &page, table, out);
    }

    // Every record of the list, those of pages reported before included. A copy, so that the
    // rows stay consistent whatever the output does.
    const std::vector<std::shared_ptr<NavigationRecord>> records = sink.records;
    for (const std::shared_ptr<NavigationRecord>& record : records) {
        if (record->listed) continue;
        WriteRecordRows(*record, TimingRow::Place::Unlisted, -1, &page, table, out);
    }
    out.AppendResultLine(trace_lines::MaxWaitingRow(sink.maxWaiting));
    table.maxWaiting = sink.maxWaiting;
    sink.liveStart = static_cast<std::int32_t>(sink.records.size());
    out.TimingTableWritten(table);
}

void WriteLateFrameEntry(const NavigationRecord& record, TraceOutput& out) {
    TimingTable table;
    const NavigationRecord* page = ListedPageOf(record);
    table.page = page ? PageId(*page) : 0;
    table.startsKnown = page != nullptr;
    out.AppendResultLine(trace_lines::LateFrameSeparator());
    WriteRecordRows(record, TimingRow::Place::LateFrame, -1, page, table, out);
    out.TimingTableWritten(table);
}

void WriteClickLines(HtmlEventObj& event, const std::shared_ptr<HtmlElement>& element,
                     TraceOutput& out) {
    out.AppendTraceLine(trace_lines::Separator());
    out.AppendTraceLine(trace_lines::Click(event.OffsetX(), event.OffsetY(), event.ShiftKey(),
                                           event.CtrlKey(), event.AltKey(), event.KeyCode()));
    out.AppendTraceLine(trace_lines::ClickElement(Text(element->TagName()), Text(element->Id()),
                                                  Text(element->ClassName()),
                                                  Text(element->Title())));

    // Up from the clicked element: the first link, input or image is the target, the first form
    // the form; once a target is known the walk ends at a form.
    std::shared_ptr<HtmlElement> target, form;
    std::string targetTag;
    for (std::shared_ptr<HtmlElement> e = element; e; e = e->Parent()) {
        const std::string tag = Upper(Text(e->TagName()));
        if (!target && (tag == "A" || tag == "INPUT" || tag == "IMAGE")) {
            target = e;
            targetTag = tag;
        }
        if (tag == "FORM") {
            if (!form) form = e;
            if (target) break;
        }
    }
    out.FlushTrace();
    if (!target) return;

    if (targetTag == "INPUT") {
        if (std::optional<InputProperties> input = target->AsInput())
            out.AppendTraceLine(trace_lines::Input(Text(input->name), Text(input->type)));
    } else if (std::optional<AnchorProperties> anchor = target->AsAnchor()) {
        out.AppendTraceLine(
            trace_lines::Anchor(Text(anchor->href), Text(anchor->name), Text(anchor->target)));
    }
    if (form) {
        if (std::optional<FormProperties> properties = form->AsForm())
            out.AppendTraceLine(trace_lines::Form(Text(properties->name), Text(properties->action),
                                                  Text(properties->method)));
    }
    out.FlushTrace();
}
