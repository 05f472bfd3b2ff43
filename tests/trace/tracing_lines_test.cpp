// The line forms of the trace log and the timing results, byte for byte in CP932.
#include <gtest/gtest.h>

#include <string>

#include "core/codec/cp932.h"
#include "core/trace/trace_lines.h"

namespace tl = trace_lines;

namespace {

// One row of a table of line forms. The actual text holds the bytes the builder returned, while
// the expected text stays in UTF-8 as typed in this source and is converted when compared, so a
// new row needs no Sjis call on its expected side.
struct LineCase {
    const char* name;
    std::string actual;
    const char* expectedUtf8;
};

// Walks the half-open range from begin up to, but not including, end. The comparison is made on
// the CP932 bytes, so a builder that returned UTF-8 would fail on the Japanese rows though the
// text reads the same. EXPECT_EQ lets the remaining rows run after a mismatch, and the trace name
// tells which row failed.
void ExpectLines(const LineCase* begin, const LineCase* end) {
    for (const LineCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(c->actual, Sjis(c->expectedUtf8));
    }
}

TEST(TracingLines, TraceLogForms) {
    const std::string url = "http://127.0.0.1/a.cgi?x=1";
    // The rows also pin what happens to missing values: an empty title, size or security text
    // still writes its label with nothing after the equals sign, and a decode letter of a blank
    // leaves that blank at the end of the heading.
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

// The value is split into whole seconds and a remainder: 1234 gives 1 and 234, and the seconds are
// padded to two places, hence " 1.234". Two is a minimum width, so 123456 widens the column to
// "123.456" instead of being cut. The largest row, 86399999, is one millisecond short of 24 hours.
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
    // The state text goes into a row builder already in CP932, which is why 完 and 未 are wrapped in
    // Sjis on the actual side here, unlike the expected texts. The columns are parted by TABs, and
    // the second-level rows start with two TABs so that their text falls under later columns.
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
    // The length is checked as a number too, because a rule miscounted by one character is hard to
    // see in a literal.
    EXPECT_EQ(tl::TableTop().size(), 51u);
    // The separator is 41 hyphens, one TAB and 10 hyphens, 52 bytes together.
    EXPECT_EQ(tl::LateFrameSeparator().size(), 41u + 1u + 10u);
}

}  // namespace

