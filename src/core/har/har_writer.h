#pragma once
// Writes a HarLog as an HTTP Archive 1.2 (UTF-8 JSON) and derives what the format lists besides
// the raw facts: query strings, form parameters, request and response cookies, sizes. Sensitive
// values are replaced unless asked to keep them: the values of the Cookie, Set-Cookie,
// Authorization and Proxy-Authorization headers and of every cookie, and the user name and
// password in every URL the archive writes. What only this program
// knows goes into fields with a leading underscore: the frame's name, whether the request came
// from the top document, the charset letter and the POST items and URL arguments decoded as the
// trace decodes them, and the messages of WebSocket and EventSource connections
// (_webSocketMessages). Plain functions, any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/har/har_log.h"

// What a removed value is replaced with.
inline constexpr std::string_view kHarRemovedValue = "(removed)";

struct HarWriteOptions {
    bool keepSensitive = false;  // write cookies and credentials as they were
    bool decode = true;          // decode request data by the charset letter (else as ' ')
    // Write the response bodies kept as content.text: text decoded by its charset, any other
    // bytes in base64 (content.encoding). Off: the archive holds no response body.
    bool content = false;
    std::string creatorName = "Quorvix";
    std::string creatorVersion;
};

std::string HarJson(const HarLog& log, const HarWriteOptions& options);

// --- The derived parts, each on its own ---

// Cookie, Set-Cookie, Authorization and Proxy-Authorization, in any case.
bool IsSensitiveHeader(std::string_view name);
// A URL without the user name and password of its authority ("http://u:p@host/" gives
// "http://host/"); any other text as it is.
std::string WithoutUserInfo(std::string_view url);
// Headers whose values are URLs: Referer, Location and Content-Location.
bool IsUrlHeader(std::string_view name);

// name=value pairs of a URL's query (after '?', before '#') or of a form body, as sent (still
// escaped). An item without '=' has an empty value; empty items are left out.
std::vector<HarHeader> HarQueryString(std::string_view url);
std::vector<HarHeader> HarFormParams(std::string_view body);

// One part of a multipart/form-data body: its field name, and for a file its name and type.
// value is the part's bytes; the archive writes it only when they are UTF-8 text (the exact bytes
// of every part are in postData.text).
struct HarMultipartParam {
    std::string name;
    std::string value;
    std::optional<std::string> fileName;
    std::string contentType;
    bool operator==(const HarMultipartParam&) const = default;
};
// The boundary named by a multipart Content-Type ("multipart/form-data; boundary=x"), quoted or
// not; empty when the type is no multipart type or names none.
std::string HarMultipartBoundary(std::string_view contentType);
// The parts of a multipart body with that boundary, in order; a part without a Content-Disposition
// name is left out, and so is a last part cut off before its closing delimiter.
std::vector<HarMultipartParam> HarMultipartParams(std::string_view body, std::string_view boundary);

struct HarCookie {
    std::string name, value, path, domain;
    std::optional<std::string> expires;  // ISO 8601, UTC
    bool httpOnly = false, secure = false;
    std::string sameSite;
    bool operator==(const HarCookie&) const = default;
};
// The cookies of a Cookie header ("a=1; b=2").
std::vector<HarCookie> HarRequestCookies(std::string_view cookieHeader);
// One Set-Cookie line (read by ParseSetCookie); Max-Age counts from the response's time. nullopt
// for a line with neither name nor value.
std::optional<HarCookie> HarSetCookie(std::string_view line, double responseEpochMs);
// The sent cookies' domain, path, expiry and flags from the browser's store: each takes the first
// stored cookie of its name and value that no earlier one took.
void HarWithStoredFlags(std::vector<HarCookie>& sent, const std::vector<HarStoredCookie>& stored);
// "2004-03-15T09:30:12.345Z".
std::string IsoUtcTime(double epochMs);

// The charset letter of a charset name, ' ' for none.
char HarCharsetLetter(std::string_view charsetName);
// Request data decoded as the trace decodes it, one UTF-8 text per '&'-separated item.
std::vector<std::string> HarDecodedItems(char letter, std::string_view escaped);

// The header lines of a raw HTTP header block ("HTTP/1.1 200 OK\r\nName: value\r\n..."), the
// status line skipped, in order, repeated names kept.
std::vector<HarHeader> HarHeaderLines(std::string_view block);
// The version of a status line ("HTTP/1.1 200 OK" gives "HTTP/1.1"); empty when there is none.
std::string HarStatusLineVersion(std::string_view block);
