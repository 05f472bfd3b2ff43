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

#include "core/codec/cp932.h"

// "■": the stand-in for a character that cannot be carried over (Shift-JIS 0x81 0xA1, JIS 0x2223).
inline constexpr std::string_view kStandInShiftJis = "\x81\xA1";

// The charset letter for a character-set name (or, lacking one, a URL): 'S' Shift-JIS, 'U' UTF,
// 'E' EUC, 'J' ISO-2022, ' ' none of these. Case-insensitive; the first family found in that
// order wins.
char CharsetLetterFor(std::string_view text);

// --- Decoding ---

// Resolves %XX, %uXXXX and '+' in data and converts the result by charset into out (emptied
// first). Unless keepAmpersand, each '&' ends an item and becomes CR LF. Each item is converted on
// its own (the ISO-2022-JP mode starts afresh in each) and whole: a zero byte (%00) inside an item
// does not cut the rest of it off. An escape cut off by the end adds nothing; an unrecognised one
// is copied; %uXXXX without a CP932 form stays as "%uXXXX".
void DecodeEscapedText(char charset, bool keepAmpersand, std::string_view data, std::string& out);

// True when value holds %0A or %0D (either case) before its first zero byte.
bool HasEscapedLineBreak(std::string_view value);

// The converters behind DecodeEscapedText. Each empties out first and reads bytes up to their
// first zero byte (the text as a C string would end there). Utf8ToShiftJis follows the UTF-8
// standard's rules for ill-formed sequences: each maximal ill-formed part (an overlong form and a
// surrogate among them) becomes one kCp932Mark and the bytes after it are read as they are; a
// character that CP932 lacks (one outside the BMP too) becomes kCp932Mark as well.
void EucToShiftJis(std::string_view bytes, std::string& out);
void JisToShiftJis(std::string_view bytes, std::string& out);
void Utf8ToShiftJis(std::string_view bytes, std::string& out);

// --- Encoding ---

// Shift-JIS text (CR LF line ends) to escaped bytes in the charset's encoding, into out (emptied
// first). Line breaks stay (escaped) when lineBreaksAllowed, else each becomes '&'; with charset
// 'J' half-width katakana become full-width. keepPrintable leaves 0x21-0x7E unescaped (cookie
// values); otherwise only letters, digits and "*@_." stay, a space becomes '+' and the rest %XX.
// The whole text is converted, zero bytes included (they become %00).
void EncodeEscapedText(char charset, bool keepPrintable, bool lineBreaksAllowed,
                       std::string_view text, std::string& out);

// The converters behind EncodeEscapedText. Each appends to out and reads bytes up to their first
// zero byte. ShiftJisToUtf8 writes U+FFFD for bytes that are not CP932.
void ShiftJisToEuc(std::string_view sjis, std::string& out);
void ShiftJisToJis(std::string_view sjis, std::string& out);
void ShiftJisToUtf8(std::string_view sjis, std::string& out);

// --- Character rules ---

// JIS X 0208 bytes j1 j2 (each 0x21-0x7E) to Shift-JIS as s1 << 8 | s2; 0 outside that range.
// Written without branches on the character: in Japanese text they would be taken at random.
constexpr std::uint16_t JisToShiftJisCode(unsigned char j1, unsigned char j2) {
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return 0;
    unsigned odd = j1 & 1u;
    // odd rows: j2 + 0x1F up to 0x5F, j2 + 0x20 above; even rows: j2 + 0x7E
    unsigned s2 = j2 + 0x7Eu - odd * (0x5Fu - (j2 > 0x5F ? 1u : 0u));
    unsigned s1 = ((j1 - 0x21u) >> 1) + 0x81u;
    s1 += (s1 > 0x9F ? 1u : 0u) << 6;
    return static_cast<std::uint16_t>(s1 << 8 | s2);
}

// Shift-JIS lead and trail byte to JIS X 0208 as j1 << 8 | j2; 0 when they are no lead and trail
// byte or the character lies outside JIS X 0208's rows (lead bytes 0xF0-0xFC).
constexpr std::uint16_t ShiftJisToJisCode(unsigned char s1, unsigned char s2) {
    if (!IsCp932Lead(s1) || !IsCp932Trail(s2)) return 0;
    unsigned h = s1 - 0x81u - ((s1 >= 0xA0 ? 1u : 0u) << 6);
    unsigned high = s2 >= 0x9F ? 1u : 0u;  // the trail bytes of an even JIS row
    unsigned j1 = 2 * h + 0x21 + high;
    unsigned j2 = s2 - 0x1Fu - (s2 > 0x7E ? 1u : 0u) - high * 0x5Eu;
    if (j1 > 0x7E) return 0;
    return static_cast<std::uint16_t>(j1 << 8 | j2);
}

// The Shift-JIS code of the full-width form of half-width katakana byte b (0xA1-0xDF), one
// character for one (the sound marks 0xDE and 0xDF become the spacing marks); 0 for other bytes.
std::uint16_t FullWidthKatakana(unsigned char b);
