// Resolving %XX, %uXXXX, '+' and '&', and the items' conversion.
#include <algorithm>
#include <array>

#include "core/codec/escaped_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "core/codec/escape_loops.h"

namespace codec_detail {

namespace {

constexpr std::array<signed char, 256> MakeHexTable() {
    std::array<signed char, 256> t{};
    for (auto& v : t) v = -1;
    for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        t[static_cast<size_t>(c)] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        t[static_cast<size_t>(c)] = static_cast<signed char>(c - 'A' + 10);
    return t;
}
constexpr std::array<signed char, 256> kHex = MakeHexTable();

// kHex by the low seven bits of a byte, as the vector decoder looks it up: a digit's value in the
// high half (0 for other bytes), and as it is (0x80 for other bytes).
constexpr std::array<unsigned char, 128> MakeHexHalves(bool high) {
    std::array<unsigned char, 128> t{};
    for (size_t c = 0; c < t.size(); ++c) {
        const int v = kHex[c];
        t[c] = static_cast<unsigned char>(v < 0 ? (high ? 0 : 0x80) : (high ? v << 4 : v));
    }
    return t;
}
alignas(64) constexpr std::array<unsigned char, 128> kHexHigh = MakeHexHalves(true);
alignas(64) constexpr std::array<unsigned char, 128> kHexLow = MakeHexHalves(false);

// %uXXXX: the code's CP932 form, or the escape itself when it has none.
char* PutWide(char* w, unsigned code) {
    if (code == 0) return w;
    std::uint16_t sjis = Char16ToCp932(static_cast<char16_t>(code));
    if (sjis != kNoCp932) return PutCp932(w, sjis);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    w[0] = '%';
    w[1] = 'u';
    w[2] = kDigits[(code >> 12) & 0xF];
    w[3] = kDigits[(code >> 8) & 0xF];
    w[4] = kDigits[(code >> 4) & 0xF];
    w[5] = kDigits[code & 0xF];
    return w + 6;
}

#if defined(__SSE2__)
// Fifteen bytes "%XX%XX%XX%XX%XX" at in decoded at once to five bytes at w; returns the end of
// what it wrote, or w itself when the bytes are not five such escapes.
inline char* FiveEscapes(Bytes in, char* w) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    unsigned percents =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('%'))));
    if ((percents & 0x7FFF) != 0x1249) return w;  // '%' at 0, 3, 6, 9 and 12 and nowhere else
    __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                    _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));  // 'A'-'F' to 'a'-'f'
    __m128i isLetter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                     _mm_cmplt_epi8(folded, _mm_set1_epi8('f' + 1)));
    unsigned hex = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)));
    if ((hex & 0x6DB6) != 0x6DB6) return w;  // digits at 1, 2, 4, 5, 7, 8, 10, 11, 13, 14
    __m128i value = _mm_add_epi8(_mm_and_si128(v, _mm_set1_epi8(0x0F)),
                                 _mm_and_si128(isLetter, _mm_set1_epi8(9)));
    // Byte k: value[k] << 4 | value[k + 1] (values below 16 do not spill across bytes).
    __m128i pairs = _mm_or_si128(_mm_slli_epi16(value, 4), _mm_srli_si128(value, 1));
    alignas(16) unsigned char t[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(t), pairs);
    w[0] = static_cast<char>(t[1]);
    w[1] = static_cast<char>(t[4]);
    w[2] = static_cast<char>(t[7]);
    w[3] = static_cast<char>(t[10]);
    w[4] = static_cast<char>(t[13]);
    return w + 5;
}
#endif

