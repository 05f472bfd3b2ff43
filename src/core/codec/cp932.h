#pragma once
// Code page 932 (Windows Japanese, "Shift-JIS" as the program keeps its text) to and from Unicode.
// The one mapping of the program: every conversion between CP932 bytes and UTF-8 or UTF-16 goes
// through here. The mapping is a table generated at build time from glibc's CP932 converter; no
// converter runs in the program. Pure functions, no state, any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The mark for a character that CP932 cannot show: what a character CP932 lacks, a character
// outside the BMP (CP932 has none) and each maximal ill-formed part of UTF-8 become.
inline constexpr char kCp932Mark = '?';

// UTF-8 to CP932. A character that CP932 lacks becomes one kCp932Mark, so does a character outside
// the BMP; a malformed sequence becomes one kCp932Mark per maximal ill-formed part.
std::string Utf8ToCp932(std::string_view utf8);
// CP932 to UTF-8; a byte sequence that is not CP932 becomes U+FFFD. A lead byte whose second byte
// is not a trail byte (or ends the text) is one U+FFFD and the second byte counts on its own; an
// unassigned pair is one U+FFFD, except that an ASCII second byte counts on its own.
std::string Cp932ToUtf8(std::string_view cp932);
// The same, appended to out.
void AppendCp932ToUtf8(std::string_view cp932, std::string& out);
// The same through UTF-16, for widgets. In Utf16ToCp932 a surrogate pair or a lone surrogate
// becomes one '?'.
std::u16string Cp932ToUtf16(std::string_view cp932);
// The same into out, which has room for cp932.size() code units (never more are needed); returns
// the number written.
size_t Cp932ToUtf16(std::string_view cp932, char16_t* out);
std::string Utf16ToCp932(std::u16string_view utf16);

// A source literal (UTF-8) in the program's code page; for the program's own messages and labels.
// Convert once and keep the result where it is used often.
inline std::string Sjis(std::string_view utf8Literal) { return Utf8ToCp932(utf8Literal); }

// Single-character lookups, for the codec's loops.

// Shift-JIS byte classes: lead 0x81-0x9F or 0xE0-0xFC; trail 0x40-0x7E or 0x80-0xFC.
constexpr bool IsCp932Lead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool IsCp932Trail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

namespace cp932_detail {
extern const char16_t kSingle[256];
extern const char16_t kPairs[60 * 256];
extern const std::uint16_t kEncodePageIndex[256];
extern const std::uint16_t kEncodePages[];
}  // namespace cp932_detail

// The character of a one-byte code; U+FFFD for a lead byte or a byte that is no character.
inline char16_t Cp932ByteToChar16(unsigned char b) { return cp932_detail::kSingle[b]; }

// The character of a lead byte and a second byte; 0 when CP932 assigns none (also when lead is
// not a lead byte or trail not a trail byte).
inline char16_t Cp932PairToChar16(unsigned char lead, unsigned char trail) {
    if (!IsCp932Lead(lead)) return 0;
    unsigned row = lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + 31u;
    return cp932_detail::kPairs[row * 256 + trail];
}

// The CP932 code of a BMP code point: one byte (a value below 0x100) or lead << 8 | trail;
// kNoCp932 when CP932 has no form for it. Surrogates have none.
constexpr std::uint16_t kNoCp932 = 0xFFFF;
inline std::uint16_t Char16ToCp932(char16_t c) {
    if (c == 0) return 0;
    std::uint16_t code =
        cp932_detail::kEncodePages[cp932_detail::kEncodePageIndex[c >> 8] * 256u + (c & 0xFFu)];
    return code == 0 ? kNoCp932 : code;
}
