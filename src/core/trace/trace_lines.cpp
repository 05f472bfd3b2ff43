#include "core/trace/trace_lines.h"

#include <cstdio>
#include <initializer_list>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/codec/ascii.h"
#include "core/codec/cp932.h"
#include "core/platform/browser.h"

namespace trace_lines {
namespace {

// How a text from the web is put into a line.
enum class Form {
    Own,          // the program's own text, as it is
    SingleLine,   // a field: CR and LF shown as "\r" and "\n"
    HeaderValue,  // a header's value: values that the browser joined with LF go on one line
    MultiLine,    // text of several lines: its line breaks stay
};

constexpr bool IsControl(unsigned char b) { return (b < 0x20 && b != '\t') || b == 0x7F; }

void AppendHex(std::string& out, unsigned char b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
}

// The beginnings of the program's own trace lines, up to their first field: a line of text from
// the web that begins with one could be read as the program's. Every heading begins with '[' or
// '<'; the item lines with their name.
bool BeginsLikeOwnLine(std::string_view line);

// How many bytes the character at text[i] has: two for a CP932 lead byte with a byte after it.
std::size_t CharacterLength(std::string_view text, std::size_t i) {
    return IsCp932Lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// Control bytes other than TAB become "\xHH" (upper-case hex), CR and LF as the form says. A
// CP932 trail byte is 0x40 or above and never 0x7F, so every byte can be looked at on its own.
// In text of several lines, a line that begins like one of the program's own gets the bytes of
// its first character as "\xHH".
void AppendShown(std::string& out, std::string_view text, Form form,
                 std::string_view joiner = ", ") {
    const bool lines = form == Form::MultiLine;
    std::size_t plain = 0;  // start of the run not yet copied
    auto guardLineAt = [&](std::size_t start) {
        if (start >= text.size() || !BeginsLikeOwnLine(text.substr(start))) return;
        out.append(text.substr(plain, start - plain));
        const std::size_t length = CharacterLength(text, start);
        for (std::size_t k = start; k < start + length; ++k)
            AppendHex(out, static_cast<unsigned char>(text[k]));
        plain = start + length;
    };
    if (lines) guardLineAt(0);
    for (std::size_t i = plain; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (!IsControl(b)) continue;
        if (lines && (b == '\r' || b == '\n')) {
            if (i + 1 < text.size() && text[i + 1] != '\r' && text[i + 1] != '\n') {
                guardLineAt(i + 1);
                if (plain > i + 1) i = plain - 1;  // the loop moves on past the guarded character
            }
            continue;
        }
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        if (b == '\n' && form == Form::HeaderValue) {
            out += joiner;
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else {
            AppendHex(out, b);
        }
    }
    out.append(text.substr(plain));
}

// Whether AppendShown would change the text: a control byte it shows, or in text of several
// lines a line that begins like one of the program's own.
bool NeedsShowing(std::string_view text, Form form) {
    const bool lines = form == Form::MultiLine;
    if (lines && BeginsLikeOwnLine(text)) return true;
    auto shown = [&](std::size_t k) {
        const auto b = static_cast<unsigned char>(text[k]);
        if (!IsControl(b)) return false;
        if (lines && (b == '\r' || b == '\n')) return BeginsLikeOwnLine(text.substr(k + 1));
        return true;
    };
    std::size_t i = 0;
#ifdef __SSE2__
    // A value of many megabytes: sixteen bytes at a time, looked at one by one only where a
    // control byte is among them.
    const __m128i highestControl = _mm_set1_epi8(0x1F), del = _mm_set1_epi8(0x7F);
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i control = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, highestControl), v),
                                             _mm_cmpeq_epi8(v, del));
        if (_mm_movemask_epi8(control) == 0) continue;
        for (std::size_t k = i; k < i + 16; ++k)
            if (shown(k)) return true;
    }
#endif
    for (; i < text.size(); ++i)
        if (shown(i)) return true;
    return false;
}

// A piece of a line: the program's own text, or a field from the web (Field, Date).
struct Piece {
    Piece(const char* own) : text(own) {}
    Piece(std::string_view own) : text(own) {}
    Piece(const std::string& own) : text(own) {}
    Piece(std::string_view web, Form how) : text(web), form(how) {}
    std::string_view text;
    Form form = Form::Own;
};