#if defined(QUORVIX_AVX512_PATH)
// The kept bytes of a block at out, each '&' of amp (already CR in bytes) with its LF after it when
// lineBreaks: the kept bytes after it go one further on. Writes at most 192 bytes; returns the end
// of the block's bytes.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi,bmi2"))) inline char*
PutBlock(char* out, __m512i bytes, __mmask64 keep, __mmask64 amp, bool lineBreaks) {
    const __m512i kept = _mm512_maskz_compress_epi8(keep, bytes);
    _mm512_storeu_si512(out, kept);
    const size_t keptCount = static_cast<size_t>(__builtin_popcountll(keep));
    // A branch: the stores and the shuffle of a '&' cost more, in a block without one, than the
    // branch's misses do in blocks that come at random with and without.
    if (!lineBreaks || amp == 0) return out + keptCount;
    const __m512i lanes = _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
        40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    std::uint64_t ampKept = _pext_u64(amp, keep);
    for (size_t added = 0; ampKept != 0; ++added, ampKept &= ampKept - 1) {
        const size_t at = static_cast<size_t>(_tzcnt_u64(ampKept));
        const __m512i from = _mm512_add_epi8(lanes, _mm512_set1_epi8(static_cast<char>(at + 1)));
        _mm512_storeu_si512(out + at + added + 2, _mm512_maskz_permutexvar_epi8(~0ull, from, kept));
        out[at + added + 1] = '\n';
    }
    return out + keptCount + static_cast<size_t>(__builtin_popcountll(amp));
}

// Sixty-four bytes at a time from p[i], while 66 bytes are readable and i < stop, up to a byte
// that needs the byte rules (a '%' that is not followed by two hex digits, '&' when it separates
// and the caller wants to see it): '+' becomes a space, each %XX its byte, and the digits are
// squeezed out. With lineBreaks, a separating '&' becomes CR LF here. Writes at w (room for 192
// bytes beyond what it keeps) and moves w on; returns the new i.
//
// The input moves on by whole blocks whatever they hold, so that the next block's loads never wait
// for this block's masks: an escape near the end is decoded with the digits of the next bytes, and
// the next block drops those digits. Only the output position depends on the data.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi,bmi2"))) size_t
SixtyFourByteBlocks(Bytes p, size_t i, size_t n, size_t stop, bool keepAmpersand, bool lineBreaks,
                    char*& w) {
    const __m512i percentChar = _mm512_set1_epi8('%');
    const __m512i ampersand = _mm512_set1_epi8('&');
    const __m512i plusChar = _mm512_set1_epi8('+');
    const __m512i space = _mm512_set1_epi8(' ');
    const __m512i cr = _mm512_set1_epi8('\r');
    // The value of a hex digit (by the low seven bits of a byte) as a high and as a low half.
    const __m512i highLo = _mm512_load_si512(kHexHigh.data());
    const __m512i highHi = _mm512_load_si512(kHexHigh.data() + 64);
    const __m512i lowLo = _mm512_load_si512(kHexLow.data());
    const __m512i lowHi = _mm512_load_si512(kHexLow.data() + 64);
    char* out = w;
    __mmask64 digitsHere = 0;  // the digits of an escape that began in the block before
    while (i + 66 <= n && i < stop) {
        const __m512i v0 = _mm512_loadu_si512(p + i);
        const __m512i v1 = _mm512_loadu_si512(p + i + 1);
        const __m512i v2 = _mm512_loadu_si512(p + i + 2);
        const __m512i low = _mm512_permutex2var_epi8(lowLo, v2, lowHi);
        // The bytes i + 2 to i + 65 that are hex digits (the table does not see the high bit),
        // and from them the bytes i + 1 to i + 64.
        const __mmask64 hex2 = ~_mm512_movepi8_mask(_mm512_or_si512(low, v2));
        const __mmask64 hex1 = hex2 << 1 | (kHex[p[i + 1]] >= 0 ? 1u : 0u);
        const __mmask64 percent = _mm512_cmpeq_epi8_mask(v0, percentChar);
        // A '%' with two hex digits after it (the digits may lie in the next block).
        __mmask64 good = percent & hex1 & hex2;
        __mmask64 amp = keepAmpersand ? 0 : _mm512_cmpeq_epi8_mask(v0, ampersand);
        __mmask64 bad = percent & ~good;
        if (!lineBreaks) bad |= amp;
        const __m512i decoded = _mm512_or_si512(_mm512_permutex2var_epi8(highLo, v1, highHi), low);
        __m512i bytes = _mm512_mask_mov_epi8(v0, _mm512_cmpeq_epi8_mask(v0, plusChar), space);
        bytes = _mm512_mask_mov_epi8(bytes, good, decoded);
        if (lineBreaks) bytes = _mm512_mask_mov_epi8(bytes, amp, cr);
        if (bad) [[unlikely]] {
            // Up to the byte for the byte rules. The escapes before it end before it: their
            // digits are no bad bytes.
            const size_t take = static_cast<size_t>(__builtin_ctzll(bad));
            const __mmask64 inside = (1ull << take) - 1;
            good &= inside;
            out = PutBlock(out, bytes, inside & ~digitsHere & ~(good << 1) & ~(good << 2),
                           amp & inside, lineBreaks);
            i += take;
            digitsHere = 0;
            break;
        }
        out = PutBlock(out, bytes, ~digitsHere & ~(good << 1) & ~(good << 2), amp, lineBreaks);
        digitsHere = (good >> 62) | (good >> 63);
        i += 64;
    }
    i += static_cast<size_t>(__builtin_popcountll(digitsHere));
    w = out;
    return i;
}
#endif

