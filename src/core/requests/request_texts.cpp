/*
 * Builds the text of each details tab from one capture entry, as plain lines under bracketed
 * section titles. The tab functions read the entry and change nothing; they share the small
 * helpers above them, which cut long values, escape bytes, convert charsets and pick out headers
 * or the query. Text in the document's charset goes through Shift_JIS on its way to UTF-8, and is
 * cut only after that, so the cut falls between UTF-8 characters. A section with nothing in it
 * says so instead of staying blank.
 */
#include "core/requests/request_texts.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "core/codec/ascii.h"
#include "core/codec/cp932.h"
#include "core/codec/escaped_text.h"
#include "core/har/har_writer.h"
#include "core/requests/request_row.h"

namespace {

// A value as a widget should hold it: cut after kShownValueBytes (at a character's start), with
// the whole length told.
std::string Shown(std::string_view value) {
    if (value.size() <= kShownValueBytes) return std::string(value);
    // A UTF-8 continuation byte has the form 10xxxxxx, so the loop steps back until the first byte
    // left out starts a character. If a three-byte character begins at 65535, value[65536] is a
    // continuation byte and the cut moves to 65535, leaving that character out whole.
    std::size_t cut = kShownValueBytes;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return std::string(value.substr(0, cut)) + "... (" + std::to_string(value.size()) + " ﾊﾞｲﾄ)";
}

// Bytes as text: printable ASCII, tabs and line ends as they are, every other byte \xHH.
std::string Escaped(std::string_view bytes) {
    std::string out;
    // The limit counts bytes before escaping. Since one byte can become four characters, the
    // result can reach 262144 characters plus the note of the length.
    const std::string_view shown = bytes.substr(0, kShownValueBytes);
    out.reserve(shown.size());
    // The loop variable is unsigned so that bytes from 0x80 up print as two hex digits; a negative
    // char would be widened to a long run of F digits.
    for (unsigned char c : shown) {
        if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n') {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
    }
    if (bytes.size() > shown.size()) out += "... (" + std::to_string(bytes.size()) + " ﾊﾞｲﾄ)";
    return out;
}

// Bytes of a document's charset (by its letter) as UTF-8, through the trace's converters.
std::string CharsetText(char letter, std::string_view bytes) {
    // Each branch leaves Shift_JIS here, so one conversion at the end serves every letter.
    std::string sjis;
    switch (letter) {
        case 'E':
            EucToShiftJis(bytes, sjis);
            break;
        case 'J':
            JisToShiftJis(bytes, sjis);
            break;
        case 'U':
            Utf8ToShiftJis(bytes, sjis);
            break;
        default:
            // Any other letter takes the bytes as Shift_JIS already, up to the first NUL; without
            // a NUL, find gives npos and substr takes everything.
            sjis.assign(bytes.substr(0, bytes.find('\0')));
    }
    return Cp932ToUtf8(sjis);
}

// Gives the first header of that name, ignoring case. An absent header and an empty value both
// come back empty, and callers cannot tell them apart.
std::string HeaderValue(const std::vector<HarHeader>& headers, std::string_view name) {
    for (const HarHeader& h : headers)
        if (EqualsNoCase(h.name, name)) return h.value;
    return {};
}

void AppendHeaders(std::string& out, const std::vector<HarHeader>& headers) {
    if (headers.empty()) out += "(なし)\n";
    for (const HarHeader& h : headers) out += Shown(h.name) + ": " + Shown(h.value) + "\n";
}

// Every part starts with "; ", so the result goes straight after "name=value" and is empty for a
// cookie without flags.
std::string Flags(const HarCookie& c) {
    std::string out;
    if (!c.domain.empty()) out += "; Domain=" + c.domain;
    if (!c.path.empty()) out += "; Path=" + c.path;
    if (c.expires) out += "; Expires=" + *c.expires;
    if (c.httpOnly) out += "; HttpOnly";
    if (c.secure) out += "; Secure";
    if (!c.sameSite.empty()) out += "; SameSite=" + c.sameSite;
    return out;
}

// The text between the first '?' and the '#' after it, with neither mark. For "/p?a=1#top" q is 2
// and hash is 6, so 6 - 2 - 1 = 3 characters are taken: "a=1".
std::string QueryOf(const std::string& url) {
    const std::size_t q = url.find('?');
    if (q == std::string::npos) return {};
    const std::size_t hash = url.find('#', q);
    return url.substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1);
}

