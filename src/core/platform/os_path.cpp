#include "core/platform/os_path.h"

#include <cstdio>

#include "core/codec/cp932.h"

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The byte count of the well-formed UTF-8 character at i, or 0 when the bytes there are not one.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char b = at(0);
    if (b < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (at(1) < low || at(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!IsContinuation(at(k))) return 0;
    return length;
}

char32_t CodePoint(std::string_view character) {
    const auto b = [&](std::size_t k) { return static_cast<char32_t>(character[k]) & 0xFF; };
    switch (character.size()) {
        case 1:
            return b(0);
        case 2:
            return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
        case 3:
            return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
        default:
            return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
}

}  // namespace

std::optional<std::string> PathFromOs(std::string_view utf8) {
    // Whatever CP932 cannot hold comes back different: '?' for a character it lacks or a byte
    // that is not UTF-8, the other character of a one-way mapping (U+00A5 to '\', say).
    std::string cp932 = Utf8ToCp932(utf8);
    if (Cp932ToUtf8(cp932) != utf8) return std::nullopt;
    return cp932;
}

std::string PathForMessage(std::string_view utf8) {
    std::string out;
    char mark[16];
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = Utf8Length(utf8, i);
        if (length == 0) {
            std::snprintf(mark, sizeof mark, "<0x%02X>", static_cast<unsigned char>(utf8[i]));
            out += mark;
            ++i;
            continue;
        }
        const std::string_view character = utf8.substr(i, length);
        if (std::optional<std::string> held = PathFromOs(character)) {
            out += *held;
        } else {
            std::snprintf(mark, sizeof mark, "<U+%04X>",
                          static_cast<unsigned>(CodePoint(character)));
            out += mark;
        }
        i += length;
    }
    return out;
}

std::string UnheldPathMessage(std::string_view whatCp932, std::string_view utf8Path) {
    static const std::string kTail = Sjis("]にShift-JISで表せない文字があります.");
    std::string text(whatCp932);
    text += '[';
    text += PathForMessage(utf8Path);
    text += kTail;
    return text;
}