// Resolves the escapes of data into item. Unless keepAmpersand, each '&' ends an item: when the
// items go straight to the output (no conversion) CR LF is written in their place, otherwise
// endItem() is called to convert the item and write the line break.
template <bool kItemIsOutput, class EndItem>
void Unescape(std::string_view data, bool keepAmpersand, ByteSink& item, EndItem endItem) {
    Bytes p = Begin(data);
    const size_t n = data.size();
    const unsigned char amp = keepAmpersand ? '%' : '&';  // with keepAmpersand only '%' stops
#if defined(__SSE2__)
    const __m128i plus = _mm_set1_epi8('+');
    const __m128i flip = _mm_set1_epi8('+' ^ ' ');
    const __m128i pct = _mm_set1_epi8('%');
    const __m128i sep = _mm_set1_epi8(static_cast<char>(amp));
#endif
    const VectorPaths paths = CurrentVectorPaths();
    [[maybe_unused]] const bool avx512 = paths == VectorPaths::Widest && HasAvx512Path();
    [[maybe_unused]] const bool sse2 = paths != VectorPaths::None;
    size_t i = 0;
    while (i < n) {
        // Every token writes at most two bytes per byte it takes (CR LF for '&'), the sixteen-byte
        // stores at most sixteen bytes beyond and the blocks at most 192.
        char* w = item.Room(2 * kChunk + 512);
        const size_t stop = std::min(n, i + kChunk);
        while (i < stop) {
#if defined(QUORVIX_AVX512_PATH)
            if (avx512) {
                i = SixtyFourByteBlocks(p, i, n, stop, keepAmpersand, kItemIsOutput, w);
                if (i >= stop) break;
                if (i + 66 <= n) goto token;  // the byte rules for this one
            }
#endif
#if defined(__SSE2__)
            if (sse2) {
                // Sixteen bytes at a time while none is '%' or a separating '&'; '+' becomes a
                // space on the way.
                while (i + 16 <= n) {
                    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                    __m128i cut = _mm_or_si128(_mm_cmpeq_epi8(v, pct), _mm_cmpeq_epi8(v, sep));
                    v = _mm_xor_si128(v, _mm_and_si128(_mm_cmpeq_epi8(v, plus), flip));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
                    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(cut));
                    if (mask == 0) {
                        w += 16;
                        i += 16;
                        if (i >= stop) break;
                        continue;
                    }
                    unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
                    w += k;
                    i += k;
                    break;
                }
                if (i >= stop) break;
            }
#endif
        token:
            unsigned char b = p[i];
            if (b == '%') {
                // The common case first: a run of %XX.
#if defined(__SSE2__)
                while (sse2 && i + 16 <= n && i < stop) {
                    char* next = FiveEscapes(p + i, w);
                    if (next == w) break;
                    w = next;
                    i += 15;
                }
#endif
                while (i + 2 < n && p[i] == '%') {
                    int h1 = kHex[p[i + 1]], h2 = kHex[p[i + 2]];
                    if ((h1 | h2) < 0) break;
                    w = PutByte(w, static_cast<unsigned>(h1 << 4 | h2));
                    i += 3;
                    if (i >= stop) break;
                }
                if (i >= stop || p[i] != '%') continue;  // a chunk ends, or the run does
                if (i + 1 == n) {
                    i = n;  // a lone '%' at the end adds nothing
                } else if (kHex[p[i + 1]] >= 0) {
                    if (i + 2 == n) {
                        i = n;  // '%' and one digit at the end add nothing
                    } else {
                        // Not a second digit: '%', the digit and the byte go unchanged.
                        w = PutByte(PutByte(PutByte(w, '%'), p[i + 1]), p[i + 2]);
                        i += 3;
                    }
                } else if (p[i + 1] == 'u' || p[i + 1] == 'U') {
                    if (n - i < 6) {
                        i = n;  // %u with fewer than four characters at the end
                    } else {
                        // Four bytes are consumed whatever they are; only hex digits count.
                        unsigned code = 0;
                        for (size_t k = i + 2; k < i + 6; ++k)
                            if (int h = kHex[p[k]]; h >= 0) code = code * 16 + unsigned(h);
                        w = PutWide(w, code);
                        i += 6;
                    }
                } else {
                    w = PutByte(PutByte(w, '%'), p[i + 1]);
                    i += 2;
                }
            } else if (b == '+') {
                w = PutByte(w, ' ');
                ++i;
            } else if (b == '&' && !keepAmpersand) {
                ++i;
                if constexpr (kItemIsOutput) {
                    w = PutByte(PutByte(w, '\r'), '\n');
                } else {
                    item.Commit(w);
                    endItem();
                    w = item.Room(2 * kChunk + 32);
                }
            } else {
                w = PutByte(w, b);
                ++i;
            }
        }
        item.Commit(w);
    }
}

