// Any order of browser events: the browser decides which of its frames navigates, with which URL,
// and when responses, documents, clicks, new windows and its own end arrive. The sink's
// bookkeeping must hold whatever comes: the records of the live page are its own, each holds its
// frame's dispatch until it completes and no two hold the same one, durations stay within a day,
// the waiting count within the list, a page table moves the live start within it, and records
// that someone still holds are detached once the sink lets them go.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/app/process_flags.h"
#include "core/platform/browser.h"
#include "core/platform/os.h"
#include "core/trace/browser_event_sink.h"
#include "core/trace/navigation_record.h"
#include "core/trace/trace_writing.h"

namespace {

// Plays a made-up browser against one BrowserEventSink, with the input read as a script of up to
// 64 steps. The fakes stand in for the OS, the page, its frames and new windows, and keep raw
// pointers to whoever is advised on them. LLVMFuzzerTestOneInput builds a page with four frames,
// connects the sink, and at each step moves the clock and delivers an event, clicks, writes a page
// table or connects again. CheckSink then tests the records after the step. At the end the sink is
// destroyed before the records kept aside and the documents are examined. A failed condition
// traps, which the fuzzer reports as a crash.
void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// The clock moves by what the input says, across midnight too; nothing else of the OS is used.
class ClockOs final : public Os {
public:
    // Stays in 0 to 86,399,999. There is no day count beside it, so passing midnight makes the
    // time go back while the date in LocalNow stays the same.
    std::int64_t msOfDay = 0;
    // The remainder drops whole days: 86,399,999 plus 2 gives 1, and a step of 90,000,000 from 0
    // gives 3,600,000, which is 01:00. The sum is formed in 64 bits, so it cannot overflow.
    void Advance(std::uint32_t ms) { msOfDay = (msOfDay + ms) % 86'400'000; }
    // Splits msOfDay into clock fields under a fixed date. For example 3,723,004 gives 1 hour, 2
    // minutes, 3 seconds and 4 milliseconds.
    LocalDateTime LocalNow() override {
        LocalDateTime t;
        t.year = 2004;
        t.month = 3;
        t.day = 15;
        t.hour = static_cast<std::uint16_t>(msOfDay / 3'600'000);
        t.minute = static_cast<std::uint16_t>(msOfDay / 60'000 % 60);
        t.second = static_cast<std::uint16_t>(msOfDay / 1000 % 60);
        t.millisecond = static_cast<std::uint16_t>(msOfDay % 1000);
        return t;
    }
    std::int64_t UtcNowSeconds() override { return 0; }
    std::int64_t LocalOffsetSeconds(std::int64_t) override { return 0; }
    PathStatus Stat(const std::string&) override { return {}; }
    bool MakeDirectory(const std::string&) override { return false; }
    std::string CurrentDirectory() override { return "/"; }
    bool ChangeDirectory(const std::string&) override { return false; }
    std::string FullPath(const std::string& path) override { return path; }
    // No output file can be opened here, so a run leaves nothing on disk whatever the sink tries
    // to write.
    std::unique_ptr<OutputFile> OpenOutput(const std::string&, OpenMode, bool) override {
        return nullptr;
    }
    std::optional<std::string> ReadFile(const std::string&) override { return std::nullopt; }
    bool RemoveFile(const std::string&) override { return false; }
    FileContents ReadRegularFile(const std::string&, std::size_t) override {
        return {ReadStatus::Missing, {}, {}};
    }
    bool RenameFile(const std::string&, const std::string&) override { return false; }
    std::string LastErrorText() override { return {}; }
};

// A link without a parent: a walk up through the ancestors ends at this element. Its anchor
// properties are present but left at their defaults.
class Element final : public HtmlElement {
public:
    std::optional<std::string> TagName() override { return "A"; }
    std::optional<std::string> Id() override { return "link"; }
    std::optional<std::string> ClassName() override { return std::nullopt; }
    std::optional<std::string> Title() override { return std::nullopt; }
    std::shared_ptr<HtmlElement> Parent() override { return nullptr; }
    std::optional<InputProperties> AsInput() override { return std::nullopt; }
    std::optional<AnchorProperties> AsAnchor() override { return AnchorProperties{}; }
    std::optional<FormProperties> AsForm() override { return std::nullopt; }
};

class ClickEvent final : public HtmlEventObj {
public:
    // Makes a new element at each call, so two calls give different objects and pointers to them
    // must not be compared.
    std::shared_ptr<HtmlElement> SrcElement() override { return std::make_shared<Element>(); }
    bool AltKey() override { return false; }
    bool CtrlKey() override { return false; }
    bool ShiftKey() override { return false; }
    std::int32_t KeyCode() override { return 0; }
    std::int32_t OffsetX() override { return 1; }
    std::int32_t OffsetY() override { return 2; }
};

class PageDocument;

class PageWindow final : public HtmlWindow {
public:
    std::optional<std::string> name;
    bool hasEvent = true;
    // Weak because the document owns its window through a shared_ptr. A strong pointer back would
    // form a cycle, and neither would ever be freed.
    std::weak_ptr<PageDocument> document;
    std::optional<std::string> Name() override { return name; }
    // With hasEvent false a click arrives without an event object, so the caller must cope with
    // null.
    std::shared_ptr<HtmlEventObj> Event() override {
        return hasEvent ? std::make_shared<ClickEvent>() : nullptr;
    }
    // Defined after PageDocument, because turning a pointer to it into a pointer to HtmlDocument
    // needs the complete class.
    std::shared_ptr<HtmlDocument> Document() override;
};

class PageFrames final : public FramesCollection {
public:
    std::vector<std::shared_ptr<HtmlWindow>> windows;
    std::int32_t Length() override { return static_cast<std::int32_t>(windows.size()); }
    // Null has two sources: an index outside the list, and an entry that the setup stored as null
    // for a frame whose window is not given out.
    std::shared_ptr<HtmlWindow> Item(std::int32_t index) override {
        return index >= 0 && index < Length() ? windows[static_cast<std::size_t>(index)] : nullptr;
    }
};

class PageDocument final : public HtmlDocument {
public:
    std::optional<std::string> url, charset;
    std::shared_ptr<PageWindow> window = std::make_shared<PageWindow>();
    std::shared_ptr<PageFrames> frames;
    // A raw pointer, not an owner. Whoever advised must call Unadvise before it is destroyed, or
    // the next Click would call into freed memory.
    DocumentEvents* advised = nullptr;
    // Starts at 1 because Advise returns 0 for a refusal.
    std::uint32_t nextCookie = 1;
    std::uint32_t cookie = 0;
    bool refuseAdvice = false;

