#include "core/trace/repeated_navigation.h"

#include "core/codec/cp932.h"
#include "core/store/cookie_text.h"
#include "core/store/site_cache.h"
#include "core/trace/trace_lines.h"
#include "core/trace/trace_writing.h"

void RepeatedNavigation::Store(const std::string& url, const std::string& targetFrame,
                               const std::string& postData, const std::string& headers,
                               const std::string& cookies, std::int32_t cookiesChanged) {
    editedUrl = url;
    editedTargetFrame = targetFrame;
    editedPostData = postData;
    editedHeaders = headers;
    editedCookies = cookies;
    editedCookiesChanged = cookiesChanged;
    if (cookiesChanged == 0) return;
    ExpireHeldCookies(url);
    // The persistent cookie files of the site would bring the old cookies back.
    DeleteSiteCookieEntries(url);
}

void RepeatedNavigation::Navigate(Browser& browser, std::int64_t cookieLifetimeSeconds,
                                  TraceOutput& out) {
    // The cookies shown at the break become persistent cookies of the URL, edited or not.
    SetCookiesWithLifetime(editedUrl, editedCookies, cookieLifetimeSeconds);
    Release(out);

    navigation.url = editedUrl;
    navigation.flags = 0;
    navigation.targetFrame = editedTargetFrame;
    navigation.headers = editedHeaders;
    navPostLength = static_cast<std::int32_t>(editedPostData.size());
    if (navPostLength > 0)
        navigation.postData = editedPostData;
    else
        navigation.postData.reset();  // no body: a GET, also after an earlier POST
    navArgsHeld = 1;
    out.AppendTraceLine(trace_lines::ArgumentsLocked());

    // The port speaks UTF-8; the body stays bytes.
    NavigateRequest request = navigation;
    request.url = Cp932ToUtf8(navigation.url);
    request.targetFrame = Cp932ToUtf8(navigation.targetFrame);
    request.headers = Cp932ToUtf8(navigation.headers);
    browser.Navigate2(request);
}

void RepeatedNavigation::Release(TraceOutput& out) {
    if (navArgsHeld != 1) return;
    out.AppendTraceLine(trace_lines::ArgumentsReleased());
    navigation.url.clear();
    navigation.targetFrame.clear();
    navigation.headers.clear();
    navPostLength = 0;
    navArgsHeld = 0;
}
