/*
 * Turns browser events into changes of the trace window: a new title, a delayed close, or a
 * separator and one line in the trace. The document pointer starts null, so handlers test it
 * before use.
 */
#include "gui/trace/trace_event_sink.h"

#include "core/trace/trace_lines.h"
#include "gui/res/resource_ids.h"
#include "gui/trace/trace_document.h"
#include "gui/trace/trace_document_output.h"
#include "gui/trace/trace_view.h"

TraceEventSink::TraceEventSink() = default;

TraceEventSink::~TraceEventSink() = default;

std::int32_t TraceEventSink::OnTitleChange(const std::string& text) {
    if (traceDocument) traceDocument->SetTitle(text);
    return 0;
}

std::int32_t TraceEventSink::OnQuit() {
    // Tested before the base OnQuit runs: once quitSeen is nonzero, a further quit does not start
    // the close timer again.
    if (quitSeen == 0 && traceDocument) {
        if (auto* view = qobject_cast<TraceView*>(traceDocument->FirstView()))
            view->CloseAfterQuit();
    }
    const std::int32_t result = BrowserEventSink::OnQuit();
    // The browser is released: the archive has nothing more to save.
    if (traceDocument) traceDocument->NotifyCommandStateChanged();
    return result;
}

namespace {

// Flushes at once, so the line shows without waiting for a later navigation event to flush it.
void WriteOneLineGroup(TraceDocument* document, const std::string& line) {
    if (!document) return;
    TraceDocumentOutput out(*document);
    out.AppendTraceLine(trace_lines::Separator());
    out.AppendTraceLine(line);
    out.FlushTrace();
}

}  // namespace

std::int32_t TraceEventSink::OnBrowserProcessGone() {
    WriteOneLineGroup(traceDocument, trace_lines::BrowserProcessGone());
    return 0;
}

std::int32_t TraceEventSink::OnRendererGone() {
    WriteOneLineGroup(traceDocument, trace_lines::RendererGone());
    return 0;
}
