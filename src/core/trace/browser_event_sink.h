#pragma once
// The event sink bound to one browser: receives its navigation events and keeps one
// NavigationRecord per page or frame load. The base class does the bookkeeping and nothing
// visible; TraceEventSink overrides the handlers to trace and break, calling the bookkeeping
// operations (BeginNavigation, ReceiveNavigation, CompleteNavigation) for the record.
//
// Texts reach the handlers as CP932: the port's handlers convert its UTF-8 on arrival.
// POST bodies stay bytes. Every handler and bookkeeping operation returns 0 unless it says so.
//
// Ownership: the sink holds its browser from Connect to Disconnect and its records through
// shared_ptr (see navigation_record.h); sinks that the base OnNewWindow2 makes for new windows
// belong to this sink. Whoever made the sink owns it. UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/browser.h"
#include "core/trace/document_click_sink.h"
#include "core/trace/navigation_record.h"

class BrowserEventSink : public BrowserEvents {
public:
    BrowserEventSink();
    // Clears the records and, while a browser is connected, disconnects (see Disconnect).
    ~BrowserEventSink() override;
    BrowserEventSink(const BrowserEventSink&) = delete;
    BrowserEventSink& operator=(const BrowserEventSink&) = delete;

    // BrowserEvents: each event goes to its handler below with its texts in CP932.
    NavigationAnswer BeforeNavigate2(const BeforeNavigate2Event& event) final;
    void NavigateComplete2(const NavigateComplete2Event& event) final;
    void NavigateError(const NavigateErrorEvent& event) final;
    void NavigationEnded(const NavigationEndedEvent& event) final;
    void DocumentComplete(const DocumentCompleteEvent& event) final;
    NewWindowAnswer NewWindow2(const NewWindow2Event& event) final;
    void TitleChange(const TitleChangeEvent& event) final;
    void BrowserQuit(const BrowserQuitEvent& event) final;
    void RendererGone(const RendererGoneEvent& event) final;
    void NavigationsLeftOut(const NavigationsLeftOutEvent& event) final;
    void RuleActed(const RuleActedEvent& event) final;

    // Holds the browser and advises this sink on it. 0, or -1 when there is no browser or it
    // refuses the advice (the browser is held all the same, so Disconnect still closes it).
    virtual std::int32_t Connect(std::shared_ptr<Browser> browserObject);
    // Clears the records; with a browser: unadvises, quits it when `CloseSync` is on and it has
    // not reported OnQuit, and releases it. 0, or -1 when the unadvice failed.
    virtual std::int32_t Disconnect();
    virtual std::shared_ptr<NavigationRecord> CreateRecord(BrowserEventSink* ownerSink,
                                                           std::shared_ptr<Dispatch> dispatch);
    // A new, unconnected click sink for the record.
    virtual std::shared_ptr<DocumentClickSink> CreateClickSink(NavigationRecord& record);
    // Empties `records` (detaching each record) and sets `liveStart` and `maxWaiting` to 0.
    virtual void ClearRecords();
    // The newest live record whose url, receivedUrl or completedUrl is the text; a "file://" text
    // with no match is tried once more without that prefix. An empty text matches nothing.
    virtual std::shared_ptr<NavigationRecord> FindRecordByUrl(const std::string& text);
    // The oldest live record that holds this dispatch; none for a null dispatch.
    virtual std::shared_ptr<NavigationRecord> FindRecordByDispatch(const Dispatch* dispatch);

