#include "har/base64.h"

#include <algorithm>

std::string Base64Encoded(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

void Base64Decoder::Feed(std::string_view text) {
    // Room for the most the piece can give (under the limit), written in place, then cut to what
    // it gave: a body of many megabytes grows its string once.
    const std::size_t start = out_.size();
    const std::size_t room = std::min(text.size() / 4 * 3 + 3, limit_ > start ? limit_ - start : 0);
    out_.resize(start + room);
    char* w = out_.data() + start;
    const char* const end = w + room;
    for (const char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            continue;
        bits_ = bits_ << 6 | static_cast<unsigned>(v);
        count_ += 6;
        if (count_ >= 8) {
            count_ -= 8;
            if (w != end)
                *w++ = static_cast<char>((bits_ >> count_) & 0xFF);
            else
                ++leftOut_;
        }
    }
    out_.resize(static_cast<std::size_t>(w - out_.data()));
}
