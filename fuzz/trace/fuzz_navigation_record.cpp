// Any bytes as what the browser reports about one navigation: the requested URL (CP932, as the
// sink keeps it), the cookie string the store holds for it and the document's properties (UTF-8,
// as the port speaks, valid or not), the headers and the POST body. FillDetails must pick the
// charset letter and the URL arguments out of them, and the trace lines written from the record,
// the document and a click on one of its elements must be built without fault, a line of its own
// for each '&'-separated item of request data.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/cp932.h"
#include "platform/browser.h"
#include "platform/cookie_store.h"
#include "trace/navigation_record.h"
#include "trace/trace_writing.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

std::optional<std::string> MaybeText(FuzzedDataProvider& input) {
    if (!input.ConsumeBool()) return std::nullopt;
    return input.ConsumeRandomLengthString(256);
}

class Store final : public CookieStore {
public:
    std::optional<std::string> held;
    std::optional<std::string> GetCookie(const std::string&) override { return held; }
    bool SetCookie(const std::string&, const std::string&, const std::string&) override {
        return false;
    }
};

class Window final : public HtmlWindow {
public:
    std::optional<std::string> name;
    std::optional<std::string> Name() override { return name; }
    std::shared_ptr<HtmlEventObj> Event() override { return nullptr; }
    std::shared_ptr<HtmlDocument> Document() override { return nullptr; }
};

class Document final : public HtmlDocument {
public:
    std::optional<std::string> title, charset, security, fileSize, mimeType, updated, url;
    std::shared_ptr<Window> window;
    std::optional<std::string> Title() override { return title; }
    std::optional<std::string> Charset() override { return charset; }
    std::optional<std::string> Security() override { return security; }
    std::optional<std::string> FileSize() override { return fileSize; }
    std::optional<std::string> MimeType() override { return mimeType; }
    std::optional<std::string> FileUpdatedDate() override { return updated; }
    std::optional<std::string> Url() override { return url; }
    std::shared_ptr<HtmlWindow> ParentWindow() override { return window; }
    std::shared_ptr<FramesCollection> Frames() override { return nullptr; }
    std::uint32_t Advise(DocumentEvents&) override { return 0; }
    bool Unadvise(std::uint32_t) override { return false; }
};

class Element final : public HtmlElement {
public:
    std::optional<std::string> tag, id, className, title;
    std::shared_ptr<HtmlElement> parent;
    std::optional<InputProperties> input;
    std::optional<AnchorProperties> anchor;
    std::optional<FormProperties> form;
    std::optional<std::string> TagName() override { return tag; }
    std::optional<std::string> Id() override { return id; }
    std::optional<std::string> ClassName() override { return className; }
    std::optional<std::string> Title() override { return title; }
    std::shared_ptr<HtmlElement> Parent() override { return parent; }
    std::optional<InputProperties> AsInput() override { return input; }
    std::optional<AnchorProperties> AsAnchor() override { return anchor; }
    std::optional<FormProperties> AsForm() override { return form; }
};

class Click final : public HtmlEventObj {
public:
    std::shared_ptr<HtmlElement> element;
    bool alt = false, ctrl = false, shift = false;
    std::int32_t keyCode = 0, x = 0, y = 0;
    std::shared_ptr<HtmlElement> SrcElement() override { return element; }
    bool AltKey() override { return alt; }
    bool CtrlKey() override { return ctrl; }
    bool ShiftKey() override { return shift; }
    std::int32_t KeyCode() override { return keyCode; }
    std::int32_t OffsetX() override { return x; }
    std::int32_t OffsetY() override { return y; }
};

class Output final : public TraceOutput {
public:
    std::vector<std::string> lines;
    void AppendTraceLine(const std::string& line) override { lines.push_back(line); }
    void FlushTrace() override {}
    void AppendResultLine(const std::string& line) override { lines.push_back(line); }
};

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
    static Store store;
    SetCookieStore(&store);

    NavigationRecord record(nullptr, nullptr);
    record.url = input.ConsumeRandomLengthString(512);
    record.topLevel = input.ConsumeBool() ? 1 : 0;
    record.targetFrame = input.ConsumeRandomLengthString(64);
    record.headers = input.ConsumeRandomLengthString(256);
    record.postData = input.ConsumeRandomLengthString(512);
    record.charset = input.ConsumeIntegral<char>();
    store.held = MaybeText(input);

    std::shared_ptr<Document> document;
    if (input.ConsumeBool()) {
        document = std::make_shared<Document>();
        document->title = MaybeText(input);
        document->charset = MaybeText(input);
        document->security = MaybeText(input);
        document->fileSize = MaybeText(input);
        document->mimeType = MaybeText(input);
        document->updated = MaybeText(input);
        document->url = MaybeText(input);
        if (input.ConsumeBool()) {
            document->window = std::make_shared<Window>();
            document->window->name = MaybeText(input);
        }
    }
    const char before = record.charset;
    record.FillDetails(document);

    const std::size_t question = record.url.find('?');
    Check(record.urlArguments ==
          (question == std::string::npos ? std::string() : record.url.substr(question + 1)));
    Check(record.cookies ==
          (!record.url.empty() && store.held ? Utf8ToCp932(*store.held) : std::string()));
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
    for (const std::string* escaped : {&record.postData, &record.urlArguments, &record.cookies})
        if (escaped->find('%') == std::string::npos)
            Check(Count(DecodedEntry(letter, *escaped), "\r\n") >= Count(*escaped, "&"));

    // A click on an element a few levels below its ancestors.
    std::shared_ptr<Element> element;
    for (int depth = input.ConsumeIntegralInRange(1, 6); depth > 0; --depth) {
        auto next = std::make_shared<Element>();
        next->parent = element;
        next->tag = Tag(input);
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
    Click click;
    click.element = element;
    click.alt = input.ConsumeBool();
    click.ctrl = input.ConsumeBool();
    click.shift = input.ConsumeBool();
    click.keyCode = input.ConsumeIntegral<std::int32_t>();
    click.x = input.ConsumeIntegral<std::int32_t>();
    click.y = input.ConsumeIntegral<std::int32_t>();
    WriteClickLines(click, element, out);

    SetCookieStore(nullptr);
    return 0;
}
