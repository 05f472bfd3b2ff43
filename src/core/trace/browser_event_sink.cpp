#include "core/trace/browser_event_sink.h"

#include <utility>

#include "core/app/process_flags.h"
#include "core/codec/cp932.h"
#include "core/platform/os.h"

namespace {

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
    if (browser) BrowserEventSink::Disconnect();
}

// The event's own date, cookies and status, for the bookkeeping of its handler; an event that a
// dialog's loop delivers meanwhile has its own, and this one's come back after it. The handler
// may close the window, deleting the sink.
class BrowserEventSink::EventContext {
public:
    EventContext(BrowserEventSink& sink, std::int64_t ageMs,
                 std::optional<std::string> cookies = std::nullopt, std::int32_t status = 0,
                 const std::string& statusText = std::string(), bool postDataUnavailable = false)
        : sink_(sink),
          alive_(sink.alive_),
          age_(sink.eventAgeMs_),
          cookies_(std::move(sink.eventCookies_)),
          status_(sink.eventStatus_),
          statusText_(std::move(sink.eventStatusText_)),
          postDataUnavailable_(sink.eventPostDataUnavailable_) {
        sink_.eventPostDataUnavailable_ = postDataUnavailable;
        sink_.eventAgeMs_ = ageMs;
        sink_.eventCookies_ = std::move(cookies);
        sink_.eventStatus_ = status;
        sink_.eventStatusText_ = Utf8ToCp932(statusText);
    }
    ~EventContext() {
        if (alive_.expired()) return;
        sink_.eventAgeMs_ = age_;
        sink_.eventCookies_ = std::move(cookies_);
        sink_.eventStatus_ = status_;
        sink_.eventStatusText_ = std::move(statusText_);
        sink_.eventPostDataUnavailable_ = postDataUnavailable_;
    }
    EventContext(const EventContext&) = delete;
    EventContext& operator=(const EventContext&) = delete;

private:
    BrowserEventSink& sink_;
    std::weak_ptr<char> alive_;
    std::int64_t age_;
    std::optional<std::string> cookies_;
    std::int32_t status_;
    std::string statusText_;
    bool postDataUnavailable_;
};

NavigationAnswer BrowserEventSink::BeforeNavigate2(const BeforeNavigate2Event& event) {
    EventContext context(*this, event.ageMs, event.cookies, 0, std::string(),
                         event.postDataUnavailable);
    bool cancel = false;
    OnBeforeNavigate2(event.dispatch, ToCp932(event.url), event.flags,
                      ToCp932(event.targetFrameName), event.postData, ToCp932(event.headers),
                      cancel);
    return {cancel};
}

void BrowserEventSink::NavigateComplete2(const NavigateComplete2Event& event) {
    EventContext context(*this, event.ageMs, std::nullopt, event.httpStatus, event.statusText);
    OnNavigateComplete2(event.dispatch, ToCp932(event.url));
}

void BrowserEventSink::NavigateError(const NavigateErrorEvent& event) {
    EventContext context(*this, event.ageMs);
    OnNavigateError(event.dispatch, ToCp932(event.url), event.httpStatus,
                    Utf8ToCp932(event.reason));
}

void BrowserEventSink::NavigationEnded(const NavigationEndedEvent& event) {
    EventContext context(*this, event.ageMs, std::nullopt, event.httpStatus, event.statusText);
    OnNavigationEnded(event.dispatch, ToCp932(event.url), event.why);
}

void BrowserEventSink::DocumentComplete(const DocumentCompleteEvent& event) {
    EventContext context(*this, event.ageMs, event.cookies);
    OnDocumentComplete(event.dispatch, ToCp932(event.url));
}

NewWindowAnswer BrowserEventSink::NewWindow2(const NewWindow2Event&) {
    EventContext context(*this, 0);
    NewWindowAnswer answer;
    OnNewWindow2(answer.window, answer.cancel);
    return answer;
}

void BrowserEventSink::TitleChange(const TitleChangeEvent& event) {
    EventContext context(*this, 0);
    OnTitleChange(Utf8ToCp932(event.text));
}

void BrowserEventSink::BrowserQuit(const BrowserQuitEvent& event) {
    EventContext context(*this, 0);
    if (event.processEnded && quitSeen == 0) OnBrowserProcessGone();
    OnQuit();
}

void BrowserEventSink::RendererGone(const RendererGoneEvent&) {
    EventContext context(*this, 0);
    OnRendererGone();
}

void BrowserEventSink::RuleActed(const RuleActedEvent& event) {
    EventContext context(*this, 0);
    OnRuleActed(Utf8ToCp932(event.ruleName), event.action, Utf8ToCp932(event.detail),
                Utf8ToCp932(event.url));
}

void BrowserEventSink::NavigationsLeftOut(const NavigationsLeftOutEvent& event) {
    EventContext context(*this, 0);
    OnNavigationsLeftOut(event.count);
}

std::int32_t BrowserEventSink::Connect(std::shared_ptr<Browser> browserObject) {
    if (browser) Disconnect();
    if (!browserObject) return -1;
    browser = std::move(browserObject);
    quitSeen = 0;
    adviseCookie = browser->Advise(*this);
    return adviseCookie != 0 ? 0 : -1;
}

std::int32_t BrowserEventSink::Disconnect() {
    ClearRecords();
    if (!browser) return 0;
    std::int32_t result = 0;
    if (adviseCookie != 0 && !browser->Unadvise(adviseCookie)) result = -1;
    adviseCookie = 0;
    // Release first: Quit may deliver events, and this sink no longer belongs to the browser.
    const std::shared_ptr<Browser> closing = std::move(browser);
    browser.reset();
    if (CloseSync && !quitSeen) closing->Quit();
    return result;
}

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
        record->sink = nullptr;
    }
}

std::size_t BrowserEventSink::LiveBegin() const {
    if (liveStart <= 0) return 0;
    const auto begin = static_cast<std::size_t>(liveStart);
    return begin < records.size() ? begin : records.size();
}

bool BrowserEventSink::IsConnectedBrowser(const Dispatch* dispatch) const {
    return browser && dispatch == static_cast<const Dispatch*>(browser.get());
}

std::shared_ptr<NavigationRecord> BrowserEventSink::FindNewestByUrl(const std::string& text) const {
    if (text.empty()) return nullptr;
    const std::size_t begin = LiveBegin();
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

LocalDateTime BrowserEventSink::EventTime() const {
    return LocalTimeBefore(CurrentOs().LocalNow(), eventAgeMs_);
}

std::int32_t BrowserEventSink::OnNavigationsLeftOut(std::int32_t) { return 0; }
std::int32_t BrowserEventSink::OnRuleActed(const std::string&, const std::string&,
                                           const std::string&, const std::string&) {
    return 0;
}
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
        quitSeen = 1;
        Disconnect();
    }
    return 0;
}

std::int32_t BrowserEventSink::OnBrowserProcessGone() { return 0; }
std::int32_t BrowserEventSink::OnRendererGone() { return 0; }
