// Decoding and encoding of any bytes with every charset letter and flag. Checks, besides the
// sanitizers: the fast paths agree with the byte-by-byte references and with the plain loops; for
// valid CP932 text without a lone CR, encoding and then decoding with the same letter and flags
// gives the text back, with the line ends the flags ask for; UTF-8 decodes as glibc's converters
// with the standard's rule for ill-formed parts (tests/codec/iconv_oracle.h) for every input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "codec/iconv_oracle.h"
#include "codec/reference_unescape.h"
#include "core/codec/cp932.h"
#include "core/codec/escaped_text.h"
#include "core/codec/vector_paths.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_codec: %s\n", what);
        __builtin_trap();
    }
}

// Text that the round trip can hold for this letter: valid CP932 (every lead byte with an assigned
// pair, no byte that is no character), no lone CR, and what the letter's encoding lacks left out:
// the user-defined and extension rows for 'E' and 'J' (no JIS X 0208 code), half-width katakana
// and ESC for 'J' (replaced; taken for an escape sequence), and for 'U' the second code of a
// character that CP932 has twice (UTF-8 brings back the first).
bool RoundTrips(std::string_view text, char letter) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = p[i];
        if (b == '\r' && (i + 1 == n || p[i + 1] != '\n')) return false;
        if (IsCp932Lead(b)) {
            if (i + 1 == n) return false;
            char16_t c = Cp932PairToChar16(b, p[i + 1]);
            if (c == 0) return false;
            if ((letter == 'E' || letter == 'J') && b >= 0xF0) return false;
            if (letter == 'U' && Char16ToCp932(c) != (b << 8 | p[i + 1])) return false;
            ++i;
            continue;
        }
        if (Cp932ByteToChar16(b) == 0xFFFD) return false;
        if (letter == 'J' && ((b >= 0xA1 && b <= 0xDF) || b == 0x1B)) return false;
    }
    return true;
}

// The text as decoding gives it back: with line breaks allowed, unchanged; without, each line end
// became '&', which stays a '&' when it was escaped and is a line break again when it was not
// (and so is every '&' of the text then).
std::string Expected(std::string_view text, bool keepPrintable, bool lineBreaks) {
    if (lineBreaks) return std::string(text);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool lineEnd = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if (c == '\r' && lineEnd) ++i;
        if (lineEnd || (keepPrintable && c == '&'))
            out += keepPrintable ? "\r\n" : "&";
        else
            out += c;
    }
    return out;
}

void CheckAll(std::string_view bytes) {
    std::string decoded, encoded, back, plain;
    Check(HasEscapedLineBreak(bytes) == HasEscapedLineBreak(bytes.substr(0, bytes.find('\0'))),
          "HasEscapedLineBreak reads past a zero byte");
    for (char letter : {' ', 'S', 'E', 'J', 'U', 'X'}) {
        for (bool flag : {false, true}) {
            DecodeEscapedText(letter, flag, bytes, decoded);
            SetVectorPaths(VectorPaths::None);
            DecodeEscapedText(letter, flag, bytes, plain);
            SetVectorPaths(VectorPaths::Widest);
            Check(decoded == plain, "decoding: vector paths differ from the plain loops");
            if (letter == ' ')
                Check(decoded == ReferenceUnescape(bytes, flag), "decoding differs from reference");

            for (bool lineBreaks : {false, true}) {
                EncodeEscapedText(letter, flag, lineBreaks, bytes, encoded);
                if (letter == ' ')
                    Check(encoded == ReferenceEncode(bytes, flag, lineBreaks),
                          "encoding differs from reference");
                // Printable bytes stay as they are with keepPrintable, and ISO-2022-JP's two-byte
                // codes are printable bytes ('%', '&' and '+' among them): no way back there.
                if (flag && letter == 'J') continue;
                if (flag && bytes.find_first_of("%+") != std::string_view::npos) continue;
                if (!RoundTrips(bytes, letter)) continue;
                DecodeEscapedText(letter, lineBreaks, encoded, back);
                Check(back == Expected(bytes, flag, lineBreaks), "round trip lost the text");
            }
        }
    }

    // UTF-8: the converter up to the first zero byte, the decoder on the whole unescaped value.
    static Utf8Reference reference;
    Check(reference.ok(), "no reference converter");
    Utf8ToShiftJis(bytes, decoded);
    Check(decoded == reference.ToCp932(bytes.substr(0, bytes.find('\0')), kCp932Mark),
          "UTF-8 converter differs from the reference");
    DecodeEscapedText('U', true, bytes, decoded);
    Check(decoded == reference.ToCp932(ReferenceUnescape(bytes, true), kCp932Mark),
          "UTF-8 decoding differs from the reference");

    using Converter = void (*)(std::string_view, std::string&);
    for (Converter convert :
         {Converter(EucToShiftJis), Converter(JisToShiftJis), Converter(Utf8ToShiftJis)}) {
        convert(bytes, decoded);
        SetVectorPaths(VectorPaths::None);
        convert(bytes, plain);
        SetVectorPaths(VectorPaths::Widest);
        Check(decoded == plain, "converter: vector paths differ from the plain loops");
    }
    std::string out;
    ShiftJisToEuc(bytes, out);
    ShiftJisToJis(bytes, out);
    ShiftJisToUtf8(bytes, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckAll(bytes);
    // The input again and again past 1 KiB, so that its bytes meet the loops' chunk ends
    // at every offset.
    if (size > 0 && size < 300) {
        std::string repeated;
        while (repeated.size() < 1100) repeated.append(bytes);
        CheckAll(repeated);
    }
    return 0;
}