void ConvertItem(Charset charset, std::string_view item, ByteSink& out) {
    switch (charset) {
        case Charset::Euc:
            EucLoop(item, out);
            break;
        case Charset::Jis:
            JisLoop(item, out);
            break;
        case Charset::Utf8:
            Utf8Loop(item, out);
            break;
        case Charset::None:
            out.Append(item.data(), item.size());
            break;
    }
}

}  // namespace

}  // namespace codec_detail

using namespace codec_detail;

void DecodeEscapedText(char charset, bool keepAmpersand, std::string_view data, std::string& out) {
    out.clear();
    out.reserve(data.size());
    Charset set = CharsetOf(charset);
    ByteSink sink(out);
    if (set == Charset::None) {
        Unescape<true>(data, keepAmpersand, sink, [] {});
        return;
    }
    // Items are gathered apart and converted one by one, zero bytes included. No item is longer
    // than the data: room for that once, so that a value of many megabytes is never copied while
    // its item grows (the pages are only touched as far as the item goes).
    std::string itemText;
    itemText.reserve(data.size());
    ByteSink item(itemText);
    auto flushItem = [&] {
        item.Flush();
        if (!itemText.empty()) ConvertItem(set, itemText, sink);
        itemText.clear();
    };
    Unescape<false>(data, keepAmpersand, item, [&] {
        flushItem();
        sink.Put('\r', '\n');
    });
    flushItem();
}

bool HasEscapedLineBreak(std::string_view value) {
    int state = 0;
    for (char c : UpToZero(value)) {
        switch (state) {
            case 0:
                if (c == '%') state = 1;
                break;
            case 1:
                state = c == '0' ? 2 : 0;
                break;
            default:
                if (c == 'A' || c == 'D' || c == 'a' || c == 'd') return true;
                state = 0;
                break;
        }
    }
    return false;
}