namespace {

// Texts from the web that try to make lines of their own, or to reach a terminal as control
// bytes: every line form shows them on its own line, visibly.
TEST(TracingLines, TextsFromTheWebCannotMakeLinesOfTheirOwn) {
    // Written out raw, this value would fill three lines, the second a separator and the third a
    // start line like those of a real navigation. In a field, its line breaks must come out as the
    // visible characters \r\n, leaving one line.
    const std::string forged = "x\r\n----------\r\n[全体更新開始] : URL=http://evil/";
    const std::string forgedCp932 = Sjis(forged);
    // The raw string literals in the expected column hold a backslash and a letter as two
    // characters, whereas the ordinary literals hold real control bytes. Inputs with a NUL are
    // built with an explicit length, since the constructor taking a plain literal would stop at
    // the NUL: "u\0\x1B[2J" counts 6 bytes. The row with 表 matters because its second CP932 byte
    // is 0x5C, the code of a backslash, and must not be treated as one.
    struct Case {
        const char* name;
        std::string actual;
        std::string expected;  // UTF-8
    } cases[] = {
        {"frame name with a line break", tl::TargetFrame(forgedCp932),
         R"(TargetFrame=x\r\n----------\r\n[全体更新開始] : URL=http://evil/)"},
        {"title with a lone LF", tl::DocTitle("a\nb"), R"(DocTitle=a\nb)"},
        {"title keeps its TAB", tl::DocTitle("a\tb"), "DocTitle=a\tb"},
        {"URL with a NUL and an escape", tl::NavigationStart(true, std::string("u\0\x1B[2J", 6)),
         R"([全体更新開始] : URL=u\x00\x1B[2J)"},
        {"DEL", tl::MimeType("text/\x7F"), R"(MIME Type=text/\x7F)"},
        {"two Last-Modified headers", tl::Updated("Sat, 01 Jan 2000 00:00:00 GMT\nforged"),
         "更新日=Sat, 01 Jan 2000 00:00:00 GMT, forged"},
        {"element title at a click", tl::ClickElement("A", "i\n", "c\r", forgedCp932),
         R"(ｸﾘｯｸ要素 : Tag=<A> ID=i\n, Class=c\r, Title=x\r\n----------\r\n[全体更新開始] : URL=http://evil/)"},
        {"anchor", tl::Anchor("h\n", "n\n", "t\n"), R"(Anchor : HREF=h\n, Name=n\n, Target=t\n)"},
        {"form", tl::Form("n\n", "a\n", "m\n"), R"(Form : Name=n\n, Action=a\n, Method=m\n)"},
        {"input", tl::Input("n\x01", "t\x1F"), R"(Input : Name=n\x01, Type=t\x1F)"},
        {"timing row URL", tl::PageRow(Sjis("完"), 0, 0, "u\nv"),
         "全体(完)\t 0.000\t 0.000\tu\\nv"},
        {"received URL row", tl::ReceivedUrlRow("u\r\n"), "\t\t受信完\tu\\r\\n"},
        {"double-byte text with a trail byte 0x5C stays", tl::DocTitle(Sjis("表示")),
         "DocTitle=表示"},
        // Headers: one line per header, values that the browser joined put back on it.
        {"joined header values", tl::HeaderLines("Accept: a\nb\r\nX: 1\r\n"),
         "Accept: a, b\r\nX: 1\r\n"},
        {"joined cookies", tl::HeaderLines("cookie: a=1\nb=2\r\n"), "cookie: a=1; b=2\r\n"},
        {"a lone CR and a control in a header", tl::HeaderLines("X: a\rb\x1B\r\nY: 2"),
         R"(X: a\rb\x1B)"
         "\r\nY: 2"},
        // Decoded data keeps its line breaks, not its control bytes.
        {"decoded value", tl::DecodedLines(std::string("a=1\r\nb=x\ny\0z\x1B[2J", 16)),
         "a=1\r\nb=x\ny\\x00z\\x1B[2J"},
        {"decoded value without control bytes", tl::DecodedLines("a=1\r\nb=2"), "a=1\r\nb=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, Sjis(c.expected));
    }
}

// A long value is looked at sixteen bytes at a time: one control byte at any place of a block,
// in a field and in decoded lines, is shown as it would be in a short value; line breaks and TAB
// stay in decoded lines, and bytes from 0x80 on are never taken for control bytes.
TEST(TracingLinesTest, OneControlByteAnywhereInALongValue) {
    // The two expected columns differ just for the line breaks: a field escapes LF and CR, while
    // decoded lines keep them. TAB, blank and 0x80 pass through in both.
    const struct {
        char byte;
        const char* inField;
        const char* inLines;
    } cases[] = {{'\x01', "\\x01", "\\x01"}, {'\x1F', "\\x1F", "\\x1F"},
                 {'\x7F', "\\x7F", "\\x7F"}, {'\n', "\\n", "\n"},
                 {'\r', "\\r", "\r"},        {'\t', "\t", "\t"},
                 {'\x80', "\x80", "\x80"},   {' ', " ", " "}};
    for (const auto& c : cases) {
        // The positions sit around the block edges: 15, 16 and 17 straddle the first one, 31 and
        // 32 the second. The value has 71 bytes, four blocks of sixteen and 7 left over, so 64 and
        // 70 test the first and last byte of that remainder.
        for (std::size_t at : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 47u, 63u, 64u, 70u}) {
            std::string value(71, 'v');
            value[at] = c.byte;
            // Builds the expected text by putting the shown form in place of the single byte, so
            // an escape makes the text longer. At position 70 the tail starts at the very end of
            // the string, where substr gives an empty text rather than throwing.
            auto with = [&](const char* shown) {
                return value.substr(0, at) + shown + value.substr(at + 1);
            };
            // The byte goes through unsigned char first, so that 0x80 is reported as 128 and not
            // as -128 where char is signed.
            SCOPED_TRACE(testing::Message()
                         << int(static_cast<unsigned char>(c.byte)) << " at " << at);
            EXPECT_EQ(tl::TargetFrame(value), "TargetFrame=" + with(c.inField));
            EXPECT_EQ(tl::DecodedLines(value), with(c.inLines));
        }
    }
}

}  // namespace

