#include "core/codec/cp932.h"

#include <gtest/gtest.h>

#include <string>

#include "codec/iconv_oracle.h"

namespace {

std::string Utf16Be(char16_t c) {
    return std::string{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
}

std::u16string FromUtf16Be(const std::string& bytes) {
    std::u16string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                            static_cast<unsigned char>(bytes[i + 1])));
    return out;
}

}  // namespace

// Every one-byte code and every lead/trail pair decodes as glibc's CP932 converter says, and a
// code it refuses becomes U+FFFD.
TEST(Cp932Mapping, DecodesEveryCodeAsTheReferenceConverter) {
    IconvOracle oracle("UTF-16BE", "CP932");
    IconvOracle toUtf8("UTF-8", "CP932");
    ASSERT_TRUE(oracle.ok());
    ASSERT_TRUE(toUtf8.ok());
    int mapped = 0;
    for (int b = 0; b < 256; ++b) {
        if (IsCp932Lead(static_cast<unsigned char>(b))) continue;
        std::string in(1, static_cast<char>(b));
        auto want = oracle.Convert(in);
        std::u16string expected = want ? FromUtf16Be(*want) : std::u16string(1, u'\xFFFD');
        EXPECT_EQ(Cp932ToUtf16(in), expected) << "byte " << std::hex << b;
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsCp932Lead(static_cast<unsigned char>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            std::string in{static_cast<char>(lead), static_cast<char>(trail)};
            auto want = oracle.Convert(in);
            std::u16string got = Cp932ToUtf16(in);
            if (want) {
                ++mapped;
                ASSERT_EQ(got, FromUtf16Be(*want)) << std::hex << lead << " " << trail;
                ASSERT_EQ(Cp932ToUtf8(in), *toUtf8.Convert(in)) << std::hex << lead << " " << trail;
            } else {
                std::u16string refused(1, u'\xFFFD');
                if (trail < 0x80) refused.push_back(static_cast<char16_t>(trail));
                ASSERT_EQ(got, refused) << std::hex << lead << " " << trail;
            }
        }
    }
    EXPECT_GT(mapped, 7000);
}

// Every BMP code point encodes as the reference converter says; one it refuses becomes '?'.
TEST(Cp932Mapping, EncodesEveryBmpCodePointAsTheReferenceConverter) {
    IconvOracle oracle("CP932", "UTF-16BE");
    IconvOracle utf8("UTF-8", "UTF-16BE");
    ASSERT_TRUE(oracle.ok());
    ASSERT_TRUE(utf8.ok());
    for (int c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        auto ch = static_cast<char16_t>(c);
        auto want = oracle.Convert(Utf16Be(ch));
        std::string expected = want ? *want : "?";
        ASSERT_EQ(Utf16ToCp932(std::u16string(1, ch)), expected) << std::hex << c;
        ASSERT_EQ(Utf8ToCp932(*utf8.Convert(Utf16Be(ch))), expected) << std::hex << c;
        ASSERT_EQ(Char16ToCp932(ch) == kNoCp932, !want) << std::hex << c;
    }
}

TEST(Cp932Mapping, KnownCharactersBothWays) {
    struct Case {
        const char* cp932;
        const char* utf8;
    };
    const Case cases[] = {
        {"\x82\xA0", "\xE3\x81\x82"},              // あ
        {"\x5C\x7E", "\\~"},                       // ASCII stays ASCII in this code page
        {"\x81\x60", "\xEF\xBD\x9E"},              // wave dash row: U+FF5E, as Windows has it
        {"\x81\x5F", "\xEF\xBC\xBC"},              // U+FF3C
        {"\xB1\xDF", "\xEF\xBD\xB1\xEF\xBE\x9F"},  // half-width katakana
        {"\x87\x40", "\xE2\x91\xA0"},              // NEC row 13: circled digit one
        {"\xFA\x40", "\xE2\x85\xB0"},              // IBM extension: small roman numeral one
        {"\xF0\x40", "\xEE\x80\x80"},              // user-defined area to the private use area
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << c.cp932;
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.cp932;
    }
    EXPECT_EQ(Sjis("テスト"), "\x83\x65\x83\x58\x83\x67");
    // One CP932 form for characters that the code page has twice (NEC and IBM rows).
    EXPECT_EQ(Utf8ToCp932(Cp932ToUtf8("\xED\x40")), "\xFA\x5C");
    EXPECT_EQ(Utf8ToCp932("\xEF\xBF\xA2"), "\x81\xCA");  // U+FFE2 NOT SIGN
}

TEST(Cp932Mapping, MalformedAndUnmappableInput) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case toCp932[] = {
        {"a\xF0\x9F\x98\x80z", "a?z"},  // outside the BMP: one '?'
        {"\xE2\x82\xAC", "?"},          // EURO SIGN: CP932 lacks it
        {"\xE3\x81", "?"},              // cut short at the end
        {"\xE3\x81"
         "a",
         "?a"},                        // cut short, the next byte counts on its own
        {"\x80\xBF", "??"},            // stray continuation bytes
        {"\xC0\xAF", "??"},            // overlong form
        {"\xE0\x80\xAF", "???"},       // overlong three-byte form
        {"\xED\xA0\x80", "???"},       // encoded surrogate
        {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
        {"\xFE\xFF", "??"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : toCp932) EXPECT_EQ(Utf8ToCp932(c.in), c.out) << c.in;

    const std::string fffd = "\xEF\xBF\xBD";
    const Case toUtf8[] = {
        {"\x82", fffd},         // lead byte at the end
        {"\x82;", fffd + ";"},  // lead byte without a trail byte
        {"\x82\x20", fffd + " "},
        {"\x85\x40", fffd + "@"},  // unassigned pair, ASCII second byte kept
        {"\x85\x80", fffd},        // unassigned pair, both bytes taken
        {"\x80\xA0\xFD\xFE\xFF", fffd + fffd + fffd + fffd + fffd},
        {std::string("\0\x82\xA0", 3), std::string("\0\xE3\x81\x82", 4)},
    };
    for (const Case& c : toUtf8) EXPECT_EQ(Cp932ToUtf8(c.in), c.out) << c.in;

    EXPECT_EQ(Utf16ToCp932(u"a\xD83D\xDE00z"), "a?z");  // a pair is one character
    EXPECT_EQ(Utf16ToCp932(std::u16string(u"\xDC00\xD800x")), "??x");
    EXPECT_EQ(Cp932ToUtf16("\x82\xA0\x82"), u"\x3042\xFFFD");
}
