#include "core/codec/escaped_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "codec/iconv_oracle.h"
#include "codec/reference_unescape.h"
#include "core/codec/cp932.h"
#include "core/codec/vector_paths.h"

namespace {

using namespace std::string_literals;

std::string Decode(char charset, bool keepAmpersand, std::string_view data) {
    std::string out = "stale";
    DecodeEscapedText(charset, keepAmpersand, data, out);
    return out;
}

std::string Encode(char charset, bool keepPrintable, bool lineBreaks, std::string_view text) {
    std::string out = "stale";
    EncodeEscapedText(charset, keepPrintable, lineBreaks, text, out);
    return out;
}

template <class F>
std::string Apply(F convert, std::string_view in, std::string out = "stale") {
    convert(in, out);
    return out;
}

// Every assigned CP932 double-byte code that the JIS X 0208 arithmetic covers (lead bytes up to
// 0xEF), as two-byte strings.
std::vector<std::string> Jis0208CharactersOfCp932() {
    std::vector<std::string> chars;
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
        if (!IsCp932Lead(static_cast<unsigned char>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (Cp932PairToChar16(static_cast<unsigned char>(lead),
                                  static_cast<unsigned char>(trail)) != 0)
                chars.push_back({static_cast<char>(lead), static_cast<char>(trail)});
        }
    }
    return chars;
}

}  // namespace

TEST(DecodeEscapedText, CasesOfTheDecodingRules) {
    struct Case {
        std::string in;
        char charset;
        bool keepAmpersand;
        std::string out;
    };
    const Case cases[] = {
        {"", ' ', false, ""},
        {"", 'J', false, ""},
        {"a+b%20c", ' ', false, "a b c"},
        {"%2B and %26", ' ', false, "+ and &"},
        {"x=1&&y=2", ' ', false, "x=1\r\n\r\ny=2"},
        {"x=1&&y=2", ' ', true, "x=1&&y=2"},
        {"%u3042", ' ', false, "\x82\xA0"},
        {"%u3042", 'S', false, "\x82\xA0"},
        {"%u3042", 'J', false, "\x82\xA0"},
        // The bytes of %u join the item and go through its conversion: not EUC, not UTF-8.
        {"%u3042", 'E', false, "\x81\xA1"},  // 0x82 0xA0 as EUC-JP: a pair outside the rows
        {"%u3042", 'U', false, "??"},        // ... as UTF-8: two stray continuation bytes
        {"%uD800", ' ', false, "%uD800"},
        {"%uffff", ' ', false, "%uFFFF"},
        {"%u0g41", ' ', false, "A"},
        {"%u0000x", ' ', false, "x"},
        {"%uFF71", ' ', false, "\xB1"},
        {"100%", ' ', false, "100"},
        {"%4", ' ', false, ""},
        {"%u304", ' ', false, ""},
        {"%4z", ' ', false, "%4z"},
        {"%%", ' ', false, "%%"},
        {"%zz", ' ', false, "%zz"},
        {"%4&b", ' ', false, "%4&b"},  // the byte after an unfinished escape is taken as it is
        {"%+", ' ', false, "%+"},
        {"%u+&%zb", ' ', false, "b"},  // four bytes consumed whatever they are
        {"%41%62", ' ', false, "Ab"},
        {"%A4%A2", 'E', false, "\x82\xA0"},
        {"%8E%B1", 'E', false, "\xB1"},
        {"%1B%24B%24%22%1B%28B", 'J', false, "\x82\xA0"},
        {"%E3%81%82", 'U', false, "\x82\xA0"},
        {"%EF%BD%B1", 'U', false, "\xB1"},
        {"\x8F\xB0\xA1\x41", 'E', false,
         "\x81\xA1"
         "A"},
        {"\x1B$Abc", 'J', false, "\x1B$Abc"},
        {"\x82\xA0", 'X', false, "\x82\xA0"},  // an unknown letter converts nothing
        // Each item starts in ISO-2022-JP's one-byte mode.
        {"%1B%24B%24%22&%24%22", 'J', false, "\x82\xA0\r\n$\""},
        {"%1B%24B%24%22&%24%22", 'J', true, "\x82\xA0\x83\xA2\""},  // "&$" is a pair
        // A zero byte inside an item does not cut off the rest of it.
        {"%A4%A2%00%A4%A2", 'E', false, "\x82\xA0\0\x82\xA0"s},
        {"a%00b", ' ', false, "a\0b"s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.charset, c.keepAmpersand, c.in), c.out)
            << "'" << c.charset << "' " << c.keepAmpersand << " " << c.in;
}

