// The archive writer: the parts it derives from the raw facts, the sanitizing, the fields only
// this program writes, and a whole log read back.

#include "core/har/har_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Times are milliseconds since 1970 as a double, so the cases probe rounding and sign as well as
// plain conversion.
TEST(HarTime, IsoUtcTimes) {
    EXPECT_EQ(IsoUtcTime(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(IsoUtcTime(1079343012345.0), "2004-03-15T09:30:12.345Z");
    // The fraction rounds to the nearest millisecond: 951868799999.6 becomes 951868800000, and the
    // carry runs through seconds, minutes and hours out of 29 February into 1 March.
    EXPECT_EQ(IsoUtcTime(951868799999.6), "2000-03-01T00:00:00.000Z");
    // Before the epoch the split into seconds and milliseconds has to round down: -1 is second -1
    // plus 999 ms, not second 0 minus 1 ms.
    EXPECT_EQ(IsoUtcTime(-1), "1969-12-31T23:59:59.999Z");
}

TEST(HarCookies, RequestCookiesAndSetCookieLines) {
    std::vector<std::pair<std::string, std::string>> sent;
    // Pieces are cut at ';' and then at their first '=', so "b=two=2" keeps "two=2" as its value.
    // The blank piece is skipped, while "c", having no '=', stays as a name with an empty value.
    for (const HarCookie& c : HarRequestCookies("a=1; b=two=2;  ;c"))
        sent.emplace_back(c.name, c.value);
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{
                        {"a", "1"}, {"b", "two=2"}, {"c", ""}}));

    // The second argument is the response's time in epoch milliseconds, which matters once Max-Age
    // is present: 1000 + 60 * 1000 = 61000 gives 00:01:01 below. Attribute names match in any case
    // ("secure" here), and the space inside the value and the leading dot of the domain are kept.
    HarCookie full = *HarSetCookie(
        "id=x y; Path=/p; Domain=.example.jp; Expires=Wed, 21 Oct 2015 07:28:00 GMT; HttpOnly; "
        "secure; SameSite=Lax",
        0);
    EXPECT_EQ(full.name, "id");
    EXPECT_EQ(full.value, "x y");
    EXPECT_EQ(full.path, "/p");
    EXPECT_EQ(full.domain, ".example.jp");
    EXPECT_EQ(full.expires, "2015-10-21T07:28:00.000Z");
    EXPECT_TRUE(full.httpOnly);
    EXPECT_TRUE(full.secure);
    EXPECT_EQ(full.sameSite, "Lax");

    // Max-Age counts from the response and wins over Expires; a bad date is left out.
    EXPECT_EQ(
        HarSetCookie("a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Max-Age=60", 1000.0)->expires,
        "1970-01-01T00:01:01.000Z");
    // An unreadable date costs only the expiry; the cookie itself is still returned, or the
    // dereference here would have nothing to read.
    EXPECT_EQ(HarSetCookie("a=1; Expires=soon", 0)->expires, std::nullopt);
    EXPECT_EQ(HarSetCookie("", 0), std::nullopt);
}

// Names and values stay percent-encoded because the bytes' charset is not known at this point;
// decoding belongs to HarDecodedItems.
TEST(HarQuery, PairsAsSent) {
    // The fragment is cut off before splitting, so "frag=no" does not become a pair. The empty
    // piece between the two '&' is dropped.
    EXPECT_EQ(HarQueryString("http://h/p?a=1&b=%A4%A2&&c#frag=no"),
              (std::vector<HarHeader>{{"a", "1"}, {"b", "%A4%A2"}, {"c", ""}}));
    // A '?' after the '#' is part of the fragment and starts no query.
    EXPECT_TRUE(HarQueryString("http://h/p#a?b=1").empty());
    // '+' and "%26" stay as written. Decoding "%26" before the split would break the one value
    // "a+b%26c" in two.
    EXPECT_EQ(HarFormParams("n=a+b%26c&x="), (std::vector<HarHeader>{{"n", "a+b%26c"}, {"x", ""}}));
}

