#pragma once
// The document requests of one browser on their way out: while a BeforeNavigate2 may stop them
// (a break before sending is set), they are paused in the Fetch domain and go on or fail as the
// event decides; otherwise they are announced from the Network domain as they leave. Keeps the
// decision taken for each request (a redirect hop or a restart gets the same one, not a new
// event), the rewrite of a Navigate2 request with its own body and headers, and each document
// response until its frame commits. Owned by its ChromiumBrowser. UI thread only.

#include <QJsonObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "chromium/frame_tree.h"

class ChromiumBrowser;

// A request of Navigate2 to be applied to the next document request of its frame.
struct PendingRewrite {
    QString frameId;
    std::optional<std::string> postData;
    std::string headers;
};

class RequestGate {
public:
    RequestGate(ChromiumBrowser& browser, bool holding)
        : browser_(browser), holding_(holding), intercepting_(holding) {}

    // Whether BeforeNavigate2 may stop requests (see BrowserFactory::SetRequestHolding).
    void SetHolding(bool hold);
    // Whether the document requests of the browser's sessions are paused for BeforeNavigate2:
    // while holding, and for a Navigate2 whose request is to be rewritten.
    bool Intercepting() const { return intercepting_; }
    // The next document request of the frame is sent with this body and these headers (none:
    // as the browser makes it); then runs once the interception that needs is in force.
    void Rewrite(std::optional<PendingRewrite> rewrite, std::function<void()> then);
    // A new target is taken over: nothing of the old one's requests is kept.
    void Reset();

    void OnRequestPaused(const QJsonObject& params, const QString& session);
    void OnRequestWillBeSent(const QJsonObject& params, const QString& session);
    void OnResponseReceived(const QJsonObject& params);
    // Network.loadingFinished and loadingFailed: a document request that failed without being
    // stopped or replaced raises NavigateError for its frame.
    void OnLoadingEnded(const QJsonObject& params, bool failed);
    // The response that brought the loader's document, taken at its commit.
    std::optional<ResponseInfo> TakeResponse(const QString& loaderId);
    // Raises the BeforeNavigate2 that waited for the frame's name, if one did.
    void AnnounceWaiting(const QString& frameId);

private:
    // Pauses or lets go the document requests of every session as holding and a pending rewrite
    // need; then runs once the change is in force.
    void ApplyInterception(std::function<void()> then = {});
    // BeforeNavigate2 for a Network.requestWillBeSent, with the name the frame has now.
    void AnnounceSentRequest(const QJsonObject& params, const QString& session);
    // BeforeNavigate2 for a document request of the frame; whether it was cancelled.
    bool AnnounceRequest(const QString& frameId, const QJsonObject& request,
                         std::optional<std::string> body, const QJsonObject& headers);

    ChromiumBrowser& browser_;
    bool holding_ = true;
    bool intercepting_ = true;
    std::optional<PendingRewrite> rewrite_;
    std::map<QString, ResponseInfo> responses_;  // by loader id
    std::map<QString, bool> decisions_;          // network id -> cancelled
    // Document requests under way (request id = loader id) -> frame and URL of the latest hop.
    std::map<QString, std::pair<QString, std::string>> documentRequests_;
};