// Must know the same letters as CharsetText: a letter added to one needs a case in the other, or
// the tab names a charset other than the one it decodes with.
std::string LetterName(char letter) {
    switch (letter) {
        case 'S':
            return "Shift_JIS";
        case 'E':
            return "EUC-JP";
        case 'J':
            return "ISO-2022-JP";
        case 'U':
            return "UTF-8";
        default:
            return "7Bit";
    }
}

}  // namespace

std::string HeadersText(const HarEntry& e) {
    const HarRequest& rq = e.request;
    const HarResponse& rs = e.response;
    std::string out = "[一般]\n";
    out += "URL: " + Shown(rq.url) + "\n";
    out += "ﾒｿｯﾄﾞ: " + rq.method + "\n";
    out += "ｽﾃｰﾀｽ: " + StatusText(e);
    if (rs.status != 0 && !rs.statusText.empty()) out += " " + Shown(rs.statusText);
    out += "\n";
    // Without a status, the status line above already tells the reason for the failure; the error
    // gets its own line when a status came as well.
    if (!rs.error.empty() && rs.status != 0) out += "ｴﾗｰ: " + Shown(rs.error) + "\n";
    if (!e.rule.empty()) out += "ﾙｰﾙ: " + Shown(RuleText(e)) + "\n";
    if (!e.serverIpAddress.empty()) out += "ｻｰﾊﾞｰ: " + e.serverIpAddress + "\n";
    if (!rq.httpVersion.empty()) out += "HTTP: " + rq.httpVersion + "\n";
    if (!rs.mimeType.empty()) out += "MIME Type: " + Shown(rs.mimeType) + "\n";
    if (!rs.redirectUrl.empty()) out += "ﾘﾀﾞｲﾚｸﾄ先: " + Shown(rs.redirectUrl) + "\n";
    if (rs.fromCache) out += "ｷｬｯｼｭから\n";
    out += "\n[要求ﾍｯﾀﾞｰ]\n";
    AppendHeaders(out, rq.headers);
    out += "\n[応答ﾍｯﾀﾞｰ]\n";
    // Tells a request that got no answer from an answer that came without headers, for which
    // AppendHeaders writes its own note.
    if (rs.status == 0 && rs.headers.empty())
        out += "(応答なし)\n";
    else
        AppendHeaders(out, rs.headers);
    return out;
}

std::string CookiesText(const HarEntry& e) {
    std::string out = "[送信したｸｯｷｰ]\n";
    // Cookies from all Cookie headers are gathered first, so that the stored flags are matched
    // against the whole list in one call.
    std::vector<HarCookie> sent;
    for (const HarHeader& h : e.request.headers) {
        if (!EqualsNoCase(h.name, "Cookie")) continue;
        for (HarCookie& c : HarRequestCookies(h.value)) sent.push_back(std::move(c));
    }
    // The flags of each as the browser's store has it, where the browser told them.
    HarWithStoredFlags(sent, e.request.storedCookies);
    if (sent.empty()) out += "(なし)\n";
    for (const HarCookie& c : sent) out += Shown(c.name + "=" + c.value) + Flags(c) + "\n";
    out += "\n[設定されたｸｯｷｰ]\n";
    // Set only by a header that could be read as a cookie, so a response whose Set-Cookie headers
    // all fail to parse is shown as having set none.
    bool any = false;
    for (const HarHeader& h : e.response.headers) {
        if (!EqualsNoCase(h.name, "Set-Cookie")) continue;
        const std::optional<HarCookie> c = HarSetCookie(h.value, e.startedEpochMs);
        if (!c) continue;
        any = true;
        out += Shown(c->name + "=" + c->value) + Flags(*c) + "\n";
    }
    if (!any) out += "(なし)\n";
    return out;
}

