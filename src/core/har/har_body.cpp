/*
 * Turns a recorded response body into UTF-8 text where it can. ReadHarBody sorts the body by its
 * MIME type into image, JSON or text, settles on a charset and has HarDecodeCharset convert the
 * bytes. A charset named by the body or its response comes first, then UTF-8 if the bytes are
 * valid as that, then the charset of the requesting document. Text that the browser had already
 * decoded is first turned back into bytes when it may have been read in the wrong charset. No
 * state is kept between calls.
 */
#include "core/har/har_body.h"

#include <algorithm>
#include <array>

#include "core/codec/cp932.h"
#include "core/codec/escaped_text.h"
#include "core/har/json_writer.h"

namespace {

// Changes ASCII letters only, whatever the locale. The length stays the same, so a position found
// in the lowered copy is also right in the original text, which the charset searches below rely
// on.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The value of the charset parameter in a text such as a Content-Type value or a meta tag's
// content; empty when there is none.
std::string CharsetParameterOf(std::string_view text) {
    const std::string lower = Lower(text);
    std::size_t at = 0;
    while ((at = lower.find("charset", at)) != std::string::npos) {
        std::size_t i = at + 7;
        // Moves past the word before anything is checked, so the next search goes on from there
        // when no '=' or no value follows.
        at = i;
        while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) ++i;
        if (i >= lower.size() || lower[i] != '=') continue;
        ++i;
        while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) ++i;
        // Zero stands for no quote. In the loop below an unquoted value therefore also ends at a
        // zero byte.
        const char quote = i < lower.size() && (lower[i] == '"' || lower[i] == '\'') ? lower[i] : 0;
        if (quote) ++i;
        std::size_t end = i;
        // The '/' and '>' end an unquoted value inside a tag: "charset=utf-8/>" gives "utf-8".
        while (end < lower.size() && lower[end] != quote && lower[end] != ';' &&
               lower[end] != ' ' && lower[end] != '\t' && lower[end] != '>' && lower[end] != '"' &&
               lower[end] != '\'' && lower[end] != '/')
            ++end;
        // Cut from the original text, so the label keeps its own case; FamilyOf lowers it when it
        // compares.
        if (end > i) return std::string(text.substr(i, end - i));
    }
    return {};
}

// kNone covers both an empty label and an unknown one. kLatin1 also takes the ASCII labels and is
// decoded as windows-1252.
enum class Family : std::uint8_t { kNone, kUtf8, kShiftJis, kEucJp, kIso2022Jp, kLatin1 };

// The labels browsers take for each encoding this program reads.
Family FamilyOf(std::string_view label) {
    // Names here must be in lower case: the label is trimmed and lowered, then compared whole.
    static constexpr std::array<std::pair<std::string_view, Family>, 30> kLabels{{
        {"utf-8", Family::kUtf8},
        {"utf8", Family::kUtf8},
        {"unicode-1-1-utf-8", Family::kUtf8},
        {"unicode11utf8", Family::kUtf8},
        {"unicode20utf8", Family::kUtf8},
        {"x-unicode20utf8", Family::kUtf8},
        {"shift_jis", Family::kShiftJis},
        {"shift-jis", Family::kShiftJis},
        {"sjis", Family::kShiftJis},
        {"x-sjis", Family::kShiftJis},
        {"ms932", Family::kShiftJis},
        {"ms_kanji", Family::kShiftJis},
        {"windows-31j", Family::kShiftJis},
        {"csshiftjis", Family::kShiftJis},
        {"cp932", Family::kShiftJis},
        {"euc-jp", Family::kEucJp},
        {"x-euc-jp", Family::kEucJp},
        {"cseucpkdfmtjapanese", Family::kEucJp},
        {"iso-2022-jp", Family::kIso2022Jp},
        {"csiso2022jp", Family::kIso2022Jp},
        {"windows-1252", Family::kLatin1},
        {"iso-8859-1", Family::kLatin1},
        {"iso8859-1", Family::kLatin1},
        {"latin1", Family::kLatin1},
        {"l1", Family::kLatin1},
        {"cp1252", Family::kLatin1},
        {"us-ascii", Family::kLatin1},
        {"ascii", Family::kLatin1},
        {"iso_8859-1", Family::kLatin1},
        {"x-cp1252", Family::kLatin1},
    }};
    const std::string lower = Lower(Trim(label));
    for (const auto& [name, family] : kLabels)
        if (lower == name) return family;
    return Family::kNone;
}

