#include "core/har/base64.h"

#include <algorithm>
#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

namespace {

// Four tables, one for each place of a letter in its group of four: the letter's six bits where
// they go among the group's three bytes (the first byte in the low eight bits), and kNone, a bit
// beyond them, for every byte outside the alphabet. A group is the OR of four lookups.
constexpr std::uint32_t kNone = 1u << 24;
using Table = std::array<std::uint32_t, 256>;
constexpr std::array<Table, 4> kPlaces = [] {
    std::array<Table, 4> t{};
    for (Table& place : t) place.fill(kNone);
    auto set = [&t](int c, std::uint32_t v) {
        t[0][c] = v << 2;
        t[1][c] = v >> 4 | (v & 0xF) << 12;
        t[2][c] = v >> 2 << 8 | (v & 3) << 22;
        t[3][c] = v << 16;
    };
    for (int i = 0; i < 26; ++i) {
        set('A' + i, static_cast<std::uint32_t>(i));
        set('a' + i, static_cast<std::uint32_t>(26 + i));
    }
    for (int i = 0; i < 10; ++i) set('0' + i, static_cast<std::uint32_t>(52 + i));
    set('+', 62);
    set('/', 63);
    return t;
}();

// A letter's six bits, from the last place's table.
inline std::uint32_t Value(unsigned char c) {
    const std::uint32_t v = kPlaces[3][c];
    return v == kNone ? kNone : v >> 16;
}

inline std::uint32_t Group(const unsigned char* p) {
    return kPlaces[0][p[0]] | kPlaces[1][p[1]] | kPlaces[2][p[2]] | kPlaces[3][p[3]];
}

inline void Put(char* w, std::uint32_t group) {
    w[0] = static_cast<char>(group);
    w[1] = static_cast<char>(group >> 8);
    w[2] = static_cast<char>(group >> 16);
}

// The letters of the alphabet among the bytes.
std::uint64_t Letters(const unsigned char* p, const unsigned char* stop) {
    std::uint64_t n = 0;
#ifdef __SSE2__
    auto in = [](__m128i v, char lo, char hi) {  // lo <= v <= hi, for bytes below 0x80
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(lo - 1))),
                             _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(hi + 1))));
    };
    while (stop - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i letter =
            _mm_or_si128(_mm_or_si128(in(v, 'A', 'Z'), in(v, 'a', 'z')),
                         _mm_or_si128(in(v, '/', '9'), _mm_cmpeq_epi8(v, _mm_set1_epi8('+'))));
        // '/' to '9' holds the digits and '/', and nothing else of the alphabet.
        n += static_cast<unsigned>(
            __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(letter))));
        p += 16;
    }
#endif
    for (; p != stop; ++p) n += Value(*p) != kNone;
    return n;
}

}  // namespace

void Base64Decoder::Feed(std::string_view text) {
    // Room for the most the piece can give (under the limit), written in place, then cut to what
    // it gave: a body of many megabytes grows its string once.
    const std::size_t start = out_.size();
    const std::size_t room = std::min(text.size() / 4 * 3 + 3, limit_ > start ? limit_ - start : 0);
    out_.resize(start + room);
    char* w = out_.data() + start;
    char* const end = w + room;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const stop = p + text.size();
    while (p != stop) {
        if (w == end) {
            // The limit is reached: the rest is only counted, as the bytes it would give.
            const std::uint64_t bits = static_cast<std::uint64_t>(count_) + 6 * Letters(p, stop);
            leftOut_ += bits / 8;
            count_ = static_cast<int>(bits % 8);
            break;
        }
        if (count_ == 0) {
            // No bits wait: whole groups of four letters, four groups at a time and then one; a
            // group with any other byte in it goes one letter at a time below.
            while (stop - p >= 16 && end - w >= 12) {
                const std::uint32_t a = Group(p), b = Group(p + 4), c = Group(p + 8),
                                    d = Group(p + 12);
                if ((a | b | c | d) & kNone) break;
                Put(w, a);
                Put(w + 3, b);
                Put(w + 6, c);
                Put(w + 9, d);
                p += 16;
                w += 12;
            }
            while (stop - p >= 4 && end - w >= 3) {
                const std::uint32_t g = Group(p);
                if (g & kNone) break;
                Put(w, g);
                p += 4;
                w += 3;
            }
            if (p == stop) break;
        }
        const std::uint32_t v = Value(*p++);
        if (v == kNone) continue;
        bits_ = bits_ << 6 | v;
        count_ += 6;
        if (count_ >= 8) {
            count_ -= 8;
            *w++ = static_cast<char>((bits_ >> count_) & 0xFF);
        }
    }
    out_.resize(static_cast<std::size_t>(w - out_.data()));
}