std::string DecodedParametersText(const HarEntry& e) {
    const char letter = HarCharsetLetter(e.charset);
    std::string out = "ｷｬﾗｸﾀｾｯﾄ: " + LetterName(letter) + "\n\n[URL引数]\n";
    const std::string query = QueryOf(e.request.url);
    if (query.empty()) out += "(なし)\n";
    for (const std::string& item : HarDecodedItems(letter, query)) out += Shown(item) + "\n";
    out += "\n[POSTﾃﾞｰﾀ]\n";
    // No body at all ends the text here; a body that is present but empty goes on and is treated
    // by its content type.
    if (!e.request.body) return out + "(なし)\n";
    const std::string& body = *e.request.body;
    const std::string type = HeaderValue(e.request.headers, "Content-Type");
    const std::string boundary = HarMultipartBoundary(type);
    // The boundary decides first: with one, the body is listed part by part. Otherwise a form
    // type, or no type at all, is split into decoded items, and any other type, such as JSON, is
    // shown as one text.
    if (!boundary.empty()) {
        for (const HarMultipartParam& p : HarMultipartParams(body, boundary)) {
            out += CharsetText(letter, p.name);
            if (p.fileName) out += " (ﾌｧｲﾙ: " + CharsetText(letter, *p.fileName) + ")";
            if (!p.contentType.empty()) out += " [" + p.contentType + "]";
            // Converted first and cut afterwards, so the limit applies to the UTF-8 text and the
            // cut cannot split a character of the document's charset.
            out += "=" + Shown(CharsetText(letter, p.value)) + "\n";
        }
    } else if (type.empty() || type.find("x-www-form-urlencoded") != std::string::npos) {
        for (const std::string& item : HarDecodedItems(letter, body)) out += Shown(item) + "\n";
    } else {
        out += Shown(CharsetText(letter, body)) + "\n";
    }
    if (e.request.bodyLeftOut > 0)
        out += "(以下 " + std::to_string(e.request.bodyLeftOut) + " ﾊﾞｲﾄは保持していません)\n";
    return out;
}

std::string RawParametersText(const HarEntry& e) {
    std::string out = "(送信したままの形)\n\n[URL引数]\n";
    const std::string query = QueryOf(e.request.url);
    // Nothing is decoded here: a "%41" in the URL stays "%41", where the decoded tab works on its
    // meaning.
    out += query.empty() ? "(なし)\n" : Escaped(query) + "\n";
    out += "\n[POSTﾃﾞｰﾀ]\n";
    if (!e.request.body) return out + "(なし)\n";
    out += Escaped(*e.request.body) + "\n";
    if (e.request.bodyUnavailable > 0)
        out += "(ﾌﾞﾗｳｻﾞが渡さない " + std::to_string(e.request.bodyUnavailable) + " ﾊﾞｲﾄ)\n";
    return out;
}

std::string TimingsText(const HarEntry& e) {
    const HarTimings& t = e.timings;
    // The names are both the labels shown and what the loop compares to leave TLS out of the sum;
    // changing the TLS label means changing that comparison too.
    struct Phase {
        const char* name;
        double ms;
    } phases[] = {{"ﾌﾞﾛｯｸ", t.blocked}, {"DNS", t.dns},       {"接続", t.connect}, {"TLS", t.ssl},
                  {"送信", t.send},     {"応答待ち", t.wait}, {"受信", t.receive}};
    std::string out;
    double total = 0;
    for (const Phase& p : phases) {
        // A phase that did not happen is -1 and shows "-", while one that took no time is 0 and
        // shows as a duration. With connect 30, TLS 20 and wait 50 the total is 80, not 100.
        out += std::string(p.name) + "\t" + (p.ms >= 0 ? DurationText(p.ms) : "-") + "\n";
        // TLS is a part of the connection's time.
        if (p.ms > 0 && std::string_view(p.name) != "TLS") total += p.ms;
    }
    out += "合計\t" + DurationText(total) + "\n";
    // Time held at a break is told on its own line and is not part of the total above.
    if (e.heldMs > 0) out += "ﾌﾞﾚｲｸで停止\t" + DurationText(e.heldMs) + "\n";
    if (!e.complete) out += "(通信中)\n";
    return out;
}

std::string InitiatorText(const HarEntry& e) {
    // The top frame is told by its flag, not by its name, so an empty name after the label means a
    // frame without one.
    std::string out = "ﾌﾚｰﾑ: " + (e.topFrame ? std::string("(ﾄｯﾌﾟ)") : Shown(e.frameName)) + "\n";
    out += "種類: " + (e.initiator.type.empty() ? std::string("-") : e.initiator.type) + "\n";
    if (!e.initiator.url.empty()) {
        out += "URL: " + Shown(e.initiator.url);
        if (e.initiator.line > 0) out += ":" + std::to_string(e.initiator.line);
        out += "\n";
    }
    if (!e.pageRef.empty()) out += "ﾍﾟｰｼﾞ: " + e.pageRef + "\n";
    return out;
}

