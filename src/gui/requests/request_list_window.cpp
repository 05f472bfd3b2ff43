#include "gui/requests/request_list_window.h"

#include <QPointer>

#include "core/codec/cp932.h"
#include "core/har/har_writer.h"
#include "core/requests/request_row.h"
#include "core/trace/navigation_record.h"
#include "gui/editing/break_dialog.h"
#include "gui/framework/app_base.h"
#include "gui/framework/dialog.h"
#include "gui/framework/mdi_frame.h"
#include "gui/requests/request_list_pane.h"
#include "gui/trace/trace_document.h"
#include "gui/trace/trace_event_sink.h"

namespace {

std::string QueryOf(const std::string& url) {
    const std::size_t q = url.find('?');
    if (q == std::string::npos) return {};
    const std::size_t hash = url.find('#', q);
    return url.substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1);
}

std::string CookieHeader(const HarEntry& e) {
    std::string cookies;
    for (const HarHeader& h : e.request.headers) {
        if (h.name.size() != 6) continue;
        std::string name = h.name;
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name != "cookie") continue;
        if (!cookies.empty()) cookies += "; ";
        cookies += h.value;
    }
    return cookies;
}

// The break dialog's record of a request of the list, as the trace's record of a navigation
// holds it (CP932, the body as bytes, the charset letter of the document that sent it).
std::shared_ptr<NavigationRecord> RecordOf(const HarEntry& e) {
    // A record off any list: no sink, no dispatch.
    auto record = std::make_shared<NavigationRecord>(nullptr, nullptr);
    std::string url = e.request.url.substr(0, e.request.url.find('#'));
    record->url = Utf8ToCp932(url);
    record->urlArguments = Utf8ToCp932(QueryOf(url));
    record->targetFrame = e.topFrame ? std::string() : Utf8ToCp932(e.frameName);
    record->frameName = record->targetFrame;
    if (e.request.body) record->postData = e.request.body->substr(0, e.request.body->find('\0'));
    record->cookies = Utf8ToCp932(CookieHeader(e));
    record->charset = HarCharsetLetter(e.charset);
    return record;
}

}  // namespace

TraceDocument* TraceDocumentOf(MdiChild* window) {
    return window ? qobject_cast<TraceDocument*>(window->GetActiveDocument()) : nullptr;
}

RequestListPane* ShownRequestList(MdiChild* window) {
    if (!window) return nullptr;
    RequestListPane* pane = RequestListPane::Of(*window, false);
    return pane && !pane->isHidden() ? pane : nullptr;
}

bool CanShowRequestList(MdiChild* window) {
    if (!window) return false;
    if (RequestListPane::Of(*window, false)) return true;
    TraceDocument* document = TraceDocumentOf(window);
    return document && document->sink && document->sink->browser && !window->SidePane();
}

bool ToggleRequestList(MdiChild& window) {
    if (RequestListPane* pane = RequestListPane::Of(window, false)) {
        pane->setVisible(pane->isHidden());
        return true;
    }
    if (!CanShowRequestList(&window)) return false;
    TraceDocument* document = TraceDocumentOf(&window);
    RequestListPane* pane = RequestListPane::Of(window, true);
    if (!pane) return false;
    std::shared_ptr<Browser> browser = document->sink->browser;
    pane->Watch(browser->Traffic(), browser);
    QPointer<TraceDocument> guard(document);
    QObject::connect(pane, &RequestListPane::ResendRequested, pane, [guard](const HarEntry& e) {
        if (guard) ResendRequest(*guard, e);
    });
    QObject::connect(pane, &RequestListPane::Message, pane, [](const QString& text) {
        if (AppBase* app = AppBase::Instance())
            if (MdiFrame* main = app->GetMainFrame()) main->SetMessageText(text);
    });
    // The list is below the trace; once shown, it has its share of the height.
    pane->show();
    return true;
}

void ResendRequest(TraceDocument& document, const HarEntry& entry) {
    if (!document.sink || !document.sink->browser) return;
    const QPointer<TraceDocument> guard(&document);
    BreakDialog dialog;
    dialog.record = RecordOf(entry);
    dialog.breakKind = BreakDialog::kBeforeSending;
    if (dialog.DoModal() != kIdOk || !guard || !document.sink || !document.sink->browser) return;
    std::string url = dialog.urlPath;
    if (!dialog.argumentText.empty()) url += "?" + dialog.argumentText;
    if (entry.resourceType == "Document") {
        // As an edited request at its break: the frame's navigation, a second later, with
        // the cookies set first when they were edited.
        document.suppressSendBreak = 1;
        document.StoreEditedRequest(url, dialog.targetFrame, dialog.postText, dialog.headers,
                                    dialog.cookieText, dialog.cookiesModified);
        return;
    }
    // A subresource: from the page itself, with the request's own headers and the edited data.
    PageFetchRequest fetch;
    fetch.method = entry.request.method;
    fetch.url = Cp932ToUtf8(url);
    // From the document of the request's own frame.
    if (!entry.topFrame) fetch.frameName = entry.frameName;
    for (const HarHeader& h : entry.request.headers) fetch.headers.emplace_back(h.name, h.value);
    if (fetch.method != "GET" && fetch.method != "HEAD" &&
        (entry.request.body || !dialog.postText.empty()))
        fetch.body = dialog.postText;
    document.sink->browser->FetchFromPage(fetch);
}
