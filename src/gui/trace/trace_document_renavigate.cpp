// The repeated navigation of an edited request: stored at the break, sent by command 32776 from
// the view's timer a second later, its arguments released at the window's next response.
#include "core/app/app_core.h"
#include "gui/trace/trace_document.h"
#include "gui/trace/trace_document_output.h"
#include "gui/trace/trace_event_sink.h"
#include "gui/trace/trace_view.h"

void TraceDocument::StartRepeatNavigationTimer() {
    if (auto* view = qobject_cast<TraceView*>(FirstView())) view->StartRepeatNavigation();
}

void TraceDocument::StoreEditedRequest(const std::string& url, const std::string& targetFrame,
                                       const std::string& postData, const std::string& headers,
                                       const std::string& cookies, std::int32_t cookiesChanged) {
    repeatedNavigation.Store(url, targetFrame, postData, headers, cookies, cookiesChanged);
    StartRepeatNavigationTimer();
}

void TraceDocument::OnRepeatNavigation() { NavigateEditedRequest(); }

void TraceDocument::NavigateEditedRequest() {
    if (!sink || !sink->browser) return;  // the browser has quit: the request is never sent
    TraceDocumentOutput out(*this);
    // The window's top-level browser, also for a frame's request: an empty target frame loads it
    // into the whole window.
    std::shared_ptr<Browser> browser = sink->browser;
    repeatedNavigation.Navigate(*browser, AppCore::Current().CookieLifetimeSeconds(), out);
}

void TraceDocument::ReleaseNavigationArguments() {
    TraceDocumentOutput out(*this);
    repeatedNavigation.Release(out);
}
