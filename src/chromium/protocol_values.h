#pragma once
// Reading and writing the values of DevTools protocol messages that more than one piece of the
// adapter needs: Latin-1 names, header objects as "Name: value" lines, a request's URL and body,
// a response's security text; and each protocol event that the frame tree, the request gate and
// the page listener read, parsed once into a struct of its own. Plain functions, no state.

#include <QJsonObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A protocol name or key, which is always ASCII.
inline QString S(const char* text) { return QString::fromLatin1(text); }

// A headers object as "Name: value" lines, each ended by CR LF.
std::string HeadersAsLines(const QJsonObject& headers);
// The "Name: value" lines that the user wrote, in order.
std::vector<std::pair<std::string, std::string>> ParseHeaderLines(const std::string& text);
// Whether a header name is the given one, whatever the case.
bool SameHeaderName(const QString& a, const std::string& b);
// The value of a header in a headers object, whatever the case of its name.
std::optional<std::string> HeaderValue(const QJsonObject& headers, const char* name);
// The security state of a Network.Response, with protocol, cipher and group when it has them.
std::string SecurityText(const QJsonObject& response);
// The name attribute of a DOM.describeNode answer.
QString NameAttribute(const QJsonObject& described);
// The URL of a Network.Request, with its fragment.
std::string RequestUrl(const QJsonObject& request);
// The body of a Network.Request exactly as sent (its entries' bytes, not the string form);
// nothing for a request without one. With keepAtMost, only the body's first bytes are kept and
// leftOut (when given) tells how many more it had.
std::optional<std::string> RequestBody(const QJsonObject& request,
                                       std::size_t keepAtMost = SIZE_MAX,
                                       std::uint64_t* leftOut = nullptr);
// Whether a Network.Request's body entries leave some bytes out (an entry without bytes stands
// for a file, whose contents the browser does not give).
bool BodyEntriesLeaveOut(const QJsonObject& request);
// The bytes of a Network.getRequestPostData answer.
std::string PostDataOfReply(const QJsonObject& result);

// A Page.frameNavigated event: the frame and its new document.
struct FrameNavigated {
    QString frameId;
    QString parentId;  // empty for a top frame
    QString name;
    QString url;  // with its fragment
    QString loaderId;
    bool restored = false;  // shown again from the back/forward cache
};
FrameNavigated ParseFrameNavigated(const QJsonObject& params);

// What the document response said, kept per loader until the frame commits.
struct ResponseInfo {
    std::string security;
    std::string mimeType;
    std::optional<std::string> lastModified;
    std::int32_t status = 0;
    std::string statusText;
};

// A Network.Request as an event gives it. Its body stays where the parsed message holds it
// (`object`), for RequestBody to read without a copy.
struct ProtocolRequest {
    std::string url;  // with its fragment
    std::string method;
    QJsonObject headers;
    bool hasPostData = false;
    bool hasPostDataEntries = false;  // the body came with the event
    QJsonObject object;               // the request as it came
};
ProtocolRequest ParseProtocolRequest(const QJsonObject& request);

// Fetch.requestPaused: a request held at its request stage, or at its response stage once the
// response's status (or the error instead of one) is given.
struct RequestPaused {
    QString requestId;  // the Fetch domain's: what the answer to the pause names
    QString networkId;  // the Network domain's; a document request's is its loader's
    QString frameId;
    QString resourceType;
    QString redirectedRequestId;  // the restart of a request that was redirected
    ProtocolRequest request;
    std::optional<std::int32_t> responseStatusCode;
    std::string responseStatusText;
    std::optional<std::string> responseErrorReason;
    std::vector<std::pair<std::string, std::string>> responseHeaders;  // in order, as sent
    bool AtResponse() const { return responseStatusCode || responseErrorReason; }
};
RequestPaused ParseRequestPaused(const QJsonObject& params);

// Network.requestWillBeSent.
struct RequestWillBeSent {
    QString requestId;
    QString loaderId;
    QString frameId;
    QString type;  // the resource type: "Document" for a navigation
    ProtocolRequest request;
    bool redirect = false;            // a redirect hop: it carries the response that redirected it
    std::optional<double> timestamp;  // when it left, in seconds of Chromium's monotonic clock
};
RequestWillBeSent ParseRequestWillBeSent(const QJsonObject& params);

// Network.requestWillBeSentExtraInfo: the headers a request was sent with.
struct RequestExtraInfo {
    QString requestId;
    std::string cookie;  // its Cookie header, empty when it had none
};
RequestExtraInfo ParseRequestExtraInfo(const QJsonObject& params);

// Network.responseReceived.
struct ResponseReceived {
    QString requestId;
    QString loaderId;
    QString type;
    ResponseInfo response;
    // Answered without going out: from the disk cache, a service worker or the prefetch cache.
    bool notSent = false;
};
ResponseReceived ParseResponseReceived(const QJsonObject& params);

// Network.loadingFinished (failed false) and Network.loadingFailed.
struct LoadingEnded {
    QString requestId;
    bool failed = false;
    QString errorText;
    bool canceled = false;
};
LoadingEnded ParseLoadingEnded(const QJsonObject& params, bool failed);

// Runtime.bindingCalled: a call of a binding in a document's context.
struct BindingCalled {
    QString name;
    QString payload;
    int executionContextId = 0;
};
BindingCalled ParseBindingCalled(const QJsonObject& params);

// Runtime.executionContextCreated: a context of a document, its world's name (empty for the
// page's own) and its frame.
struct ContextCreated {
    int id = 0;
    QString name;
    QString frameId;
};
ContextCreated ParseContextCreated(const QJsonObject& params);

// Network.dataReceived: body bytes of a request.
struct DataReceived {
    QString requestId;
    std::int64_t dataLength = 0;
};
DataReceived ParseDataReceived(const QJsonObject& params);
