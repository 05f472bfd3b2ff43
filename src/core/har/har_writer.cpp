/*
 * Turns a HarLog into the text of an HTTP Archive, and reads the raw header, cookie, form and
 * multipart texts that the archive lists item by item. HarJson writes the log's frame and its
 * pages, then hands each entry to WriteEntry, which derives cookies, query string, parameters and
 * decoded items from the raw facts while it writes. One JsonWriter is passed down through the
 * Write helpers, so what reaches the archive follows the order of the calls, and each Key comes
 * just before the value it names. HarWriteOptions decides three things: whether sensitive values
 * stay, whether response bodies are included, and whether a charset letter guides the decoding.
 */
#include "core/har/har_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "core/codec/ascii.h"
#include "core/codec/cp932.h"
#include "core/codec/escaped_text.h"
#include "core/har/base64.h"
#include "core/har/har_body.h"
#include "core/har/json_writer.h"
#include "core/store/set_cookie.h"

namespace {

// The result is a view into s, so it lives no longer than the text s points at.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // A carriage return is cut at the end only: it is what remains of a CRLF when a line was split
    // at '\n'.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Splits at each separator; every piece, empty ones included.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    // The pieces are views into text, which must outlive them. "a&&b" gives "a", "" and "b"; an
    // empty text gives one empty piece, so the result has at least one element.
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        // With no separator left, at is npos and substr takes the whole rest, which is the last
        // piece.
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Splits at '&' and then at the first '=' of each item, leaving percent escapes and '+' as they
// are. "a=1&&b&c=x=y" gives a with "1", b with an empty value and c with "x=y"; the empty item
// between the two ampersands is skipped.
std::vector<HarHeader> NameValuePairs(std::string_view text) {
    std::vector<HarHeader> pairs;
    for (std::string_view item : Split(text, '&')) {
        if (item.empty()) continue;
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            pairs.push_back({std::string(item), std::string()});
        } else {
            pairs.push_back({std::string(item.substr(0, eq)), std::string(item.substr(eq + 1))});
        }
    }
    return pairs;
}

// The first header of that name wins, whatever its case. nullopt means the header is absent, which
// is not the same as a header with an empty value.
std::optional<std::string> HeaderValue(const std::vector<HarHeader>& headers,
                                       std::string_view name) {
    for (const HarHeader& h : headers)
        if (EqualsNoCase(h.name, name)) return h.value;
    return std::nullopt;
}

// The civil date of a day counted from 1970-01-01 (proleptic Gregorian).
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    // Moves day 0 to 0000-03-01. With years that start in March the leap day is the last day of
    // its year, so the month formula below needs no leap case.
    z += 719468;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so a negative z is
    // lowered first to get the floor; doe then stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The year within the era: the leap days passed so far are taken out before dividing by 365.
    // For 1970-01-01, z is 719468, era 4, doe 135080 and yoe 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0. In the example doy is 306, so mp is 10, d is 1 and m is 1.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so they add one: 369 + 1600 + 1
    // = 1970.
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// A sensitive header keeps its name and place in the list and loses only its value, so a reader
// still sees that it was there. keepSensitive is asked first and lets every value through
// unchanged.
void WriteHeaders(JsonWriter& w, const std::vector<HarHeader>& headers, bool keepSensitive) {
    w.BeginArray();
    for (const HarHeader& h : headers) {
        w.BeginObject();
        w.Member("name", h.name);
        if (keepSensitive) {
            w.Member("value", h.value);
        } else if (IsSensitiveHeader(h.name)) {
            w.Member("value", kHarRemovedValue);
        } else if (IsUrlHeader(h.name)) {
            w.Member("value", WithoutUserInfo(h.value));
        } else {
            w.Member("value", h.value);
        }
        w.EndObject();
    }
    w.EndArray();
}

// A URL as the archive writes it: sanitized, without its credentials.
std::string UrlOut(std::string_view url, bool keepSensitive) {
    return keepSensitive ? std::string(url) : WithoutUserInfo(url);
}

// Serves both the query string and the form parameters, which share the name and value shape of
// HarHeader.
void WritePairs(JsonWriter& w, const std::vector<HarHeader>& pairs) {
    w.BeginArray();
    for (const HarHeader& p : pairs) {
        w.BeginObject();
        w.Member("name", p.name);
        w.Member("value", p.value);
        w.EndObject();
    }
    w.EndArray();
}

