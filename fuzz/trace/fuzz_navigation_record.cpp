// Any bytes as what the browser reports about one navigation: the requested URL (CP932, as the
// sink keeps it), the cookie string the store holds for it and the document's properties (UTF-8,
// as the port speaks, valid or not), the headers and the POST body. FillDetails must pick the
// charset letter and the URL arguments out of them, and the trace lines written from the record,
// the document and a click on one of its elements must be built without fault, a line of its own
// for each '&'-separated item of request data.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/cp932.h"
#include "core/codec/escaped_text.h"
#include "core/platform/browser.h"
#include "core/platform/cookie_store.h"
#include "core/trace/navigation_record.h"
#include "core/trace/trace_lines.h"
#include "core/trace/trace_writing.h"
#include "fakes/fake_browser.h"
#include "fakes/fake_cookie_store.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// The texts that pages make long (URL with its arguments, POST body, cookie string, title) may be
// as long as an input is, so that decoding and conversion cross the codec's chunks and staging
// buffer; other texts stay short.
constexpr std::size_t kLongMax = 1 << 17;

std::optional<std::string> MaybeText(FuzzedDataProvider& input, std::size_t max = 256) {
    if (!input.ConsumeBool()) return std::nullopt;
    return input.ConsumeRandomLengthString(max);
}

class Output final : public TraceOutput {
public:
    std::vector<std::string> lines;
    void AppendTraceLine(const std::string& line) override { lines.push_back(line); }
    void FlushTrace() override {}
    void AppendResultLine(const std::string& line) override { lines.push_back(line); }
};

// No line of decoded request data (split at every CR and LF, as readers split it) begins like a
// line of the program's own: a heading's '[' or '<', the separator, "DEBUG :" or an item name.
bool NoLineLikeOwn(const std::string& shown) {
    static const std::string heads[] = {"[",
                                        "<",
                                        "----------",
                                        "DEBUG :",
                                        "DocTitle=",
                                        "TargetFrame=",
                                        "Size=",
                                        "Security=",
                                        "MIME Type=",
                                        "Input : Name=",
                                        "Form : Name=",
                                        "\xBD\xC3\xB0\xC0\xBD=" /* ｽﾃｰﾀｽ= */};
    for (std::size_t start = 0; start <= shown.size();) {
        const std::size_t end = std::min(shown.find_first_of("\r\n", start), shown.size());
        const std::string_view line(shown.data() + start, end - start);
        for (const std::string& head : heads)
            if (line.substr(0, head.size()) == head) return false;
        start = end + 1;
    }
    return true;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Tags that send the click lines down their link, input and form branches.
std::optional<std::string> Tag(FuzzedDataProvider& input) {
    static const char* const kTags[] = {"A", "a", "INPUT", "input", "IMAGE", "FORM", "form", "DIV"};
    if (input.ConsumeBool()) return kTags[input.ConsumeIntegralInRange<std::size_t>(0, 7)];
    return MaybeText(input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    FakeCookieStore store;

    NavigationRecord record(nullptr, nullptr);
    record.url = input.ConsumeRandomLengthString(kLongMax);
    record.topLevel = input.ConsumeBool() ? 1 : 0;
    record.targetFrame = input.ConsumeRandomLengthString(64);
    record.headers = input.ConsumeRandomLengthString(256);
    record.postData = input.ConsumeRandomLengthString(kLongMax);
    record.charset = input.ConsumeIntegral<char>();
    const std::optional<std::string> held = MaybeText(input, kLongMax);
    if (held) store.SetCookieString(Cp932ToUtf8(record.url), *held);

    std::shared_ptr<FakeDocument> document;
    if (input.ConsumeBool()) {
        document = std::make_shared<FakeDocument>();
        document->title = MaybeText(input, kLongMax);
        document->charset = MaybeText(input);
        document->security = MaybeText(input);
        document->fileSize = MaybeText(input);
        document->mimeType = MaybeText(input);
        document->fileUpdatedDate = MaybeText(input);
        document->url = MaybeText(input);
        document->hasParentWindow = input.ConsumeBool();
        if (document->hasParentWindow) document->Window().name = MaybeText(input);
    }
    const char before = record.charset;
    record.FillDetails(document);

    const std::size_t question = record.url.find('?');
    Check(record.urlArguments ==
          (question == std::string::npos ? std::string() : record.url.substr(question + 1)));
    Check(record.cookies == (!record.url.empty() && held ? Utf8ToCp932(*held) : std::string()));
    if (!document) {
        Check(record.charset == before && record.title.empty() && record.security.empty());
    } else {
        const std::string charset = document->charset ? Utf8ToCp932(*document->charset) : "";
        Check(record.charset ==
              CharsetLetterFor(!charset.empty() ? std::string_view(charset) : record.url));
        Check(std::string_view(" SUEJ").find(record.charset) != std::string_view::npos);
        Check(record.title == (document->title ? Utf8ToCp932(*document->title) : ""));
    }

    const std::uint32_t traceDescriptions = input.ConsumeIntegral<std::uint16_t>();
    const char letter = DecodeLetter(record, input.ConsumeBool());
    Output out;
    WriteNavigationStart(traceDescriptions, record, out);
    WriteRequestItems(traceDescriptions, record, letter, out);
    if (document) WriteDocumentProperties(traceDescriptions, record, *document, letter, out);
    // Without escapes (which may swallow an '&') every '&' starts a new line of the entry.
    for (const std::string* escaped : {&record.postData, &record.urlArguments, &record.cookies}) {
        if (escaped->find('%') == std::string::npos)
            Check(Count(DecodedEntry(letter, *escaped), "\r\n") >= Count(*escaped, "&"));
        Check(NoLineLikeOwn(trace_lines::DecodedLines(DecodedEntry(letter, *escaped))));
    }

    // A click on an element a few levels below its ancestors.
    std::shared_ptr<FakeElement> element;
    for (int depth = input.ConsumeIntegralInRange(1, 6); depth > 0; --depth) {
        auto next = std::make_shared<FakeElement>();
        next->parent = element;
        next->tagName = Tag(input);
        next->id = MaybeText(input);
        next->className = MaybeText(input);
        next->title = MaybeText(input);
        if (input.ConsumeBool()) next->input = InputProperties{MaybeText(input), MaybeText(input)};
        if (input.ConsumeBool())
            next->anchor = AnchorProperties{MaybeText(input), MaybeText(input), MaybeText(input)};
        if (input.ConsumeBool())
            next->form = FormProperties{MaybeText(input), MaybeText(input), MaybeText(input)};
        element = next;
    }
    FakeEventObj click;
    click.srcElement = element;
    click.altKey = input.ConsumeBool();
    click.ctrlKey = input.ConsumeBool();
    click.shiftKey = input.ConsumeBool();
    click.keyCode = input.ConsumeIntegral<std::int32_t>();
    click.offsetX = input.ConsumeIntegral<std::int32_t>();
    click.offsetY = input.ConsumeIntegral<std::int32_t>();
    WriteClickLines(click, element, out);
    return 0;
}
