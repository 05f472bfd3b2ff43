/*
 * Decodes and encodes escaped CP932 text through functions that share no state and each return a
 * new string. Decoding runs a state machine over the input, one step per byte, and emits CP932
 * bytes. Encoding makes two passes, first settling line breaks on whole characters, then escaping
 * the result byte by byte. A last helper escapes every byte, which gives a decoder input with no
 * raw bytes.
 */
#pragma once
// The escape decoding and encoding (charset ' ') written out one byte at a time, without fast
// paths: the references that the optimised DecodeEscapedText and EncodeEscapedText are compared
// with.

#include <cstdio>
#include <string>
#include <string_view>

#include "core/codec/cp932.h"

// Output is written only when an escape completes or fails, so one cut off by the end of data adds
// nothing: "A%4" gives "A".
inline std::string ReferenceUnescape(std::string_view data, bool keepAmpersand) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    enum { Plain, Percent, OneDigit, Wide } state = Plain;
    std::string out;
    char digit = 0;
    unsigned code = 0;
    int count = 0;
    for (char c : data) {
        switch (state) {
            case Plain:
                if (c == '+')
                    out += ' ';
                else if (c == '%')
                    state = Percent;
                else if (c == '&' && !keepAmpersand)
                    out += "\r\n";
                else
                    out += c;
                break;
            case Percent:
                if (hex(c) >= 0) {
                    digit = c;
                    state = OneDigit;
                } else if (c == 'u' || c == 'U') {
                    code = 0;
                    count = 0;
                    state = Wide;
                } else {
                    // The byte after '%' is copied without being looked at again, so "%%41" stays
                    // "%%41".
                    out += '%';
                    out += c;
                    state = Plain;
                }
                break;
            case OneDigit:
                if (hex(c) >= 0) {
                    out += static_cast<char>(hex(digit) * 16 + hex(c));
                } else {
                    out += '%';
                    out += digit;
                    out += c;
                }
                state = Plain;
                break;
            case Wide:
                // A character that is no hex digit is skipped but still counted, so "%u30G2"
                // yields 0x302. Four digits at most keep code within 16 bits.
                if (hex(c) >= 0) code = code * 16 + static_cast<unsigned>(hex(c));
                if (++count == 4) {
                    std::uint16_t sjis = Char16ToCp932(static_cast<char16_t>(code));
                    // Zero is tested first and adds nothing, so "%u0000" vanishes.
                    if (code == 0) {
                    } else if (sjis == kNoCp932) {
                        char text[16];
                        std::snprintf(text, sizeof text, "%%u%04X", code);
                        out += text;
                    } else if (sjis < 0x100) {
                        out += static_cast<char>(sjis);
                    } else {
                        out += static_cast<char>(sjis >> 8);
                        out += static_cast<char>(sjis & 0xFF);
                    }
                    state = Plain;
                }
                break;
        }
    }
    return out;
}

inline std::string ReferenceEncode(std::string_view text, bool keepPrintable,
                                   bool lineBreaksAllowed) {
    std::string pass1;
    for (size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b == '\r') {
            // A carriage return that ends the text is dropped.
            if (i + 1 == text.size()) break;
            if (text[i + 1] == '\n') {
                pass1 += lineBreaksAllowed ? "\r\n" : "&";
            } else {
                // The byte after a lone '\r' is copied unexamined: in "\r\r\n" the '\n' is then
                // handled as a break of its own.
                pass1 += '\r';
                pass1 += text[i + 1];
            }
            ++i;
        } else if (b == '\n') {
            pass1 += lineBreaksAllowed ? '\n' : '&';
        } else if (IsCp932Lead(b)) {
            // The byte after a lead goes along unexamined, whatever it is; a lead at the very end
            // is copied alone.
            pass1 += text[i];
            if (i + 1 < text.size()) pass1 += text[i + 1];
            ++i;
        } else {
            pass1 += text[i];
        }
    }
    std::string out;
    // An '&' put in for a line break is escaped here too, as %26, unless keepPrintable is set.
    for (unsigned char b : pass1) {
        bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                     b == '*' || b == '@' || b == '_' || b == '.' ||
                     (keepPrintable && b >= 0x21 && b <= 0x7E);
        if (plain) {
            out += static_cast<char>(b);
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += "0123456789ABCDEF"[b >> 4];
            out += "0123456789ABCDEF"[b & 0xF];
        }
    }
    return out;
}

// Each byte written as %XX, as an escaping loop without exceptions would.
inline std::string EscapeAll(std::string_view bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        // Room for three characters and the terminator; the unsigned byte keeps %02X to two
        // digits.
        char cell[4];
        std::snprintf(cell, sizeof cell, "%%%02X", b);
        out += cell;
    }
    return out;
}