TEST(DecodeEscapedText, FastPathsMatchTheByteByByteStateMachine) {
    // Long inputs go through the sixteen-byte loop; every escape form lands on every offset of a
    // block and on the end of the input.
    const std::string pieces[] = {"a",
                                  "+",
                                  "&",
                                  "%41",
                                  "%4",
                                  "%",
                                  "%u3042",
                                  "%uD800",
                                  "%u0g41",
                                  "%zz",
                                  "%%",
                                  "\x82\xA0",
                                  "bcdefghijklmnop",
                                  "%u12",
                                  "=",
                                  ""};
    std::mt19937 rng(1234);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    for (int round = 0; round < 2000; ++round) {
        std::string data;
        size_t count = rng() % 40;
        for (size_t k = 0; k < count; ++k) data += pieces[pick(rng)];
        for (bool keep : {false, true})
            ASSERT_EQ(Decode(' ', keep, data), ReferenceUnescape(data, keep)) << data;
    }
    // The encoder's line-break pass against the byte rules, with lead bytes before CR and LF.
    const std::string textPieces[] = {
        "a",        " ",    "+", "\r\n", "\n",       "\r",   "\x82",
        "\x82\xA0", "\xB1", "&", "%",    "\x81\x81", "\xE0", "0123456789abcdefgh"};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        size_t count = rng() % 60;
        for (size_t k = 0; k < count; ++k) text += textPieces[rng() % std::size(textPieces)];
        for (bool keep : {false, true})
            for (bool breaks : {false, true})
                ASSERT_EQ(Encode(' ', keep, breaks, text), ReferenceEncode(text, keep, breaks))
                    << EscapeAll(text);
    }
    std::string big(100000, 'x');
    for (size_t k = 0; k < big.size(); k += 37) big[k] = "+&%"[k % 3];
    EXPECT_EQ(Decode(' ', false, big), ReferenceUnescape(big, false));
}

// The vector loop takes 64 bytes at a time whatever they hold: an escape whose digits lie in the
// next block, a '&' whose LF goes past the block's bytes, several '&' in one block and a malformed
// escape right after the digits of a good one, each at every offset of the first blocks and
// followed by few bytes or by more blocks.
TEST(DecodeEscapedText, FormsAtTheEdgesOfTheVectorBlocks) {
    const std::string forms[] = {"%41",    "%4a%4B", "&",   "&&",
                                 "&%41&+", "%41%",   "%4",  "%41%zz",
                                 "%u3042", "%%41",   "+&+", "%41&%42&%43&%44&%45&%46&%47&%48"};
    for (const std::string& form : forms) {
        for (size_t offset = 0; offset < 140; ++offset) {
            for (size_t tail : {0u, 1u, 2u, 3u, 70u, 150u}) {
                const std::string data = std::string(offset, 'x') + form + std::string(tail, 'y');
                for (bool keep : {false, true})
                    ASSERT_EQ(Decode(' ', keep, data), ReferenceUnescape(data, keep))
                        << form << " at " << offset << " tail " << tail << " " << keep;
            }
        }
    }
}

