#include "trace/trace_lines.h"

#include <cstdio>
#include <initializer_list>

#include "codec/cp932.h"

namespace trace_lines {
namespace {

std::string Cat(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view p : parts) size += p.size();
    std::string out;
    out.reserve(size);
    for (std::string_view p : parts) out.append(p);
    return out;
}

std::string Number(std::int32_t n) { return std::to_string(n); }

std::string_view OnOff(bool on) { return on ? "ON" : "OFF"; }

// The fixed CP932 texts, converted from their source form once.
struct Texts {
    std::string wholeStart = Sjis("[全体更新開始] : URL=");
    std::string frameStart = Sjis("[ﾌﾚｰﾑ更新開始] : URL=");
    std::string urlArguments = Sjis("<URL引数> Decode=");
    std::string received = Sjis("[受信完了] : URL=");
    std::string received1 = Sjis("完了1 URL=");
    std::string received2 = Sjis("完了2 URL=");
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

// The object lives until the program ends, so WindowCreated, TableColumns and the like can return
// references into it.
const Texts& T() {
    static const Texts texts;
    return texts;
}

std::string Row(std::string_view label, std::string_view state, std::int32_t totalMs,
                std::int32_t transferMs, std::string_view url) {
    return Cat(
        {label, "(", state, ")\t", Duration(totalMs), "\t", Duration(transferMs), "\t", url});
}

}  // namespace

const std::string& Separator() {
    static const std::string line = "----------";
    return line;
}

std::string NavigationStart(bool topLevel, std::string_view url) {
    return Cat({topLevel ? T().wholeStart : T().frameStart, url});
}
std::string DocTitle(std::string_view title) { return Cat({"DocTitle=", title}); }
std::string TargetFrame(std::string_view targetFrame) { return Cat({"TargetFrame=", targetFrame}); }
const std::string& HeaderHeading() {
    static const std::string line = "<HEADER>";
    return line;
}
std::string PostDataHeading(char decodeLetter) {
    return Cat({"<POST DATA> Decode=", std::string_view(&decodeLetter, 1)});
}
std::string UrlArgumentsHeading(char decodeLetter) {
    return Cat({T().urlArguments, std::string_view(&decodeLetter, 1)});
}
std::string CookieHeading(char decodeLetter) {
    return Cat({"<Cookie> Decode=", std::string_view(&decodeLetter, 1)});
}

std::string Received(std::string_view url) { return Cat({T().received, url}); }
std::string ReceivedRequestedUrl(std::string_view url) { return Cat({T().received1, url}); }
std::string ReceivedResponseUrl(std::string_view url) { return Cat({T().received2, url}); }

std::string ContentComplete(std::string_view url) { return Cat({T().contentComplete, url}); }
std::string Size(std::string_view size) { return Cat({"Size=", size}); }
std::string Charset(std::string_view charset) { return Cat({T().charset, charset}); }
std::string Security(std::string_view security) { return Cat({"Security=", security}); }
std::string MimeType(std::string_view mimeType) { return Cat({"MIME Type=", mimeType}); }
std::string Updated(std::string_view date) { return Cat({T().updated, date}); }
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
const std::string& BrowserProcessGone() { return T().browserGone; }
const std::string& RendererGone() { return T().rendererGone; }
std::string Click(std::int32_t x, std::int32_t y, bool shift, bool ctrl, bool alt,
                  std::int32_t keyCode) {
    return Cat({T().click, Number(x), ",", Number(y), ") Shift=", OnOff(shift),
                " Ctrl=", OnOff(ctrl), " ALT=", OnOff(alt), " KeyCode=", Number(keyCode)});
}
std::string ClickElement(std::string_view tag, std::string_view id, std::string_view className,
                         std::string_view title) {
    return Cat({T().clickElement, tag, "> ID=", id, ", Class=", className, ", Title=", title});
}
std::string Input(std::string_view name, std::string_view type) {
    return Cat({"Input : Name=", name, ", Type=", type});
}
std::string Anchor(std::string_view href, std::string_view name, std::string_view target) {
    return Cat({"Anchor : HREF=", href, ", Name=", name, ", Target=", target});
}
std::string Form(std::string_view name, std::string_view action, std::string_view method) {
    return Cat({"Form : Name=", name, ", Action=", action, ", Method=", method});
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
    // Seconds are padded to two places and milliseconds to three, so 45 gives " 0.045". From 100
    // seconds on the field widens: 123456 gives "123.456".
    std::snprintf(text, sizeof text, "%2d.%03d", static_cast<int>(ms / 1000),
                  static_cast<int>(ms % 1000));
    return text;
}

const std::string& TableTop() {
    // The parentheses matter: with braces this would be a string of two characters, the one with
    // code 51 and '='.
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
std::string ReceivedUrlRow(std::string_view url) { return Cat({T().receivedUrl, url}); }
std::string CompletedUrlRow(std::string_view url) { return Cat({T().completedUrl, url}); }
std::string MaxWaitingRow(std::int32_t maxWaiting) {
    return Cat({T().maxWaiting, Number(maxWaiting)});
}
const std::string& LateFrameSeparator() {
    static const std::string line = std::string(41, '-') + "\t" + std::string(10, '-');
    return line;
}

}  // namespace trace_lines
