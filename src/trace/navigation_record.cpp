#include "trace/navigation_record.h"

#include <utility>

#include "codec/cp932.h"
#include "platform/cookie_store.h"
#include "trace/browser_event_sink.h"
#include "trace/document_click_sink.h"

namespace {

// Works byte by byte, so it may also alter the second byte of a CP932 character; the result
// therefore serves for searching only and is not kept.
std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// Ranges from 0 to 86,399,999 for a valid time, so adding another day still fits 32 bits.
std::int32_t MillisecondOfDay(const LocalDateTime& t) {
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

constexpr std::int32_t kMillisecondsPerDay = 86'400'000;

}  // namespace

char CharsetLetterFor(std::string_view text) {
    const std::string upper = UpperAscii(text);
    if (upper.find("SHIFT") != std::string::npos) return 'S';
    if (upper.find("UTF") != std::string::npos) return 'U';
    if (upper.find("EUC") != std::string::npos) return 'E';
    if (upper.find("2022") != std::string::npos) return 'J';
    return ' ';
}

NavigationRecord::NavigationRecord(BrowserEventSink* ownerSink,
                                   std::shared_ptr<Dispatch> eventDispatch)
    : dispatch(std::move(eventDispatch)), sink(ownerSink) {}

NavigationRecord::~NavigationRecord() {
    // The base operation: a derived record is already gone here.
    NavigationRecord::DetachClickSink();
}

void NavigationRecord::Reset() {
    charset = ' ';
    dispatch.reset();
    sink = nullptr;
    topLevel = 0;
    state = kNavigationWaiting;
    transferMs = 0;
    totalMs = 0;
    listed = 0;
    // Disconnect before letting go: a click being delivered keeps the sink object alive.
    if (clickSink) clickSink->Disconnect();
    clickSink.reset();
}

void NavigationRecord::AttachClickSink(const std::shared_ptr<HtmlDocument>& document) {
    // The old click sink goes first, so a record without an owner or a call without a document
    // ends with none.
    if (clickSink) {
        clickSink->Disconnect();
        clickSink.reset();
    }
    if (!sink || !document) return;
    clickSink = sink->CreateClickSink(*this);
    if (clickSink) clickSink->Connect(document);
}

void NavigationRecord::DetachClickSink() {
    if (clickSink) {
        clickSink->Disconnect();
        clickSink.reset();
    }
    // The qualified call skips overrides, as the destructor needs: a derived part no longer exists
    // then.
    NavigationRecord::ReleaseDispatch();
}

void NavigationRecord::FillDetails(const std::shared_ptr<HtmlDocument>& document) {
    urlArguments.clear();
    security.clear();
    cookies.clear();
    title.clear();
    frameName.clear();

    if (const auto question = url.find('?'); question != std::string::npos) {
        urlArguments = url.substr(question + 1);
    }
    if (!url.empty()) {
        if (auto held = CurrentCookieStore().GetCookie(Cp932ToUtf8(url))) {
            cookies = Utf8ToCp932(*held);
        }
    }

    if (!document) return;

    const auto documentCharset = document->Charset();
    charset = (documentCharset && !documentCharset->empty())
                  ? CharsetLetterFor(Utf8ToCp932(*documentCharset))
                  : CharsetLetterFor(url);
    if (auto text = document->Security()) security = Utf8ToCp932(*text);
    if (auto text = document->Title()) title = Utf8ToCp932(*text);
    if (auto window = document->ParentWindow()) {
        if (auto name = window->Name()) frameName = Utf8ToCp932(*name);
    }
}

void NavigationRecord::ComputeDurations() {
    const std::int32_t start = MillisecondOfDay(startTime);
    std::int32_t received = MillisecondOfDay(receivedTime);
    std::int32_t completed = MillisecondOfDay(completedTime);
    // Received and completed are shifted separately, as midnight may fall between them. From
    // 23:59:59.500 to 00:00:00.200 is 86,400,200 - 86,399,500 = 700 ms.
    if (received < start) received += kMillisecondsPerDay;
    if (completed < start) completed += kMillisecondsPerDay;
    transferMs = received - start;
    totalMs = completed - start;
}

void NavigationRecord::ReleaseDispatch() { dispatch.reset(); }

const std::string& NavigationRecord::StateLetter() const {
    static const std::string waiting = Sjis("未");
    static const std::string received = Sjis("受");
    static const std::string complete = Sjis("完");
    static const std::string unknown = "?";
    switch (state) {
        case kNavigationWaiting:
            return waiting;
        case kNavigationReceived:
            return received;
        case kNavigationComplete:
            return complete;
        default:
            return unknown;
    }
}