// Path, domain, expiry and sameSite are written only when known. The two flags are always written,
// so a sent cookie that matched no stored record shows false for both.
void WriteCookies(JsonWriter& w, const std::vector<HarCookie>& cookies, bool keepSensitive) {
    w.BeginArray();
    for (const HarCookie& c : cookies) {
        w.BeginObject();
        w.Member("name", c.name);
        // The cookie list repeats what the Cookie and Set-Cookie headers hold, so its values must
        // be hidden under the same option as in WriteHeaders; otherwise they would reappear here.
        w.Member("value", keepSensitive ? std::string_view(c.value) : kHarRemovedValue);
        if (!c.path.empty()) w.Member("path", c.path);
        if (!c.domain.empty()) w.Member("domain", c.domain);
        if (c.expires) w.Member("expires", *c.expires);
        w.MemberBool("httpOnly", c.httpOnly);
        w.MemberBool("secure", c.secure);
        if (!c.sameSite.empty()) w.Member("_sameSite", c.sameSite);
        w.EndObject();
    }
    w.EndArray();
}

void WriteTexts(JsonWriter& w, const std::vector<std::string>& texts) {
    w.BeginArray();
    for (const std::string& t : texts) w.String(t);
    w.EndArray();
}

std::string_view QueryOf(std::string_view url) {
    const std::size_t hash = url.find('#');
    if (hash != std::string_view::npos) url = url.substr(0, hash);
    const std::size_t question = url.find('?');
    return question == std::string_view::npos ? std::string_view() : url.substr(question + 1);
}

bool IsFormBody(std::string_view mimeType) {
    // Only the start is compared, so a type followed by parameters such as "; charset=UTF-8" still
    // counts. An empty type does not; WriteEntry tests for that case itself.
    return StartsWithNoCase(Trim(mimeType), "application/x-www-form-urlencoded");
}

// A parameter of a header value ("form-data; name=\"a\"; filename=\"b\""), unquoted; the first
// item (the type or disposition itself) is no parameter. Browsers write a quote or a line break in
// a field or file name as %22, %0D, %0A, so a quoted value ends at the next quote.
std::optional<std::string> HeaderParameter(std::string_view value, std::string_view key) {
    // On each round i stands on the ';' before a parameter. Starting at the first one skips the
    // type or disposition; a value without any ';' has no parameters and never enters the loop.
    std::size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size()) {
        ++i;
        std::size_t end = i;
        while (end < value.size() && value[end] != '=' && value[end] != ';') ++end;
        const std::string_view name = Trim(value.substr(i, end - i));
        // An item without '=' has no value and is passed over. end is either the next ';', which
        // the next round steps past, or the end of the value, which stops the loop.
        if (end >= value.size() || value[end] == ';') {
            i = end;
            continue;
        }
        std::size_t start = end + 1;
        while (start < value.size() && (value[start] == ' ' || value[start] == '\t')) ++start;
        std::string_view found;
        if (start < value.size() && value[start] == '"') {
            const std::size_t close = value.find('"', start + 1);
            // Without a closing quote the value runs to the end of the header, and the search for
            // further parameters stops there.
            found = value.substr(start + 1, close == std::string_view::npos ? std::string_view::npos
                                                                            : close - start - 1);
            // The next ';' is looked for from the closing quote on, so one inside the quotes does
            // not split the value: name="a;b" gives a;b.
            i = close == std::string_view::npos ? close : value.find(';', close);
        } else {
            i = value.find(';', start);
            found = Trim(value.substr(start, i == std::string_view::npos ? i : i - start));
        }
        // Compared only after i has moved on, so a parameter of another name leads straight to the
        // next one. The first match is returned.
        if (EqualsNoCase(name, key)) return std::string(found);
    }
    return std::nullopt;
}

// The response's body as the content's text, where it was kept; else why it is not there.
void WriteContent(JsonWriter& w, const HarResponse& rs, const std::string& documentCharset) {
    // The presence of the bytes decides, not bodyState; the state is consulted below only to
    // explain a missing body.
    if (rs.body) {
        const HarBodyText read = ReadHarBody(rs, documentCharset);
        // Text goes in as UTF-8 with no encoding member. Images, other bytes and text in a charset
        // that could not be read go in as base64 of the kept bytes, so nothing of them is lost to
        // a conversion.
        if (read.kind == HarBodyKind::kText || read.kind == HarBodyKind::kJson) {
            w.Member("text", read.text);
        } else {
            w.Member("text", Base64Encoded(*rs.body));
            w.Member("encoding", "base64");
        }
        return;
    }
    const char* why = nullptr;
    switch (rs.bodyState) {
        case HarBodyState::kTooLarge:
            why = "the body was larger than the capture keeps of one response";
            break;
        case HarBodyState::kDropped:
            why = "the body was let go to keep the window's bodies bounded";
            break;
        case HarBodyState::kUnavailable:
            why = "the browser had no body to give";
            break;
        case HarBodyState::kReading:
            why = "the body was still being read";
            break;
        // No reason is given here: kNone had no body to read, and kKept is the state of a body
        // that is present. The comment member is then left out.
        case HarBodyState::kNone:
        case HarBodyState::kKept:
            break;
    }
    if (why) w.Member("comment", why);
}

