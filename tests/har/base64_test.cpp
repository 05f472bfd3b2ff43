// Base64 of bodies: the archive's encoding (RFC 4648's vectors) and the decoder that takes the
// browser's text in pieces split anywhere, under a limit.

#include "har/base64.h"

#include <gtest/gtest.h>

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

}  // namespace
