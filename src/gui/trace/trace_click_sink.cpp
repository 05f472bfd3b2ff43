/*
 * Handles a click in a traced page: it looks up the event and its source element through the
 * document's window, writes the click's lines to the owner's trace document, and then shows the
 * break dialog if the breakpoint bit is set. With click tracing off, neither happens.
 */
#include "gui/trace/trace_click_sink.h"

#include "core/app/app_core.h"
#include "core/trace/trace_writing.h"
#include "gui/editing/click_break_dialog.h"
#include "gui/trace/trace_document.h"
#include "gui/trace/trace_document_output.h"
#include "gui/trace/trace_event_sink.h"

std::int32_t TraceClickSink::OnClick() {
    AppCore& app = AppCore::Current();
    if ((app.TraceDescriptions & trace_bits::kClickEvents) == 0) return 0;
    // Copied before the tracing, so the decision to break rests on the value at the start of the
    // click.
    const std::uint32_t breakPoints = app.BreakPoints;

    std::shared_ptr<HtmlWindow> window = htmlDocument ? htmlDocument->ParentWindow() : nullptr;
    std::shared_ptr<HtmlEventObj> event = window ? window->Event() : nullptr;
    std::shared_ptr<HtmlElement> element = event ? event->SrcElement() : nullptr;
    if (element) TraceClick(event, element);

    if (breakPoints & break_bits::kOnClick) {
        ClickBreakDialog dialog;
        dialog.DoModal();  // its answer changes nothing
    }
    return 0;
}

void TraceClickSink::TraceClick(const std::shared_ptr<HtmlEventObj>& event,
                                const std::shared_ptr<HtmlElement>& element) {
    auto* traceSink = dynamic_cast<TraceEventSink*>(owner);
    if (!traceSink || !traceSink->traceDocument) return;
    TraceDocumentOutput out(*traceSink->traceDocument);
    WriteClickLines(*event, element, out);
}
