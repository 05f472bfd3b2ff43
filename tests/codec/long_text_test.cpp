// Long texts of one kind of character through every converter, with every charset letter and on
// every vector path, checked against glibc's converters. The loops work in chunks of 1 KiB of
// input and stage their output in 8 KiB; a loop that ran past its chunk wrote past the staging
// buffer (a few thousand kana in one UTF-8 field were enough), so every text here is well over
// 64 KiB and ends off any chunk boundary.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/iconv_oracle.h"
#include "codec/reference_unescape.h"
#include "core/codec/cp932.h"
#include "core/codec/escaped_text.h"
#include "core/codec/vector_paths.h"

namespace {

constexpr size_t kLength = 70001;  // bytes of CP932 text at least

// CP932 characters of one kind, as two-byte or one-byte strings.
std::vector<std::string> Pairs(int lead, int firstTrail, int lastTrail) {
    std::vector<std::string> chars;
    for (int t = firstTrail; t <= lastTrail; ++t)
        if (t != 0x7F &&
            Cp932PairToChar16(static_cast<unsigned char>(lead), static_cast<unsigned char>(t)) != 0)
            chars.push_back({static_cast<char>(lead), static_cast<char>(t)});
    return chars;
}

std::vector<std::string> Kana() {
    std::vector<std::string> chars = Pairs(0x82, 0x9F, 0xF1);           // ぁ-ん
    for (std::string& c : Pairs(0x83, 0x40, 0x96)) chars.push_back(c);  // ァ-ヶ
    chars.push_back("\x81\x5B");                                        // ー
    return chars;
}

// JIS X 0208 levels 1 and 2: the kanji that EUC-JP and ISO-2022-JP carry as they are.
std::vector<std::string> Kanji() {
    std::vector<std::string> chars;
    for (int lead = 0x88; lead <= 0xEA; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (std::string& c : Pairs(lead, lead == 0x88 ? 0x9F : 0x40, 0xFC)) chars.push_back(c);
    }
    return chars;
}

std::vector<std::string> Bytes(int first, int last) {
    std::vector<std::string> chars;
    for (int b = first; b <= last; ++b) chars.push_back(std::string(1, static_cast<char>(b)));
    return chars;
}

struct Kind {
    const char* name;
    std::vector<std::string> chars;
    bool wordsOfAll;  // random runs of every kind instead of one character after another
};

// Characters one after another up to kLength bytes; for the mixed text, runs of 1 to 40
// characters of a kind at a time, so that every loop switches between its paths.
std::string LongText(const Kind& kind, const std::vector<Kind>& all, bool withHalfWidth) {
    std::string text;
    std::mt19937 rng(7);
    size_t k = 0;
    while (text.size() < kLength) {
        if (!kind.wordsOfAll) {
            text += kind.chars[k++ % kind.chars.size()];
            continue;
        }
        const Kind& run = all[rng() % all.size()];
        if (run.wordsOfAll || (!withHalfWidth && run.name == std::string("half-width katakana")))
            continue;
        for (size_t n = 1 + rng() % 40; n > 0; --n) text += run.chars[rng() % run.chars.size()];
    }
    return text;
}

std::vector<Kind> Kinds() {
    return {
        {"kana", Kana(), false},
        {"kanji", Kanji(), false},
        {"ASCII", Bytes(0x20, 0x7E), false},  // '%', '&' and '+' among them
        {"half-width katakana", Bytes(0xA1, 0xDF), false},
        {"mixed", {}, true},
    };
}

struct Restore {
    ~Restore() { SetVectorPaths(VectorPaths::Widest); }
};

}  // namespace