// A connection's messages as developer tools write them: direction, time in seconds since 1970,
// opcode and data (a binary frame's in base64); an EventSource event has its name and id too.
void WriteMessages(JsonWriter& w, const HarEntry& e) {
    w.Key("_webSocketMessages");
    w.BeginArray();
    for (const HarMessage& m : e.messages) {
        w.BeginObject();
        w.Member("type", m.sent ? "send" : "receive");
        // Milliseconds become seconds with their fraction: 1700000000500 is written as
        // 1700000000.5.
        w.MemberNumber("time", m.epochMs / 1000.0);
        w.MemberInteger("opcode", m.opcode);
        // Only opcode 1 is taken as text; any other opcode has its data written in base64.
        w.Member("data", m.opcode == 1 ? m.data : Base64Encoded(m.data));
        if (!m.eventName.empty()) w.Member("eventName", m.eventName);
        if (!m.eventId.empty()) w.Member("eventId", m.eventId);
        w.EndObject();
    }
    w.EndArray();
    if (e.messagesDropped > 0)
        w.MemberInteger("_webSocketMessagesDropped", static_cast<std::int64_t>(e.messagesDropped));
}

// Members are written in the order request, response, timings, then the program's own fields,
// whose names start with an underscore. The letter chosen at the top is used again at the end for
// the decoded items.
void WriteEntry(JsonWriter& w, const HarEntry& e, const std::set<std::string>& pageIds,
                const HarWriteOptions& options) {
    const bool keep = options.keepSensitive;
    // A space stands for "no charset": decoding is switched off, or the document's charset has no
    // name. It is written as _charset and also handed to HarDecodedItems.
    const char letter = options.decode ? HarCharsetLetter(e.charset) : ' ';
    w.BeginObject();
    // An entry can outlive its page when older pages are dropped. It is then written without a
    // pageref instead of pointing at a page the archive does not list.
    if (pageIds.count(e.pageRef)) w.Member("pageref", e.pageRef);
    w.Member("startedDateTime", IsoUtcTime(e.startedEpochMs));
    const HarTimings& t = e.timings;
    // Sums the phases that happened, skipping each -1. ssl is not in the list because connect
    // already contains it: dns 5, connect 30 with ssl 20 inside, send 1, wait 40 and receive 4
    // make 80, not 100.
    double total = 0;
    for (double phase : {t.blocked, t.dns, t.connect, t.send, t.wait, t.receive})
        if (phase > 0) total += phase;
    w.MemberNumber("time", total);

    // Request.
    const HarRequest& rq = e.request;
    w.Key("request");
    w.BeginObject();
    w.Member("method", rq.method);
    w.Member("url", UrlOut(rq.url, keep));
    w.Member("httpVersion", rq.httpVersion);
    // A request can carry several Cookie headers. Their cookies are gathered into one list before
    // the stored records are matched, so that one record is not given to two sent cookies.
    std::vector<HarCookie> sentCookies;
    for (const HarHeader& h : rq.headers) {
        if (!EqualsNoCase(h.name, "Cookie")) continue;
        std::vector<HarCookie> some = HarRequestCookies(h.value);
        sentCookies.insert(sentCookies.end(), some.begin(), some.end());
    }
    HarWithStoredFlags(sentCookies, rq.storedCookies);
    w.Key("cookies");
    WriteCookies(w, sentCookies, keep);
    w.Key("headers");
    WriteHeaders(w, rq.headers, keep);
    w.Key("queryString");
    WritePairs(w, HarQueryString(rq.url));
    // An absent Content-Type becomes an empty string. It is still written as mimeType, and it
    // decides below whether params and _postItems are derived.
    const std::string postMime = HeaderValue(rq.headers, "Content-Type").value_or(std::string());
    if (!rq.body && rq.bodyUnavailable != 0) {
        // A body went out but the browser would not hand it over: said, never shown as empty.
        w.Key("postData");
        w.BeginObject();
        w.Member("mimeType", postMime);
        w.Member("text", "");
        w.MemberBool("_bodyUnavailable", true);
        w.Member("comment", "the browser did not make the body of this request available");
        w.EndObject();
    } else if (rq.body) {
        w.Key("postData");
        w.BeginObject();
        w.Member("mimeType", postMime);
        // A JSON string has to be valid text, so a body that is not UTF-8 is written in base64 and
        // marked with _encoding. params are still derived from the raw bytes, not from this text.
        if (IsValidUtf8(*rq.body)) {
            w.Member("text", *rq.body);
        } else {
            w.Member("text", Base64Encoded(*rq.body));
            w.Member("_encoding", "base64");
        }
        if (rq.bodyUnavailable != 0) {
            // The browser kept some parts back (the files of an upload): the parts it gave are
            // in text, the files' contents empty; no params, which would show them empty too.
            w.MemberBool("_bodyUnavailable", true);
            if (rq.bodyUnavailable > 0)
                w.MemberInteger("_bodyUnavailableBytes", rq.bodyUnavailable);
            w.Member("comment",
                     "the browser did not make " +
                         (rq.bodyUnavailable > 0 ? std::to_string(rq.bodyUnavailable) + " bytes"
                                                 : std::string("all")) +
                         " of this body available (the contents of files)");
        } else if (rq.bodyLeftOut > 0) {
            // Only the start of a huge body was kept: no params or decoded items, whose last one
            // would be cut short.
            w.MemberInteger("_bodyLeftOut", static_cast<std::int64_t>(rq.bodyLeftOut));
            w.Member("comment", "the first " + std::to_string(rq.body->size()) +
                                    " bytes of the body; " + std::to_string(rq.bodyLeftOut) +
                                    " more were not kept, to keep the capture bounded");
        } else if (IsFormBody(postMime)) {
            w.Key("params");
            // Reached only when the body is whole, since the two branches before take the bodies
            // with parts withheld or cut off.
            WritePairs(w, HarFormParams(*rq.body));
        } else if (const std::string boundary = HarMultipartBoundary(postMime); !boundary.empty()) {
            w.Key("params");
            w.BeginArray();
            for (const HarMultipartParam& p : HarMultipartParams(*rq.body, boundary)) {
                w.BeginObject();
                w.Member("name", p.name);
                // A part whose bytes are not UTF-8, such as an uploaded image, is listed with its
                // name and file name but without a value; its bytes are in the base64 text above.
                if (IsValidUtf8(p.value)) w.Member("value", p.value);
                if (p.fileName) w.Member("fileName", *p.fileName);
                if (!p.contentType.empty()) w.Member("contentType", p.contentType);
                w.EndObject();
            }
            w.EndArray();
        }
        w.EndObject();
    }
    w.MemberInteger("headersSize", rq.headersSize);
    // The size that went out, not the size kept: 100 bytes in body and 900 left out give 1000.
    // Bytes the browser withheld are added next, and an unknown amount replaces the sum with -1.
    std::int64_t sentBody =
        rq.body ? static_cast<std::int64_t>(rq.body->size() + rq.bodyLeftOut) : 0;
    if (rq.bodyUnavailable > 0) sentBody += rq.bodyUnavailable;
    if (rq.bodyUnavailable < 0) sentBody = -1;  // unknown
    w.MemberInteger("bodySize", sentBody);
    w.EndObject();

    // Response.
    const HarResponse& rs = e.response;
    w.Key("response");
    w.BeginObject();
    w.MemberInteger("status", rs.status);
    w.Member("statusText", rs.statusText);
    w.Member("httpVersion", rs.httpVersion);
    std::vector<HarCookie> setCookies;
    for (const HarHeader& h : rs.headers) {
        if (!EqualsNoCase(h.name, "Set-Cookie")) continue;
        // One header value can hold several cookies separated by line breaks, so each line is read
        // as its own Set-Cookie. Lines that set no cookie add nothing to the list.
        for (std::string_view line : Split(h.value, '\n')) {
            if (auto c = HarSetCookie(line, e.startedEpochMs)) setCookies.push_back(*c);
        }
    }
    w.Key("cookies");
    WriteCookies(w, setCookies, keep);
    w.Key("headers");
    WriteHeaders(w, rs.headers, keep);
    w.Key("content");
    w.BeginObject();
    w.MemberInteger("size", rs.contentSize);
    // Bytes saved by the content coding: 1000 decoded from 300 on the wire gives 700. It is left
    // out when the wire size is unknown or nothing was saved.
    if (rs.bodySize >= 0 && rs.contentSize > rs.bodySize)
        w.MemberInteger("compression", rs.contentSize - rs.bodySize);
    w.Member("mimeType", rs.mimeType.empty() ? std::string_view("x-unknown") : rs.mimeType);
    if (options.content) WriteContent(w, rs, e.charset);
    w.EndObject();
    w.Member("redirectURL", UrlOut(rs.redirectUrl, keep));
    w.MemberInteger("headersSize", rs.headersSize);
    // A cached response took no body bytes from the network, so 0 is written whatever bodySize
    // holds. Otherwise -1 passes through as unknown.
    w.MemberInteger("bodySize", rs.fromCache ? 0 : rs.bodySize);
    if (rs.transferSize >= 0) w.MemberInteger("_transferSize", rs.transferSize);
    if (!rs.error.empty()) w.Member("_error", rs.error);
    w.EndObject();

    // The format expects a cache object in every entry, so an empty one is written where there are
    // no details to give.
    w.Key("cache");
    w.BeginObject();
    w.EndObject();
    w.Key("timings");
    w.BeginObject();
    w.MemberNumber("blocked", t.blocked);
    w.MemberNumber("dns", t.dns);
    w.MemberNumber("connect", t.connect);
    // The format allows -1 for blocked, dns, connect and ssl, but send, wait and receive must not
    // be negative, so these three are raised to 0.
    w.MemberNumber("send", std::max(0.0, t.send));
    w.MemberNumber("wait", std::max(0.0, t.wait));
    w.MemberNumber("receive", std::max(0.0, t.receive));
    w.MemberNumber("ssl", t.ssl);
    w.EndObject();
    if (!e.serverIpAddress.empty()) w.Member("serverIPAddress", e.serverIpAddress);
    if (!e.connection.empty()) w.Member("connection", e.connection);

    // What only this program knows.
    w.Member("_frameName", e.frameName);
    w.MemberBool("_topDocument", e.topFrame);
    w.Member("_charset", std::string(1, letter));
    if (!e.resourceType.empty()) w.Member("_resourceType", e.resourceType);
    if (!e.ruleAction.empty()) {
        w.Member("_rule", e.rule);
        w.Member("_ruleAction", e.ruleAction);
        // Answered here: the server never saw it.
        if (e.ruleAction == "respond") w.MemberBool("_notSent", true);
    }
    if (rs.fromCache) w.MemberBool("_fromCache", true);
    // Set for a request still under way when the log was taken, whose status, sizes and timings
    // may not be final.
    if (!e.complete) w.MemberBool("_incomplete", true);
    if (e.heldMs > 0) w.MemberNumber("_heldMs", e.heldMs);
    if (!e.messages.empty() || e.messagesDropped > 0) WriteMessages(w, e);
    // Uses the same query as queryString above, but decoded with the charset letter. The view
    // points into rq.url, which outlives its use here. An empty query is skipped, because
    // splitting it would still give one empty item.
    const std::string_view query = QueryOf(rq.url);
    if (!query.empty()) {
        w.Key("_urlArguments");
        WriteTexts(w, HarDecodedItems(letter, query));
    }
    // Only a complete body is decoded, because a cut one would end in a broken item. A body
    // without a Content-Type is treated as form data here, although it gets no params above.
    if (rq.body && !rq.body->empty() && rq.bodyLeftOut == 0 && rq.bodyUnavailable == 0 &&
        (postMime.empty() || IsFormBody(postMime))) {
        w.Key("_postItems");
        WriteTexts(w, HarDecodedItems(letter, *rq.body));
    }
    w.EndObject();
}

}  // namespace

