#pragma once
// The click sink of trace windows: traces the clicks in a loaded page (position, keys, the
// element, the link or input it belongs to and its form) while click events are in
// TraceDescriptions, and breaks on a click when BreakPoints asks for it. Made by
// TraceEventSink::CreateClickSink; owned by its record like every click sink. UI thread only.

#include <memory>

#include "core/trace/document_click_sink.h"

class TraceClickSink : public DocumentClickSink {
public:
    using DocumentClickSink::DocumentClickSink;

    // Unlike the base, it leaves the record's frameName alone.
    std::int32_t OnClick() override;
    // Writes the click lines into the owner's trace document.
    virtual void TraceClick(const std::shared_ptr<HtmlEventObj>& event,
                            const std::shared_ptr<HtmlElement>& element);
};
