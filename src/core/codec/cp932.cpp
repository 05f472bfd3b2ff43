/*
 * Converts text between CP932 and UTF-8 or UTF-16 by table lookups, with fast steps for the common
 * runs and the shared one-character readers for the rest. Towards Unicode, UTF-8 is staged through
 * a ByteSink while UTF-16 is written straight into the caller's buffer. Towards CP932, both
 * directions end in AppendCp932, which turns a code into bytes.
 */
#include "core/codec/cp932.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/codec/byte_sink.h"
#include "core/codec/cp932_walk.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cp932_detail {
#include "codec/cp932_table.inc"
}  // namespace cp932_detail

namespace {

void AppendCp932(std::string& out, std::uint16_t code) {
    // Tested first, since 0xFFFF would otherwise go out as two 0xFF bytes.
    if (code == kNoCp932) {
        out.push_back(kCp932Mark);
    } else if (code < 0x100) {
        out.push_back(static_cast<char>(code));
    } else {
        // The lead byte goes first: 0x82A0 becomes 0x82, 0xA0.
        out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
    }
}

}  // namespace

void AppendCp932ToUtf8(std::string_view cp932, std::string& out) {
    // The escape encoder runs through here: pairs and ASCII runs take their own fast steps.
    constexpr size_t kChunk = 1024;
    out.reserve(out.size() + cp932.size() + cp932.size() / 2);
    // The last staged bytes reach out only when the sink is destroyed on return.
    ByteSink sink(out);
    const auto* p = reinterpret_cast<const unsigned char*>(cp932.data());
    const size_t n = cp932.size();
    size_t i = 0;
    while (i < n) {
        // The 64 spare bytes cover a pair or a sixteen-byte store that begins just before stop and
        // runs past it.
        char* w = sink.Room(3 * kChunk + 64);  // three bytes of UTF-8 at most per byte
        const size_t stop = std::min(n, i + kChunk);
        while (i < stop) {
            // Pairs one after another (kana and kanji), then runs of ASCII.
            while (i + 1 < n && IsCp932Lead(p[i])) {
                char16_t c = Cp932PairToChar16(p[i], p[i + 1]);
                // Zero means a bad second byte or an unassigned pair; i stays on the lead byte, so
                // that NextCp932Char below decides whether one or two bytes are taken.
                if (c == 0) break;
                w = PutUtf8(w, c);
                i += 2;
                if (i >= stop) break;
            }
            if (i >= stop) break;
            unsigned char b = p[i];
#if defined(__SSE2__)
            // The copy loads and stores sixteen bytes whatever the run's length, hence the bound
            // on n. As b is ASCII, k is at least 1 and the loop advances; bytes stored beyond k
            // are overwritten or never committed.
            if (b < 0x80 && i + 16 <= n) {
                const size_t k = CopyAsciiRun16(p + i, w);
                w += k;
                i += k;
                continue;
            }
#endif
            if (b < 0x80) {
                *w++ = static_cast<char>(b);
                ++i;
            } else {
                w = PutUtf8(w, NextCp932Char(p, i, n));
            }
        }
        sink.Commit(w);
    }
}

std::string Cp932ToUtf8(std::string_view cp932) {
    std::string out;
    AppendCp932ToUtf8(cp932, out);
    return out;
}

size_t Cp932ToUtf16(std::string_view cp932, char16_t* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(cp932.data());
    const size_t n = cp932.size();
    char16_t* w = out;
    size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Sixteen ASCII bytes at a time, widened to sixteen code units.
        while (i + 16 <= n) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            // A block with any non-ASCII byte is left to the single step below, after which the
            // block test is tried again.
            if (_mm_movemask_epi8(v) != 0) break;
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 8), _mm_unpackhi_epi8(v, zero));
            w += 16;
            i += 16;
        }
        // The block loop may have used up the text, and p[i] would then lie past its end.
        if (i == n) break;
#endif
        if (p[i] < 0x80) {
            *w++ = static_cast<char16_t>(p[i++]);
        } else {
            *w++ = NextCp932Char(p, i, n);
        }
    }
    return static_cast<size_t>(w - out);
}

std::u16string Cp932ToUtf16(std::string_view cp932) {
    // No character yields more units than it has bytes, so this size suffices and is cut down
    // afterwards.
    std::u16string out(cp932.size(), u'\0');
    out.resize(Cp932ToUtf16(cp932, out.data()));
    return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        size_t run = i;
        while (run < n && p[run] < 0x80) ++run;
        if (run > i) {
            out.append(utf8.data() + i, run - i);
            i = run;
            // NextUtf8Char reads p[i] unchecked and needs i below n.
            if (i == n) break;
        }
        // An ill-formed part is one mark; the byte that broke it starts afresh.
        AppendCp932(out, Utf8CharToCp932(NextUtf8Char(p, i, n)));
    }
    return out;
}

std::string Utf16ToCp932(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 2);
    const size_t n = utf16.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            // CP932 has nothing outside the BMP: a pair is one '?', as is a lone surrogate.
            if (c <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) ++i;
            out.push_back(kCp932Mark);
        } else {
            AppendCp932(out, Char16ToCp932(c));
        }
    }
    return out;
}
