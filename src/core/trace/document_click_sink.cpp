#include "core/trace/document_click_sink.h"

#include <utility>

#include "core/codec/cp932.h"
#include "core/trace/navigation_record.h"

DocumentClickSink::DocumentClickSink(BrowserEventSink* ownerSink, NavigationRecord* ownerRecord)
    : owner(ownerSink), record(ownerRecord) {}

DocumentClickSink::~DocumentClickSink() { DisconnectFromDocument(); }

std::int32_t DocumentClickSink::DocumentClicked() {
    // A handler may run a modal dialog in which a navigation detaches this sink from its record
    // or drops the record: both stay alive until the handler has returned.
    const std::shared_ptr<DocumentClickSink> keepSelf = weak_from_this().lock();
    const std::shared_ptr<NavigationRecord> keepRecord =
        record ? record->weak_from_this().lock() : nullptr;
    return OnClick();
}

std::int32_t DocumentClickSink::Connect(std::shared_ptr<HtmlDocument> document) {
    DisconnectFromDocument();
    if (!document) return -1;
    htmlDocument = std::move(document);
    if (auto window = htmlDocument->ParentWindow()) {
        if (auto name = window->Name(); name && record) record->frameName = Utf8ToCp932(*name);
    }
    adviseCookie = htmlDocument->Advise(*this);
    return adviseCookie != 0 ? 0 : -1;
}

std::int32_t DocumentClickSink::Disconnect() { return DisconnectFromDocument(); }

std::int32_t DocumentClickSink::DisconnectFromDocument() {
    std::int32_t result = 0;
    if (htmlDocument && adviseCookie != 0 && !htmlDocument->Unadvise(adviseCookie)) result = -1;
    adviseCookie = 0;
    htmlDocument.reset();
    return result;
}

std::int32_t DocumentClickSink::OnClick() {
    if (!htmlDocument) return 0;
    const std::shared_ptr<HtmlWindow> window = htmlDocument->ParentWindow();
    if (!window) return 0;
    if (auto name = window->Name(); name && record) record->frameName = Utf8ToCp932(*name);
    const std::shared_ptr<HtmlEventObj> event = window->Event();
    if (!event) return 0;
    if (const std::shared_ptr<HtmlElement> element = event->SrcElement()) {
        OnClickElement(window, event, element);
    }
    return 0;
}

std::int32_t DocumentClickSink::OnClickElement(const std::shared_ptr<HtmlWindow>&,
                                               const std::shared_ptr<HtmlEventObj>&,
                                               const std::shared_ptr<HtmlElement>&) {
    return 0;
}
