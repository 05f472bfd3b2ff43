#pragma once
// The JIS X 0208 arithmetic of JisToShiftJisCode and ShiftJisToJisCode on eight pairs at once,
// and the byte-range test, for the EUC-JP and ISO-2022-JP loops. Internal to codec/.

#if defined(__SSE2__)
#include <emmintrin.h>

namespace codec_detail {

// Eight JIS X 0208 pairs (j1 at even, j2 at odd bytes, each 0x21-0x7E) to Shift-JIS at once:
// the arithmetic of JisToShiftJisCode on 16-bit lanes.
inline __m128i JisPairsToShiftJis(__m128i jis) {
    const __m128i low7 = _mm_set1_epi16(0x7F);
    __m128i j1 = _mm_and_si128(jis, low7);
    __m128i j2 = _mm_and_si128(_mm_srli_epi16(jis, 8), low7);
    __m128i odd = _mm_cmpeq_epi16(_mm_and_si128(j1, _mm_set1_epi16(1)), _mm_set1_epi16(1));
    __m128i above = _mm_cmpgt_epi16(j2, _mm_set1_epi16(0x5F));  // -1 where j2 > 0x5F
    __m128i odds = _mm_and_si128(odd, _mm_add_epi16(_mm_set1_epi16(0x5F), above));
    __m128i s2 = _mm_sub_epi16(_mm_add_epi16(j2, _mm_set1_epi16(0x7E)), odds);
    __m128i s1 = _mm_add_epi16(_mm_srli_epi16(_mm_sub_epi16(j1, _mm_set1_epi16(0x21)), 1),
                               _mm_set1_epi16(0x81));
    s1 = _mm_add_epi16(
        s1, _mm_and_si128(_mm_cmpgt_epi16(s1, _mm_set1_epi16(0x9F)), _mm_set1_epi16(0x40)));
    return _mm_or_si128(s1, _mm_slli_epi16(s2, 8));
}

// Bit k set where byte k of v lies in [lo, hi] (both below 0x80 after the bias).
inline unsigned RangeMask(__m128i v, char lo, char hi) {
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(lo - 1))),
                      _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(hi + 1))))));
}

// Shift-JIS pairs (lead at even, trail at odd bytes) to their JIS X 0208 codes, eight at once:
// the arithmetic of ShiftJisToJisCode on 16-bit lanes, j1 in the low byte of each.
inline __m128i ShiftJisPairsToJis(__m128i sjis) {
    const __m128i low8 = _mm_set1_epi16(0xFF);
    __m128i s1 = _mm_and_si128(sjis, low8);
    __m128i s2 = _mm_srli_epi16(sjis, 8);
    __m128i h = _mm_sub_epi16(
        _mm_sub_epi16(s1, _mm_set1_epi16(0x81)),
        _mm_and_si128(_mm_cmpgt_epi16(s1, _mm_set1_epi16(0x9F)), _mm_set1_epi16(0x40)));
    __m128i evenRow = _mm_cmpgt_epi16(s2, _mm_set1_epi16(0x9E));  // -1 where s2 >= 0x9F
    __m128i j1 = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(h, h), _mm_set1_epi16(0x21)), evenRow);
    __m128i j2 = _mm_add_epi16(_mm_sub_epi16(s2, _mm_set1_epi16(0x1F)),
                               _mm_cmpgt_epi16(s2, _mm_set1_epi16(0x7E)));
    j2 = _mm_sub_epi16(j2, _mm_and_si128(evenRow, _mm_set1_epi16(0x5E)));
    return _mm_or_si128(j1, _mm_slli_epi16(j2, 8));
}

// The number of leading bytes of v that are whole pairs with a JIS X 0208 code (lead bytes
// 0x81-0x9F or 0xE0-0xEF, each with a trail byte), an even number.
inline unsigned LeadingJisPairs(__m128i v) {
    __m128i x = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));  // unsigned order
    auto biased = [](int b) { return static_cast<char>(b ^ 0x80); };
    unsigned lead =
        RangeMask(x, biased(0x81), biased(0x9F)) | RangeMask(x, biased(0xE0), biased(0xEF));
    unsigned trail =
        RangeMask(x, biased(0x40), biased(0x7E)) | RangeMask(x, biased(0x80), biased(0xFC));
    unsigned pairs = lead & (trail >> 1) & 0x5555;  // bit k (even): bytes k and k + 1 are a pair
    return static_cast<unsigned>(__builtin_ctz((~pairs & 0x5555) | 0x10000));
}

}  // namespace codec_detail

#endif