namespace {

// A line as DecodedLines writes it when it begins like one of the program's own: the bytes of its
// first character as "\xHH".
std::string WithFirstCharacterShown(const std::string& line) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const size_t length = IsCp932Lead(static_cast<unsigned char>(line[0])) ? 2 : 1;
    std::string out;
    for (size_t k = 0; k < length; ++k) {
        const auto b = static_cast<unsigned char>(line[k]);
        out += {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
    }
    return out + line.substr(length);
}

// A cookie or URL argument "%0D%0A[全体更新開始] : URL=..." made a heading line of its own, and so
// did an item named like one, since each item stands on a line: no decoded line may begin like
// any line the trace writes. Every form of trace line, as the first line and after each kind of
// line break.
TEST(TracingLines, DecodedLinesCannotBeginLikeAnyLineTheTraceWrites) {
    const std::string url = "http://forged.example/";
    const struct {
        const char* name;
        std::string line;
    } own[] = {
        {"separator", tl::Separator()},
        {"top-level start", tl::NavigationStart(true, url)},
        {"frame start", tl::NavigationStart(false, url)},
        {"title", tl::DocTitle("t")},
        {"target frame", tl::TargetFrame("_top")},
        {"header heading", tl::HeaderHeading()},
        {"post heading", tl::PostDataHeading('U')},
        {"arguments heading", tl::UrlArgumentsHeading('U')},
        {"cookie heading", tl::CookieHeading('U')},
        {"received", tl::Received(url)},
        {"requested URL", tl::ReceivedRequestedUrl(url)},
        {"response URL", tl::ReceivedResponseUrl(url)},
        {"status", tl::Status(404, "Not Found", {}, 0)},
        {"post data unavailable", tl::PostDataUnavailable(false)},
        {"content complete", tl::ContentComplete(url)},
        {"size", tl::Size("1")},
        {"charset", tl::Charset("utf-8")},
        {"security", tl::Security("0")},
        {"MIME type", tl::MimeType("text/html")},
        {"updated", tl::Updated("d")},
        {"frame without document", tl::FrameDocumentUnreachable(0)},
        {"frame URL unmatched", tl::FrameUrlUnmatched(0)},
        {"window created", tl::WindowCreated()},
        {"click", tl::Click(1, 2, false, false, false, 0)},
        {"click element", tl::ClickElement("A", "i", "c", "t")},
        {"input", tl::Input("n", "t")},
        {"anchor", tl::Anchor("h", "n", "t")},
        {"form", tl::Form("n", "a", "m")},
        {"navigations left out", tl::NavigationsLeftOut(3)},
        {"browser gone", tl::BrowserProcessGone()},
        {"renderer gone", tl::RendererGone()},
        {"arguments locked", tl::ArgumentsLocked()},
        {"arguments released", tl::ArgumentsReleased()},
    };
    for (const auto& c : own) {
        SCOPED_TRACE(c.name);
        const std::string shown = WithFirstCharacterShown(c.line);
        EXPECT_EQ(tl::DecodedLines(c.line), shown);
        for (const char* lineBreak : {"\r\n", "\n", "\r", "\r\n\r\n"})
            EXPECT_EQ(tl::DecodedLines("a=1" + std::string(lineBreak) + c.line + lineBreak + "b"),
                      "a=1" + std::string(lineBreak) + shown + lineBreak + "b");
        // The rest of a guarded line is as it was: one character is all that changes.
        EXPECT_EQ(tl::DecodedLines(c.line + c.line), shown + c.line);
    }
    // The forms as a page sends them, byte for byte.
    const LineCase forged[] = {
        {"a heading after a decoded line break",
         tl::DecodedLines(Sjis("x=\r\n[全体更新開始] : URL=http://forged.example/")),
         "x=\r\n"
         R"(\x5B全体更新開始] : URL=http://forged.example/)"},
        {"a double-byte first character", tl::DecodedLines(Sjis("更新日=x")), R"(\x8D\x58新日=x)"},
        {"a separator with more dashes", tl::DecodedLines("a\r\n-----------"),
         "a\r\n\\x2D----------"},
    };
    ExpectLines(std::begin(forged), std::end(forged));
    // Lines that only look a little like the program's stay as they are.
    for (const char* line : {"a=[1]", " [x]", "x<y", "---------", "DEBUG", "Size", "Docs=1",
                             "{\"a\":1}", "Form : x", "\t<b>", "DocTitle", "-"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(tl::DecodedLines(std::string("a\r\n") + line), std::string("a\r\n") + line);
    }
}

}  // namespace