// Writes the code point as it is given, with no check for surrogates or values beyond U+10FFFF, so
// the caller must pass a valid one. U+20AC gives the bytes E2 82 AC.
void AppendCodePoint(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Windows-1252's characters for the bytes 0x80 to 0x9F; the five it leaves undefined stand for
// themselves, as browsers read them.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t Windows1252Char(unsigned char b) {
    // Outside 0x80 to 0x9F a byte is its own code point: 0xE9 is U+00E9, while 0x80 is looked up
    // and gives U+20AC.
    return b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b;
}

// The bytes that windows-1252 text came from; nullopt when it holds a character that charset
// lacks. The text is well-formed UTF-8.
std::optional<std::string> Windows1252Bytes(std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t c = b;
        std::size_t n = 1;
        if (b >= 0xF0) {
            return std::nullopt;  // beyond the BMP: never windows-1252
        } else if (b >= 0xE0 && i + 2 < utf8.size()) {
            c = (b & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
                (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            n = 3;
        } else if (b >= 0xC0 && i + 1 < utf8.size()) {
            c = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            n = 2;
        }
        i += n;
        // These code points equal their windows-1252 bytes. U+0080 to U+009F do not pass here:
        // only the five that the table holds have a byte.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            bytes += static_cast<char>(c);
            continue;
        }
        const auto* at = std::find(std::begin(kWindows1252High), std::end(kWindows1252High), c);
        if (at == std::end(kWindows1252High)) return std::nullopt;
        // The index in the table gives the byte back: U+201A is at index 2 and becomes 0x82.
        bytes += static_cast<char>(0x80 + (at - std::begin(kWindows1252High)));
    }
    return bytes;
}

// UTF-8 with each ill-formed part (a byte that starts no sequence, or a sequence cut short,
// overlong, a surrogate or beyond U+10FFFF) as U+FFFD.
std::string WellFormedUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // Zero marks a byte that can start no sequence: a stray continuation byte, 0xC0, 0xC1, or
        // 0xF5 and above. Such a byte is replaced alone.
        std::size_t length = b >= 0xC2 && b <= 0xDF   ? 2
                             : b >= 0xE0 && b <= 0xEF ? 3
                             : b >= 0xF0 && b <= 0xF4 ? 4
                                                      : 0;
        std::size_t take = 1;
        if (length > 0) {
            // The second byte's range depends on the first, as the standard's table has it.
            const unsigned char low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
            // The raised lower bounds keep out overlong forms after E0 and F0; the lowered upper
            // bounds keep out surrogates after ED and values beyond U+10FFFF after F4.
            const unsigned char high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
            std::size_t n = 1;
            while (n < length && i + n < bytes.size()) {
                const auto c = static_cast<unsigned char>(bytes[i + n]);
                if (c < (n == 1 ? low : 0x80) || c > (n == 1 ? high : 0xBF)) break;
                ++n;
            }
            if (n == length) {
                out.append(bytes.substr(i, length));
                i += length;
                continue;
            }
            // Only the bytes that fitted are replaced, and the one that did not is read afresh: E3
            // 81 41 gives one U+FFFD and then 'A'.
            take = n;
        }
        AppendCodePoint(0xFFFD, out);
        i += take;
    }
    return out;
}