// Escapes that run across the decoder's 1024-byte chunks were once copied as text.
TEST(DecodeEscapedText, EscapeRunsAcrossChunkEndsStayEscapes) {
    for (size_t count : {300u, 340u, 341u, 342u, 343u, 700u, 1400u}) {
        std::string text;
        for (size_t k = 0; k < count; ++k) text += static_cast<char>(0x41 + k % 26);
        const std::string escaped = EscapeAll(text);
        for (char charset : {' ', 'E', 'U'}) {
            for (size_t offset : {0u, 1u, 2u}) {
                std::string data = std::string(offset, 'x') + escaped;
                EXPECT_EQ(Decode(charset, false, data), std::string(offset, 'x') + text)
                    << charset << " " << count << " " << offset;
            }
        }
    }
}

TEST(CharsetLetter, FamiliesAreFoundInTheirOrderWhateverTheCase) {
    const struct {
        const char* text;
        char letter;
    } cases[] = {
        {"shift_jis", 'S'},
        {"Shift_JIS", 'S'},
        {"x-sjis", ' '},
        {"utf-8", 'U'},
        {"UTF-16", 'U'},
        {"euc-jp", 'E'},
        {"iso-2022-jp", 'J'},
        {"windows-1252", ' '},
        {"", ' '},
        // The first family in the order SHIFT, UTF, EUC, 2022 wins.
        {"euc-utf", 'U'},
        {"2022-shift", 'S'},
        // A URL is examined the same way when the document names no charset.
        {"http://a/euc/page.html", 'E'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CharsetLetterFor(c.text), c.letter) << c.text;
    }
}

TEST(HasEscapedLineBreak, Cases) {
    struct Case {
        std::string value;
        bool result;
    };
    const Case cases[] = {
        {"a%0Db", true},  {"a%0ab", true}, {"a%0db", true},   {"%0A", true},
        {"a%0Bb", false}, {"%%0A", false}, {"a\nb", false},   {"", false},
        {"%0", false},    {"%00A", false}, {"x%0%0D", false}, {"a\0%0A"s, false},
    };
    for (const Case& c : cases) EXPECT_EQ(HasEscapedLineBreak(c.value), c.result) << c.value;
}