// Decides only what WriteHeaders hides. The cookie lists are hidden by WriteCookies on its own, so
// a change here does not reach them.
bool IsSensitiveHeader(std::string_view name) {
    return EqualsNoCase(name, "Cookie") || EqualsNoCase(name, "Set-Cookie") ||
           EqualsNoCase(name, "Authorization") || EqualsNoCase(name, "Proxy-Authorization");
}

std::string WithoutUserInfo(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url);
    // Schemes are letters, digits, '+', '-' and '.'; anything else before "://" is no scheme.
    if (scheme == 0) return std::string(url);
    for (char c : url.substr(0, scheme)) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '+' && c != '-' && c != '.') return std::string(url);
    }
    const std::size_t from = scheme + 3;
    // The authority ends at the first '/', '?' or '#', so an '@' in the path or query is not taken
    // for the end of credentials. Without any of these it runs to the end of the URL.
    const std::size_t end = std::min(url.find_first_of("/?#", from), url.size());
    // The last '@' is used, so a password that itself holds a plain '@' is removed whole.
    const std::size_t at = url.substr(from, end - from).rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, from)) + std::string(url.substr(from + at + 1));
}

// A sent cookie's domain, path, expiry and flags are the store's: the first stored cookie of the
// same name and value that no earlier sent cookie took (two cookies of a name may go, for two
// paths).
void HarWithStoredFlags(std::vector<HarCookie>& sent, const std::vector<HarStoredCookie>& stored) {
    // Runs parallel to stored. If a=1 is sent twice and the store holds a=1 for "/x" and then for
    // "/", the first gets "/x" and the second "/"; without the marks both would get "/x".
    std::vector<bool> taken(stored.size(), false);
    for (HarCookie& c : sent) {
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const HarStoredCookie& s = stored[i];
            if (taken[i] || s.name != c.name || s.value != c.value) continue;
            taken[i] = true;
            c.domain = s.domain;
            c.path = s.path;
            // The store's -1 marks a session cookie, so expires stays unset and WriteCookies
            // leaves it out.
            if (s.expiresEpochMs >= 0) c.expires = IsoUtcTime(s.expiresEpochMs);
            c.httpOnly = s.httpOnly;
            c.secure = s.secure;
            c.sameSite = s.sameSite;
            break;
        }
    }
}

