#include "trace/browser_event_sink.h"

#include <utility>

#include "app/process_flags.h"
#include "codec/cp932.h"
#include "platform/os.h"

namespace {

// Absent stays absent instead of becoming an empty text, because BeginNavigation treats the two
// differently: an absent URL leaves the record's text, an empty one overwrites it.
std::optional<std::string> ToCp932(const std::optional<std::string>& utf8) {
    if (!utf8) return std::nullopt;
    return Utf8ToCp932(*utf8);
}

constexpr std::string_view kFilePrefix = "file://";

}  // namespace

BrowserEventSink::BrowserEventSink() = default;

BrowserEventSink::~BrowserEventSink() {
    // The base operations: a derived sink is already gone here.
    BrowserEventSink::ClearRecords();
    // A browser that already went through OnQuit has been released, so nothing is left to
    // disconnect here. The sinks in `windowSinks` are destroyed after this body, so their browsers
    // are let go after this one.
    if (browser) BrowserEventSink::Disconnect();
}

std::int32_t BrowserEventSink::InvokeBrowserEvent(int dispid, BrowserEventArgs& args) {
    // The event's own date and cookies, for the bookkeeping of its handler; an event that a
    // dialog's loop delivers meanwhile has its own, and this one's come back after it. The
    // handler may close the window, deleting this sink.
    struct EventContext {
        BrowserEventSink& sink;
        std::weak_ptr<char> alive;
        std::int64_t age;
        std::optional<std::string> cookies;
        std::int32_t status;
        std::string statusText;
        bool postDataUnavailable;
        EventContext(BrowserEventSink& s, int dispid, const BrowserEventArgs& a)
            : sink(s),
              alive(s.alive_),
              age(s.eventAgeMs_),
              cookies(std::move(s.eventCookies_)),
              status(s.eventStatus_),
              statusText(std::move(s.eventStatusText_)),
              postDataUnavailable(s.eventPostDataUnavailable_) {
            sink.eventPostDataUnavailable_ = a.postDataUnavailable;
            sink.eventAgeMs_ = a.ageMs;
            sink.eventCookies_ = a.cookies;
            const bool response =
                dispid == kDispNavigateComplete2 || dispid == kDispNavigationEnded;
            sink.eventStatus_ = response ? a.number1 : 0;
            sink.eventStatusText_ = response ? Utf8ToCp932(a.text) : std::string();
        }
        ~EventContext() {
            if (alive.expired()) return;
            sink.eventAgeMs_ = age;
            sink.eventCookies_ = std::move(cookies);
            sink.eventStatus_ = status;
            sink.eventStatusText_ = std::move(statusText);
            sink.eventPostDataUnavailable_ = postDataUnavailable;
        }
    } context(*this, dispid, args);
    bool ignoredCancel = false;
    bool& cancel = args.cancel ? *args.cancel : ignoredCancel;
    switch (dispid) {
        case kDispStatusTextChange:
            return OnStatusTextChange(Utf8ToCp932(args.text));
        case kDispProgressChange:
            return OnProgressChange(args.number1, args.number2);
        case kDispCommandStateChange:
            return OnCommandStateChange(args.number1, args.number2);
        case kDispDownloadBegin:
            return OnDownloadBegin();
        case kDispDownloadComplete:
            return OnDownloadComplete();
        case kDispTitleChange:
            return OnTitleChange(Utf8ToCp932(args.text));
        case kDispBeforeNavigate2:
            return OnBeforeNavigate2(args.dispatch, ToCp932(args.url), args.flags,
                                     ToCp932(args.targetFrameName), args.postData,
                                     ToCp932(args.headers), cancel);
        case kDispNavigateComplete2:
            return OnNavigateComplete2(args.dispatch, ToCp932(args.url));
        case kDispNavigateError:
            return OnNavigateError(args.dispatch, ToCp932(args.url), args.number1,
                                   Utf8ToCp932(args.text));
        case kDispNavigationEnded:
            return OnNavigationEnded(args.dispatch, ToCp932(args.url), args.number2);
        case kDispNewWindow2: {
            std::shared_ptr<Browser> ignoredWindow;
            return OnNewWindow2(args.newWindow ? *args.newWindow : ignoredWindow, cancel);
        }
        case kDispDocumentComplete:
            return OnDocumentComplete(args.dispatch, ToCp932(args.url));
        case kDispOnQuit:
            if (args.number1 == 1 && quitSeen == 0) OnBrowserProcessGone();
            return OnQuit();
        case kDispRendererGone:
            return OnRendererGone();
        case kDispOnVisible:
            return OnVisible(args.number1);
        case kDispPropertyChange:
            return OnPropertyChange(Utf8ToCp932(args.text));
        case kDispOnMenuBar:
            return OnMenuBar(args.number1);
        case kDispOnStatusBar:
            return OnStatusBar(args.number1);
        case kDispOnFullScreen:
            return OnFullScreen(args.number1);
        case kDispOnTheaterMode:
            return OnTheaterMode(args.number1);
        case kDispNavigationsLeftOut:
            return OnNavigationsLeftOut(args.number1);
        default:
            return 0;
    }
}

