// The texts of the request list's details: the hex view, the phases, what became of a body, a
// value too long for a widget, and the data of a multipart form in the page's charset.

#include "core/requests/request_texts.h"

#include <gtest/gtest.h>

#include "core/requests/request_row.h"

namespace {

TEST(RequestTexts, HexViewOfBytes) {
    struct Case {
        std::string bytes;
        std::size_t limit;
        std::string text;
    } cases[] = {
        {"", 64, ""},
        {std::string("AB\x00\xFF", 4), 64,
         "00000000  41 42 00 ff                                      |AB..|\n"},
        {std::string(17, 'x'), 64,
         "00000000  78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78  |xxxxxxxxxxxxxxxx|\n"
         "00000010  78                                               |x|\n"},
        {std::string(40, 'y'), 16,
         "00000000  79 79 79 79 79 79 79 79 79 79 79 79 79 79 79 79  |yyyyyyyyyyyyyyyy|\n"
         "... (40 ﾊﾞｲﾄ)\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(HexDumpText(c.bytes, c.limit), c.text);
}

TEST(RequestTexts, WhatBecameOfABody) {
    struct Case {
        HarBodyState state;
        bool body;
        std::string text;
    } cases[] = {
        {HarBodyState::kKept, true, ""},
        {HarBodyState::kKept, false, "(本文なし)"},
        {HarBodyState::kNone, false, "(本文なし)"},
        {HarBodyState::kReading, false, "(本文を読み込み中)"},
        {HarBodyState::kDropped, false, "(本文はｳｨﾝﾄﾞｳの上限のため破棄しました)"},
        {HarBodyState::kUnavailable, false, "(本文はﾌﾞﾗｳｻﾞから取得できませんでした)"},
    };
    for (const Case& c : cases) {
        HarResponse r;
        r.bodyState = c.state;
        if (c.body) r.body = std::make_shared<const std::string>("x");
        EXPECT_EQ(BodyStateText(r), c.text) << static_cast<int>(c.state);
    }
}

// A request a rule acted on says which rule and what it did, in the trace's words; one no rule
// touched says nothing of rules.
TEST(RequestTexts, WhatARuleDidIsInTheHeadersText) {
    struct Case {
        const char* rule;
        const char* action;
        const char* line;  // expected in the headers text; nullptr: no rule line at all
    };
    const Case cases[] = {
        {"analytics", "block", "ﾙｰﾙ: 遮断 ﾙｰﾙ=analytics\n"},
        {"local api", "respond", "ﾙｰﾙ: 応答 ﾙｰﾙ=local api\n"},
        {"slow", "delay", "ﾙｰﾙ: 遅延 ﾙｰﾙ=slow\n"},
        {"", "", nullptr},
    };
    for (const Case& c : cases) {
        HarEntry e;
        e.request.method = "GET";
        e.request.url = "http://h/x";
        e.rule = c.rule;
        e.ruleAction = c.action;
        const std::string text = HeadersText(e);
        if (c.line)
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("ﾙｰﾙ"), std::string::npos) << text;
        EXPECT_EQ(RuleText(e).empty(), c.line == nullptr) << c.rule;
    }
}

TEST(RequestTexts, PhasesHeldTimeAndLongValues) {
    HarEntry e;
    e.timings = {2, -1, 30, 20, 1, 10, 4};
    e.heldMs = 800;
    e.complete = true;
    EXPECT_EQ(TimingsText(e),
              "ﾌﾞﾛｯｸ\t2 ms\nDNS\t-\n接続\t30 ms\nTLS\t20 ms\n送信\t1 ms\n応答待ち\t10 ms\n"
              "受信\t4 ms\n合計\t47 ms\nﾌﾞﾚｲｸで停止\t800 ms\n");
    // A megabyte header is shown cut, with its length.
    e.request.headers = {{"X-Big", std::string(1 << 20, 'v')}};
    const std::string headers = HeadersText(e);
    EXPECT_LT(headers.size(), kShownValueBytes + 1024);
    EXPECT_NE(headers.find("... (1048576 ﾊﾞｲﾄ)"), std::string::npos);
}

TEST(RequestTexts, AMultipartFormDecodedInItsPagesCharset) {
    HarEntry e;
    e.charset = "EUC-JP";
    e.request.url = "http://h/up?a=%A4%A2";
    e.request.headers = {{"Content-Type", "multipart/form-data; boundary=XX"}};
    e.request.body =
        "--XX\r\nContent-Disposition: form-data; name=\"word\"\r\n\r\n\xC6\xFC\xCB\xDC\r\n"
        "--XX\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n"
        "Content-Type: text/plain\r\n\r\nabc\r\n--XX--\r\n";
    const std::string decoded = DecodedParametersText(e);
    EXPECT_NE(decoded.find("ｷｬﾗｸﾀｾｯﾄ: EUC-JP"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("a=あ"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("word=日本"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("f (ﾌｧｲﾙ: a.txt) [text/plain]=abc"), std::string::npos) << decoded;
    const std::string raw = RawParametersText(e);
    EXPECT_NE(raw.find("\\xC6\\xFC\\xCB\\xDC"), std::string::npos) << raw;
}

}  // namespace

// Two cookies of one name and value sent together (set for / and for /a) are two cookies of the
// store: each shows its own path, as the archive pairs them, never the first one's twice.
TEST(RequestTexts, SameCookieTwiceShowsEachStoredCookiesFlags) {
    HarEntry e;
    e.request.headers = {{"Cookie", "id=1; id=1"}};
    HarStoredCookie root, deeper;
    root.name = deeper.name = "id";
    root.value = deeper.value = "1";
    root.domain = deeper.domain = "h";
    root.path = "/";
    deeper.path = "/a";
    deeper.secure = true;
    e.request.storedCookies = {deeper, root};
    EXPECT_EQ(CookiesText(e),
              "[送信したｸｯｷｰ]\nid=1; Domain=h; Path=/a; Secure\nid=1; Domain=h; Path=/\n\n"
              "[設定されたｸｯｷｰ]\n(なし)\n");
}