Piece Field(std::string_view text) { return {text, Form::SingleLine}; }
// The Last-Modified date is a header's value.
Piece Date(std::string_view text) { return {text, Form::HeaderValue}; }

std::string Cat(std::initializer_list<Piece> parts) {
    std::size_t size = 0;
    for (const Piece& p : parts) size += p.text.size();
    std::string out;
    out.reserve(size);
    for (const Piece& p : parts) {
        if (p.form == Form::Own) {
            out.append(p.text);
        } else {
            AppendShown(out, p.text, p.form);
        }
    }
    return out;
}

std::string Number(std::int32_t n) { return std::to_string(n); }

std::string_view OnOff(bool on) { return on ? "ON" : "OFF"; }

// The usual phrase of an HTTP status, for a response that gave none; empty for one without.
std::string_view ReasonPhrase(std::int32_t status) {
    struct Phrase {
        std::int32_t status;
        std::string_view text;
    };
    static constexpr Phrase kPhrases[] = {
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Content Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Content"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {511, "Network Authentication Required"},
    };
    for (const Phrase& p : kPhrases)
        if (p.status == status) return p.text;
    return {};
}

// The fixed CP932 texts, converted from their source form once.
struct Texts {
    std::string wholeStart = Sjis("[全体更新開始] : URL=");
    std::string frameStart = Sjis("[ﾌﾚｰﾑ更新開始] : URL=");
    std::string urlArguments = Sjis("<URL引数> Decode=");
    std::string received = Sjis("[受信完了] : URL=");
    std::string received1 = Sjis("完了1 URL=");
    std::string received2 = Sjis("完了2 URL=");
    std::string status = Sjis("ｽﾃｰﾀｽ=");
    std::string noContent = Sjis(" (表示ﾍﾟｰｼﾞ変更なし)");
    std::string download = Sjis(" (ﾀﾞｳﾝﾛｰﾄﾞ)");
    std::string contentComplete = Sjis("[ｺﾝﾃﾝﾂ展開完了] : URL=");
    std::string charset = Sjis("ｴﾝｺｰﾄﾞ(Charset)=");
    std::string updated = Sjis("更新日=");
    std::string frameOpen = Sjis("ﾌﾚｰﾑ[");
    std::string urlFrameOpen = Sjis("URLﾌﾚｰﾑ[");
    std::string unreachable = Sjis("]のﾄﾞｷｭﾒﾝﾄﾛｯｸ不能.");
    std::string windowCreated = Sjis("[ｳｨﾝﾄﾞｳ作成]");
    std::string leftOut = Sjis("[ﾄﾚｰｽ省略] : 省略したﾅﾋﾞｹﾞｰﾄ=");
    std::string leftOutUnit = Sjis("件");
    std::string browserGone = Sjis("[ﾌﾞﾗｳｻﾞ異常終了] : Chromiumのﾌﾟﾛｾｽが終了しました.");
    std::string rendererGone = Sjis("[ﾚﾝﾀﾞﾗ異常終了] : ﾍﾟｰｼﾞを表示するﾌﾟﾛｾｽが終了しました.");
    std::string click = Sjis("[ｸﾘｯｸ] : 座標=(");
    std::string clickElement = Sjis("ｸﾘｯｸ要素 : Tag=<");
    std::string columns = Sjis("ﾌﾚｰﾑ\t全時間\t通信\tURL");
    std::string whole = Sjis("全体");
    std::string lateFrame = Sjis("ﾌﾚｰﾑ");
    std::string receivedUrl = Sjis("\t\t受信完\t");
    std::string completedUrl = Sjis("\t\t展開完\t");
    std::string maxWaiting = Sjis("\t最大通信待数=");
};

const Texts& T() {
    static const Texts texts;
    return texts;
}

// Every line the trace writes begins with one of these: a heading's bracket, the separator, or an
// item's name up to its first field. An item line added to the trace adds its head here.
bool BeginsLikeOwnLine(std::string_view line) {
    static const std::string heads[] = {"[",
                                        "<",
                                        Separator(),
                                        "DEBUG :",
                                        "DocTitle=",
                                        "TargetFrame=",
                                        T().received1,
                                        T().received2,
                                        T().status,
                                        "Size=",
                                        T().charset,
                                        "Security=",
                                        "MIME Type=",
                                        T().updated,
                                        T().frameOpen,
                                        T().urlFrameOpen,
                                        T().clickElement,
                                        "Input : Name=",
                                        "Anchor : HREF=",
                                        "Form : Name="};
    for (const std::string& head : heads)
        if (line.substr(0, head.size()) == head) return true;
    return false;
}