// Headers whose value is an address and may carry credentials. WriteHeaders runs their values
// through WithoutUserInfo instead of removing them whole.
bool IsUrlHeader(std::string_view name) {
    return EqualsNoCase(name, "Referer") || EqualsNoCase(name, "Location") ||
           EqualsNoCase(name, "Content-Location");
}

std::vector<HarHeader> HarQueryString(std::string_view url) { return NameValuePairs(QueryOf(url)); }

std::vector<HarHeader> HarFormParams(std::string_view body) { return NameValuePairs(body); }

// Empty both for another content type and for a multipart type that names no boundary; WriteEntry
// takes either as a body without params.
std::string HarMultipartBoundary(std::string_view contentType) {
    if (!StartsWithNoCase(Trim(contentType), "multipart/form-data")) return {};
    return HeaderParameter(contentType, "boundary").value_or(std::string());
}

// Walks from delimiter to delimiter, with at on the "--" of the current one. Only a part followed
// by another delimiter is taken, so an unfinished last part is dropped, while the parts read
// before it are kept.
std::vector<HarMultipartParam> HarMultipartParams(std::string_view body,
                                                  std::string_view boundary) {
    std::vector<HarMultipartParam> params;
    // An empty boundary would make the delimiter a bare "--", which ordinary content can contain.
    if (boundary.empty()) return params;
    const std::string delimiter = "--" + std::string(boundary);
    // The line break before a delimiter belongs to the delimiter, not to the value. Searching with
    // it included keeps it out of the part, and a boundary text in the middle of a line does not
    // end one.
    const std::string next = "\r\n" + delimiter;
    // The first delimiter opens the body or a line after a preamble.
    std::size_t at = 0;
    if (body.substr(0, delimiter.size()) != delimiter) {
        at = body.find(next);
        if (at == std::string_view::npos) return params;
        // Steps over the CRLF so that at points to the delimiter itself, as the loop expects.
        at += 2;
    }
    for (;;) {
        const std::size_t after = at + delimiter.size();
        if (body.substr(after, 2) == "--") break;  // the closing delimiter
        const std::size_t lineEnd = body.find("\r\n", after);
        if (lineEnd == std::string_view::npos) break;
        const std::size_t start = lineEnd + 2;
        const std::size_t end = body.find(next, start);
        if (end == std::string_view::npos) break;
        // Moved on before the part is examined: the continue statements below would otherwise read
        // the same part forever.
        at = end + 2;
        const std::string_view part = body.substr(start, end - start);
        // A part without headers (it starts with the empty line) has no name either.
        const std::size_t headEnd = part.find("\r\n\r\n");
        // The first test is needed besides the search: a part that opens with an empty line may
        // have a blank line inside its content, and the text before that would pass for headers.
        if (part.substr(0, 2) == "\r\n" || headEnd == std::string_view::npos) continue;
        HarMultipartParam param;
        bool named = false;
        for (const HarHeader& h : HarHeaderLines(part.substr(0, headEnd))) {
            if (EqualsNoCase(h.name, "Content-Disposition")) {
                if (auto name = HeaderParameter(h.value, "name")) {
                    param.name = std::move(*name);
                    named = true;
                }
                // Stays nullopt for a plain field. A file input left empty gives an empty string
                // instead, so the two can be told apart in the archive.
                param.fileName = HeaderParameter(h.value, "filename");
            } else if (EqualsNoCase(h.name, "Content-Type")) {
                param.contentType = h.value;
            }
        }
        if (!named) continue;
        // Skips the four bytes of the blank line; the rest is the value, byte for byte, with its
        // own line breaks.
        param.value = std::string(part.substr(headEnd + 4));
        params.push_back(std::move(param));
    }
    return params;
}

