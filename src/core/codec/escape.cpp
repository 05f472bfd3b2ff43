// Escaping, the encoder's pass 3, and the encoder itself.
#include <array>
#include <cstring>

#include "core/codec/cp932_walk.h"
#include "core/codec/escape_loops.h"
#include "core/codec/escaped_text.h"

namespace codec_detail {

namespace {

// Pass 3: each byte's escaped form (up to three bytes) and its length, in one word, so that the
// loop stores four bytes and moves on by the length without a branch.
struct EscapeTable {
    char form[256][4];  // the form, then its length in the last byte
};

constexpr EscapeTable MakeEscapeTable(bool keepPrintable) {
    EscapeTable t{};
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                     b == '*' || b == '@' || b == '_' || b == '.' ||
                     (keepPrintable && b >= 0x21 && b <= 0x7E);
        char* f = t.form[b];
        if (plain) {
            f[0] = static_cast<char>(b);
            f[3] = 1;
        } else if (b == ' ') {
            f[0] = '+';
            f[3] = 1;
        } else {
            f[0] = '%';
            f[1] = kDigits[b >> 4];
            f[2] = kDigits[b & 0xF];
            f[3] = 3;
        }
    }
    return t;
}
constexpr EscapeTable kEscapeStrict = MakeEscapeTable(false);
constexpr EscapeTable kEscapePrintable = MakeEscapeTable(true);

inline char* EscapeByte(char* w, const EscapeTable& table, unsigned char b) {
    const char* f = table.form[b];
    std::memcpy(w, f, 4);
    return w + static_cast<unsigned char>(f[3]);
}

void Escape(std::string_view in, const EscapeTable& table, ByteSink& out) {
    Bytes p = Begin(in);
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        char* w = out.Room(3 * kChunk + 4);
        const size_t stop = std::min(n, i + kChunk);
        for (; i < stop; ++i) w = EscapeByte(w, table, p[i]);
        out.Commit(w);
    }
}

// Passes 2 and 3 in one for 'U': each CP932 character as UTF-8, escaped at once, so that the
// UTF-8 text is never stored on its own.
void EscapeAsUtf8(std::string_view in, const EscapeTable& table, ByteSink& out) {
    constexpr size_t kCharsChunk = kChunk / 2;  // nine bytes at most per byte: %EF%BD%A1
    Bytes p = Begin(in);
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        char* w = out.Room(9 * kCharsChunk + 16);
        const size_t stop = std::min(n, i + kCharsChunk);
        while (i < stop) {
            // Kana and kanji one after another: three bytes of UTF-8, each of them %XX.
            while (i + 1 < n && IsCp932Lead(p[i])) {
                char16_t c = Cp932PairToChar16(p[i], p[i + 1]);
                if (c < 0x800) break;  // unassigned (0) or a two-byte form: the general way
                std::memcpy(w, table.form[0xE0 | (c >> 12)], 4);
                std::memcpy(w + 3, table.form[0x80 | ((c >> 6) & 0x3F)], 4);
                std::memcpy(w + 6, table.form[0x80 | (c & 0x3F)], 4);
                w += 9;
                i += 2;
                if (i >= stop) break;
            }
            if (i >= stop) break;
            unsigned char b = p[i];
            if (b < 0x80) {
                w = EscapeByte(w, table, b);
                ++i;
                continue;
            }
            char utf8[3];
            char* end = PutUtf8(utf8, NextCp932Char(p, i, n));
            for (char* u = utf8; u != end; ++u)
                w = EscapeByte(w, table, static_cast<unsigned char>(*u));
        }
        out.Commit(w);
    }
}

}  // namespace

}  // namespace codec_detail

using namespace codec_detail;

void EncodeEscapedText(char charset, bool keepPrintable, bool lineBreaksAllowed,
                       std::string_view text, std::string& out) {
    out.clear();
    Charset set = CharsetOf(charset);
    std::string pass1;
    std::string_view current = text;
    if (LineBreaksAndKatakana(text, charset == 'J', lineBreaksAllowed, pass1)) current = pass1;

    // The whole text is converted, zero bytes included; pass 3 writes them as %00.
    const EscapeTable& table = keepPrintable ? kEscapePrintable : kEscapeStrict;
    std::string pass2;
    if (set == Charset::Euc || set == Charset::Jis) {
        pass2.reserve(current.size() * 3 / 2);
        ByteSink sink(pass2);
        if (set == Charset::Euc)
            EucEncodeLoop(current, sink);
        else
            JisEncodeLoop(current, sink);
    }
    if (!pass2.empty())
        current = pass2;
    else if (set == Charset::Euc || set == Charset::Jis)
        current = {};
    out.reserve(current.size() * (set == Charset::Utf8 ? 6 : 3));
    ByteSink sink(out);
    if (set == Charset::Utf8)
        EscapeAsUtf8(current, table, sink);
    else
        Escape(current, table, sink);
}
