// Base64 of bodies: the archive's encoding (RFC 4648's vectors) and the decoder that takes the
// browser's text in pieces split anywhere, under a limit.

#include "core/har/base64.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <string>
#include <vector>

namespace {

TEST(Base64, TheStandardVectorsBothWays) {
    const struct {
        std::string bytes;
        const char* text;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {std::string("\xFF\xFE\x00", 3), "//4A"}};
    for (const auto& c : cases) {
        const std::string& bytes = c.bytes;
        EXPECT_EQ(Base64Encoded(bytes), c.text);
        std::string decoded;
        Base64Decoder(decoded).Feed(c.text);
        EXPECT_EQ(decoded, bytes) << c.text;
    }
}

TEST(Base64, PiecesSplitAnywhereAndALimit) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 37 % 256);
    const std::string text = Base64Encoded(bytes);
    for (std::size_t cut = 0; cut <= text.size(); cut += 7) {
        std::string decoded;
        Base64Decoder decoder(decoded);
        decoder.Feed(std::string_view(text).substr(0, cut));
        decoder.Feed(std::string_view(text).substr(cut));
        EXPECT_EQ(decoded, bytes) << cut;
        EXPECT_EQ(decoder.LeftOut(), 0u);
    }
    // What was in the string before counts toward the limit.
    for (std::size_t limit : {0u, 1u, 4u, 500u, 1004u, 2000u}) {
        std::string decoded = "head";
        Base64Decoder decoder(decoded, limit);
        decoder.Feed(std::string_view(text).substr(0, 101));
        decoder.Feed(std::string_view(text).substr(101));
        const std::size_t kept = limit > 4 ? std::min<std::size_t>(limit - 4, bytes.size()) : 0;
        EXPECT_EQ(decoded, "head" + bytes.substr(0, kept)) << limit;
        EXPECT_EQ(decoder.LeftOut(), bytes.size() - kept) << limit;
    }
}

// Every text as Qt's lenient reader reads it (a byte outside the alphabet skipped, '=' too, bits
// that make no whole byte dropped): fed whole, split at every place (shorter texts) and under
// limits that cut it anywhere. The texts cross the decoder's groups of four and eight letters
// with a stray byte or a line break at each place in them.
TEST(Base64, DecodesEveryTextAsQtReadsIt) {
    std::string bytes;
    for (int i = 0; bytes.size() < 3000; ++i) bytes += static_cast<char>(i * 167 % 256);
    const std::string clean = Base64Encoded(bytes);
    std::vector<std::string> texts = {"",        "Y",        "YW",         "YWJ",
                                      "YWJj",    "YQ==",     "YWI=",       "YQ",
                                      "YQ=",     "=",        "====",       "YQ==YWJj",
                                      "Y=Q=",    "YWJjZA=X", "YW\nJj",     "YW\r\nJj",
                                      " YW Jj ", "YW*Jj",    "YW\x80Jj",   "\xFF\xFE",
                                      "-_Zg",    "Zm9vYmFy", "Zm9vYmFyZg", "Zm9v\nYmFy\nZg==\n"};
    texts.push_back(std::string("YW\0Jj", 6));
    texts.push_back(clean);
    for (std::size_t at = 0; at < 17; ++at) {
        for (const char stray : {'\n', '*', '=', '\xC3'}) {
            std::string t = clean.substr(0, 200);
            t.insert(at * 5 % t.size(), 1, stray);
            t.insert(t.size() - at, 1, stray);
            texts.push_back(t);
        }
    }
    std::string wrapped;  // MIME's lines of 76
    for (std::size_t i = 0; i < clean.size(); i += 76) wrapped += clean.substr(i, 76) + "\r\n";
    texts.push_back(wrapped);

    for (const std::string& text : texts) {
        const QByteArray qt = QByteArray::fromBase64(QByteArray::fromStdString(text));
        const std::string expected(qt.constData(), static_cast<std::size_t>(qt.size()));
        std::string whole;
        Base64Decoder(whole).Feed(text);
        ASSERT_EQ(whole, expected) << text;
        const std::size_t step = text.size() < 300 ? 1 : 61;
        for (std::size_t cut = 0; cut <= text.size(); cut += step) {
            std::string split;
            Base64Decoder decoder(split);
            decoder.Feed(std::string_view(text).substr(0, cut));
            decoder.Feed(std::string_view(text).substr(cut));
            ASSERT_EQ(split, expected) << text << " cut at " << cut;
        }
        for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{6},
                                  std::size_t{7}, expected.size() / 2, expected.size()}) {
            std::string kept;
            Base64Decoder decoder(kept, limit);
            decoder.Feed(std::string_view(text).substr(0, text.size() / 3));
            decoder.Feed(std::string_view(text).substr(text.size() / 3));
            const std::size_t n = std::min(limit, expected.size());
            ASSERT_EQ(kept, expected.substr(0, n)) << text << " limit " << limit;
            ASSERT_EQ(decoder.LeftOut(), expected.size() - n) << text << " limit " << limit;
        }
    }
}

}  // namespace