std::string Row(std::string_view label, std::string_view state, std::int32_t totalMs,
                std::int32_t transferMs, std::string_view url) {
    return Cat({label, "(", state, ")\t", Duration(totalMs), "\t", Duration(transferMs), "\t",
                Field(url)});
}

}  // namespace

std::string HeaderLines(std::string_view headers) {
    std::string out;
    out.reserve(headers.size());
    while (!headers.empty()) {
        const std::size_t end = headers.find("\r\n");
        const std::string_view line = headers.substr(0, end);
        // Several Cookie headers make one, joined as a browser joins cookies.
        const std::string_view name = line.substr(0, line.find(':'));
        const bool cookie = EqualsNoCase(name, "Cookie");
        AppendShown(out, line, Form::HeaderValue, cookie ? "; " : ", ");
        if (end == std::string_view::npos) break;
        out += "\r\n";
        headers.remove_prefix(end + 2);
    }
    return out;
}

std::string DecodedLines(std::string decoded) {
    if (!NeedsShowing(decoded, Form::MultiLine)) return decoded;
    std::string out;
    out.reserve(decoded.size() + 16);
    AppendShown(out, decoded, Form::MultiLine);
    return out;
}

const std::string& Separator() {
    static const std::string line = "----------";
    return line;
}

std::string NavigationStart(bool topLevel, std::string_view url) {
    return Cat({topLevel ? T().wholeStart : T().frameStart, Field(url)});
}
std::string DocTitle(std::string_view title) { return Cat({"DocTitle=", Field(title)}); }
std::string TargetFrame(std::string_view targetFrame) {
    return Cat({"TargetFrame=", Field(targetFrame)});
}
const std::string& HeaderHeading() {
    static const std::string line = "<HEADER>";
    return line;
}
std::string PostDataHeading(char decodeLetter) {
    return Cat({"<POST DATA> Decode=", std::string_view(&decodeLetter, 1)});
}
std::string PostDataUnavailable(bool whole) {
    return Sjis(whole ? "<POST DATA未取得> 送信した本文はﾌﾞﾗｳｻﾞから取得できませんでした."
                      : "<POST DATA未取得> ﾌｧｲﾙの内容はﾌﾞﾗｳｻﾞから取得できませんでした.");
}
std::string UrlArgumentsHeading(char decodeLetter) {
    return Cat({T().urlArguments, std::string_view(&decodeLetter, 1)});
}
std::string CookieHeading(char decodeLetter) {
    return Cat({"<Cookie> Decode=", std::string_view(&decodeLetter, 1)});
}

std::string Received(std::string_view url) { return Cat({T().received, Field(url)}); }
std::string ReceivedRequestedUrl(std::string_view url) { return Cat({T().received1, Field(url)}); }
std::string ReceivedResponseUrl(std::string_view url) { return Cat({T().received2, Field(url)}); }

std::string Status(std::int32_t httpStatus, std::string_view statusText, std::string_view failure,
                   std::int32_t ended) {
    if (httpStatus <= 0) return Cat({T().status, Field(failure)});
    // HTTP/2 and later carry no status text.
    if (statusText.empty()) statusText = ReasonPhrase(httpStatus);
    std::string_view why = ended == kNavigationEndNoContent  ? std::string_view(T().noContent)
                           : ended == kNavigationEndDownload ? std::string_view(T().download)
                                                             : std::string_view();
    return Cat(
        {T().status, Number(httpStatus), statusText.empty() ? "" : " ", Field(statusText), why});
}

std::string ContentComplete(std::string_view url) { return Cat({T().contentComplete, Field(url)}); }
std::string Size(std::string_view size) { return Cat({"Size=", Field(size)}); }
std::string Charset(std::string_view charset) { return Cat({T().charset, Field(charset)}); }
std::string Security(std::string_view security) { return Cat({"Security=", Field(security)}); }
std::string MimeType(std::string_view mimeType) { return Cat({"MIME Type=", Field(mimeType)}); }
std::string Updated(std::string_view date) { return Cat({T().updated, Date(date)}); }
std::string FrameDocumentUnreachable(std::int32_t index) {
    return Cat({T().frameOpen, Number(index), T().unreachable});
}
std::string FrameUrlUnmatched(std::int32_t index) {
    return Cat({T().urlFrameOpen, Number(index), T().unreachable});
}