// A converter of the codec that reads up to a zero byte, run on each piece between them.
template <typename Convert>
std::string ThroughCp932(std::string_view bytes, Convert convert) {
    std::string out, sjis;
    for (;;) {
        const std::size_t zero = bytes.find('\0');
        // With no zero left, find gives npos and substr takes all the rest, so the last piece goes
        // the same way. The converter must replace what sjis holds; if it added to it, earlier
        // pieces would come out again.
        convert(bytes.substr(0, zero), sjis);
        AppendCp932ToUtf8(sjis, out);
        if (zero == std::string_view::npos) break;
        out += '\0';
        bytes.remove_prefix(zero + 1);
    }
    return out;
}

std::string MimeOf(std::string_view contentType) {
    // "Text/HTML; charset=x" gives "text/html"; without a ';' the whole value is taken.
    return Lower(Trim(contentType.substr(0, contentType.find(';'))));
}

bool IsJson(const std::string& mime) {
    // Expects lower case, as MimeOf returns it. The size test wants something before the suffix,
    // so "+json" alone does not match.
    return mime == "application/json" || mime == "text/json" ||
           (mime.size() > 5 && mime.compare(mime.size() - 5, 5, "+json") == 0);
}

bool IsText(const std::string& mime) {
    if (mime.rfind("text/", 0) == 0 || IsJson(mime)) return true;
    if (mime.size() > 4 && mime.compare(mime.size() - 4, 4, "+xml") == 0) return true;
    for (const char* name :
         {"application/javascript", "application/x-javascript", "application/ecmascript",
          "application/xml", "application/x-www-form-urlencoded", "image/svg+xml"})
        if (mime == name) return true;
    return false;
}

std::string HeaderOf(const std::vector<HarHeader>& headers, std::string_view name) {
    // Only the header's own name is lowered, so the name asked for must be in lower case already.
    // The first match wins, and a missing header looks the same as an empty one.
    for (const HarHeader& h : headers)
        if (Lower(h.name) == name) return h.value;
    return {};
}

}  // namespace

std::string HarMetaCharset(std::string_view html) {
    const std::string head = Lower(html.substr(0, 1024));
    std::size_t at = 0;
    while ((at = head.find("<meta", at)) != std::string::npos) {
        const std::size_t end = head.find('>', at);
        const std::string_view tag =
            std::string_view(html).substr(at, end == std::string::npos ? end : end - at);
        at += 5;
        // The parameter is searched for anywhere in the tag, so both forms are found: a charset
        // attribute, and a content attribute such as "text/html; charset=shift_jis".
        std::string charset = CharsetParameterOf(tag);
        if (!charset.empty()) return charset;
    }
    return {};
}

std::string HarBodyCharset(std::string_view contentType, std::string_view bytes) {
    // The byte order mark is in the body itself and outranks even a charset named in the
    // Content-Type.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return "UTF-8";
    std::string charset = CharsetParameterOf(contentType);
    if (!charset.empty()) return charset;
    const std::string mime = MimeOf(contentType);
    if (mime == "text/html" || mime == "application/xhtml+xml") return HarMetaCharset(bytes);
    if (IsJson(mime)) return "UTF-8";  // JSON is UTF-8 whatever else it says
    // Empty means that nothing named a charset; the caller picks its own fallback.
    return {};
}

std::optional<std::string> HarDecodeCharset(std::string_view bytes, std::string_view charset) {
    switch (FamilyOf(charset)) {
        case Family::kUtf8:
            // The mark is no part of the text; left in, it would come out as U+FEFF at the start.
            if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
            return WellFormedUtf8(bytes);
        case Family::kShiftJis:
            return Cp932ToUtf8(bytes);
        case Family::kEucJp:
            // The codec turns EUC-JP, and ISO-2022-JP below, into Shift-JIS, so both reach UTF-8
            // in two steps.
            return ThroughCp932(bytes, EucToShiftJis);
        case Family::kIso2022Jp:
            return ThroughCp932(bytes, JisToShiftJis);
        case Family::kLatin1: {
            std::string out;
            out.reserve(bytes.size());
            for (char c : bytes)
                AppendCodePoint(Windows1252Char(static_cast<unsigned char>(c)), out);
            return out;
        }
        case Family::kNone:
            break;
    }
    // Tells an unknown or empty label apart from a body that decodes to empty text.
    return std::nullopt;
}