// "a=1; b; c=x=y" gives a with "1", b with an empty value and c with "x=y": only the first '='
// divides. Empty items, as after a trailing ';', are skipped.
std::vector<HarCookie> HarRequestCookies(std::string_view cookieHeader) {
    std::vector<HarCookie> cookies;
    for (std::string_view item : Split(cookieHeader, ';')) {
        item = Trim(item);
        if (item.empty()) continue;
        HarCookie c;
        const std::size_t eq = item.find('=');
        // Without '=' eq is npos, so the whole item becomes the name and the value stays empty.
        c.name = std::string(Trim(item.substr(0, eq)));
        if (eq != std::string_view::npos) c.value = std::string(Trim(item.substr(eq + 1)));
        cookies.push_back(std::move(c));
    }
    return cookies;
}

std::optional<HarCookie> HarSetCookie(std::string_view line, double responseEpochMs) {
    const SetCookieParts parts = ParseSetCookie(line);
    if (parts.SetsNoCookie()) return std::nullopt;
    HarCookie c;
    c.name = std::string(parts.name);
    c.value = std::string(parts.value);
    // A missing path or domain becomes an empty string, which WriteCookies leaves out.
    c.path = std::string(parts.path.value_or(std::string_view()));
    c.domain = std::string(parts.domain.value_or(std::string_view()));
    // A response time that is no time (not finite, or beyond any date) counts as 1970.
    const double now =
        responseEpochMs > -1e16 && responseEpochMs < 1e16 ? std::round(responseEpochMs) : 0;
    // The entry's start time serves as the clock for the expiry. When no expiry comes back,
    // expires stays unset.
    if (auto ms = CookieExpiryMs(parts, static_cast<std::int64_t>(now)))
        c.expires = IsoUtcTime(static_cast<double>(*ms));
    c.httpOnly = parts.httpOnly;
    c.secure = parts.secure;
    c.sameSite = std::string(parts.sameSite);
    return c;
}

