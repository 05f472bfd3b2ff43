// Response bodies read for the request list and the archive: the charset each is read in, from
// its header, its byte-order mark or its page's own <meta>, and the text that gives.

#include "core/har/har_body.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// "日本語ｶﾅ" as UTF-8.
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xEF\xBD\xB6\xEF\xBE\x85";

HarResponse Response(std::string mime, std::string contentType, std::string body,
                     bool asText = false) {
    HarResponse r;
    r.mimeType = std::move(mime);
    if (!contentType.empty()) r.headers.push_back({"Content-Type", std::move(contentType)});
    r.bodyState = HarBodyState::kKept;
    r.body = std::make_shared<const std::string>(std::move(body));
    r.bodyIsText = asText;
    return r;
}

TEST(HarBodyTest, EachJapaneseCharsetIsReadByItsHeaderItsMetaOrItsMark) {
    const struct {
        const char* name;
        std::string mime, contentType, body;
        HarBodyKind kind;
        std::string charset, text;
    } cases[] = {
        {"Shift_JIS by the header", "text/plain", "text/plain; charset=Shift_JIS",
         "\x93\xFA\x96\x7B\x8C\xEA\xB6\xC5", HarBodyKind::kText, "Shift_JIS", kJapanese},
        {"Windows-31J, a Shift_JIS alias", "text/plain", "text/plain;charset=\"Windows-31J\"",
         "\x93\xFA\x96\x7B\x8C\xEA\xB6\xC5", HarBodyKind::kText, "Windows-31J", kJapanese},
        {"EUC-JP with half-width katakana", "text/csv", "text/csv; charset=euc-jp",
         "\xC6\xFC\xCB\xDC\xB8\xEC\x8E\xB6\x8E\xC5", HarBodyKind::kText, "euc-jp", kJapanese},
        {"ISO-2022-JP", "text/plain", "text/plain; charset=ISO-2022-JP",
         "\x1B\x24\x42\x46\x7C\x4B\x5C\x38\x6C\x1B\x28\x42", HarBodyKind::kText, "ISO-2022-JP",
         kJapanese.substr(0, 9)},
        {"UTF-8 JSON without a charset", "application/json", "application/json",
         "{\"k\":\"" + kJapanese + "\"}", HarBodyKind::kJson, "UTF-8",
         "{\"k\":\"" + kJapanese + "\"}"},
        {"a page's <meta charset>", "text/html", "text/html",
         "<html><head><META Charset='EUC-JP'></head>\xC6\xFC", HarBodyKind::kText, "EUC-JP",
         "<html><head><META Charset='EUC-JP'></head>\xE6\x97\xA5"},
        {"a page's <meta http-equiv>", "text/html", "",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\x93\xFA",
         HarBodyKind::kText, "Shift_JIS",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\xE6\x97\xA5"},
        // The header wins over the page's own meta.
        {"the header before the meta", "text/html", "text/html; charset=Shift_JIS",
         "<meta charset=utf-8>\x93\xFA", HarBodyKind::kText, "Shift_JIS",
         "<meta charset=utf-8>\xE6\x97\xA5"},
        {"a byte-order mark", "text/plain", "text/plain; charset=Shift_JIS",
         "\xEF\xBB\xBF" + kJapanese, HarBodyKind::kText, "UTF-8", kJapanese},
        // Ill-formed UTF-8 keeps the rest: each broken part is one U+FFFD.
        {"broken UTF-8", "text/plain", "text/plain; charset=utf-8", "a\xE6\x97z\xFF",
         HarBodyKind::kText, "utf-8", "a\xEF\xBF\xBDz\xEF\xBF\xBD"},
        // A zero byte does not end the text.
        {"a zero byte in EUC-JP", "text/plain", "text/plain; charset=EUC-JP",
         std::string("\xC6\xFC\0\xCB\xDC", 5), HarBodyKind::kText, "EUC-JP",
         std::string("\xE6\x97\xA5\0\xE6\x9C\xAC", 7)},
        {"Latin-1", "text/plain", "text/plain; charset=iso-8859-1", "caf\xE9", HarBodyKind::kText,
         "iso-8859-1", "caf\xC3\xA9"},
        // A charset this program does not read leaves the bytes for the hex view.
        {"an unknown charset", "text/plain", "text/plain; charset=koi8-r", "\xC1\xC2",
         HarBodyKind::kBinary, "", ""},
        {"text naming no charset that is no UTF-8", "text/plain", "", "\x93\xFA",
         HarBodyKind::kBinary, "", ""},
        {"an image", "image/png", "image/png", "\x89PNG", HarBodyKind::kImage, "", ""},
        {"other bytes", "application/octet-stream", "", "\x01\x02", HarBodyKind::kBinary, "", ""},
    };
    for (const auto& c : cases) {
        const HarBodyText read = ReadHarBody(Response(c.mime, c.contentType, c.body));
        EXPECT_EQ(read.kind, c.kind) << c.name;
        EXPECT_EQ(read.charset, c.charset) << c.name;
        EXPECT_EQ(read.text, c.text) << c.name;
    }
}

TEST(HarBodyTest, TextTheBrowserDecodedIsTakenAsItIs) {
    // Chromium hands over a Shift_JIS page as the text it decoded: the header's charset no
    // longer applies to it.
    const HarBodyText read =
        ReadHarBody(Response("text/html", "text/html; charset=Shift_JIS", kJapanese, true));
    EXPECT_EQ(read.kind, HarBodyKind::kText);
    EXPECT_EQ(read.text, kJapanese);
    EXPECT_EQ(read.charset, "UTF-8");
    HarResponse none;
    none.mimeType = "text/html";
    EXPECT_EQ(ReadHarBody(none).kind, HarBodyKind::kBinary);
    EXPECT_EQ(ReadHarBody(none).mimeType, "text/html");
}

TEST(HarBodyTest, TheMetaCharsetIsLookedForOnlyInThePagesStart) {
    const struct {
        std::string html;
        std::string charset;
    } cases[] = {
        {"<meta charset=\"euc-jp\">", "euc-jp"},
        {"<meta name=x><meta charset=sjis>", "sjis"},
        {"<meta content=\"charset\" charset=utf-8>", "utf-8"},
        {"<meta name=\"description\" content=\"no charset here\">", ""},
        {std::string(1020, ' ') + "<meta charset=euc-jp>", ""},  // past the first 1024 bytes
        {"<meta charset=", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HarMetaCharset(c.html), c.charset) << c.html;
}

// Text that names no charset: in the charset of the document that asked for it. Chromium hands
// such text over read as windows-1252; the bytes it came from are read again.
TEST(HarBodyTest, TextNamingNoCharsetIsReadInItsDocumentsCharset) {
    // "日本語ｶﾅ" in Shift_JIS (93 FA 96 7B 8C EA B6 C5) as windows-1252 reads it.
    const std::string asWindows1252 =
        "\xE2\x80\x9C\xC3\xBA\xE2\x80\x93{\xC5\x92\xC3\xAA\xC2\xB6\xC3\x85";
    const struct {
        const char* name;
        std::string contentType, body;
        bool asText;
        std::string documentCharset;
        std::string charset, text;
    } cases[] = {
        {"bytes, by the document", "text/plain", "\x93\xFA\x96\x7B\x8C\xEA\xB6\xC5", false,
         "Shift_JIS", "Shift_JIS", kJapanese},
        {"browser's windows-1252, by the document", "text/plain", asWindows1252, true, "Shift_JIS",
         "Shift_JIS", kJapanese},
        {"browser's windows-1252 of UTF-8", "text/javascript", "\xC3\xA6\xE2\x80\x94\xC2\xA5", true,
         "Shift_JIS", "UTF-8", "\xE6\x97\xA5"},
        {"no document charset: as the browser read it", "text/plain", asWindows1252, true, "",
         "windows-1252", asWindows1252},
        // A charset the response names wins over the document's.
        {"a named charset", "text/plain; charset=EUC-JP", "\xC6\xFC", false, "Shift_JIS", "EUC-JP",
         "\xE6\x97\xA5"},
        {"browser's text of a named charset", "text/plain; charset=EUC-JP", kJapanese, true,
         "Shift_JIS", "UTF-8", kJapanese},
        // Characters windows-1252 lacks: the browser read it in another charset.
        {"browser's text of no windows-1252", "text/html", kJapanese, true, "Shift_JIS", "UTF-8",
         kJapanese},
        {"windows-1252 named", "text/plain; charset=windows-1252", "\x93x\x94", false, "",
         "windows-1252", "\xE2\x80\x9Cx\xE2\x80\x9D"},
    };
    for (const auto& c : cases) {
        const HarBodyText read =
            ReadHarBody(Response("", c.contentType, c.body, c.asText), c.documentCharset);
        EXPECT_EQ(read.charset, c.charset) << c.name;
        EXPECT_EQ(read.text, c.text) << c.name;
    }
}

}  // namespace