std::string HexDumpText(std::string_view bytes, std::size_t limit) {
    std::string out;
    const std::size_t shown = std::min(bytes.size(), limit);
    // A full line is 78 characters: 9 for the offset and its space, 48 for sixteen bytes of " xx",
    // 3 for "  |", 16 for the ASCII and 2 for the end. The extra 80 covers a last short line or
    // the closing count.
    out.reserve(shown / 16 * 78 + 80);
    // Large enough for the longest offset: 16 hex digits, a space and 48 characters of bytes make
    // 65, and the ASCII column is appended separately.
    char line[96];
    for (std::size_t at = 0; at < shown; at += 16) {
        int n = std::snprintf(line, sizeof line, "%08zx ", at);
        std::string ascii;
        for (std::size_t i = 0; i < 16; ++i) {
            if (at + i < shown) {
                const unsigned char c = static_cast<unsigned char>(bytes[at + i]);
                n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " %02x", c);
                ascii += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
            } else {
                // Blanks as wide as a byte, so that the ASCII column of a short last line starts
                // where it does in the lines above.
                n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "   ");
            }
        }
        out.append(line, static_cast<std::size_t>(n));
        out += "  |" + ascii + "|\n";
    }
    if (bytes.size() > shown) out += "... (" + std::to_string(bytes.size()) + " ﾊﾞｲﾄ)\n";
    return out;
}

std::string BodyStateText(const HarResponse& r) {
    // An empty result means there is a body to show, so each other state must give some text; the
    // default keeps that true for a value outside the enum.
    switch (r.bodyState) {
        case HarBodyState::kKept:
            return r.body ? std::string() : "(本文なし)";
        case HarBodyState::kReading:
            return "(本文を読み込み中)";
        case HarBodyState::kTooLarge:
            return "(本文は大きすぎるため保持していません: " + std::to_string(r.contentSize) +
                   " ﾊﾞｲﾄ)";
        case HarBodyState::kDropped:
            return "(本文はｳｨﾝﾄﾞｳの上限のため破棄しました)";
        case HarBodyState::kUnavailable:
            return "(本文はﾌﾞﾗｳｻﾞから取得できませんでした)";
        case HarBodyState::kNone:
        default:
            return "(本文なし)";
    }
}

std::string MessagesText(const HarEntry& e) {
    std::string out;
    if (e.messagesDropped > 0)
        out += "(古いﾒｯｾｰｼﾞ " + std::to_string(e.messagesDropped) + " 件は破棄しました)\n";
    if (e.messages.empty()) return out + "(ﾒｯｾｰｼﾞなし)\n";
    for (const HarMessage& m : e.messages) {
        out += m.sent ? "送信\t" : "受信\t";
        // Columns are parted by tabs. The length is that of the whole message, even where the text
        // after it is cut.
        out += IsoUtcTime(m.epochMs) + "\t" + std::to_string(m.opcode) + "\t" +
               std::to_string(m.data.size()) + "\t";
        if (!m.eventName.empty()) out += "[" + Shown(m.eventName) + "] ";
        // Opcode 2 is a binary WebSocket frame: its first 256 bytes are shown in hex, and dots
        // follow when there are more.
        if (m.opcode == 2) {
            std::string hex;
            const std::string_view data = std::string_view(m.data).substr(0, 256);
            for (unsigned char c : data) {
                char b[4];
                std::snprintf(b, sizeof b, "%02x ", c);
                hex += b;
            }
            if (m.data.size() > data.size()) hex += "...";
            out += hex;
        } else {
            // UTF-8 text on one line: its control bytes escaped.
            std::string line;
            for (unsigned char c : std::string_view(m.data).substr(0, 4096)) {
                // Tabs and line ends fall in this range too, so a message cannot add a column or
                // break its line. Bytes from 0x80 up pass as they are, being parts of UTF-8
                // characters.
                if (c < 0x20 || c == 0x7F) {
                    char b[8];
                    std::snprintf(b, sizeof b, "\\x%02X", c);
                    line += b;
                } else {
                    line += static_cast<char>(c);
                }
            }
            // At most 4096 bytes come in and each grows to four characters at most, 16384 in all,
            // so Shown does not cut here; the dots below tell of a longer message.
            out += Shown(line);
            if (m.data.size() > 4096) out += "...";
        }
        out += "\n";
    }
    return out;
}