const std::string& WindowCreated() { return T().windowCreated; }
std::string NavigationsLeftOut(std::int32_t count) {
    return Cat({T().leftOut, Number(count), T().leftOutUnit});
}
std::string RuleActionWord(std::string_view action) {
    return action == "block" ? Sjis("遮断") : action == "delay" ? Sjis("遅延") : Sjis("応答");
}
std::string RuleActed(std::string_view ruleName, std::string_view action, std::string_view detail,
                      std::string_view url) {
    std::string what = RuleActionWord(action);
    if (!detail.empty()) what += "(" + std::string(detail) + (action == "delay" ? "ms)" : ")");
    return Cat({Sjis("[ﾙｰﾙ適用] : "), what, Sjis(" ﾙｰﾙ="), Field(ruleName), " URL=", Field(url)});
}
const std::string& BrowserProcessGone() { return T().browserGone; }
const std::string& RendererGone() { return T().rendererGone; }
std::string Click(std::int32_t x, std::int32_t y, bool shift, bool ctrl, bool alt,
                  std::int32_t keyCode) {
    return Cat({T().click, Number(x), ",", Number(y), ") Shift=", OnOff(shift),
                " Ctrl=", OnOff(ctrl), " ALT=", OnOff(alt), " KeyCode=", Number(keyCode)});
}
std::string ClickElement(std::string_view tag, std::string_view id, std::string_view className,
                         std::string_view title) {
    return Cat({T().clickElement, Field(tag), "> ID=", Field(id), ", Class=", Field(className),
                ", Title=", Field(title)});
}
std::string Input(std::string_view name, std::string_view type) {
    return Cat({"Input : Name=", Field(name), ", Type=", Field(type)});
}
std::string Anchor(std::string_view href, std::string_view name, std::string_view target) {
    return Cat({"Anchor : HREF=", Field(href), ", Name=", Field(name), ", Target=", Field(target)});
}
std::string Form(std::string_view name, std::string_view action, std::string_view method) {
    return Cat(
        {"Form : Name=", Field(name), ", Action=", Field(action), ", Method=", Field(method)});
}

const std::string& ArgumentsLocked() {
    static const std::string line = "DEBUG : --- Modified Post Data [Value LOCK] -----";
    return line;
}
const std::string& ArgumentsReleased() {
    static const std::string line = "DEBUG : --- Modified Post Data [Values UNLOCK] -----";
    return line;
}

std::string Duration(std::int32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%2d.%03d", static_cast<int>(ms / 1000),
                  static_cast<int>(ms % 1000));
    return text;
}

const std::string& TableTop() {
    static const std::string line(51, '=');
    return line;
}
const std::string& TableColumns() { return T().columns; }
const std::string& TableRule() {
    static const std::string line(51, '-');
    return line;
}

std::string PageRow(std::string_view state, std::int32_t totalMs, std::int32_t transferMs,
                    std::string_view url) {
    return Row(T().whole, state, totalMs, transferMs, url);
}
std::string FrameRow(std::int32_t index, std::string_view state, std::int32_t totalMs,
                     std::int32_t transferMs, std::string_view url) {
    return Row(Cat({"[", Number(index), "]"}), state, totalMs, transferMs, url);
}
std::string UnlistedRow(std::string_view state, std::int32_t totalMs, std::int32_t transferMs,
                        std::string_view url) {
    return Row("---", state, totalMs, transferMs, url);
}
std::string LateFrameRow(std::string_view state, std::int32_t totalMs, std::int32_t transferMs,
                         std::string_view url) {
    return Row(T().lateFrame, state, totalMs, transferMs, url);
}
std::string ReceivedUrlRow(std::string_view url) { return Cat({T().receivedUrl, Field(url)}); }
std::string CompletedUrlRow(std::string_view url) { return Cat({T().completedUrl, Field(url)}); }
std::string MaxWaitingRow(std::int32_t maxWaiting) {
    return Cat({T().maxWaiting, Number(maxWaiting)});
}
const std::string& LateFrameSeparator() {
    static const std::string line = std::string(41, '-') + "\t" + std::string(10, '-');
    return line;
}

}  // namespace trace_lines
