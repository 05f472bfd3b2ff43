#pragma once
// The edited request of a trace window and its repeated navigation. The break before sending
// cannot hand a changed request back to the browser inside the event: the handler cancels that
// navigation and stores the request here; a second later the trace document has it sent again
// from here. The arguments of that navigation stay held until the window's next response.
//
// Owned by its trace document. Texts are CP932 (the URL and cookies reach the cookie store as
// UTF-8 through the store's helpers). UI thread only.

#include <cstdint>
#include <string>

#include "core/platform/browser.h"

class TraceOutput;

class RepeatedNavigation {
public:
    // Keeps the edited request. When the cookie list was edited, first removes the cookies that
    // the browser now holds for the URL, from its cookie store and from its URL cache, so that
    // only the edited ones are set again.
    void Store(const std::string& url, const std::string& targetFrame, const std::string& postData,
               const std::string& headers, const std::string& cookies, std::int32_t cookiesChanged);

    // Sends the kept request: its cookies set for its URL with the lifetime, the previous
    // arguments released, the new ones held (the LOCK line written, not flushed), then Navigate2
    // on the browser. An empty body makes it a GET.
    void Navigate(Browser& browser, std::int64_t cookieLifetimeSeconds, TraceOutput& out);

    // Frees held arguments, writing the UNLOCK line; nothing when none are held.
    void Release(TraceOutput& out);

    // The edited request, as the break dialog gave it.
    std::string editedUrl;
    std::string editedTargetFrame;
    std::string editedHeaders;
    std::string editedPostData;  // escaped form data
    std::string editedCookies;   // name=value items separated by ';'
    std::int32_t editedCookiesChanged = 0;

    // The arguments of the navigation under way: held from Navigate until Release.
    std::int32_t navArgsHeld = 0;
    std::int32_t navPostLength = 0;  // body bytes; 0: no body
    NavigateRequest navigation;      // URL, flags 0, target frame, body, headers
};