TEST(HarMultipart, TheBoundaryOfAFormType) {
    // An empty result stands for no usable boundary: the parameter is missing or empty, or the
    // type is not multipart/form-data. Type and parameter name match in any case, an unquoted
    // value loses the spaces around it, and a quoted one may hold a space or ';'.
    const struct {
        const char* type;
        const char* boundary;
    } cases[] = {
        {"multipart/form-data; boundary=----WebKitFormBoundaryA1b2", "----WebKitFormBoundaryA1b2"},
        {"Multipart/Form-Data;boundary=\"a b;c\"", "a b;c"},
        {"multipart/form-data; charset=utf-8; BOUNDARY = x ", "x"},
        {"multipart/form-data; boundary=", ""},
        {"multipart/form-data", ""},
        {"multipart/mixed; boundary=x", ""},
        {"application/x-www-form-urlencoded; boundary=x", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HarMultipartBoundary(c.type), c.boundary) << c.type;
}

TEST(HarMultipart, PartsAsTheBrowserSendsThem) {
    using P = HarMultipartParam;
    // The length is given because the bytes include a NUL; built from the literal alone, the
    // string would end after 8 bytes instead of 10.
    const std::string binary("\x89PNG\r\n\x1a\n\x00\xff", 10);
    // A delimiter counts only at the start of a line, and the line break before it belongs to the
    // delimiter, not to the value. So "x--B\r\ny" survives whole. A part with no delimiter after
    // it is dropped, as its value may be incomplete: the cut-off body yields a=1 but not b=2.
    const struct {
        const char* what;
        std::string body;
        // A part is given as name, value, file name and content type. The file name is nullopt
        // when the header has no filename parameter and "" for filename="", which is how a file
        // field left empty differs from a text field.
        std::vector<P> parts;
    } cases[] = {
        {"text and a file",
         "--B\r\nContent-Disposition: form-data; name=\"word\"\r\n\r\n日本\r\n"
         "--B\r\nContent-Disposition: form-data; name=\"up\"; filename=\"a.png\"\r\n"
         "Content-Type: image/png\r\n\r\n" +
             binary + "\r\n--B--\r\n",
         {P{"word", "日本", std::nullopt, ""}, P{"up", binary, "a.png", "image/png"}}},
        {"an empty file field and an empty value",
         "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"\"\r\n"
         "Content-Type: application/octet-stream\r\n\r\n\r\n"
         "--B\r\ncontent-disposition: form-data; name=e\r\n\r\n\r\n--B--",
         {P{"f", "", "", "application/octet-stream"}, P{"e", "", std::nullopt, ""}}},
        {"a value holding the delimiter without its line break, a quote escaped by the browser",
         "--B\r\nContent-Disposition: form-data; name=\"a%22b\"\r\n\r\nx--B\r\ny\r\n--B--\r\n",
         {P{"a%22b", "x--B\r\ny", std::nullopt, ""}}},
        {"a preamble and padding after a delimiter",
         "ignored\r\n--B  \r\nContent-Disposition: form-data; name=\"n\"\r\n\r\nv\r\n--B--",
         {P{"n", "v", std::nullopt, ""}}},
        {"a part without a name or without headers is left out",
         "--B\r\nContent-Type: text/plain\r\n\r\nx\r\n--B\r\n\r\ny\r\n"
         "--B\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nz\r\n--B--",
         {P{"k", "z", std::nullopt, ""}}},
        {"a body cut off before its last delimiter",
         "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
         "--B\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2",
         {P{"a", "1", std::nullopt, ""}}},
        {"no delimiter at all", "name=value", {}},
    };
    // The boundary is passed without the two leading dashes that the delimiters in the body carry.
    for (const auto& c : cases) EXPECT_EQ(HarMultipartParams(c.body, "B"), c.parts) << c.what;
}

TEST(HarSanitizing, UrlsLoseTheirUserInfoAndNothingElse) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:password@127.0.0.1:8080/a?b=c@d#e@f", "http://127.0.0.1:8080/a?b=c@d#e@f"},
        {"https://user@example.jp", "https://example.jp"},
        {"http://a@b:p@c@host/", "http://host/"},  // the last '@' ends the user info
        {"http://host/path@x", "http://host/path@x"},
        {"http://host?q=u:p@x", "http://host?q=u:p@x"},
        {"ftp://:@h/", "ftp://h/"},
        {"mailto:user@example.jp", "mailto:user@example.jp"},
        {"not a url@x", "not a url@x"},
        {"a b://u:p@h/", "a b://u:p@h/"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(WithoutUserInfo(in), out) << in;
}

TEST(HarHeaderBlock, LinesInOrderWithRepeatsAndTheVersion) {
    // The block mixes what a parser must treat differently: a status line, a repeated name, a
    // value continued on an indented line, and a line with no colon.
    const std::string block =
        "HTTP/1.1 302 Found\r\nLocation: /next\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n"
        "X-Folded: one\r\n two\r\nbroken line\r\n\r\n";
    // Repeats stay separate and in order, since joining two Set-Cookie lines would blur where one
    // cookie ends. The continued line is joined with one space, and the line without a colon is
    // left out.
    EXPECT_EQ(HarHeaderLines(block), (std::vector<HarHeader>{{"Location", "/next"},
                                                             {"Set-Cookie", "a=1"},
                                                             {"Set-Cookie", "b=2"},
                                                             {"X-Folded", "one two"}}));
    EXPECT_EQ(HarStatusLineVersion(block), "HTTP/1.1");
    // A block that starts with a header instead of a status line has no version to give.
    EXPECT_EQ(HarStatusLineVersion("Location: x"), "");
}

TEST(HarDecoding, ItemsAsTheTraceDecodesThem) {
    // "日本語" in EUC-JP, Shift_JIS, UTF-8 and ISO-2022-JP.
    struct Case {
        // The charset's one-letter code, as HarCharsetLetter returns it; a space stands for no
        // known charset.
        char letter;
        // Items are split at '&' before unescaping, so "n=a+b%26c" stays one item and becomes "n=a
        // b&c".
        const char* escaped;
        // Unlike HarQueryString, an empty piece is kept: the 'U' case ends in '&' and so has a
        // second, empty item. In the 'J' case, "v" ends without the escape back to ASCII and still
        // decodes.
        std::vector<std::string> items;
    } cases[] = {
        {'E', "word=%C6%FC%CB%DC%B8%EC&n=a+b%26c", {"word=日本語", "n=a b&c"}},
        {'S', "word=%93%FA%96%7B%8C%EA", {"word=日本語"}},
        {'U', "word=%E6%97%A5%E6%9C%AC%E8%AA%9E&", {"word=日本語", ""}},
        {'J', "w=%1B%24B%46%7C%4B%5C%38%6C%1B%28B&v=%1B%24B%46%7C", {"w=日本語", "v=日"}},
        {' ', "a=%41%42", {"a=AB"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HarDecodedItems(c.letter, c.escaped), c.items) << c.letter << " " << c.escaped;
    EXPECT_EQ(HarCharsetLetter("EUC-JP"), 'E');
    EXPECT_EQ(HarCharsetLetter("Shift_JIS"), 'S');
    EXPECT_EQ(HarCharsetLetter(""), ' ');
}

// A page with a form document that posts in EUC-JP, a cookie both ways and credentials.
HarLog SampleLog() {
    // The tests below rely on these exact values, and some change entries[0] before writing, so
    // the form post must stay first and the failed request second.
    HarLog log;
    log.browserName = "Chromium";
    log.browserVersion = "1.0";
    log.pages.push_back({"page_1", "Form", "http://127.0.0.1/form", 1079343012000.0, 120.5, 300});
    HarEntry post;
    post.pageRef = "page_1";
    post.startedEpochMs = 1079343012100.0;
    post.request.method = "POST";
    // The query is 日 in EUC-JP, and the fragment must show up in the written url but not in
    // queryString.
    post.request.url = "http://127.0.0.1/submit?q=%C6%FC#top";
    post.request.httpVersion = "HTTP/1.1";
    // "cookie" is in lower case on purpose for the checks: finding the cookies and removing their
    // values must not depend on the header name's case.
    post.request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                            {"cookie", "session=secret1; theme=dark"},
                            {"Authorization", "Basic c2VjcmV0"},
                            {"Proxy-Authorization", "Basic cHJveHk="},
                            {"User-Agent", "UA"}};
    // 33 bytes as sent: 5 for "word=", 18 for six escapes, 3 for "&n=" and 7 for "a+b%26c". The
    // writer's bodySize is checked against this.
    post.request.body = "word=%C6%FC%CB%DC%B8%EC&n=a+b%26c";
    post.response.status = 302;
    post.response.statusText = "Found";
    post.response.httpVersion = "HTTP/1.1";
    post.response.headers = {{"Location", "/done"},
                             {"Set-Cookie", "session=secret2; Path=/; HttpOnly\nother=secret3"}};
    post.response.redirectUrl = "http://127.0.0.1/done";
    post.response.mimeType = "text/html";
    // Content of 10 bytes that took 4 on the wire gives a compression of 6.
    post.response.contentSize = 10;
    post.response.bodySize = 4;
    post.response.headersSize = 100;
    // -1 marks a phase that did not happen and must not be added to the total: 2 + 3 + 0.5 + 10 +
    // 1 = 16.5.
    post.timings = {-1, 2, 3, -1, 0.5, 10, 1};
    post.serverIpAddress = "127.0.0.1";
    post.connection = "42";
    post.resourceType = "Document";
    post.frameName = "main";
    post.topFrame = true;
    post.charset = "EUC-JP";
    post.complete = true;
    log.entries.push_back(post);
    HarEntry failed;
    failed.pageRef = "page_gone";  // its page was dropped
    failed.request.method = "GET";
    failed.request.url = "http://127.0.0.1:1/refused";
    failed.response.error = "net::ERR_CONNECTION_REFUSED";
    failed.frameName = "left";
    failed.complete = true;
    log.entries.push_back(failed);
    log.droppedEntries = 7;
    return log;
}

std::string ValueOf(const json& list, const std::string& name) {
    for (const json& item : list)
        if (item["name"] == name) return item["value"];
    return "<none>";
}

TEST(HarJsonLog, AWholeLogReadsBackWithTheDerivedParts) {
    HarWriteOptions options;
    // Without this the cookie values checked below would be replaced, as sanitizing is the
    // default.
    options.keepSensitive = true;
    options.creatorVersion = "1.01";
    // Parsing throws on malformed JSON, so this line also checks that the output is well formed.
    const json har = json::parse(HarJson(SampleLog(), options));
    const json& log = har["log"];
    EXPECT_EQ(log["version"], "1.2");
    EXPECT_EQ(log["creator"]["name"], "Quorvix");
    EXPECT_EQ(log["creator"]["version"], "1.01");
    EXPECT_EQ(log["browser"]["name"], "Chromium");
    EXPECT_EQ(log["_droppedEntries"], 7);
    EXPECT_NE(log["comment"].get<std::string>().find("7 older entries"), std::string::npos);
    EXPECT_EQ(log["_sanitized"], false);

    // ASSERT stops the test here, because the indexing that follows needs the element to exist.
    ASSERT_EQ(log["pages"].size(), 1u);
    const json& page = log["pages"][0];
    EXPECT_EQ(page["id"], "page_1");
    EXPECT_EQ(page["title"], "Form");
    EXPECT_EQ(page["startedDateTime"], "2004-03-15T09:30:12.000Z");
    EXPECT_DOUBLE_EQ(page["pageTimings"]["onContentLoad"].get<double>(), 120.5);
    EXPECT_EQ(page["pageTimings"]["onLoad"], 300);

    ASSERT_EQ(log["entries"].size(), 2u);
    const json& e = log["entries"][0];
    EXPECT_EQ(e["pageref"], "page_1");
    EXPECT_EQ(e["startedDateTime"], "2004-03-15T09:30:12.100Z");
    EXPECT_DOUBLE_EQ(e["time"].get<double>(),
                     16.5);  // the phases that happened, ssl within connect
    const json& rq = e["request"];
    EXPECT_EQ(rq["method"], "POST");
    EXPECT_EQ(rq["url"], "http://127.0.0.1/submit?q=%C6%FC#top");
    EXPECT_EQ(rq["queryString"], json::parse(R"([{"name":"q","value":"%C6%FC"}])"));
    EXPECT_EQ(rq["cookies"].size(), 2u);
    EXPECT_EQ(rq["cookies"][0]["value"], "secret1");
    EXPECT_EQ(rq["postData"]["mimeType"], "application/x-www-form-urlencoded");
    EXPECT_EQ(rq["postData"]["text"], "word=%C6%FC%CB%DC%B8%EC&n=a+b%26c");
    EXPECT_EQ(rq["postData"]["params"][1]["value"], "a+b%26c");
    EXPECT_EQ(rq["bodySize"], 33);
    const json& rs = e["response"];
    EXPECT_EQ(rs["status"], 302);
    EXPECT_EQ(rs["redirectURL"], "http://127.0.0.1/done");
    ASSERT_EQ(rs["cookies"].size(), 2u);  // one header holding two lines
    EXPECT_EQ(rs["cookies"][0]["httpOnly"], true);
    EXPECT_EQ(rs["cookies"][1]["name"], "other");
    EXPECT_EQ(rs["content"]["size"], 10);
    EXPECT_EQ(rs["content"]["compression"], 6);
    EXPECT_EQ(rs["bodySize"], 4);
    EXPECT_EQ(e["timings"]["blocked"], -1);
    EXPECT_EQ(e["timings"]["ssl"], -1);
    EXPECT_EQ(e["serverIPAddress"], "127.0.0.1");
    EXPECT_EQ(e["cache"], json::object());

    EXPECT_EQ(e["_frameName"], "main");
    EXPECT_EQ(e["_topDocument"], true);
    EXPECT_EQ(e["_charset"], "E");
    // The raw "%C6%FC" stays in queryString, while this list holds the same argument decoded with
    // the entry's charset.
    EXPECT_EQ(e["_urlArguments"], json::parse(R"(["q=日"])"));
    EXPECT_EQ(e["_postItems"], json::parse(R"(["word=日本語", "n=a b&c"])"));

    // A failed request: no response, its reason, and no reference to a page that is gone.
    const json& f = log["entries"][1];
    // The entry names "page_gone", but the log holds only page_1; writing the reference would
    // leave it pointing at nothing.
    EXPECT_FALSE(f.contains("pageref"));
    EXPECT_EQ(f["response"]["status"], 0);
    EXPECT_EQ(f["response"]["_error"], "net::ERR_CONNECTION_REFUSED");
    EXPECT_EQ(f["response"]["content"]["mimeType"], "x-unknown");
    EXPECT_EQ(f["_topDocument"], false);
    EXPECT_EQ(f["_charset"], " ");
    EXPECT_FALSE(f["request"].contains("postData"));
}

TEST(HarJsonLog, SanitizedByDefault) {
    // The search runs over the whole output text, so a secret that leaks through any field is
    // caught, not just one in the fields looked up below. "dark" is included because every cookie
    // value goes, not only those that look like credentials.
    const std::string text = HarJson(SampleLog(), HarWriteOptions{});
    for (const char* secret : {"secret1", "secret2", "secret3", "c2VjcmV0", "cHJveHk", "dark"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    // The log is copied into a value, since the parsed document is a temporary that ends with this
    // statement; e then refers into that copy.
    const json log = json::parse(text)["log"];
    EXPECT_EQ(log["_sanitized"], true);
    const json& e = log["entries"][0];
    for (const char* name : {"cookie", "Authorization", "Proxy-Authorization"})
        EXPECT_EQ(ValueOf(e["request"]["headers"], name), kHarRemovedValue) << name;
    EXPECT_EQ(ValueOf(e["response"]["headers"], "Set-Cookie"), kHarRemovedValue);
    // Names stay, so that a reader sees which cookies went where.
    EXPECT_EQ(ValueOf(e["request"]["cookies"], "session"), kHarRemovedValue);
    EXPECT_EQ(ValueOf(e["request"]["cookies"], "theme"), kHarRemovedValue);
    EXPECT_EQ(ValueOf(e["response"]["cookies"], "other"), kHarRemovedValue);
    // Headers that carry no credentials pass through unchanged.
    EXPECT_EQ(ValueOf(e["request"]["headers"], "User-Agent"), "UA");
    EXPECT_EQ(ValueOf(e["response"]["headers"], "Location"), "/done");
}

TEST(HarJsonLog, DecodingOffAndBodiesThatAreNoText) {
    HarLog log = SampleLog();
    // The length keeps the NUL inside the body. These four bytes are not valid UTF-8, so the text
    // is written as base64: C6 FC 00 makes "xvwA" and FF makes "/w==".
    log.entries[0].request.body = std::string("\xC6\xFC\x00\xFF", 4);
    log.entries[0].request.headers = {{"Content-Type", "application/octet-stream"}};
    HarWriteOptions options;
    // With decoding off, the entry's EUC-JP is ignored and the charset is written as a space.
    options.decode = false;
    const json e = json::parse(HarJson(log, options))["log"]["entries"][0];
    EXPECT_EQ(e["_charset"], " ");
    // As Shift_JIS, C6 is a complete half-width katakana, U+FF86, while FC opens a two-byte
    // character that never comes and turns into U+FFFD.
    EXPECT_EQ(e["_urlArguments"], json::parse(R"(["q=\uff86\ufffd"])"))
        << "undecoded bytes are read as Shift_JIS, as the trace reads them";
    EXPECT_EQ(e["request"]["postData"]["text"], "xvwA/w==");
    EXPECT_EQ(e["request"]["postData"]["_encoding"], "base64");
    EXPECT_FALSE(e["request"]["postData"].contains("params"));
    EXPECT_FALSE(e.contains("_postItems"));
}

// The rule that acted on an entry, and an answered one said not to have reached the network;
// an entry no rule acted on has none of these members.
TEST(HarJsonLog, TheRuleThatActedOnAnEntry) {
    const struct {
        const char* action;
        bool notSent;
    } cases[] = {{"block", false}, {"delay", false}, {"respond", true}};
    for (const auto& c : cases) {
        HarLog log = SampleLog();
        log.entries[0].rule = "解析を止める";
        log.entries[0].ruleAction = c.action;
        const json e = json::parse(HarJson(log, HarWriteOptions{}))["log"]["entries"][0];
        EXPECT_EQ(e["_rule"], "解析を止める") << c.action;
        EXPECT_EQ(e["_ruleAction"], c.action);
        EXPECT_EQ(e.contains("_notSent"), c.notSent) << c.action;
    }
    const json e = json::parse(HarJson(SampleLog(), HarWriteOptions{}))["log"]["entries"][0];
    EXPECT_FALSE(e.contains("_rule"));
    EXPECT_FALSE(e.contains("_ruleAction"));
    EXPECT_FALSE(e.contains("_notSent"));
}

TEST(HarJsonLog, AHugeBodyOfWhichOnlyTheStartWasKept) {
    HarLog log = SampleLog();
    log.entries[0].request.body = "word=%C6%FC";
    log.entries[0].request.bodyLeftOut = 1000;
    const json e = json::parse(HarJson(log, HarWriteOptions{}))["log"]["entries"][0];
    const json& post = e["request"]["postData"];
    EXPECT_EQ(post["text"], "word=%C6%FC");
    EXPECT_EQ(post["_bodyLeftOut"], 1000);
    EXPECT_NE(post["comment"].get<std::string>().find("1000 more"), std::string::npos);
    // The size is that of the body as sent: 11 bytes kept plus 1000 left out.
    EXPECT_EQ(e["request"]["bodySize"], 1011);
    // Its last item may be cut short: neither params nor decoded items.
    EXPECT_FALSE(post.contains("params"));
    EXPECT_FALSE(e.contains("_postItems"));
}

TEST(HarJsonLog, AMultipartFormHasItsParts) {
    HarLog log = SampleLog();
    // A reference into the log, so the changes below reach the entry that is written.
    HarRequest& rq = log.entries[0].request;
    rq.headers = {{"Content-Type", "multipart/form-data; boundary=XyZ"}};
    rq.body = std::string(
        "--XyZ\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\nhello\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"b.bin\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n\xff\xfe\r\n--XyZ--\r\n");
    const json e = json::parse(HarJson(log, HarWriteOptions{}))["log"]["entries"][0];
    const json& post = e["request"]["postData"];
    EXPECT_EQ(post["_encoding"], "base64");  // the exact bytes, since they are no UTF-8
    // The text part has its value, while the file part is listed by name, file name and type only;
    // its bytes remain in the base64 text.
    EXPECT_EQ(post["params"], json::parse(R"([{"name":"t","value":"hello"},
        {"name":"f","fileName":"b.bin","contentType":"application/octet-stream"}])"));
    // Decoded items come from splitting a body at '&', which means nothing for a multipart one.
    EXPECT_FALSE(e.contains("_postItems"));
}

// Response bodies only when asked, text by its charset and other bytes in base64, and why a body
// is missing; a connection's messages as developer tools write them.
TEST(HarJsonLog, ContentWhenAskedAndTheMessagesOfAConnection) {
    HarLog log;
    auto entry = [&](std::string mime, std::string contentType, HarBodyState state,
                     std::optional<std::string> body, bool asText = false) {
        HarEntry e;
        e.request.method = "GET";
        e.request.url = "http://127.0.0.1/" + std::to_string(log.entries.size());
        e.response.status = 200;
        e.response.mimeType = std::move(mime);
        if (!contentType.empty()) e.response.headers.push_back({"Content-Type", contentType});
        e.response.bodyState = state;
        if (body) e.response.body = std::make_shared<const std::string>(std::move(*body));
        e.response.bodyIsText = asText;
        e.complete = true;
        log.entries.push_back(std::move(e));
    };
    entry("text/html", "text/html; charset=Shift_JIS", HarBodyState::kKept, "\x93\xFA");
    entry("text/html", "text/html; charset=Shift_JIS", HarBodyState::kKept, "\xE6\x97\xA5", true);
    entry("image/png", "", HarBodyState::kKept, std::string("\x89PNG\0", 5));
    entry("text/plain", "text/plain; charset=koi8-r", HarBodyState::kKept, "\xC1");
    entry("text/plain", "", HarBodyState::kTooLarge, std::nullopt);
    entry("text/plain", "", HarBodyState::kDropped, std::nullopt);
    entry("text/plain", "", HarBodyState::kNone, std::nullopt);
    HarEntry socket;
    socket.request.method = "GET";
    socket.request.url = "ws://127.0.0.1/echo";
    socket.response.status = 101;
    socket.resourceType = "WebSocket";
    socket.messages = {{true, 1079343012100.0, 1, "hello", "", ""},
                       {false, 1079343012250.5, 2, std::string("\0\xFF", 2), "", ""},
                       {false, 1079343012300.0, 1, "tick", "message", "7"}};
    socket.messagesDropped = 4;
    log.entries.push_back(socket);
    log.droppedBodies = 1;

    const struct {
        const char* text;      // content.text; nullptr: none
        const char* encoding;  // content.encoding; nullptr: none
        bool comment;          // why there is no body
    } cases[] = {
        {"日", nullptr, false},
        {"日", nullptr, false},  // the browser's own text
        {"iVBORwA=", "base64", false},
        {"wQ==", "base64", false},  // a charset not read here: the
                                    // bytes
        {nullptr, nullptr, true},
        {nullptr, nullptr, true},
        {nullptr, nullptr, false},
    };
    HarWriteOptions options;
    options.content = true;
    const json har = json::parse(HarJson(log, options));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const json& content = har["log"]["entries"][i]["response"]["content"];
        EXPECT_EQ(content.contains("text"), cases[i].text != nullptr) << i;
        if (cases[i].text) {
            EXPECT_EQ(content["text"], cases[i].text) << i;
        }
        EXPECT_EQ(content.contains("encoding"), cases[i].encoding != nullptr) << i;
        EXPECT_EQ(content.contains("comment"), cases[i].comment) << i;
    }
    EXPECT_EQ(har["log"]["_droppedBodies"], 1);
    const json& socketJson = har["log"]["entries"][std::size(cases)];
    EXPECT_EQ(socketJson["_webSocketMessages"], json::parse(R"([
        {"type":"send","time":1079343012.1,"opcode":1,"data":"hello"},
        {"type":"receive","time":1079343012.251,"opcode":2,"data":"AP8="},
        {"type":"receive","time":1079343012.3,"opcode":1,"data":"tick","eventName":"message",
         "eventId":"7"}])"));
    EXPECT_EQ(socketJson["_webSocketMessagesDropped"], 4);

    // Off, as by default: no body at all; the messages stay.
    const json plain = json::parse(HarJson(log, HarWriteOptions{}));
    for (const json& e : plain["log"]["entries"]) {
        EXPECT_FALSE(e["response"]["content"].contains("text"));
        EXPECT_FALSE(e["response"]["content"].contains("comment"));
    }
    EXPECT_FALSE(plain["log"].contains("_droppedBodies"));
    EXPECT_EQ(plain["log"]["entries"][std::size(cases)]["_webSocketMessages"].size(), 3u);
}

}  // namespace