std::int32_t BrowserEventSink::Connect(std::shared_ptr<Browser> browserObject) {
    // One sink serves one browser at a time. Dropping the earlier one follows the rules of
    // Disconnect, so with `CloseSync` on it is also quit.
    if (browser) Disconnect();
    if (!browserObject) return -1;
    browser = std::move(browserObject);
    // Cleared only after Disconnect has used the old value to decide whether the earlier browser
    // still needed quitting.
    quitSeen = 0;
    adviseCookie = browser->Advise(*this);
    return adviseCookie != 0 ? 0 : -1;
}

std::int32_t BrowserEventSink::Disconnect() {
    ClearRecords();
    if (!browser) return 0;
    std::int32_t result = 0;
    // A failed unadvice is only remembered for the return value: the cookie is still zeroed and
    // the browser still released, so a second call finds nothing to undo.
    if (adviseCookie != 0 && !browser->Unadvise(adviseCookie)) result = -1;
    adviseCookie = 0;
    // Release first: Quit may deliver events, and this sink no longer belongs to the browser.
    const std::shared_ptr<Browser> closing = std::move(browser);
    browser.reset();
    // OnQuit sets `quitSeen` before it calls Disconnect, which keeps a browser that is already
    // quitting from being told to quit again.
    if (CloseSync && !quitSeen) closing->Quit();
    return result;
}

// BeginNavigation makes its records through this virtual call, so an override can supply a derived
// record and leave the bookkeeping as it is. Returning null is allowed: the navigation then goes
// unrecorded.
std::shared_ptr<NavigationRecord> BrowserEventSink::CreateRecord(
    BrowserEventSink* ownerSink, std::shared_ptr<Dispatch> dispatch) {
    return std::make_shared<NavigationRecord>(ownerSink, std::move(dispatch));
}

std::shared_ptr<DocumentClickSink> BrowserEventSink::CreateClickSink(NavigationRecord& record) {
    return std::make_shared<DocumentClickSink>(this, &record);
}

void BrowserEventSink::ClearRecords() {
    // Take the list first: detaching may call into the browser, and what arrives meanwhile must
    // see the list empty.
    std::vector<std::shared_ptr<NavigationRecord>> dropped;
    dropped.swap(records);
    liveStart = 0;
    maxWaiting = 0;
    for (const auto& record : dropped) {
        record->DetachClickSink();
        // A handler further up the stack may still share the record after the list has dropped it,
        // so its back pointer is cleared rather than left to outlive the sink.
        record->sink = nullptr;
    }
}

// Clamps `liveStart` to a valid index: -1 gives 0, and 5 with three records gives 3, which makes
// the loops over live records run zero times.
std::size_t BrowserEventSink::LiveBegin() const {
    if (liveStart <= 0) return 0;
    const auto begin = static_cast<std::size_t>(liveStart);
    return begin < records.size() ? begin : records.size();
}

// Tells a page from a frame: a top-level navigation reports the connected browser itself as its
// dispatch, a frame reports another object. The cast makes both sides pointers to the same base
// before they are compared.
bool BrowserEventSink::IsConnectedBrowser(const Dispatch* dispatch) const {
    return browser && dispatch == static_cast<const Dispatch*>(browser.get());
}

std::shared_ptr<NavigationRecord> BrowserEventSink::FindNewestByUrl(const std::string& text) const {
    if (text.empty()) return nullptr;
    const std::size_t begin = LiveBegin();
    // The index stays one above the record it looks at, so the unsigned counter can stop at
    // `begin` without wrapping below 0.
    for (std::size_t i = records.size(); i > begin; --i) {
        const auto& record = records[i - 1];
        if (record->url == text || record->receivedUrl == text || record->completedUrl == text) {
            return record;
        }
    }
    return nullptr;
}

std::shared_ptr<NavigationRecord> BrowserEventSink::FindRecordByUrl(const std::string& text) {
    if (auto found = FindNewestByUrl(text)) return found;
    // The full text is tried first because a record may hold the prefix itself. Only the seven
    // characters of the prefix are cut, so a text with a third slash keeps that slash; a bare
    // prefix leaves an empty text, which finds nothing.
    if (text.starts_with(kFilePrefix)) return FindNewestByUrl(text.substr(kFilePrefix.size()));
    return nullptr;
}

