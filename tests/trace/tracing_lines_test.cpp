// The line forms of the trace log and the timing results, byte for byte in CP932.
#include <gtest/gtest.h>

#include <string>

#include "codec/cp932.h"
#include "trace/trace_lines.h"

namespace tl = trace_lines;

namespace {

struct LineCase {
    const char* name;
    std::string actual;
    const char* expectedUtf8;
};

void ExpectLines(const LineCase* begin, const LineCase* end) {
    for (const LineCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(c->actual, Sjis(c->expectedUtf8));
    }
}

TEST(TracingLines, TraceLogForms) {
    const std::string url = "http://127.0.0.1/a.cgi?x=1";
    const LineCase cases[] = {
        {"separator", tl::Separator(), "----------"},
        {"top-level start", tl::NavigationStart(true, url),
         "[全体更新開始] : URL=http://127.0.0.1/a.cgi?x=1"},
        {"frame start", tl::NavigationStart(false, "f.html"), "[ﾌﾚｰﾑ更新開始] : URL=f.html"},
        {"empty title", tl::DocTitle(""), "DocTitle="},
        {"target frame", tl::TargetFrame("_blank"), "TargetFrame=_blank"},
        {"header heading", tl::HeaderHeading(), "<HEADER>"},
        {"post heading", tl::PostDataHeading('E'), "<POST DATA> Decode=E"},
        {"post heading, decoding off", tl::PostDataHeading(' '), "<POST DATA> Decode= "},
        {"arguments heading", tl::UrlArgumentsHeading('S'), "<URL引数> Decode=S"},
        {"cookie heading", tl::CookieHeading('U'), "<Cookie> Decode=U"},
        {"received", tl::Received(url), "[受信完了] : URL=http://127.0.0.1/a.cgi?x=1"},
        {"requested URL", tl::ReceivedRequestedUrl("r.cgi"), "完了1 URL=r.cgi"},
        {"response URL", tl::ReceivedResponseUrl("b.html"), "完了2 URL=b.html"},
        {"content complete", tl::ContentComplete("b.html"), "[ｺﾝﾃﾝﾂ展開完了] : URL=b.html"},
        {"size", tl::Size("1234"), "Size=1234"},
        {"size not given", tl::Size(""), "Size="},
        {"charset", tl::Charset("EUC-JP"), "ｴﾝｺｰﾄﾞ(Charset)=EUC-JP"},
        {"security", tl::Security(""), "Security="},
        {"mime", tl::MimeType("text/html"), "MIME Type=text/html"},
        {"updated", tl::Updated("12/19/2004 06:12:00"), "更新日=12/19/2004 06:12:00"},
        {"frame without document", tl::FrameDocumentUnreachable(1), "ﾌﾚｰﾑ[1]のﾄﾞｷｭﾒﾝﾄﾛｯｸ不能."},
        {"frame URL unmatched", tl::FrameUrlUnmatched(12), "URLﾌﾚｰﾑ[12]のﾄﾞｷｭﾒﾝﾄﾛｯｸ不能."},
        {"window created", tl::WindowCreated(), "[ｳｨﾝﾄﾞｳ作成]"},
        {"click with shift", tl::Click(12, 34, true, false, false, 0),
         "[ｸﾘｯｸ] : 座標=(12,34) Shift=ON Ctrl=OFF ALT=OFF KeyCode=0"},
        {"click with ctrl and alt", tl::Click(-1, 0, false, true, true, 13),
         "[ｸﾘｯｸ] : 座標=(-1,0) Shift=OFF Ctrl=ON ALT=ON KeyCode=13"},
        {"element", tl::ClickElement("IMG", "logo", "big", ""),
         "ｸﾘｯｸ要素 : Tag=<IMG> ID=logo, Class=big, Title="},
        {"input", tl::Input("go", "submit"), "Input : Name=go, Type=submit"},
        {"anchor", tl::Anchor("http://a/b", "", "_blank"),
         "Anchor : HREF=http://a/b, Name=, Target=_blank"},
        {"form", tl::Form("f", "/post.cgi", "post"),
         "Form : Name=f, Action=/post.cgi, Method=post"},
        {"lock", tl::ArgumentsLocked(), "DEBUG : --- Modified Post Data [Value LOCK] -----"},
        {"unlock", tl::ArgumentsReleased(), "DEBUG : --- Modified Post Data [Values UNLOCK] -----"},
    };
    ExpectLines(std::begin(cases), std::end(cases));
}

TEST(TracingLines, DurationsAreSecondsAtLeastTwoWideAndThreeDigitMilliseconds) {
    const struct {
        std::int32_t ms;
        const char* text;
    } cases[] = {
        {0, " 0.000"},    {7, " 0.007"},     {678, " 0.678"},     {1234, " 1.234"},
        {2345, " 2.345"}, {12345, "12.345"}, {123456, "123.456"}, {86399999, "86399.999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(tl::Duration(c.ms), c.text);
    }
}

TEST(TracingLines, TimingTableForms) {
    const LineCase cases[] = {
        {"top", tl::TableTop(), "==================================================="},
        {"columns", tl::TableColumns(), "ﾌﾚｰﾑ\t全時間\t通信\tURL"},
        {"rule", tl::TableRule(), "---------------------------------------------------"},
        {"page row", tl::PageRow(Sjis("完"), 2345, 678, "http://a/"),
         "全体(完)\t 2.345\t 0.678\thttp://a/"},
        {"frame row", tl::FrameRow(1, Sjis("完"), 12345, 0, "http://a/r.html"),
         "[1](完)\t12.345\t 0.000\thttp://a/r.html"},
        {"waiting row", tl::UnlistedRow(Sjis("未"), 0, 0, "http://a/w.html"),
         "---(未)\t 0.000\t 0.000\thttp://a/w.html"},
        {"late frame row", tl::LateFrameRow(Sjis("完"), 1000, 999, "http://a/l.html"),
         "ﾌﾚｰﾑ(完)\t 1.000\t 0.999\thttp://a/l.html"},
        {"received URL", tl::ReceivedUrlRow("http://a/b"), "\t\t受信完\thttp://a/b"},
        {"completed URL", tl::CompletedUrlRow("http://a/c"), "\t\t展開完\thttp://a/c"},
        {"max waiting", tl::MaxWaitingRow(3), "\t最大通信待数=3"},
        {"late frame separator", tl::LateFrameSeparator(),
         "-----------------------------------------\t----------"},
    };
    ExpectLines(std::begin(cases), std::end(cases));
    EXPECT_EQ(tl::TableTop().size(), 51u);
    EXPECT_EQ(tl::LateFrameSeparator().size(), 41u + 1u + 10u);
}

}  // namespace
