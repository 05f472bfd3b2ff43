#pragma once
// Reading and writing the values of DevTools protocol messages that more than one piece of the
// adapter needs: Latin-1 names, header objects as "Name: value" lines, a request's URL and body,
// a response's security text. Plain functions, no state.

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