TEST(LoopsStayWithinTheirChunk, LongTextsPerLetterKindAndVectorPathAgreeWithIconv) {
    const std::vector<Kind> kinds = Kinds();
    struct Letter {
        char letter;
        const char* iconvName;  // the encoding the letter decodes from; none: CP932 itself
        bool halfWidth;         // whether the encoding has half-width katakana
    };
    const Letter letters[] = {{' ', nullptr, true},
                              {'S', nullptr, true},
                              {'E', "EUC-JP", true},
                              {'J', "ISO-2022-JP", false},
                              {'U', "UTF-8", true}};
    const VectorPaths paths[] = {VectorPaths::Widest, VectorPaths::Sse2, VectorPaths::None};
    Restore restore;
    using Converter = void (*)(std::string_view, std::string&);

    for (const Kind& kind : kinds) {
        for (const Letter& l : letters) {
            if (!l.halfWidth && kind.name == std::string("half-width katakana")) continue;
            const std::string text = LongText(kind, kinds, l.halfWidth);
            ASSERT_GE(text.size(), kLength);
            std::string encoded = text;   // the page's bytes in the letter's encoding
            std::string expected = text;  // those bytes as glibc turns them into CP932
            Converter decode = nullptr, encode = nullptr;
            if (l.iconvName) {
                IconvOracle to(l.iconvName, "CP932"), from("CP932", l.iconvName);
                ASSERT_TRUE(to.ok() && from.ok()) << l.iconvName;
                std::optional<std::string> e = to.Convert(text);
                ASSERT_TRUE(e) << kind.name << " " << l.iconvName;
                encoded = *e;
                std::optional<std::string> back = from.Convert(encoded);
                ASSERT_TRUE(back) << kind.name << " " << l.iconvName;
                expected = *back;
                decode = l.letter == 'E'   ? EucToShiftJis
                         : l.letter == 'J' ? JisToShiftJis
                                           : Utf8ToShiftJis;
                encode = l.letter == 'E'   ? ShiftJisToEuc
                         : l.letter == 'J' ? ShiftJisToJis
                                           : ShiftJisToUtf8;
            }
            // The escaped form as the encoder writes it for this letter: glibc's bytes, escaped.
            std::string reference;
            EncodeEscapedText(' ', false, true, encoded, reference);

            for (VectorPaths path : paths) {
                SetVectorPaths(path);
                const std::string where = std::string(kind.name) + " '" + l.letter + "' path " +
                                          std::to_string(static_cast<int>(path));
                std::string out;
                DecodeEscapedText(l.letter, true, EscapeAll(encoded), out);
                EXPECT_TRUE(out == expected) << "decoding %XX: " << where;
                // The raw bytes as one item, where no byte of them is an escape or a separator.
                if (encoded.find_first_of("%+") == std::string::npos) {
                    DecodeEscapedText(l.letter, true, encoded, out);
                    EXPECT_TRUE(out == expected) << "decoding raw bytes: " << where;
                }
                EncodeEscapedText(l.letter, false, true, text, out);
                EXPECT_TRUE(out == reference) << "encoding: " << where;
                if (decode) {
                    decode(encoded, out);
                    EXPECT_TRUE(out == expected) << "converter from the encoding: " << where;
                    out.clear();
                    encode(text, out);
                    EXPECT_TRUE(out == encoded) << "converter to the encoding: " << where;
                }
            }
        }
    }
}

// The same texts as the widgets get them (UTF-16, sixteen ASCII bytes at a time where it can).
TEST(LoopsStayWithinTheirChunk, LongTextsToUtf16AgreeWithIconv) {
    IconvOracle oracle("UTF-16LE", "CP932");
    ASSERT_TRUE(oracle.ok());
    const std::vector<Kind> kinds = Kinds();
    for (const Kind& kind : kinds) {
        const std::string text = LongText(kind, kinds, true);
        std::optional<std::string> utf16 = oracle.Convert(text);
        ASSERT_TRUE(utf16) << kind.name;
        std::u16string expected(utf16->size() / 2, u'\0');
        std::memcpy(expected.data(), utf16->data(), utf16->size());
        EXPECT_TRUE(Cp932ToUtf16(text) == expected) << kind.name;
    }
}
