#pragma once
// Code page 932 (Windows Japanese, "Shift-JIS" as the program keeps its text) to and from Unicode.
// The one mapping of the program: every conversion between CP932 bytes and UTF-8 or UTF-16 goes
// through here. Pure functions, no state.

#include <string>
#include <string_view>

// UTF-8 to CP932; a character that CP932 lacks (or a malformed sequence) becomes '?'.
std::string Utf8ToCp932(std::string_view utf8);
// CP932 to UTF-8; a byte sequence that is not CP932 becomes U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);
// The same through UTF-16, for widgets.
std::u16string Cp932ToUtf16(std::string_view cp932);
std::string Utf16ToCp932(std::u16string_view utf16);

// A source literal (UTF-8) in the program's code page; for the program's own messages and labels.
// Convert once and keep the result where it is used often.
inline std::string Sjis(std::string_view utf8Literal) { return Utf8ToCp932(utf8Literal); }