// Writes UTC with milliseconds, as in "1970-01-01T00:00:00.000Z" for 0.
std::string IsoUtcTime(double epochMs) {
    // Written as a negated range test so that NaN, which fails every comparison, also falls back
    // to 1970. The bound keeps the conversion to a 64-bit integer defined.
    if (!(epochMs > -1e16 && epochMs < 1e16)) epochMs = 0;
    // The cast cuts toward zero, so adding or subtracting a half first rounds to the nearest
    // millisecond on both sides of 1970.
    auto ms = static_cast<std::int64_t>(epochMs >= 0 ? epochMs + 0.5 : epochMs - 0.5);
    std::int64_t days = ms / 86'400'000;
    std::int64_t rest = ms % 86'400'000;
    // The remainder of a negative time is negative, so a day is borrowed: -1 ms gives rest
    // 86399999 and day -1, which is 1969-12-31T23:59:59.999Z.
    if (rest < 0) rest += 86'400'000, days -= 1;
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<long long>(y), m, d, static_cast<int>(rest / 3'600'000),
                  static_cast<int>(rest / 60'000 % 60), static_cast<int>(rest / 1000 % 60),
                  static_cast<int>(rest % 1000));
    return text;
}

char HarCharsetLetter(std::string_view charsetName) {
    return charsetName.empty() ? ' ' : CharsetLetterFor(charsetName);
}