std::shared_ptr<NavigationRecord> BrowserEventSink::FindRecordByDispatch(const Dispatch* dispatch) {
    // Completed records hold no dispatch: a null one must not find them.
    if (!dispatch) return nullptr;
    for (std::size_t i = LiveBegin(); i < records.size(); ++i) {
        if (records[i]->dispatch.get() == dispatch) return records[i];
    }
    return nullptr;
}

// Counts back from the present by the age of the current event: handled at 12:00:05 with an age of
// 2000 ms, it yields 12:00:03. A delay in delivery therefore does not lengthen the recorded times.
LocalDateTime BrowserEventSink::EventTime() const {
    return LocalTimeBefore(CurrentOs().LocalNow(), eventAgeMs_);
}

std::int32_t BrowserEventSink::OnNavigationsLeftOut(std::int32_t) { return 0; }
std::int32_t BrowserEventSink::OnStatusTextChange(const std::string&) { return 0; }
std::int32_t BrowserEventSink::OnProgressChange(std::int32_t, std::int32_t) { return 0; }
std::int32_t BrowserEventSink::OnCommandStateChange(std::int32_t, std::int32_t) { return 0; }
std::int32_t BrowserEventSink::OnDownloadBegin() { return 0; }
std::int32_t BrowserEventSink::OnDownloadComplete() { return 0; }
std::int32_t BrowserEventSink::OnTitleChange(const std::string&) { return 0; }

std::int32_t BrowserEventSink::BeginNavigation(const std::shared_ptr<Dispatch>& dispatch,
                                               const std::optional<std::string>& url, std::int32_t,
                                               const std::optional<std::string>& targetFrameName,
                                               const std::optional<std::string>& postData,
                                               const std::optional<std::string>& headers, bool&,
                                               std::shared_ptr<NavigationRecord>& record) {
    record.reset();
    if (!dispatch || !dispatch->IsWebBrowser()) return 0;
    const bool topLevelNavigation = IsConnectedBrowser(dispatch.get());
    if (topLevelNavigation) ClearRecords();

    const std::size_t begin = LiveBegin();
    const std::size_t end = records.size();
    for (std::size_t i = begin; i < end; ++i) {
        if (records[i]->dispatch == dispatch) {
            record = records[i];
            break;
        }
    }
    if (record) {
        record->DetachClickSink();
        record->Reset();
        record->dispatch = dispatch;
        record->sink = this;
    } else {
        record = CreateRecord(this, dispatch);
        if (!record) return 0;
        records.push_back(record);
    }

    if (topLevelNavigation) record->topLevel = 1;
    if (url) record->url = *url;
    if (targetFrameName) record->targetFrame = *targetFrameName;
    if (headers) record->headers = *headers;
    // The URLs that the last response and document of a reused record reported belong to the
    // navigation that it replaces.
    record->receivedUrl.clear();
    record->completedUrl.clear();
    record->postData.clear();
    record->httpStatus = 0;
    record->statusText.clear();
    record->failure.clear();
    record->ended = 0;
    if (postData) record->postData = postData->substr(0, postData->find('\0'));
    record->postDataUnavailable = eventPostDataUnavailable_;

    record->FillDetails(nullptr, eventCookies_);

    record->startTime = EventTime();
    record->receivedTime = record->startTime;
    record->completedTime = record->startTime;

    std::int32_t waiting = 0;
    for (std::size_t i = begin; i < end && i < records.size(); ++i) {
        if (records[i]->state == kNavigationWaiting) ++waiting;
    }
    if (waiting > maxWaiting) maxWaiting = waiting;
    return 0;
}

std::int32_t BrowserEventSink::OnBeforeNavigate2(const std::shared_ptr<Dispatch>& dispatch,
                                                 const std::optional<std::string>& url,
                                                 std::int32_t flags,
                                                 const std::optional<std::string>& targetFrameName,
                                                 const std::optional<std::string>& postData,
                                                 const std::optional<std::string>& headers,
                                                 bool& cancel) {
    std::shared_ptr<NavigationRecord> record;
    return BeginNavigation(dispatch, url, flags, targetFrameName, postData, headers, cancel,
                           record);
}

std::int32_t BrowserEventSink::ReceiveNavigation(const std::shared_ptr<Dispatch>& dispatch,
                                                 const std::optional<std::string>& url,
                                                 std::shared_ptr<NavigationRecord>& record) {
    const std::string text = url.value_or(std::string());
    record = FindRecordByDispatch(dispatch.get());
    if (!record) record = FindRecordByUrl(text);
    if (!record) return 0;
    record->state = kNavigationReceived;
    // Dated from another reading of the clock than the request: never before it.
    record->receivedTime = EventTime();
    if (MillisecondsAfter(record->startTime, record->receivedTime) == 0)
        record->receivedTime = record->startTime;
    if (text != record->url) record->receivedUrl = text;
    // The browser's own page for a failure has no status: the failure's status stays.
    if (eventStatus_ != 0) {
        record->httpStatus = eventStatus_;
        record->statusText = eventStatusText_;
    }
    return 0;
}

