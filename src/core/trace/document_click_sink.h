#pragma once
// Receives the click events of one loaded HTML document for the navigation record that owns it.
// The record attaches it at DocumentComplete (while click tracing is on) and detaches it at the
// next navigation of its frame, when the record list is emptied, or with the sink.
//
// Ownership: the record holds the click sink (shared_ptr) and the click sink holds its document
// while connected. `owner` and `record` are back references, not owned. While a click is being
// delivered the click sink keeps itself and its record alive, so a handler that runs a modal
// dialog survives a navigation that detaches it meanwhile. UI thread only.

#include <cstdint>
#include <memory>

#include "core/platform/browser.h"

class BrowserEventSink;
class NavigationRecord;

class DocumentClickSink : public DocumentEvents,
                          public std::enable_shared_from_this<DocumentClickSink> {
public:
    DocumentClickSink(BrowserEventSink* ownerSink, NavigationRecord* ownerRecord);
    // Disconnects.
    ~DocumentClickSink() override;
    DocumentClickSink(const DocumentClickSink&) = delete;
    DocumentClickSink& operator=(const DocumentClickSink&) = delete;

    // A click in the document goes to OnClick. Returns the handler's result.
    std::int32_t DocumentClicked() override;

    // Keeps the document, copies its window's name to the record's `frameName` and advises this
    // sink on the document. 0, or -1 when the document is none or refuses the advice.
    virtual std::int32_t Connect(std::shared_ptr<HtmlDocument> document);
    // Unadvises and releases the document. 0, or -1 when the unadvice failed.
    virtual std::int32_t Disconnect();
    // Base: the window's name to the record's `frameName`; with a source element in the window's
    // current event, OnClickElement.
    virtual std::int32_t OnClick();
    // Base: nothing.
    virtual std::int32_t OnClickElement(const std::shared_ptr<HtmlWindow>& window,
                                        const std::shared_ptr<HtmlEventObj>& event,
                                        const std::shared_ptr<HtmlElement>& element);

    std::uint32_t adviseCookie = 0;              // 0 while not connected
    std::shared_ptr<HtmlDocument> htmlDocument;  // held while connected
    BrowserEventSink* owner = nullptr;           // the sink that made it
    NavigationRecord* record = nullptr;          // the record that owns it

private:
    std::int32_t DisconnectFromDocument();
};
