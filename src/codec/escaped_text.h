#pragma once
// Escaped request text (POST data, URL arguments, cookie strings) to Shift-JIS (CP932) text for
// display and editing, and edited text back to escaped bytes.
//
// The character set is never guessed: a charset letter chooses it. ' ' ("7Bit") and 'S'
// (Shift-JIS): no conversion; 'E' EUC-JP; 'J' ISO-2022-JP; 'U' UTF-8; any other letter acts like
// ' '. Pure functions without state, any thread. Malformed input is never rejected: it goes
// through the byte rules of each function.
//
// A double-byte character that has no counterpart on the other side (JIS bytes outside 0x21-0x7E
// on decoding, the Shift-JIS rows from lead byte 0xF0 on encoding) becomes the stand-in "■", in
// the target's own form, never zero bytes.

#include <cstdint>
#include <string>
#include <string_view>

// "■": the stand-in for a character that cannot be carried over (Shift-JIS 0x81 0xA1, JIS 0x2223).
inline constexpr std::string_view kStandInShiftJis = "\x81\xA1";

// --- Decoding ---

// Resolves %XX, %uXXXX and '+' in data and converts the result by charset into out (emptied
// first). Unless keepAmpersand, each '&' ends an item and becomes CR LF. Each item is converted on
// its own (the ISO-2022-JP mode starts afresh in each). An escape cut off by the end adds nothing;
// an unrecognised one is copied; %uXXXX without a CP932 form stays as "%uXXXX".
void DecodeEscapedText(char charset, bool keepAmpersand, std::string_view data, std::string& out);

// True when value holds %0A or %0D (either case) before its first zero byte.
bool HasEscapedLineBreak(std::string_view value);

// The converters behind DecodeEscapedText. Each empties out first and reads bytes up to their
// first zero byte (the text as a C string would end there).
void EucToShiftJis(std::string_view bytes, std::string& out);
void JisToShiftJis(std::string_view bytes, std::string& out);
void Utf8ToShiftJis(std::string_view bytes, std::string& out);

// --- Encoding ---

// Shift-JIS text (CR LF line ends) to escaped bytes in the charset's encoding, into out (emptied
// first). Line breaks stay (escaped) when lineBreaksAllowed, else each becomes '&'; with charset
// 'J' half-width katakana become full-width. keepPrintable leaves 0x21-0x7E unescaped (cookie
// values); otherwise only letters, digits and "*@_." stay, a space becomes '+' and the rest %XX.
void EncodeEscapedText(char charset, bool keepPrintable, bool lineBreaksAllowed,
                       std::string_view text, std::string& out);

// The converters behind EncodeEscapedText. Each appends to out and reads bytes up to their first
// zero byte. ShiftJisToUtf8 writes U+FFFD for bytes that are not CP932.
void ShiftJisToEuc(std::string_view sjis, std::string& out);
void ShiftJisToJis(std::string_view sjis, std::string& out);
void ShiftJisToUtf8(std::string_view sjis, std::string& out);

// --- Character rules ---

// JIS X 0208 bytes j1 j2 (each 0x21-0x7E) to Shift-JIS as s1 << 8 | s2; 0 outside that range.
std::uint16_t JisToShiftJisCode(unsigned char j1, unsigned char j2);
// Shift-JIS lead and trail byte to JIS X 0208 as j1 << 8 | j2; 0 when they are no lead and trail
// byte or the character lies outside JIS X 0208's rows (lead bytes 0xF0-0xFC).
std::uint16_t ShiftJisToJisCode(unsigned char s1, unsigned char s2);
// The Shift-JIS code of the full-width form of half-width katakana byte b (0xA1-0xDF), one
// character for one (the sound marks 0xDE and 0xDF become the spacing marks); 0 for other bytes.
std::uint16_t FullWidthKatakana(unsigned char b);