    virtual std::int32_t OnTitleChange(const std::string& text);
    // The record of a navigation that begins (a new one, or the reused live record of the same
    // dispatch); a top-level navigation first empties the list. record is none when the dispatch
    // is not a browser or frame. Absent texts leave the record's text as it was.
    virtual std::int32_t BeginNavigation(const std::shared_ptr<Dispatch>& dispatch,
                                         const std::optional<std::string>& url, std::int32_t flags,
                                         const std::optional<std::string>& targetFrameName,
                                         const std::optional<std::string>& postData,
                                         const std::optional<std::string>& headers, bool& cancel,
                                         std::shared_ptr<NavigationRecord>& record);
    // Base: BeginNavigation, the record dropped.
    virtual std::int32_t OnBeforeNavigate2(const std::shared_ptr<Dispatch>& dispatch,
                                           const std::optional<std::string>& url,
                                           std::int32_t flags,
                                           const std::optional<std::string>& targetFrameName,
                                           const std::optional<std::string>& postData,
                                           const std::optional<std::string>& headers, bool& cancel);
    // Marks the record of the dispatch (else the newest one with that URL) received, with the
    // HTTP status of the event.
    virtual std::int32_t ReceiveNavigation(const std::shared_ptr<Dispatch>& dispatch,
                                           const std::optional<std::string>& url,
                                           std::shared_ptr<NavigationRecord>& record);
    virtual std::int32_t OnNavigateComplete2(const std::shared_ptr<Dispatch>& dispatch,
                                             const std::optional<std::string>& url);
    // A document of the dispatch did not load: its HTTP status with its text, or (status 0) the
    // browser's reason. Base: the record of the dispatch (else the newest one with that URL)
    // keeps it for its status.
    virtual std::int32_t OnNavigateError(const std::shared_ptr<Dispatch>& dispatch,
                                         const std::optional<std::string>& url, std::int32_t status,
                                         const std::string& reason);
    // The navigation ended at its response without a document (why: a NavigationEnd value); the
    // browser stays on the document before. Base: as ReceiveNavigation, the record marked so.
    virtual std::int32_t EndNavigation(const std::shared_ptr<Dispatch>& dispatch,
                                       const std::optional<std::string>& url, std::int32_t why,
                                       std::shared_ptr<NavigationRecord>& record);
    virtual std::int32_t OnNavigationEnded(const std::shared_ptr<Dispatch>& dispatch,
                                           const std::optional<std::string>& url, std::int32_t why);
    // Base: a new browser from the factory becomes the window, with a sink of this one's; on
    // failure Cancel is set.
    virtual std::int32_t OnNewWindow2(std::shared_ptr<Browser>& newWindow, bool& cancel);
    // Marks the record of the dispatch complete, computes its durations, releases its dispatch
    // and reads the document's details (attaching a click sink while `clickTraceEnabled`).
    virtual std::int32_t CompleteNavigation(const std::shared_ptr<Dispatch>& dispatch,
                                            const std::optional<std::string>& url,
                                            std::shared_ptr<NavigationRecord>& record);
    virtual std::int32_t OnDocumentComplete(const std::shared_ptr<Dispatch>& dispatch,
                                            const std::optional<std::string>& url);
    // Base: the first OnQuit sets `quitSeen` and disconnects.
    virtual std::int32_t OnQuit();
    // Before OnQuit when the browser's process itself ended (killed, crashed); and a process
    // that showed the page or a frame ended while the window stays. Base: nothing.
    virtual std::int32_t OnBrowserProcessGone();
    virtual std::int32_t OnRendererGone();
    // The browser left so many navigations out of its events (a page navigating faster than the
    // events were taken). Base: nothing.
    virtual std::int32_t OnNavigationsLeftOut(std::int32_t count);
    // A rule acted on a navigation (texts CP932).
    virtual std::int32_t OnRuleActed(const std::string& ruleName, const std::string& action,
                                     const std::string& detail, const std::string& url);

    std::uint32_t adviseCookie = 0;  // 0 while not connected
    std::shared_ptr<Browser> browser;
    std::int32_t quitSeen = 0;
    std::vector<std::shared_ptr<NavigationRecord>> records;  // in creation order
    // First record that searches and counts consider; the ones before belong to a reported page.
    std::int32_t liveStart = 0;
    // Most records found waiting when a navigation began; reset with the records.
    std::int32_t maxWaiting = 0;
    // The sinks of the windows that the base OnNewWindow2 opened; released with this sink.
    std::vector<std::unique_ptr<BrowserEventSink>> windowSinks;

protected:
    // The local time at which the event being handled happened: now, unless the browser said
    // it happened earlier.
    LocalDateTime EventTime() const;

private:
    bool IsConnectedBrowser(const Dispatch* dispatch) const;
    std::size_t LiveBegin() const;
    std::shared_ptr<NavigationRecord> FindNewestByUrl(const std::string& text) const;

    // What the browser's event being handled said of itself (its age, the cookies it carried,
    // the response's status); the events that say none of it leave them empty.
    class EventContext;
    std::int64_t eventAgeMs_ = 0;
    std::optional<std::string> eventCookies_;
    std::int32_t eventStatus_ = 0;  // a response's HTTP status and status text (CP932)
    std::string eventStatusText_;
    bool eventPostDataUnavailable_ = false;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);  // expires with the sink
};
