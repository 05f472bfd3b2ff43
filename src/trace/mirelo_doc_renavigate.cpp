// The repeated navigation of an edited request: stored at the break, sent by command 32776 from
// the view's timer a second later, its arguments released at the window's next response.
#include "app/mirelo_app_core.h"
#include "trace/mirelo_doc.h"
#include "trace/mirelo_view.h"
#include "trace/trace_document_output.h"
#include "trace/trace_event_sink.h"

void CMireloDoc::StartRepeatNavigationTimer() {
    if (auto* view = qobject_cast<CMireloView*>(FirstView())) view->StartRepeatNavigation();
}

void CMireloDoc::StoreEditedRequest(const std::string& url, const std::string& targetFrame,
                                    const std::string& postData, const std::string& headers,
                                    const std::string& cookies, std::int32_t cookiesChanged) {
    repeatedNavigation.Store(url, targetFrame, postData, headers, cookies, cookiesChanged);
    StartRepeatNavigationTimer();
}

void CMireloDoc::OnRepeatNavigation() { NavigateEditedRequest(); }

void CMireloDoc::NavigateEditedRequest() {
    if (!sink || !sink->browser) return;  // the browser has quit: the request is never sent
    TraceDocumentOutput out(*this);
    // The window's top-level browser, also for a frame's request: an empty target frame loads it
    // into the whole window.
    std::shared_ptr<Browser> browser = sink->browser;
    repeatedNavigation.Navigate(*browser, MireloAppCore::Current().CookieLifetimeSeconds(), out);
}

void CMireloDoc::ReleaseNavigationArguments() {
    TraceDocumentOutput out(*this);
    repeatedNavigation.Release(out);
}
