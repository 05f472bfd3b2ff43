#pragma once
// The sink of every trace window: a BrowserEventSink that belongs to one trace document and writes
// what its browser does into it. This file carries the window's own overrides (the title, the
// browser quitting); the tracing handlers of the navigation events come beside them. Owned by
// its CMireloDoc. UI thread only.

#include "trace/browser_event_sink.h"

class CMireloDoc;

class TraceEventSink : public BrowserEventSink {
public:
    TraceEventSink();
    ~TraceEventSink() override;

    // The page title becomes the document's title, so the window carries it.
    std::int32_t OnTitleChange(const std::string& text) override;
    // Closes the trace window half a second after the browser quit (timer 57602 on the
    // document's first view), whatever `CloseSync` says; then the base OnQuit.
    std::int32_t OnQuit() override;

    // Not owned; set by the document right after Connect.
    CMireloDoc* traceDocument = nullptr;
};