TEST(DecodingConverters, MalformedInputFollowsTheByteRules) {
    using Converter = void (*)(std::string_view, std::string&);
    struct Case {
        Converter convert;
        std::string in;
        std::string out;
    };
    const std::string standIn(kStandInShiftJis);
    const Case cases[] = {
        {EucToShiftJis, "", ""},
        {EucToShiftJis, "a\xA4\xA2z", "a\x82\xA0z"},
        {EucToShiftJis, "\xA4z", "z"},             // a lead before ASCII is dropped
        {EucToShiftJis, "\xA4", ""},               // ... and at the end
        {EucToShiftJis, "\x8E\xB1\x8E", "\xB1"},   // single shift; one cut off at the end
        {EucToShiftJis, "\x8F\xB0\xA1", standIn},  // JIS X 0212
        {EucToShiftJis, "\x8F", standIn},
        {EucToShiftJis, "\xA4\xFF", standIn},  // j2 = 0x7F: no counterpart, never zero bytes
        {EucToShiftJis, "\x80\xA1", standIn},  // j1 = 0x00
        {EucToShiftJis, "\xA4\xA2\0\xA4\xA2"s, "\x82\xA0"},  // stops at the first zero byte
        {JisToShiftJis, "", ""},
        {JisToShiftJis, "\x1B$B$\"\x1B(Bz", "\x82\xA0z"},
        {JisToShiftJis, "\x1B$@$\"\x1B(Jz", "\x82\xA0z"},
        {JisToShiftJis, "\x1B$B$", "$"},               // a pending first byte at the end
        {JisToShiftJis, "\x1B$B$\x1B(Bz", "$z"},       // ... and before an escape
        {JisToShiftJis, "\x1B$B\r\n\x1B(B", standIn},  // pair outside the rows
        {JisToShiftJis, "\x1Bxy", "\x1Bxy"},
        {JisToShiftJis, "\x1B$Abc", "\x1B$Abc"},
        {JisToShiftJis, "\x1B(Zbc", "\x1B(Zbc"},
        {JisToShiftJis, "\x1B$B\x1B(Z$\"", "\x1B(Z\x82\xA0"},  // mode stays two-byte
        {JisToShiftJis, "\x0E$\"\x0F", "\x0E$\"\x0F"},         // SO and SI are plain bytes
        {JisToShiftJis, "a\x1B", "a"},
        {JisToShiftJis, "\x1B$B$\"\0$\""s, "\x82\xA0"},
        {Utf8ToShiftJis, "", ""},
        {Utf8ToShiftJis, "a\xE3\x81\x82z", "a\x82\xA0z"},
        {Utf8ToShiftJis, "\xC2\xA7", "\x81\x98"},  // §
        {Utf8ToShiftJis, "\xE3\x41\x42", "?AB"},   // continuation bytes are checked
        {Utf8ToShiftJis, "\x80\xBF\xF0\x9F\x98\x80z", "???z"},
        {Utf8ToShiftJis, "\xE2\x82\xAC|", "?|"},  // € has no CP932 form: the mark
        {Utf8ToShiftJis, "\xE3\x81", "?"},        // cut off at the end
        {Utf8ToShiftJis, "\xC0\x80z", "??z"},     // an overlong NUL is two ill-formed bytes
        {Utf8ToShiftJis, "\xE3\x81\x82\0\xE3\x81\x82"s, "\x82\xA0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Apply(c.convert, c.in), c.out) << c.in;
}

// UTF-8 decoding once took any byte for a continuation byte and dropped what it could not show:
// "%C3abc" gave "bc", an overlong CR LF a real line break. Each maximal ill-formed part is one
// mark now, and what follows it is read as it is.
TEST(DecodeEscapedText, Utf8IllFormedPartsAreOneMarkEachAndSwallowNothing) {
    struct Case {
        const char* name;
        std::string in;  // escaped, decoded with 'U'
        std::string out;
    };
    const std::string a = "\x82\xA0";  // "あ"
    const Case cases[] = {
        {"a lead byte without its continuation", "%C3abc", "?abc"},
        {"a three-byte form cut short", "%E3%81xyz", "?xyz"},
        {"a character outside the BMP", "%F0%9F%98%80ok", "?ok"},
        {"an overlong CR LF", "%C0%8D%C0%8A", "????"},
        {"an overlong three-byte form", "%E0%80%AF", "???"},
        {"the lowest three-byte form", "%E0%A0%80", "?"},  // U+0800: well-formed, not CP932
        {"a surrogate", "%ED%A0%80z", "???z"},
        {"the code point below the surrogates", "%ED%9F%BF", "?"},
        {"above U+10FFFF", "%F4%90%80%80", "????"},
        {"a four-byte form cut short", "%F0%90%80a", "?a"},
        {"a four-byte form cut off by the end", "%F0%90%80", "?"},
        {"bytes that never begin a character", "%C0%C1%F5%FF%80", "?????"},
        {"the standard's example", "a%F1%80%80%E1%80%C2b%80c%80%BFd", "a???b?c??d"},
        {"well-formed around an ill-formed part", "%E3%81%82%E3%81%E3%81%82", a + "?" + a},
        {"kana after a surrogate", "%E3%81%82%ED%A0%80%E3%81%82", a + "???" + a},
        {"two-byte characters", "%C2%A7%C3%97", "\x81\x98\x81\x7E"},  // "§×"
        {"a character CP932 lacks", "%E2%82%AC%C3%A9", "??"},         // "€é"
        {"each item on its own", "%E3%81&%81%82", "?\r\n??"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode('U', false, c.in), c.out);
    }
}

// Against glibc's UTF-8 and CP932 converters, with the ill-formed parts measured from the
// standard's definition: random runs of well-formed and broken pieces, long enough to cross the
// decoder's chunks and every vector path.
TEST(DecodeEscapedText, Utf8DecodingMatchesTheReferenceConverter) {
    Utf8Reference reference;
    ASSERT_TRUE(reference.ok());
    const std::string pieces[] = {"a",
                                  "0123456789abcdef",
                                  "\xE3\x81\x82",
                                  "\xE6\xBC\xA2",
                                  "\xEF\xBD\xB1",
                                  "\xC2\xA7",
                                  "\xF0\x9F\x98\x80",
                                  "\xE3\x81",
                                  "\xE3",
                                  "\xC3",
                                  "\x80",
                                  "\xBF",
                                  "\xC0\x8D",
                                  "\xE0\x80\xAF",
                                  "\xED\xA0\x80",
                                  "\xF4\x90\x80",
                                  "\xF0\x90\x80",
                                  "\xFF",
                                  "\xE2\x82\xAC",
                                  "\r\n"};
    std::mt19937 rng(2323);
    struct Restore {
        ~Restore() { SetVectorPaths(VectorPaths::Widest); }
    } restore;
    for (int round = 0; round < 400; ++round) {
        std::string bytes;
        const size_t count = rng() % (round % 10 == 0 ? 1200 : 60);
        for (size_t k = 0; k < count; ++k) bytes += pieces[rng() % std::size(pieces)];
        const std::string want = reference.ToCp932(bytes, kCp932Mark);
        for (VectorPaths paths : {VectorPaths::Widest, VectorPaths::Sse2, VectorPaths::None}) {
            SetVectorPaths(paths);
            ASSERT_EQ(Apply(Utf8ToShiftJis, bytes), want) << EscapeAll(bytes);
            ASSERT_EQ(Decode('U', true, EscapeAll(bytes)), want) << EscapeAll(bytes);
        }
    }
}

TEST(EncodeEscapedText, CasesOfTheEncodingRules) {
    struct Case {
        std::string in;
        char charset;
        bool keepPrintable;
        bool lineBreaks;
        std::string out;
    };
    const Case cases[] = {
        {"", 'U', false, false, ""},
        {"\x82\xA0", 'U', false, false, "%E3%81%82"},
        {"\x82\xA0", 'E', false, false, "%A4%A2"},
        {"\x82\xA0", 'S', false, false, "%82%A0"},
        {"\x82\xA0", ' ', false, false, "%82%A0"},
        {"\x82\xA0", 'J', false, false, "%1B%24B%24%22%1B%28B"},
        {"\xB1", 'J', false, false, "%1B%24B%25%22%1B%28B"},
        {"\xB1", 'S', false, false, "%B1"},
        {"\xB1", 'E', false, false, "%8E%B1"},
        {"\xB1", 'U', false, false, "%EF%BD%B1"},
        {"a b+c", ' ', false, false, "a+b%2Bc"},
        {"a b+c", ' ', true, false, "a+b+c"},
        {"x\r\ny", ' ', false, false, "x%26y"},
        {"x\r\ny", ' ', true, false, "x&y"},
        {"x\r\ny", ' ', false, true, "x%0D%0Ay"},
        {"x\r\ny", ' ', true, true, "x%0D%0Ay"},
        {"x\ny", ' ', false, false, "x%26y"},
        {"x\ny", ' ', false, true, "x%0Ay"},
        {"a-b/c~d", ' ', false, false, "a%2Db%2Fc%7Ed"},
        {"*@_.%&=", ' ', false, false, "*@_.%25%26%3D"},
        {"*@_.%&=", ' ', true, false, "*@_.%&="},
        {"\t\x7F", ' ', true, false, "%09%7F"},
        {"x\r", ' ', false, true, "x"},           // a CR at the end is dropped
        {"x\ry", ' ', false, false, "x%0Dy"},     // a lone CR and its byte go unchanged
        {"\r\xB1", 'J', false, false, "%0D%B1"},  // ... even half-width katakana for 'J'
        {"\x82\n", ' ', false, false, "%82%0A"},  // a lead byte takes the byte after it
        {"\x82", 'S', false, false, "%82"},
        {"\x82", 'E', false, false, ""},  // a lead at the end is dropped
        {"\x82\xA0"
         "a\x82\xA0",
         'J', false, false, "%1B%24B%24%22%1B%28Ba%1B%24B%24%22%1B%28B"},
        {"\xF0\x40", 'E', false, false, "%A2%A3"},  // user-defined row: "■"
        {"\xF0\x40", 'J', false, false, "%1B%24B%22%23%1B%28B"},
        {"\xFA\x40", 'U', false, false, "%E2%85%B0"},  // but UTF-8 has the IBM extensions
        {"a\0b"s, 'E', false, false, "a%00b"},         // the whole text, zero bytes included
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encode(c.charset, c.keepPrintable, c.lineBreaks, c.in), c.out)
            << "'" << c.charset << "' " << c.keepPrintable << c.lineBreaks << " " << c.in;
}

TEST(EncodingConverters, MalformedInputFollowsTheByteRules) {
    using Converter = void (*)(std::string_view, std::string&);
    struct Case {
        Converter convert;
        std::string in;
        std::string out;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {ShiftJisToEuc, "\x82\x30", "\x82\x30"},  // a lead without a trail byte: both unchanged
        {ShiftJisToEuc, "\xA0\xDF", "\x8E\xA0\x8E\xDF"},
        {ShiftJisToEuc, "\x80\xFD", "\x80\xFD"},
        {ShiftJisToEuc, "a\x82", "a"},
        {ShiftJisToEuc, "\xFC\xFC", "\xA2\xA3"},
        {ShiftJisToEuc, "\x82\xA0\0\x82\xA0"s, "\xA4\xA2"},
        {ShiftJisToJis, "\x82\x30", "\x82\x30"},
        {ShiftJisToJis, "\x82\xA0\x82\x30", "\x1B$B$\"\x1B(B\x82\x30"},
        {ShiftJisToJis, "\x82\xA0\x82", "\x1B$B$\"\x1B(B"},  // held lead dropped, back to ASCII
        {ShiftJisToJis, "\x82\xA0\x82\xA2", "\x1B$B$\"$$\x1B(B"},
        {ShiftJisToJis, "\xB1", "\xB1"},
        {ShiftJisToUtf8, "a\x82\xA0", "a\xE3\x81\x82"},
        {ShiftJisToUtf8, "\x82\r\x85\x40\xFF", fffd + "\r" + fffd + "@" + fffd},
        {ShiftJisToUtf8, "\x82\xA0\0\x82\xA0"s, "\xE3\x81\x82"},
    };
    for (const Case& c : cases) EXPECT_EQ(Apply(c.convert, c.in, "<"), "<" + c.out) << c.in;
}

TEST(JisArithmetic, BothDirectionsOverTheWholeGrid) {
    int pairs = 0;
    for (int j1 = 0; j1 < 256; ++j1) {
        for (int j2 = 0; j2 < 256; ++j2) {
            auto a = static_cast<unsigned char>(j1), b = static_cast<unsigned char>(j2);
            std::uint16_t s = JisToShiftJisCode(a, b);
            bool inRows = j1 >= 0x21 && j1 <= 0x7E && j2 >= 0x21 && j2 <= 0x7E;
            ASSERT_EQ(s != 0, inRows) << j1 << " " << j2;
            if (!inRows) continue;
            ++pairs;
            ASSERT_TRUE(IsCp932Lead(s >> 8) && IsCp932Trail(s & 0xFF)) << std::hex << s;
            ASSERT_EQ(ShiftJisToJisCode(s >> 8, s & 0xFF), j1 << 8 | j2);
        }
    }
    EXPECT_EQ(pairs, 94 * 94);
    EXPECT_EQ(JisToShiftJisCode(0x24, 0x22), 0x82A0);
    EXPECT_EQ(JisToShiftJisCode(0x21, 0x21), 0x8140);
    EXPECT_EQ(JisToShiftJisCode(0x7E, 0x7E), 0xEFFC);
    EXPECT_EQ(ShiftJisToJisCode(0xF0, 0x40), 0);  // user-defined rows lie outside
    EXPECT_EQ(ShiftJisToJisCode(0xFC, 0xFC), 0);
    EXPECT_EQ(ShiftJisToJisCode(0x82, 0x7F), 0);  // not a trail byte
    EXPECT_EQ(ShiftJisToJisCode(0xA0, 0xA0), 0);  // not a lead byte
}

// The arithmetic agrees with glibc's EUC-JP and ISO-2022-JP converters on every character that
// its Shift_JIS converter knows.
TEST(JisArithmetic, AgreesWithTheReferenceConverters) {
    IconvOracle toEuc("EUC-JP", "SHIFT_JIS");
    IconvOracle toJis("ISO-2022-JP", "SHIFT_JIS");
    IconvOracle fromEuc("SHIFT_JIS", "EUC-JP");
    ASSERT_TRUE(toEuc.ok() && toJis.ok() && fromEuc.ok());
    int compared = 0;
    for (const std::string& c : Jis0208CharactersOfCp932()) {
        auto euc = toEuc.Convert(c);
        if (!euc || euc->size() != 2) continue;
        ++compared;
        std::string ours;
        ShiftJisToEuc(c, ours);
        ASSERT_EQ(ours, *euc) << EscapeAll(c);
        ASSERT_EQ(Apply(EucToShiftJis, *euc), c) << EscapeAll(c);
        ours.clear();
        ShiftJisToJis(c, ours);
        ASSERT_EQ(ours, *toJis.Convert(c)) << EscapeAll(c);
    }
    EXPECT_GT(compared, 6800);
}

// Encoding and then decoding with the same letter gives every JIS X 0208 character of CP932 back
// (for UTF-8: the code page's preferred one of a character it has twice).
TEST(EscapedTextRoundTrip, EveryJis0208CharacterOfCp932PerCharset) {
    const std::vector<std::string> chars = Jis0208CharactersOfCp932();
    ASSERT_GT(chars.size(), 7000u);
    for (char charset : {' ', 'S', 'E', 'J', 'U'}) {
        for (const std::string& c : chars) {
            std::string expected = c;
            if (charset == 'U') {
                std::uint16_t preferred = Char16ToCp932(Cp932PairToChar16(
                    static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1])));
                expected = {static_cast<char>(preferred >> 8), static_cast<char>(preferred)};
            }
            std::string text = "a" + c + " " + c + c + "&";
            std::string want = "a" + expected + " " + expected + expected + "&";
            ASSERT_EQ(Decode(charset, true, Encode(charset, false, false, text)), want)
                << charset << " " << EscapeAll(c);
        }
    }
}

