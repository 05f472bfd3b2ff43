#include "core/trace/navigation_record.h"

#include <chrono>
#include <utility>

#include "core/codec/cp932.h"
#include "core/codec/escaped_text.h"
#include "core/platform/cookie_store.h"
#include "core/trace/browser_event_sink.h"
#include "core/trace/document_click_sink.h"

namespace {

std::int32_t MillisecondOfDay(const LocalDateTime& t) {
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

constexpr std::int32_t kMillisecondsPerDay = 86'400'000;

}  // namespace

LocalDateTime LocalTimeBefore(const LocalDateTime& t, std::int64_t milliseconds) {
    using namespace std::chrono;
    if (milliseconds <= 0) return t;
    const year_month_day given{year{t.year}, month{t.month}, std::chrono::day{t.day}};
    if (!given.ok()) {
        // No calendar date to go back in: the time of day alone, which is what durations use.
        const std::int64_t dayMs = 86'400'000;
        std::int64_t ms = (MillisecondOfDay(t) - milliseconds % dayMs + dayMs) % dayMs;
        LocalDateTime out = t;
        out.millisecond = static_cast<std::uint16_t>(ms % 1000);
        out.second = static_cast<std::uint16_t>(ms / 1000 % 60);
        out.minute = static_cast<std::uint16_t>(ms / 60'000 % 60);
        out.hour = static_cast<std::uint16_t>(ms / 3'600'000);
        return out;
    }
    const local_days day{given};
    const local_time<std::chrono::milliseconds> then =
        day + hours{t.hour} + minutes{t.minute} + seconds{t.second} +
        std::chrono::milliseconds{t.millisecond} - std::chrono::milliseconds{milliseconds};
    const local_days thenDay = floor<days>(then);
    const year_month_day date{thenDay};
    const hh_mm_ss<std::chrono::milliseconds> clock{then - thenDay};
    LocalDateTime out;
    out.year = static_cast<std::uint16_t>(static_cast<int>(date.year()));
    out.month = static_cast<std::uint16_t>(static_cast<unsigned>(date.month()));
    out.day = static_cast<std::uint16_t>(static_cast<unsigned>(date.day()));
    out.dayOfWeek = static_cast<std::uint16_t>(weekday{thenDay}.c_encoding());
    out.hour = static_cast<std::uint16_t>(clock.hours().count());
    out.minute = static_cast<std::uint16_t>(clock.minutes().count());
    out.second = static_cast<std::uint16_t>(clock.seconds().count());
    out.millisecond = static_cast<std::uint16_t>(clock.subseconds().count());
    return out;
}

std::int32_t MillisecondsAfter(const LocalDateTime& earlier, const LocalDateTime& later) {
    using namespace std::chrono;
    const std::int32_t step = MillisecondOfDay(later) - MillisecondOfDay(earlier);
    if (step >= 0) return step;
    const year_month_day from{year{earlier.year}, month{earlier.month}, day{earlier.day}};
    const year_month_day to{year{later.year}, month{later.month}, day{later.day}};
    const bool laterDay = from.ok() && to.ok() && local_days{to} > local_days{from};
    if (laterDay || -step > kMillisecondsPerDay / 2) return step + kMillisecondsPerDay;
    return 0;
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
    NavigationRecord::ReleaseDispatch();
}

void NavigationRecord::FillDetails(const std::shared_ptr<HtmlDocument>& document,
                                   const std::optional<std::string>& eventCookies) {
    urlArguments.clear();
    security.clear();
    cookies.clear();
    title.clear();
    frameName.clear();

    if (const auto question = url.find('?'); question != std::string::npos) {
        urlArguments = url.substr(question + 1);
    }
    if (eventCookies) {
        cookies = Utf8ToCp932(*eventCookies);
    } else if (!url.empty()) {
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
    transferMs = MillisecondsAfter(startTime, receivedTime);
    totalMs = MillisecondsAfter(startTime, completedTime);
}

void NavigationRecord::ReleaseDispatch() { dispatch.reset(); }

std::int32_t NavigationRecord::StartedAfterMs(const NavigationRecord& other) const {
    std::int32_t after = MillisecondOfDay(startTime) - MillisecondOfDay(other.startTime);
    if (after > kMillisecondsPerDay / 2) after -= kMillisecondsPerDay;
    if (after < -kMillisecondsPerDay / 2) after += kMillisecondsPerDay;
    return after;
}

const std::string& StateLetterOf(std::int32_t state) {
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

const std::string& NavigationRecord::StateLetter() const { return StateLetterOf(state); }