    std::optional<std::string> Title() override { return "T"; }
    std::optional<std::string> Charset() override { return charset; }
    std::optional<std::string> Security() override { return std::nullopt; }
    std::optional<std::string> FileSize() override { return "1"; }
    std::optional<std::string> MimeType() override { return std::nullopt; }
    std::optional<std::string> FileUpdatedDate() override { return std::nullopt; }
    std::optional<std::string> Url() override { return url; }
    std::shared_ptr<HtmlWindow> ParentWindow() override { return window; }
    std::shared_ptr<FramesCollection> Frames() override { return frames; }
    // Takes one listener at a time: a second Advise without an Unadvise between them returns 0 and
    // leaves the first in place.
    std::uint32_t Advise(DocumentEvents& events) override {
        if (refuseAdvice || advised) return 0;
        advised = &events;
        // A new number for each advice makes a stale cookie useless. After advice 1 is given up
        // and advice 2 taken, Unadvise(1) returns false and the listener stays.
        cookie = nextCookie++;
        return cookie;
    }
    bool Unadvise(std::uint32_t given) override {
        if (!advised || given != cookie) return false;
        advised = nullptr;
        return true;
    }
    // A click in the page reaches whoever is advised.
    void Click() {
        if (advised) advised->DocumentClicked();
    }
};

std::shared_ptr<HtmlDocument> PageWindow::Document() { return document.lock(); }

// A frame: a dispatch that answers the web-browser interface with its document, or not.
class Frame final : public Dispatch {
public:
    // False makes this a dispatch that does not claim to be a web browser, though Document would
    // still answer.
    bool webBrowser = true;
    std::shared_ptr<PageDocument> document;
    bool IsWebBrowser() override { return webBrowser; }
    std::shared_ptr<HtmlDocument> Document() override { return document; }
};

class FakeBrowser final : public Browser {
public:
    std::shared_ptr<PageDocument> document;
    BrowserEvents* advised = nullptr;
    int quits = 0;
    std::shared_ptr<HtmlDocument> Document() override { return document; }
    // Unlike PageDocument, a new call replaces the listener and the cookie is the same each time,
    // so connecting again needs no Unadvise first.
    std::uint32_t Advise(BrowserEvents& events) override {
        advised = &events;
        return 7;
    }
    bool Unadvise(std::uint32_t cookie) override {
        if (cookie != 7 || !advised) return false;
        advised = nullptr;
        return true;
    }
    void SetVisible(bool) override {}
    void GoHome() override {}
    void Navigate2(const NavigateRequest&) override {}
    // Only counts the request. The quit event is not sent from here but comes as a step of its
    // own, so the browser may go on sending events after it was asked to close.
    void Quit() override { ++quits; }
    HarLog HarSnapshot() override { return {}; }
};

class Factory final : public BrowserFactory {
public:
    bool fail = false;
    // Shares ownership of the browsers handed out, so they live on after the sink lets go of them,
    // until the next input clears the list.
    std::vector<std::shared_ptr<FakeBrowser>> made;
    std::shared_ptr<Browser> CreateBrowser(std::string*) override {
        if (fail) return nullptr;
        made.push_back(std::make_shared<FakeBrowser>());
        return made.back();
    }
};

class NullOutput final : public TraceOutput {
public:
    void AppendTraceLine(const std::string&) override {}
    void FlushTrace() override {}
    void AppendResultLine(const std::string&) override {}
};

// The input is read in the order of these statements. Changing that order, or adding a read, gives
// saved inputs a different meaning.
std::shared_ptr<PageDocument> MakeDocument(FuzzedDataProvider& input, const std::string& url) {
    auto document = std::make_shared<PageDocument>();
    document->url = url;
    // Closes the link back from the window. It can only be set once the shared_ptr exists, and
    // without it the window's Document would return null.
    document->window->document = document;
    document->window->hasEvent = input.ConsumeBool();
    if (input.ConsumeBool()) document->window->name = "left";
    if (input.ConsumeBool()) document->charset = "shift_jis";
    document->refuseAdvice = input.ConsumeBool();
    return document;
}

void CheckSink(BrowserEventSink& sink) {
    // Equal to the size is allowed: it means that no record belongs to the live page, as in an
    // empty list.
    Check(sink.liveStart >= 0 && static_cast<std::size_t>(sink.liveStart) <= sink.records.size());
    Check(sink.maxWaiting >= 0 && static_cast<std::size_t>(sink.maxWaiting) <= sink.records.size());
    // Collects the dispatches of live records only. The records before liveStart may still hold
    // one that a live record holds too, which is not counted as a duplicate.
    std::set<const Dispatch*> held;
    for (std::size_t i = 0; i < sink.records.size(); ++i) {
        const NavigationRecord& record = *sink.records[i];
        Check(record.sink == &sink);
        Check(record.state >= kNavigationWaiting && record.state <= kNavigationComplete);
        if (record.state == kNavigationComplete) Check(!record.dispatch);
        // The upper bound is exclusive, one day in milliseconds. Since the clock can jump back
        // over midnight, a plain difference of two times could be negative, and this would catch
        // it.
        Check(record.transferMs >= 0 && record.transferMs < 86'400'000);
        Check(record.totalMs >= 0 && record.totalMs < 86'400'000);
        if (record.dispatch && i >= static_cast<std::size_t>(sink.liveStart))
            Check(held.insert(record.dispatch.get()).second);
        // A click sink comes with DocumentComplete, after the dispatch went, and goes before a
        // new navigation takes the record with its dispatch.
        if (record.clickSink) Check(!record.dispatch);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Static because SetOs and SetBrowserFactory are given their addresses, which must stay valid
    // beyond a single call.
    static ClockOs os;
    static Factory factory;
    SetOs(&os);
    SetBrowserFactory(&factory);
    os.msOfDay = input.ConsumeIntegralInRange<std::int64_t>(0, 86'399'999);
    // Drops the browsers made for the previous input, since the factory outlives the call.
    factory.made.clear();
    CloseSync = input.ConsumeBool() ? 1 : 0;
    // A global that step 9 changes. Setting it here keeps one input from depending on the one
    // before.
    clickTraceEnabled = 0;

    static const std::array<std::string, 4> kUrls = {"http://a/top.html", "http://a/left.html",
                                                     "file:///c/x.html", "/c/x.html"};
    // Draws 0 to 5: 0 to 3 lead to a second draw among the four known URLs, 4 gives no URL and 5
    // gives free text of up to 32 bytes. The known ones are favoured so that events often agree on
    // a URL.
    auto url = [&]() -> std::optional<std::string> {
        switch (input.ConsumeIntegralInRange(0, 5)) {
            case 4:
                return std::nullopt;
            case 5:
                return input.ConsumeRandomLengthString(32);
            default:
                return kUrls[input.ConsumeIntegralInRange<std::size_t>(0, 3)];
        }
    };

    auto browser = std::make_shared<FakeBrowser>();
    browser->document = MakeDocument(input, kUrls[0]);
    std::array<std::shared_ptr<Frame>, 4> frames;
    for (std::shared_ptr<Frame>& frame : frames) {
        frame = std::make_shared<Frame>();
        frame->document =
            MakeDocument(input, kUrls[input.ConsumeIntegralInRange<std::size_t>(0, 3)]);
    }
    // The last frame is the dispatch that is no web browser. It is also left out of the page's
    // frames collection below, which covers only the first three.
    frames[3]->webBrowser = false;
    browser->document->frames = std::make_shared<PageFrames>();
    for (std::size_t i = 0; i < 3; ++i) {
        if (input.ConsumeBool())
            browser->document->frames->windows.push_back(frames[i]->document->window);
        else
            browser->document->frames->windows.push_back(nullptr);
    }

    // Holds records past the life of the sink, so that their detached state can be checked at the
    // end.
    std::vector<std::shared_ptr<NavigationRecord>> kept;
    // Held by pointer so that it can be destroyed before the final checks, while the browser and
    // frames still exist.
    auto sink = std::make_unique<BrowserEventSink>();
    sink->Connect(browser);
    int connects = 1;

    // 0 to 3 pick a frame, 4 the browser itself, which stands for the top-level page, and 5 no
    // dispatch at all.
    auto dispatch = [&]() -> std::shared_ptr<Dispatch> {
        const int which = input.ConsumeIntegralInRange(0, 5);
        if (which == 4) return browser;
        if (which == 5) return nullptr;
        return frames[static_cast<std::size_t>(which)];
    };
    // Finds the page behind a dispatch by comparing pointers. A null dispatch matches nothing and
    // gives null.
    auto document = [&](const std::shared_ptr<Dispatch>& d) -> PageDocument* {
        if (d == browser) return browser->document.get();
        for (const std::shared_ptr<Frame>& frame : frames)
            if (d == frame) return frame->document.get();
        return nullptr;
    };

    // The browser delivers events only to the sink advised on it.
    auto deliver = [&](const BrowserEvent& event) {
        // Keeps its default values when the sink is not advised and the event is dropped. Steps
        // that check an effect of the event must therefore test the advice first.
        BrowserEventAnswer answer;
        if (browser->advised == sink.get()) DeliverBrowserEvent(*sink, event, answer);
        return answer;
    };

    // The step limit bounds the run time. When the input runs out within a step, the remaining
    // reads give their lowest values, so the step still finishes.
    for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
        // Up to 25 hours, so a single step can pass midnight and also last longer than a whole
        // day.
        os.Advance(input.ConsumeIntegralInRange<std::uint32_t>(0, 90'000'000));
        // The three main navigation events have two numbers each, which makes them twice as likely
        // as the other steps.
        switch (input.ConsumeIntegralInRange(0, 11)) {
            case 0:
            case 1: {
                BeforeNavigate2Event event;
                event.dispatch = dispatch();
                event.url = url();
                event.flags = input.ConsumeIntegral<std::int32_t>();
                if (input.ConsumeBool()) event.targetFrameName = input.ConsumeRandomLengthString(8);
                if (input.ConsumeBool()) event.postData = input.ConsumeRandomLengthString(16);
                if (input.ConsumeBool()) event.headers = "Referer: http://a/\r\n";
                deliver(std::move(event));
                break;
            }
            case 2:
            case 3: {
                NavigateComplete2Event event;
                event.dispatch = dispatch();
                // Drawn apart from the URL given before the navigation, so the two may differ, as
                // after a redirect, or the event may come with no navigation before it.
                event.url = url();
                deliver(std::move(event));
                break;
            }
            case 4:
            case 5: {
                DocumentCompleteEvent event;
                event.dispatch = dispatch();
                event.url = url();
                if (event.dispatch) {
                    // The document of the frame: a click sink may attach to it.
                    if (PageDocument* d = document(event.dispatch)) d->url = event.url;
                }
                deliver(std::move(event));
                break;
            }
            case 6: {
                // A click in one of the documents; a record that a click reached stays held.
                const int which = input.ConsumeIntegralInRange(0, 4);
                PageDocument* d = which == 4
                                      ? browser->document.get()
                                      : frames[static_cast<std::size_t>(which)]->document.get();
                // Does nothing unless someone is advised on this document.
                d->Click();
                break;
            }
            case 7:
                // Read before the test for advice, so this step takes the same input whether or
                // not the event can be delivered.
                factory.fail = input.ConsumeBool();
                if (browser->advised != sink.get()) break;
                {
                    const BrowserEventAnswer answer = deliver(NewWindow2Event{});
                    // Exactly one of the two must hold: a window is handed over, or the opening is
                    // cancelled. When the factory fails there is no window, so cancel must be set.
                    Check(answer.cancel == !answer.window);
                }
                break;
            case 8:
                if (browser->advised != sink.get()) break;
                deliver(BrowserQuitEvent{});
                // The sink must let go at once, within the delivery, not only in its destructor.
                Check(!sink->browser && sink->records.empty());
                break;
            case 9:
                clickTraceEnabled = input.ConsumeBool() ? 1 : 0;
                // Guards the range below: with an empty list, size() - 1 would wrap round to the
                // largest value.
                if (!sink->records.empty())
                    kept.push_back(sink->records[input.ConsumeIntegralInRange<std::size_t>(
                        0, sink->records.size() - 1)]);
                break;
            case 10:
                // The page table of a complete top-level record, as the trace writes it.
                for (const std::shared_ptr<NavigationRecord>& r : sink->records) {
                    // Only the first record that fits is used. The break below leaves the loop
                    // right after the table is written, so the loop does not go on over a list
                    // that the call may have changed.
                    if (r->topLevel && r->state == kNavigationComplete) {
                        NullOutput out;
                        WritePageTable(*sink, *r, *browser->document, out);
                        break;
                    }
                }
                break;
            case 11:
                if (input.ConsumeBool()) {
                    sink->Connect(browser);
                    // Raises the limit on quits checked after the step, as a new connection may be
                    // asked to close once more.
                    ++connects;
                } else {
                    // The events that carry a text or a number, without a dispatch of
                    // their own unless the page has one.
                    const std::string text = input.ConsumeRandomLengthString(8);
                    // The full range, negative numbers included, so counts and statuses that no
                    // real browser would send are tried too.
                    const std::int32_t number = input.ConsumeIntegral<std::int32_t>();
                    switch (input.ConsumeIntegralInRange(0, 4)) {
                        case 0:
                            deliver(TitleChangeEvent{text});
                            break;
                        case 1:
                            deliver(NavigationsLeftOutEvent{number});
                            break;
                        case 2:
                            deliver(RendererGoneEvent{});
                            break;
                        case 3: {
                            NavigateErrorEvent event;
                            event.dispatch = dispatch();
                            event.url = url();
                            event.httpStatus = number;
                            event.reason = text;
                            deliver(std::move(event));
                            break;
                        }
                        default: {
                            NavigationEndedEvent event;
                            event.dispatch = dispatch();
                            event.url = url();
                            event.httpStatus = number;
                            event.statusText = text;
                            // An odd number means a download, an even one no content. A negative
                            // odd number counts as odd too: -3 % 2 is -1, which is not zero.
                            event.why =
                                number % 2 ? kNavigationEndDownload : kNavigationEndNoContent;
                            deliver(std::move(event));
                            break;
                        }
                    }
                }
                break;
        }
        // Runs after each step, also when no event was delivered, so a broken rule shows up at the
        // step that broke it.
        CheckSink(*sink);
        // The browser is asked to close at most once for each time it was connected.
        Check(browser->quits <= connects);
    }

    // Must come before the checks below, which look at what the destructor leaves behind.
    sink.reset();
    // Covers records that left the sink's list earlier, for example on a quit, as well as those it
    // held to the end. The same record may be in the list twice, which does no harm.
    for (const std::shared_ptr<NavigationRecord>& record : kept) {
        Check(record->sink == nullptr && !record->dispatch && !record->clickSink);
    }
    // Every document the sink advised is free again.
    Check(!browser->document->advised);
    // Includes the frame that is no web browser. A listener left here would be a pointer to the
    // destroyed sink.
    for (const std::shared_ptr<Frame>& frame : frames) Check(!frame->document->advised);
    return 0;
}
