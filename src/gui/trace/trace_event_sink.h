#pragma once
// The sink of every trace window: a BrowserEventSink that belongs to one trace document and writes
// what its browser does into it: the window's own overrides (the title, the browser quitting) in
// trace_event_sink.cpp, the tracing handlers of the navigation events in
// trace_event_sink_tracing.cpp. Owned by its TraceDocument. UI thread only.

#include "core/trace/browser_event_sink.h"

class TraceDocument;

class TraceEventSink : public BrowserEventSink {
public:
    TraceEventSink();
    ~TraceEventSink() override;

    // The page title becomes the document's title, so the window carries it.
    std::int32_t OnTitleChange(const std::string& text) override;
    // Closes the trace window half a second after the browser quit (the close timer of the
    // document's first view), whatever `CloseSync` says; then the base OnQuit, which releases the
    // browser, and the document's commands are asked again.
    std::int32_t OnQuit() override;
    // Chromium gone, and a page's renderer gone: one line in the trace each, so that the log
    // says why the window closed or went blank.
    std::int32_t OnBrowserProcessGone() override;
    std::int32_t OnRendererGone() override;

    // The tracing handlers: the request traced and, at the break before sending, held in the
    // break dialog (cancelled, continued, or cancelled and handed to the document as an edited
    // request); the response and the laid-out document traced, with their breaks and the page's
    // timing table; a new window opened as a trace window of its own.
    std::int32_t OnBeforeNavigate2(const std::shared_ptr<Dispatch>& dispatch,
                                   const std::optional<std::string>& url, std::int32_t flags,
                                   const std::optional<std::string>& targetFrameName,
                                   const std::optional<std::string>& postData,
                                   const std::optional<std::string>& headers,
                                   bool& cancel) override;
    std::int32_t OnNavigateComplete2(const std::shared_ptr<Dispatch>& dispatch,
                                     const std::optional<std::string>& url) override;
    std::int32_t OnDocumentComplete(const std::shared_ptr<Dispatch>& dispatch,
                                    const std::optional<std::string>& url) override;
    // Traced as a response: the browser stays on the page before, and the status line says why.
    std::int32_t OnNavigationEnded(const std::shared_ptr<Dispatch>& dispatch,
                                   const std::optional<std::string>& url,
                                   std::int32_t why) override;
    std::int32_t OnNewWindow2(std::shared_ptr<Browser>& newWindow, bool& cancel) override;
    // A line that says how many navigations the trace could not follow.
    std::int32_t OnNavigationsLeftOut(std::int32_t count) override;
    std::int32_t OnRuleActed(const std::string& ruleName, const std::string& action,
                             const std::string& detail, const std::string& url) override;
    // A TraceClickSink: clicks in the page are traced.
    std::shared_ptr<DocumentClickSink> CreateClickSink(NavigationRecord& record) override;

    // Not owned; set by the document right after Connect.
    TraceDocument* traceDocument = nullptr;

private:
    // A response of the window: the held state of a repeated navigation ends, the reception is
    // traced and may break. why: 0 for a NavigateComplete2, else how the navigation ended.
    std::int32_t TraceResponse(const std::shared_ptr<Dispatch>& dispatch,
                               const std::optional<std::string>& url, std::int32_t why);
};
