#pragma once
// The CP932 reading step, the UTF-8 reading and writing steps that cp932.cpp and the escape
// decoder and encoder share. Internal to codec/.

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/codec/cp932.h"

#if defined(__SSE2__)
// Copies the run of ASCII bytes at p, sixteen at most, to w with one sixteen-byte load and store
// (both need sixteen bytes of room) and returns its length; 0 when p[0] is not ASCII.
inline size_t CopyAsciiRun16(const unsigned char* p, char* w) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
    return high ? static_cast<size_t>(__builtin_ctz(high)) : 16;
}
#endif

// The character at p[i] (i < n), with i moved past it. A byte that is no character is U+FFFD; so
// is a lead byte without a trail byte (only the lead is taken) and an unassigned pair (an ASCII
// second byte counts on its own, as browsers read it).
inline char16_t NextCp932Char(const unsigned char* p, size_t& i, size_t n) {
    unsigned char b = p[i];
    if (!IsCp932Lead(b)) {
        ++i;
        return Cp932ByteToChar16(b);
    }
    if (i + 1 == n || !IsCp932Trail(p[i + 1])) {
        ++i;
        return u'\xFFFD';
    }
    if (char16_t c = Cp932PairToChar16(b, p[i + 1]); c != 0) {
        i += 2;
        return c;
    }
    i += p[i + 1] < 0x80 ? 1 : 2;
    return u'\xFFFD';
}

// c as UTF-8 (one to three bytes) at w; returns the end.
inline char* PutUtf8(char* w, char16_t c) {
    if (c < 0x80) {
        *w = static_cast<char>(c);
        return w + 1;
    }
    if (c < 0x800) {
        w[0] = static_cast<char>(0xC0 | (c >> 6));
        w[1] = static_cast<char>(0x80 | (c & 0x3F));
        return w + 2;
    }
    w[0] = static_cast<char>(0xE0 | (c >> 12));
    w[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    w[2] = static_cast<char>(0x80 | (c & 0x3F));
    return w + 3;
}

// What NextUtf8Char gives for an ill-formed sequence.
inline constexpr char32_t kIllFormedUtf8 = 0xFFFFFFFF;

// The code point of the well-formed UTF-8 sequence at p[i] (i < n), with i moved past it. An
// ill-formed sequence gives kIllFormedUtf8 with i moved past its maximal subpart (the longest
// start of a well-formed sequence, at least one byte), so that the byte that broke it is read
// afresh. The ranges of the second byte rule out overlong forms, surrogates and code points above
// U+10FFFF.
inline char32_t NextUtf8Char(const unsigned char* p, size_t& i, size_t n) {
    const unsigned char b = p[i++];
    if (b < 0x80) return b;
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t c;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        c = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        c = b & 0x0Fu;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        c = b & 0x07u;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return kIllFormedUtf8;  // a continuation byte, C0, C1 or F5-FF: never a start
    }
    for (int k = 0; k < need; ++k, lo = 0x80, hi = 0xBF) {
        if (i == n || p[i] < lo || p[i] > hi) return kIllFormedUtf8;
        c = (c << 6) | (p[i] & 0x3Fu);
        ++i;
    }
    return c;
}

// The CP932 code of a code point from NextUtf8Char, or kNoCp932 when CP932 has no form for it
// (an ill-formed sequence, a character CP932 lacks, anything outside the BMP).
inline std::uint16_t Utf8CharToCp932(char32_t c) {
    return c < 0x10000 ? Char16ToCp932(static_cast<char16_t>(c)) : kNoCp932;
}
