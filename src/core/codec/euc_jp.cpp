// EUC-JP both ways.
#include <algorithm>

#include "core/codec/escaped_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/codec/escape_loops.h"
#include "core/codec/jis_vectors.h"

namespace codec_detail {

namespace {

bool IsEucPairByte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

}  // namespace

void EucLoop(std::string_view in, ByteSink& out) {
    [[maybe_unused]] const bool sse2 = CurrentVectorPaths() != VectorPaths::None;
    Bytes p = Begin(in);
    const size_t n = in.size();
    bool leadPending = false;
    bool singleShift = false;
    unsigned char lead = 0;
    size_t i = 0;
    while (i < n) {
        // At most one byte per byte, but for the slack of a token across the chunk's end and of
        // the sixteen-byte stores.
        char* w = out.Room(kChunk + 64);
        const size_t stop = std::min(n, i + kChunk);
        while (i < stop) {
            unsigned char b = p[i];
            if (!leadPending && !singleShift) {
#if defined(__SSE2__)
                // A run of ASCII, or of whole pairs, sixteen bytes at a time; both are worked
                // out and one is chosen without a branch, since the two alternate at random.
                if (sse2 && i + 16 <= n) {
                    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                    unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
                    // 0xA1-0xFE, biased to 0x21-0x7E
                    __m128i biased = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));
                    unsigned pairs = RangeMask(biased, 0x21, 0x7E);
                    unsigned asciiRun = static_cast<unsigned>(__builtin_ctz(high | 0x10000));
                    unsigned pairRun = static_cast<unsigned>(__builtin_ctz(~pairs | 0x10000)) & ~1u;
                    unsigned pairFirst = 0u - (high & 1);  // all ones when a pair comes first
                    unsigned k = (asciiRun & ~pairFirst) | (pairRun & pairFirst);
                    __m128i pick = _mm_set1_epi32(static_cast<int>(pairFirst));
                    __m128i bytes = _mm_or_si128(_mm_and_si128(pick, JisPairsToShiftJis(biased)),
                                                 _mm_andnot_si128(pick, v));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), bytes);
                    if (k) {
                        w += k;
                        i += k;
                        continue;
                    }
                }
#endif
                if (b < 0x80) {
                    w = PutByte(w, b);
                    ++i;
                    continue;
                }
                if (IsEucPairByte(b) && i + 1 < n && IsEucPairByte(p[i + 1])) {
                    w = PutCode(w, JisToShiftJisCode(b & 0x7F, p[i + 1] & 0x7F));
                    i += 2;
                    continue;
                }
            }
            ++i;
            if (singleShift) {
                w = PutByte(w, b);  // half-width katakana: the same byte in both encodings
                singleShift = false;
            } else if (b < 0x80) {
                w = PutByte(w, b);
                leadPending = false;
            } else if (b == 0x8E) {
                singleShift = true;
            } else if (b == 0x8F) {
                w = PutStandIn(w);  // a JIS X 0212 character, which Shift-JIS cannot hold
                leadPending = false;
                i += 2;
            } else if (leadPending) {
                w = PutJisAsShiftJis(w, lead & 0x7F, b & 0x7F);
                leadPending = false;
            } else {
                lead = b;
                leadPending = true;
            }
        }
        out.Commit(w);
    }
}

void EucEncodeLoop(std::string_view in, ByteSink& out) {
    [[maybe_unused]] const bool sse2 = CurrentVectorPaths() != VectorPaths::None;
    Bytes p = Begin(in);
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        char* w = out.Room(2 * kChunk + 64);
        const size_t stop = std::min(n, i + kChunk);
        while (i < stop) {
#if defined(__SSE2__)
            // A run of ASCII or of whole pairs, sixteen bytes at a time, chosen without a branch.
            if (sse2 && i + 16 <= n) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
                unsigned asciiRun = static_cast<unsigned>(__builtin_ctz(high | 0x10000));
                unsigned pairFirst = 0u - (high & 1);  // all ones when the first byte is high
                unsigned k = (asciiRun & ~pairFirst) | (LeadingJisPairs(v) & pairFirst);
                __m128i euc =
                    _mm_or_si128(ShiftJisPairsToJis(v), _mm_set1_epi8(static_cast<char>(0x80)));
                __m128i pick = _mm_set1_epi32(static_cast<int>(pairFirst));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w),
                                 _mm_or_si128(_mm_and_si128(pick, euc), _mm_andnot_si128(pick, v)));
                if (k) {
                    w += k;
                    i += k;
                    continue;
                }
            }
#endif
            unsigned char b = p[i];
            if (b < 0x80) {
                w = PutByte(w, b);
                ++i;
            } else if (IsCp932Lead(b)) {
                if (i + 1 == n) {  // a lead byte at the end is dropped
                    ++i;
                    break;
                }
                unsigned char t = p[i + 1];
                if (IsCp932Trail(t)) {
                    std::uint16_t jis = ShiftJisToJisCode(b, t);
                    if (jis == 0) jis = kStandInJ1 << 8 | kStandInJ2;
                    w = PutCode(w, jis | 0x8080);
                } else {
                    w = PutByte(PutByte(w, b), t);
                }
                i += 2;
            } else if (b >= 0xA0 && b <= 0xDF) {
                w = PutByte(PutByte(w, 0x8E), b);
                ++i;
            } else {
                w = PutByte(w, b);
                ++i;
            }
        }
        out.Commit(w);
    }
}

}  // namespace codec_detail

using namespace codec_detail;

void EucToShiftJis(std::string_view bytes, std::string& out) {
    out.clear();
    ByteSink sink(out);
    EucLoop(UpToZero(bytes), sink);
}

void ShiftJisToEuc(std::string_view sjis, std::string& out) {
    ByteSink sink(out);
    EucEncodeLoop(UpToZero(sjis), sink);
}