// The same in one long text, where the converters take sixteen bytes at a time: every character
// of the table between runs of ASCII of every length.
TEST(EscapedTextRoundTrip, AllJis0208CharactersInOneText) {
    const std::vector<std::string> chars = Jis0208CharactersOfCp932();
    std::string text, canonical;
    for (size_t k = 0; k < chars.size(); ++k) {
        text += chars[k];
        std::uint16_t preferred = Char16ToCp932(Cp932PairToChar16(
            static_cast<unsigned char>(chars[k][0]), static_cast<unsigned char>(chars[k][1])));
        canonical += {static_cast<char>(preferred >> 8), static_cast<char>(preferred & 0xFF)};
        if (k % 7 == 3) {
            std::string ascii(k % 19, static_cast<char>('a' + k % 26));
            text += ascii;
            canonical += ascii;
        }
    }
    for (char charset : {'S', 'E', 'J', 'U'})
        EXPECT_EQ(Decode(charset, true, Encode(charset, false, true, text)),
                  charset == 'U' ? canonical : text)
            << charset;
}

// ISO-2022-JP has no half-width katakana: each one becomes its full-width form, as glibc's
// transliteration writes it; the two sound marks become the spacing marks.
TEST(EncodeEscapedText, EveryHalfWidthKatakanaForJis) {
    // glibc's transliteration tables come with a locale.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    IconvOracle translit("ISO-2022-JP//TRANSLIT", "CP932");
    ASSERT_TRUE(translit.ok());
    for (int b = 0xA1; b <= 0xDF; ++b) {
        std::string half(1, static_cast<char>(b));
        std::string want;
        if (b == 0xDE)
            want = "\x1B$B!+\x1B(B";  // ゛
        else if (b == 0xDF)
            want = "\x1B$B!,\x1B(B";  // ゜
        else
            want = *translit.Convert(half);
        EXPECT_EQ(Encode('J', false, false, half), Encode(' ', false, false, want))
            << std::hex << b;
        std::uint16_t full = FullWidthKatakana(static_cast<unsigned char>(b));
        EXPECT_EQ(Decode('J', false, Encode('J', false, false, half)),
                  std::string({static_cast<char>(full >> 8), static_cast<char>(full & 0xFF)}));
    }
    EXPECT_EQ(FullWidthKatakana(0xA0), 0);
    EXPECT_EQ(FullWidthKatakana(0xE0), 0);
}