HarBodyText ReadHarBody(const HarResponse& response, std::string_view documentCharset) {
    HarBodyText read;
    std::string contentType = HeaderOf(response.headers, "content-type");
    if (contentType.empty()) contentType = response.mimeType;
    // The recorded MIME type decides the kind, while the charset is looked up in the header; each
    // stands in for the other when that is empty.
    read.mimeType = MimeOf(response.mimeType.empty() ? contentType : response.mimeType);
    if (!response.body) return read;
    const std::string& bytes = *response.body;
    // SVG is XML, so it goes on as text although its type begins with "image/".
    if (read.mimeType.rfind("image/", 0) == 0 && read.mimeType != "image/svg+xml") {
        read.kind = HarBodyKind::kImage;
        return read;
    }
    if (!IsText(read.mimeType)) return read;
    const HarBodyKind kind = IsJson(read.mimeType) ? HarBodyKind::kJson : HarBodyKind::kText;
    read.kind = kind;
    if (response.bodyIsText) {
        read.charset = "UTF-8";
        read.text = WellFormedUtf8(bytes);
        // Text whose response names no charset that this program reads the browser took as
        // windows-1252: the bytes it came from are read again, in its page's <meta> charset, as
        // UTF-8 when they are that, or else in the charset of the document that asked for it (as
        // a page's scripts and styles are).
        const Family named = FamilyOf(CharsetParameterOf(contentType));
        // A windows-1252 or ASCII label counts as no label here; with any other charset this
        // program reads, the browser's text stands.
        if (named != Family::kNone && named != Family::kLatin1) return read;
        const bool ascii = std::all_of(read.text.begin(), read.text.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) return read;
        // For example, the UTF-8 bytes E3 81 82 read as windows-1252 became U+00E3 U+0081 U+201A.
        // This gives the three bytes back, and decoding them as UTF-8 gives U+3042.
        const std::optional<std::string> original = Windows1252Bytes(read.text);
        // A character that windows-1252 lacks shows that the text was not read that way, so it is
        // kept as it came.
        if (!original) return read;
        // The MIME type has no parameters left, so a windows-1252 label in the header cannot be
        // picked up again; only the bytes, or JSON's rule, can name a charset.
        std::string charset = HarBodyCharset(std::string_view(read.mimeType), *original);
        auto unread = [](const std::string& name) {
            return FamilyOf(name) == Family::kNone || FamilyOf(name) == Family::kLatin1;
        };
        // This test comes before the document's charset, so a UTF-8 script asked for by a
        // Shift-JIS page is still read as UTF-8.
        if (unread(charset) && IsValidUtf8(*original)) charset = "UTF-8";
        if (unread(charset)) charset = std::string(documentCharset);
        if (auto text = unread(charset) ? std::nullopt : HarDecodeCharset(*original, charset)) {
            read.charset = charset;
            read.text = std::move(*text);
        } else {
            // Nothing better was found: the browser's text stays, and the charset tells how it was
            // read.
            read.charset = "windows-1252";
        }
        return read;
    }
    // The whole header value is passed here, so its charset parameter counts. The fallbacks below
    // fill in only an empty charset and never replace a named one, even one this program cannot
    // read.
    std::string charset = HarBodyCharset(contentType, bytes);
    // Text that names no charset: UTF-8 when it reads as such.
    if (charset.empty() && IsValidUtf8(bytes)) charset = "UTF-8";
    // Bytes that name no charset: in their document's, as above.
    if (charset.empty() && FamilyOf(documentCharset) != Family::kNone) charset = documentCharset;
    if (auto text = HarDecodeCharset(bytes, charset)) {
        read.charset = charset;
        read.text = std::move(*text);
    } else {
        // No charset, or one that FamilyOf does not know, turns what was marked as text or JSON
        // into binary, with the text and charset left unset.
        read.kind = HarBodyKind::kBinary;
    }
    return read;
}
