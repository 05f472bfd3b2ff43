/*
 * Builds JSON text by appending to one string, with a stack of flags, one per open container,
 * deciding where commas and line breaks go. Every value and key passes through BeforeValue, which
 * writes the separator due at that point, and then appends its own text. Keys and strings share
 * AppendJsonStringBody, which escapes what JSON forbids and replaces ill-formed UTF-8, judged by
 * the same sequence check that IsValidUtf8 uses. Nesting is not verified: the caller must pair
 * each Begin with its End and give each Key one value.
 */
#include "core/har/json_writer.h"

#include <cmath>
#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at the start of s, or 0 when it is ill-formed.
std::size_t Utf8SequenceLength(std::string_view s) {
    // Reads the first byte unconditionally, so s must not be empty; both callers loop only while
    // bytes remain.
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) low = 0xA0;   // no overlong forms
        if (b0 == 0xED) high = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as ill-formed, and this test also keeps the
    // reads below within s.
    if (s.size() < length) return 0;
    const auto b1 = static_cast<unsigned char>(s[1]);
    if (b1 < low || b1 > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80 || b > 0xBF) return 0;
    }
    return length;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t n = Utf8SequenceLength(bytes);
        if (n == 0) return false;
        bytes.remove_prefix(n);
    }
    return true;
}

void AppendJsonStringBody(std::string_view utf8, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + utf8.size());
    while (!utf8.empty()) {
        const auto c = static_cast<unsigned char>(utf8[0]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            // A run of plain ASCII at once.
            std::size_t run = 1;
            while (run < utf8.size()) {
                const auto d = static_cast<unsigned char>(utf8[run]);
                if (d < 0x20 || d >= 0x80 || d == '"' || d == '\\') break;
                ++run;
            }
            out.append(utf8.data(), run);
            utf8.remove_prefix(run);
            continue;
        }
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                default:
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
            }
            utf8.remove_prefix(1);
            continue;
        }
        // Only one byte is skipped on failure, so the scan resumes at the very next byte: a text
        // ending in the cut-off pair E2 82 yields two U+FFFD.
        const std::size_t n = Utf8SequenceLength(utf8);
        if (n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for a byte that begins no well-formed sequence
            utf8.remove_prefix(1);
            continue;
        }
        out.append(utf8.data(), n);
        utf8.remove_prefix(n);
    }
}

void JsonWriter::NewLine() {
    if (indent_ <= 0) return;
    out_ += '\n';
    out_.append(hasItem_.size() * static_cast<std::size_t>(indent_), ' ');
}

// A value right after its key gets no separator, since Key already wrote the comma and line break
// for the whole member. At the top level there is no container and nothing is written.
void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (hasItem_.empty()) return;
    if (hasItem_.back()) out_ += ',';
    hasItem_.back() = true;
    NewLine();
}

void JsonWriter::BeginObject() {
    BeforeValue();
    out_ += '{';
    // Pushed only after BeforeValue, which must mark this object as an item of its parent, not of
    // itself.
    hasItem_.push_back(false);
}

// Needs an open container. Popping before NewLine puts the bracket at the parent's indentation; an
// empty container closes on the same line, as {}.
void JsonWriter::Close(char bracket) {
    const bool any = hasItem_.back();
    hasItem_.pop_back();
    if (any) NewLine();
    out_ += bracket;
}

void JsonWriter::EndObject() { Close('}'); }

void JsonWriter::BeginArray() {
    BeforeValue();
    out_ += '[';
    hasItem_.push_back(false);
}

void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(std::string_view key) {
    BeforeValue();
    out_ += '"';
    AppendJsonStringBody(key, out_);
    out_ += indent_ > 0 ? "\": " : "\":";
    afterKey_ = true;
}

void JsonWriter::String(std::string_view utf8) {
    BeforeValue();
    out_ += '"';
    AppendJsonStringBody(utf8, out_);
    out_ += '"';
}

void JsonWriter::Number(double value) {
    if (!std::isfinite(value)) {
        Integer(-1);
        return;
    }
    const double rounded = std::round(value * 1000.0) / 1000.0;
    // Checked after rounding, so 2.0004 is written as 2 and -0.0001 as 0, without a minus sign.
    // The bound keeps the cast within the 64-bit range. Integer calls BeforeValue itself, so it
    // must not have run yet here.
    if (rounded == std::trunc(rounded) && std::fabs(rounded) < 9e15) {
        Integer(static_cast<std::int64_t>(rounded));
        return;
    }
    BeforeValue();
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", rounded);
    // Trims 0.500 to 0.5. The point stops the loop, so zeros of the whole part survive:
    // 9000000000000000.000 loses only its decimals and then the point.
    std::string_view s(text);
    while (s.back() == '0') s.remove_suffix(1);
    if (s.back() == '.') s.remove_suffix(1);
    out_ += s;
}

void JsonWriter::Integer(std::int64_t value) {
    BeforeValue();
    out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
    BeforeValue();
    out_ += "null";
}
