#include "trace/trace_event_sink.h"

#include "res/resource_ids.h"
#include "trace/mirelo_doc.h"
#include "trace/mirelo_view.h"

TraceEventSink::TraceEventSink() = default;

TraceEventSink::~TraceEventSink() = default;

std::int32_t TraceEventSink::OnTitleChange(const std::string& text) {
    if (traceDocument) traceDocument->SetTitle(text);
    return 0;
}

std::int32_t TraceEventSink::OnQuit() {
    // Tested before the base OnQuit runs: a quit already counted in quitSeen starts no second
    // timer.
    if (quitSeen == 0 && traceDocument) {
        if (EditView* view = traceDocument->FirstView()) view->SetTimer(kTimerCloseAfterQuit, 500);
    }
    return BrowserEventSink::OnQuit();
}