std::int32_t BrowserEventSink::OnNavigateError(const std::shared_ptr<Dispatch>& dispatch,
                                               const std::optional<std::string>& url,
                                               std::int32_t status, const std::string& reason) {
    std::shared_ptr<NavigationRecord> record = FindRecordByDispatch(dispatch.get());
    if (!record) record = FindRecordByUrl(url.value_or(std::string()));
    if (!record) return 0;
    if (status != 0) {
        record->httpStatus = status;
        record->statusText = reason;
    } else {
        record->failure = reason;
    }
    return 0;
}

std::int32_t BrowserEventSink::EndNavigation(const std::shared_ptr<Dispatch>& dispatch,
                                             const std::optional<std::string>& url,
                                             std::int32_t why,
                                             std::shared_ptr<NavigationRecord>& record) {
    ReceiveNavigation(dispatch, url, record);
    if (record) record->ended = why;
    return 0;
}

std::int32_t BrowserEventSink::OnNavigationEnded(const std::shared_ptr<Dispatch>& dispatch,
                                                 const std::optional<std::string>& url,
                                                 std::int32_t why) {
    std::shared_ptr<NavigationRecord> record;
    return EndNavigation(dispatch, url, why, record);
}

std::int32_t BrowserEventSink::OnNavigateComplete2(const std::shared_ptr<Dispatch>& dispatch,
                                                   const std::optional<std::string>& url) {
    std::shared_ptr<NavigationRecord> record;
    return ReceiveNavigation(dispatch, url, record);
}

std::int32_t BrowserEventSink::OnNewWindow2(std::shared_ptr<Browser>& newWindow, bool& cancel) {
    std::shared_ptr<Browser> created = CurrentBrowserFactory().CreateBrowser();
    if (!created) {
        cancel = true;
        return 0;
    }
    // The event gets its own reference before Connect below takes `created` over by move.
    newWindow = created;
    // Such a window belongs to no document: this sink keeps its sink until it is destroyed.
    auto windowSink = std::make_unique<BrowserEventSink>();
    windowSink->Connect(std::move(created));
    windowSinks.push_back(std::move(windowSink));
    return 0;
}

std::int32_t BrowserEventSink::CompleteNavigation(const std::shared_ptr<Dispatch>& dispatch,
                                                  const std::optional<std::string>& url,
                                                  std::shared_ptr<NavigationRecord>& record) {
    const std::string text = url.value_or(std::string());
    record = FindRecordByDispatch(dispatch.get());
    if (!record) return 0;
    const bool received = record->state == kNavigationReceived;
    record->state = kNavigationComplete;
    record->completedTime = EventTime();
    const LocalDateTime& before = received ? record->receivedTime : record->startTime;
    if (MillisecondsAfter(before, record->completedTime) == 0) record->completedTime = before;
    if (text != record->url && text != record->receivedUrl) record->completedUrl = text;
    record->ComputeDurations();
    record->ReleaseDispatch();

    if (!dispatch->IsWebBrowser()) return 0;
    if (const std::shared_ptr<HtmlDocument> document = dispatch->Document()) {
        record->FillDetails(document, eventCookies_);
        if (clickTraceEnabled) record->AttachClickSink(document);
    }
    return 0;
}

std::int32_t BrowserEventSink::OnDocumentComplete(const std::shared_ptr<Dispatch>& dispatch,
                                                  const std::optional<std::string>& url) {
    std::shared_ptr<NavigationRecord> record;
    return CompleteNavigation(dispatch, url, record);
}

std::int32_t BrowserEventSink::OnQuit() {
    if (quitSeen == 0) {
        // Set before Disconnect, which reads it, and before any event that arrives during the
        // disconnection can enter this branch again.
        quitSeen = 1;
        Disconnect();
    }
    return 0;
}

std::int32_t BrowserEventSink::OnBrowserProcessGone() { return 0; }
std::int32_t BrowserEventSink::OnRendererGone() { return 0; }
std::int32_t BrowserEventSink::OnVisible(std::int32_t) { return 0; }
std::int32_t BrowserEventSink::OnPropertyChange(const std::string&) { return 0; }
std::int32_t BrowserEventSink::OnMenuBar(std::int32_t) { return 0; }
std::int32_t BrowserEventSink::OnStatusBar(std::int32_t) { return 0; }
std::int32_t BrowserEventSink::OnFullScreen(std::int32_t) { return 0; }
std::int32_t BrowserEventSink::OnTheaterMode(std::int32_t) { return 0; }