// Gives one item for each piece between ampersands, empty ones included, so its count can differ
// from that of queryString or params, where empty items are skipped.
std::vector<std::string> HarDecodedItems(char letter, std::string_view escaped) {
    // The trace decodes the whole text at once, each '&' ending an item; decoding item by item
    // with the ampersand kept gives the same items.
    std::vector<std::string> items;
    std::string decoded;
    for (std::string_view item : Split(escaped, '&')) {
        DecodeEscapedText(letter, true, item, decoded);
        // The decoder's output is CP932, while the archive is written in UTF-8, so each item is
        // converted before it is kept.
        items.push_back(Cp932ToUtf8(decoded));
    }
    return items;
}

// Reads a raw header block in order, keeping repeated names as separate headers.
// HarMultipartParams uses it for the headers of a part as well.
std::vector<HarHeader> HarHeaderLines(std::string_view block) {
    std::vector<HarHeader> headers;
    bool first = true;
    for (std::string_view line : Split(block, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            first = false;
            // Only the first line can be a status line, and it is dropped here;
            // HarStatusLineVersion reads the version from it.
            if (StartsWithNoCase(line, "HTTP/")) continue;
        }
        if (line.empty()) continue;
        // Checked before the colon search, since a continuation may contain a colon of its own. A
        // leading blank on the very first header has nothing to continue and is read as an
        // ordinary line.
        if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
            headers.back().value += " " + std::string(Trim(line));  // a folded line
            continue;
        }
        const std::size_t colon = line.find(':');
        // A line without a colon is no header, and one that starts with a colon has no name, as
        // with ":status: 200"; both are skipped.
        if (colon == std::string_view::npos || colon == 0) continue;
        headers.push_back(
            {std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1)))});
    }
    return headers;
}

std::string HarStatusLineVersion(std::string_view block) {
    if (!StartsWithNoCase(block, "HTTP/")) return {};
    // "HTTP/1.1 200 OK" gives "HTTP/1.1". Without a space the whole block is returned.
    return std::string(block.substr(0, block.find(' ')));
}

std::string HarJson(const HarLog& log, const HarWriteOptions& options) {
    JsonWriter w(1);
    // Collected before any entry is written, because WriteEntry needs the full set to decide
    // whether a pageref has a target.
    std::set<std::string> pageIds;
    for (const HarPage& p : log.pages) pageIds.insert(p.id);
    w.BeginObject();
    w.Key("log");
    w.BeginObject();
    w.Member("version", "1.2");
    w.Key("creator");
    w.BeginObject();
    w.Member("name", options.creatorName);
    w.Member("version", options.creatorVersion);
    w.EndObject();
    if (!log.browserName.empty()) {
        w.Key("browser");
        w.BeginObject();
        w.Member("name", log.browserName);
        w.Member("version", log.browserVersion);
        w.EndObject();
    }
    w.Key("pages");
    w.BeginArray();
    for (const HarPage& p : log.pages) {
        w.BeginObject();
        w.Member("startedDateTime", IsoUtcTime(p.startedEpochMs));
        w.Member("id", p.id);
        w.Member("title", p.title);  // the document's own; none is none, not its URL
        w.Key("pageTimings");
        w.BeginObject();
        // A time that is not known stays -1, which the format accepts for page timings.
        w.MemberNumber("onContentLoad", p.onContentLoadMs);
        w.MemberNumber("onLoad", p.onLoadMs);
        w.EndObject();
        w.Member("_url", UrlOut(p.url, options.keepSensitive));
        w.EndObject();
    }
    w.EndArray();
    w.Key("entries");
    w.BeginArray();
    for (const HarEntry& e : log.entries) WriteEntry(w, e, pageIds, options);
    w.EndArray();
    // The sentence for human readers appears only when something was dropped; the two counters
    // after it are always written, even as 0.
    if (log.droppedEntries > 0 || log.droppedPages > 0) {
        w.Member("comment", std::to_string(log.droppedEntries) + " older entries and " +
                                std::to_string(log.droppedPages) +
                                " older pages were dropped to keep the capture bounded");
    }
    w.MemberInteger("_droppedEntries", static_cast<std::int64_t>(log.droppedEntries));
    w.MemberInteger("_droppedPages", static_cast<std::int64_t>(log.droppedPages));
    // Lost bodies matter only in an archive that was asked to hold bodies.
    if (options.content && log.droppedBodies > 0)
        w.MemberInteger("_droppedBodies", static_cast<std::int64_t>(log.droppedBodies));
    w.MemberBool("_sanitized", !options.keepSensitive);
    w.EndObject();
    w.EndObject();
    // Taken only after the last object is closed, so the text is a complete document; the newline
    // ends its last line.
    std::string text = w.Take();
    text += '\n';
    return text;
}