// The vector paths (AVX-512 where the processor has it, SSE2) give what the plain loops give, on
// inputs long enough for their blocks and with every byte class at every offset.
TEST(VectorPaths, AgreeWithThePlainLoops) {
    const std::string pieces[] = {"%A4%A2",
                                  "%82%A0",
                                  "%E3%81%82",
                                  "%1B%24B",
                                  "%1B%28B",
                                  "%24%22",
                                  "+",
                                  "&",
                                  "%",
                                  "%4",
                                  "%zz",
                                  "%u3042",
                                  "%uD800",
                                  "abc",
                                  "x",
                                  "\xA4\xA2",
                                  "\x8E\xB1",
                                  "\x8F\xB0\xA1",
                                  "\x1B$B",
                                  "\x1B(B",
                                  "$\"%&",
                                  "\xE3\x81\x82",
                                  "\xC2\xA7",
                                  "\x82\xA0",
                                  "\x83\x41",
                                  "\r\n",
                                  "\n",
                                  "\r",
                                  "\xB1",
                                  "\x80",
                                  "\xFF",
                                  std::string(1, '\0'),
                                  "0123456789abcdef",
                                  "%41%42%43%44%45%46"};
    std::mt19937 rng(99);
    struct Restore {
        ~Restore() { SetVectorPaths(VectorPaths::Widest); }
    } restore;
    for (int round = 0; round < 3000; ++round) {
        std::string data;
        size_t count = rng() % 120;
        for (size_t k = 0; k < count; ++k) data += pieces[rng() % std::size(pieces)];
        char charset = " SEJU"[round % 5];
        bool flag = (round / 5) % 2 == 1;
        std::string results[3][5];
        const VectorPaths paths[] = {VectorPaths::Widest, VectorPaths::Sse2, VectorPaths::None};
        for (int k = 0; k < 3; ++k) {
            SetVectorPaths(paths[k]);
            DecodeEscapedText(charset, flag, data, results[k][0]);
            EncodeEscapedText(charset, flag, !flag, data, results[k][1]);
            EucToShiftJis(data, results[k][2]);
            JisToShiftJis(data, results[k][3]);
            Utf8ToShiftJis(data, results[k][4]);
        }
        for (int k = 1; k < 3; ++k)
            for (int f = 0; f < 5; ++f)
                ASSERT_EQ(results[0][f], results[k][f])
                    << "path " << k << " function " << f << " '" << charset << "' " << data;
    }
}
