#include "codec/escaped_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORVIX_AVX512_PATH 1
#include <immintrin.h>
#endif

#include "codec/byte_sink.h"
#include "codec/cp932.h"
#include "codec/cp932_walk.h"
#include "codec/vector_paths.h"

namespace {

using Bytes = const unsigned char*;

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kStandInJ1 = 0x22;  // "■" in JIS X 0208
constexpr unsigned char kStandInJ2 = 0x23;

Bytes Begin(std::string_view s) { return reinterpret_cast<Bytes>(s.data()); }

// The text as a C string: up to its first zero byte.
std::string_view UpToZero(std::string_view s) { return s.substr(0, s.find('\0')); }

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

std::atomic<VectorPaths>& CurrentVectorPathsSetting() {
    static std::atomic<VectorPaths> paths{VectorPaths::Widest};
    return paths;
}
VectorPaths CurrentVectorPaths() {
    return CurrentVectorPathsSetting().load(std::memory_order_relaxed);
}

// --- The converters' loops, over every byte of the view (zero bytes included) ---
//
// Each loop works through its input in chunks of kChunk bytes and writes through a raw pointer
// into room that the sink guarantees for the chunk's worst case (a token that starts in one
// chunk may end in the next: the few bytes of slack cover it).

constexpr size_t kChunk = 1024;

inline char* PutByte(char* w, unsigned b) {
    *w = static_cast<char>(b);
    return w + 1;
}
inline char* PutCode(char* w, std::uint16_t code) {
    w[0] = static_cast<char>(code >> 8);
    w[1] = static_cast<char>(code & 0xFF);
    return w + 2;
}
inline char* PutStandIn(char* w) {
    w[0] = kStandInShiftJis[0];
    w[1] = kStandInShiftJis[1];
    return w + 2;
}
inline char* PutJisAsShiftJis(char* w, unsigned char j1, unsigned char j2) {
    std::uint16_t code = JisToShiftJisCode(j1, j2);
    return code == 0 ? PutStandIn(w) : PutCode(w, code);
}
// A CP932 code from the single-character lookup: one byte or two.
inline char* PutCp932(char* w, std::uint16_t code) {
    return code < 0x100 ? PutByte(w, code) : PutCode(w, code);
}

bool IsEucPairByte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

#if defined(__SSE2__)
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
#endif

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

void JisLoop(std::string_view in, ByteSink& out) {
    enum class State { Text, Escape, EscapeDollar, EscapeParen };
    Bytes p = Begin(in);
    const size_t n = in.size();
    State state = State::Text;
    bool twoByte = false;
    bool firstPending = false;
    unsigned char first = 0;
    [[maybe_unused]] const bool sse2 = CurrentVectorPaths() != VectorPaths::None;
    size_t i = 0;
    while (i < n) {
        char* w = out.Room(kChunk + 64);
        const size_t stop = std::min(n, i + kChunk);
        for (; i < stop; ++i) {
#if defined(__SSE2__)
            // In text, sixteen bytes at a time: up to an ESC in one-byte mode, whole pairs of
            // 0x21-0x7E in two-byte mode.
            if (sse2 && state == State::Text && !firstPending && i + 16 <= n) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                unsigned k;
                if (!twoByte) {
                    unsigned esc = static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(kEsc))));
                    k = esc ? static_cast<unsigned>(__builtin_ctz(esc)) : 16;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
                } else {
                    unsigned rows = ~RangeMask(v, 0x21, 0x7E) & 0xFFFF;
                    k = (rows ? static_cast<unsigned>(__builtin_ctz(rows)) : 16) & ~1u;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), JisPairsToShiftJis(v));
                }
                if (k) {
                    w += k;
                    i += k - 1;  // the loop adds the last one
                    continue;
                }
            }
#endif
            unsigned char b = p[i];
            // A whole recognised escape sequence at once: the mode changes at every run of kanji.
            if (b == kEsc && state == State::Text && i + 2 < n) {
                unsigned char b1 = p[i + 1], b2 = p[i + 2];
                bool toTwo = b1 == '$' && (b2 == '@' || b2 == 'B');
                bool toOne = b1 == '(' && (b2 == 'J' || b2 == 'B');
                if (toTwo || toOne) {
                    if (firstPending) w = PutByte(w, first);
                    firstPending = false;
                    twoByte = toTwo;
                    i += 2;  // the loop adds the last one
                    continue;
                }
            }
            switch (state) {
                case State::Text:
                    if (b == kEsc) {
                        state = State::Escape;
                        if (firstPending) w = PutByte(w, first);
                        firstPending = false;
                    } else if (!twoByte) {
                        w = PutByte(w, b);
                    } else if (!firstPending) {
                        if (i + 1 < n && p[i + 1] != kEsc) {  // a whole pair at once
                            w = PutJisAsShiftJis(w, b & 0x7F, p[i + 1] & 0x7F);
                            ++i;
                        } else {
                            first = b & 0x7F;
                            firstPending = true;
                        }
                    } else {
                        w = PutJisAsShiftJis(w, first, b & 0x7F);
                        firstPending = false;
                    }
                    break;
                case State::Escape:
                    if (b == '$') {
                        state = State::EscapeDollar;
                    } else if (b == '(') {
                        state = State::EscapeParen;
                    } else {
                        w = PutByte(PutByte(w, kEsc), b);
                        state = State::Text;
                    }
                    break;
                case State::EscapeDollar:
                    if (b == '@' || b == 'B')
                        twoByte = true;
                    else
                        w = PutByte(PutByte(PutByte(w, kEsc), '$'), b);
                    state = State::Text;
                    break;
                case State::EscapeParen:
                    if (b == 'J' || b == 'B')
                        twoByte = false;
                    else
                        w = PutByte(PutByte(PutByte(w, kEsc), '('), b);
                    state = State::Text;
                    break;
            }
        }
        out.Commit(w);
    }
    if (firstPending) out.Put(first);
}

// A code point's CP932 form, or the mark when CP932 has none.
inline char* PutCp932OrMark(char* w, std::uint16_t code) {
    return code == kNoCp932 ? PutByte(w, static_cast<unsigned char>(kCp932Mark))
                            : PutCp932(w, code);
}

// UTF-8 by the standard's rules for ill-formed sequences: each maximal ill-formed part is one
// mark and the bytes after it are read as they are; a character CP932 lacks is one mark too.
void Utf8Loop(std::string_view in, ByteSink& out) {
    [[maybe_unused]] const bool sse2 = CurrentVectorPaths() != VectorPaths::None;
    Bytes p = Begin(in);
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        // At most one byte per byte (a two- or three-byte sequence gives one or two, any
        // ill-formed part one), but for the slack of a sequence across the chunk's end and of the
        // sixteen-byte stores.
        char* w = out.Room(kChunk + 64);
        const size_t stop = std::min(n, i + kChunk);
        while (i < stop) {
            unsigned char b = p[i];
            // Well-formed three-byte sequences (all of kana and kanji) one after another, within
            // the chunk: two continuation bytes, neither an overlong form nor a surrogate.
            while ((b & 0xF0) == 0xE0 && i + 3 <= n) {
                const unsigned b1 = p[i + 1], b2 = p[i + 2];
                const unsigned code = ((b & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
                if (((b1 & 0xC0u) | (b2 >> 6)) != 0x82u || code < 0x800 ||
                    (code & 0xF800u) == 0xD800u)
                    break;
                w = PutCp932OrMark(w, Char16ToCp932(static_cast<char16_t>(code)));
                i += 3;
                if (i >= stop) break;
                b = p[i];
            }
            if (i >= stop) break;
#if defined(__SSE2__)
            if (sse2 && b < 0x80 && i + 16 <= n) {
                const size_t k = CopyAsciiRun16(p + i, w);
                w += k;
                i += k;
                continue;
            }
#endif
            if (b < 0x80) {
                w = PutByte(w, b);
                ++i;
                continue;
            }
            w = PutCp932OrMark(w, Utf8CharToCp932(NextUtf8Char(p, i, n)));
        }
        out.Commit(w);
    }
}

#if defined(__SSE2__)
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
#endif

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

void JisEncodeLoop(std::string_view in, ByteSink& out) {
    [[maybe_unused]] const bool sse2 = CurrentVectorPaths() != VectorPaths::None;
    Bytes p = Begin(in);
    const size_t n = in.size();
    bool twoByte = false;
    size_t i = 0;
    auto toOneByte = [&](char* w) {
        if (!twoByte) return w;
        twoByte = false;
        w[0] = static_cast<char>(kEsc);
        w[1] = '(';
        w[2] = 'B';
        return w + 3;
    };
    while (i < n) {
        char* w = out.Room(4 * kChunk + 64);
        const size_t stop = std::min(n, i + kChunk);
        while (i < stop) {
#if defined(__SSE2__)
            // Sixteen bytes at a time: in two-byte mode whole pairs, in one-byte mode the bytes
            // up to the next lead byte.
            if (sse2 && i + 16 <= n) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                unsigned k;
                if (twoByte) {
                    k = LeadingJisPairs(v);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), ShiftJisPairsToJis(v));
                } else {
                    __m128i x = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));
                    unsigned leads = RangeMask(x, 0x01, 0x1F) | RangeMask(x, 0x60, 0x7C);
                    k = static_cast<unsigned>(__builtin_ctz(leads | 0x10000));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
                }
                if (k) {
                    w += k;
                    i += k;
                    continue;
                }
            }
#endif
            unsigned char b = p[i];
            if (!IsCp932Lead(b)) {
                w = PutByte(toOneByte(w), b);
                ++i;
                continue;
            }
            if (i + 1 == n) {  // a lead byte at the end is dropped
                ++i;
                break;
            }
            unsigned char t = p[i + 1];
            i += 2;
            if (IsCp932Trail(t)) {
                if (!twoByte) {
                    w[0] = static_cast<char>(kEsc);
                    w[1] = '$';
                    w[2] = 'B';
                    w += 3;
                    twoByte = true;
                }
                std::uint16_t jis = ShiftJisToJisCode(b, t);
                w = PutCode(w, jis == 0 ? kStandInJ1 << 8 | kStandInJ2 : jis);
            } else {
                w = PutByte(PutByte(toOneByte(w), b), t);
            }
        }
        out.Commit(w);
    }
    if (twoByte) out.Put(kEsc, '(', 'B');  // the text ends in ASCII
}

enum class Charset { None, Euc, Jis, Utf8 };

Charset CharsetOf(char letter) {
    switch (letter) {
        case 'E':
            return Charset::Euc;
        case 'J':
            return Charset::Jis;
        case 'U':
            return Charset::Utf8;
        default:
            return Charset::None;
    }
}

// --- DecodeEscapedText ---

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
__attribute__((target("avx512f,avx512bw"))) inline __mmask64 LetterMask(__m512i v) {
    __m512i folded = _mm512_or_si512(v, _mm512_set1_epi8(0x20));  // 'A'-'F' to 'a'-'f'
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(folded, _mm512_set1_epi8('a')),
                                  _mm512_set1_epi8(5));
}

__attribute__((target("avx512f,avx512bw"))) inline __mmask64 HexMask(__m512i v) {
    __mmask64 digit =
        _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('0')), _mm512_set1_epi8(9));
    return digit | LetterMask(v);
}

// The value of each hex digit (below 16 for any byte, so that 16-bit shifts do not spill).
__attribute__((target("avx512f,avx512bw"))) inline __m512i HexValue(__m512i v) {
    __m512i low = _mm512_and_si512(v, _mm512_set1_epi8(0x0F));
    return _mm512_mask_add_epi8(low, LetterMask(v), low, _mm512_set1_epi8(9));
}

// Sixty-four bytes at a time from p[i], while 66 bytes are readable and i < stop, up to a byte
// that needs the byte rules (a '%' that is not followed by two hex digits in the block, '&' when
// it separates and the caller wants to see it): '+' becomes a space, each %XX its byte, and the
// digits are squeezed out. With lineBreaks, a separating '&' becomes CR LF here. Writes at w (room
// for 64 bytes beyond what it keeps) and moves w on; returns the new i.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt,bmi"))) size_t SixtyFourByteBlocks(
    Bytes p, size_t i, size_t n, size_t stop, bool keepAmpersand, bool lineBreaks, char*& w) {
    const __m512i percentChar = _mm512_set1_epi8('%');
    const __m512i ampersand = _mm512_set1_epi8('&');
    const __m512i plusChar = _mm512_set1_epi8('+');
    const __m512i space = _mm512_set1_epi8(' ');
    char* out = w;
    while (i + 66 <= n && i < stop) {
        const __m512i v0 = _mm512_loadu_si512(p + i);
        __mmask64 percent = _mm512_cmpeq_epi8_mask(v0, percentChar);
        __mmask64 hex = HexMask(v0);
        // A '%' with two hex digits after it, both inside the block.
        __mmask64 good = percent & (hex >> 1) & (hex >> 2) & 0x3FFFFFFFFFFFFFFFull;
        __mmask64 bad = percent & ~good;
        if (!keepAmpersand) bad |= _mm512_cmpeq_epi8_mask(v0, ampersand);
        // A whole block moves on by a constant, so that the next loads need not wait for the
        // masks of this one.
        size_t take = 64;
        if (bad) take = static_cast<size_t>(__builtin_ctzll(bad));
        if (take == 0) {
            if (!lineBreaks || p[i] != '&') break;
            out[0] = '\r';
            out[1] = '\n';
            out += 2;
            ++i;
            continue;
        }
        __mmask64 inside = take == 64 ? ~0ull : (1ull << take) - 1;
        good &= inside;  // the digits of a good escape are no bad bytes, so they lie inside too
        const __m512i v1 = _mm512_loadu_si512(p + i + 1);
        const __m512i v2 = _mm512_loadu_si512(p + i + 2);
        __m512i decoded = _mm512_or_si512(_mm512_slli_epi16(HexValue(v1), 4), HexValue(v2));
        __m512i bytes = _mm512_mask_mov_epi8(v0, _mm512_cmpeq_epi8_mask(v0, plusChar), space);
        bytes = _mm512_mask_mov_epi8(bytes, good, decoded);
        __mmask64 keep = inside & ~(good << 1) & ~(good << 2);
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, bytes));
        out += __builtin_popcountll(keep);
        i += take;
    }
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
        // Every token writes at most two bytes per byte it takes (CR LF for '&'), and the
        // sixteen-byte stores at most sixteen bytes beyond.
        char* w = item.Room(2 * kChunk + 256);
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

// --- EncodeEscapedText ---

// The first CR or LF in [from, n), or n.
size_t FindLineEnd(Bytes p, size_t from, size_t n) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; from + 16 <= n; from += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
        unsigned m = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        if (m) return from + static_cast<size_t>(__builtin_ctz(m));
    }
#endif
    while (from < n && p[from] != '\r' && p[from] != '\n') ++from;
    return from;
}

// Pass 1 without the katakana rule: only CR and LF change, so the text between them is copied as
// it is. A CR or LF is the second byte of a pair when an odd run of lead bytes stands before it
// (counted back to the last token boundary: a byte that is no lead byte always ends a token).
void LineBreaksOnly(Bytes p, size_t n, bool lineBreaksAllowed, ByteSink& out) {
    size_t segment = 0;  // a token boundary: copied from here
    size_t i = 0;
    while (true) {
        size_t q = FindLineEnd(p, i, n);
        if (q == n) {
            out.Append(p + segment, n - segment);
            return;
        }
        size_t leads = 0;
        while (q - leads > segment && IsCp932Lead(p[q - leads - 1])) ++leads;
        if (leads % 2 == 1) {  // the CR or LF is a lead byte's companion: copied with it
            i = q + 1;
            continue;
        }
        out.Append(p + segment, q - segment);
        if (p[q] == '\n') {
            out.Put(lineBreaksAllowed ? '\n' : '&');
            i = q + 1;
        } else if (q + 1 == n) {
            i = n;  // a CR that ends the text is dropped
        } else if (p[q + 1] == '\n') {
            if (lineBreaksAllowed)
                out.Put('\r', '\n');
            else
                out.Put('&');
            i = q + 2;
        } else {
            out.Put('\r', p[q + 1]);  // a lone CR: its byte goes unchanged
            i = q + 2;
        }
        segment = i;
        if (i >= n) return;
    }
}

// Pass 1: line breaks, and for 'J' half-width katakana to full-width. Returns false when nothing
// would change, so that the caller can go on with the text itself.
bool LineBreaksAndKatakana(std::string_view text, bool fullWidthKatakana, bool lineBreaksAllowed,
                           std::string& result) {
    Bytes p = Begin(text);
    const size_t n = text.size();
    if (!fullWidthKatakana && std::memchr(p, '\r', n) == nullptr &&
        std::memchr(p, '\n', n) == nullptr)
        return false;
    const char lineBreak = lineBreaksAllowed ? '\n' : '&';
    result.reserve(fullWidthKatakana ? n * 2 : n);
    ByteSink out(result);
    if (!fullWidthKatakana) {
        LineBreaksOnly(p, n, lineBreaksAllowed, out);
        return true;
    }
    size_t i = 0;
    while (i < n) {
        char* w = out.Room(2 * kChunk + 8);
        const size_t stop = std::min(n, i + kChunk);
        while (i < stop) {
            unsigned char b = p[i];
            if (b >= 0x20 && b < 0x80) {
                w = PutByte(w, b);
                ++i;
            } else if (b == '\r') {
                if (i + 1 == n) {  // a CR that ends the text is dropped
                    ++i;
                    break;
                }
                if (p[i + 1] != '\n')
                    w = PutByte(PutByte(w, '\r'), p[i + 1]);  // a lone CR: its byte unchanged
                else if (lineBreaksAllowed)
                    w = PutByte(PutByte(w, '\r'), '\n');
                else
                    w = PutByte(w, '&');
                i += 2;
            } else if (b == '\n') {
                w = PutByte(w, static_cast<unsigned char>(lineBreak));
                ++i;
            } else if (IsCp932Lead(b)) {
                w = PutByte(w, b);
                if (i + 1 < n) w = PutByte(w, p[i + 1]);
                i += 2;
            } else if (fullWidthKatakana && b >= 0xA1 && b <= 0xDF) {
                w = PutCode(w, FullWidthKatakana(b));
                ++i;
            } else {
                w = PutByte(w, b);
                ++i;
            }
        }
        out.Commit(w);
    }
    return true;
}

// Pass 3: each byte's escaped form (up to three bytes) and its length, in one word, so that the
// loop stores four bytes and moves on by the length without a branch.
struct EscapeTable {
    char form[256][4];  // the form, then its length in the last byte
};

constexpr EscapeTable MakeEscapeTable(bool keepPrintable) {
    EscapeTable t{};
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                     b == '*' || b == '@' || b == '_' || b == '.' ||
                     (keepPrintable && b >= 0x21 && b <= 0x7E);
        char* f = t.form[b];
        if (plain) {
            f[0] = static_cast<char>(b);
            f[3] = 1;
        } else if (b == ' ') {
            f[0] = '+';
            f[3] = 1;
        } else {
            f[0] = '%';
            f[1] = kDigits[b >> 4];
            f[2] = kDigits[b & 0xF];
            f[3] = 3;
        }
    }
    return t;
}
constexpr EscapeTable kEscapeStrict = MakeEscapeTable(false);
constexpr EscapeTable kEscapePrintable = MakeEscapeTable(true);

inline char* EscapeByte(char* w, const EscapeTable& table, unsigned char b) {
    const char* f = table.form[b];
    std::memcpy(w, f, 4);
    return w + static_cast<unsigned char>(f[3]);
}

void Escape(std::string_view in, const EscapeTable& table, ByteSink& out) {
    Bytes p = Begin(in);
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        char* w = out.Room(3 * kChunk + 4);
        const size_t stop = std::min(n, i + kChunk);
        for (; i < stop; ++i) w = EscapeByte(w, table, p[i]);
        out.Commit(w);
    }
}

// Passes 2 and 3 in one for 'U': each CP932 character as UTF-8, escaped at once, so that the
// UTF-8 text is never stored on its own.
void EscapeAsUtf8(std::string_view in, const EscapeTable& table, ByteSink& out) {
    constexpr size_t kCharsChunk = kChunk / 2;  // nine bytes at most per byte: %EF%BD%A1
    Bytes p = Begin(in);
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        char* w = out.Room(9 * kCharsChunk + 16);
        const size_t stop = std::min(n, i + kCharsChunk);
        while (i < stop) {
            // Kana and kanji one after another: three bytes of UTF-8, each of them %XX.
            while (i + 1 < n && IsCp932Lead(p[i])) {
                char16_t c = Cp932PairToChar16(p[i], p[i + 1]);
                if (c < 0x800) break;  // unassigned (0) or a two-byte form: the general way
                std::memcpy(w, table.form[0xE0 | (c >> 12)], 4);
                std::memcpy(w + 3, table.form[0x80 | ((c >> 6) & 0x3F)], 4);
                std::memcpy(w + 6, table.form[0x80 | (c & 0x3F)], 4);
                w += 9;
                i += 2;
                if (i >= stop) break;
            }
            if (i >= stop) break;
            unsigned char b = p[i];
            if (b < 0x80) {
                w = EscapeByte(w, table, b);
                ++i;
                continue;
            }
            char utf8[3];
            char* end = PutUtf8(utf8, NextCp932Char(p, i, n));
            for (char* u = utf8; u != end; ++u)
                w = EscapeByte(w, table, static_cast<unsigned char>(*u));
        }
        out.Commit(w);
    }
}

constexpr std::array<char16_t, 63> kFullWidthKatakana = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ',
    u'ョ', u'ッ', u'ー', u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ',
    u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ',
    u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ', u'ヤ',
    u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'゛', u'゜'};

}  // namespace

void SetVectorPaths(VectorPaths paths) {
    CurrentVectorPathsSetting().store(paths, std::memory_order_relaxed);
}

bool HasAvx512Path() {
#if defined(QUORVIX_AVX512_PATH)
    static const bool has = __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi2");
    return has;
#else
    return false;
#endif
}

// --- Character rules ---

std::uint16_t FullWidthKatakana(unsigned char b) {
    if (b < 0xA1 || b > 0xDF) return 0;
    return Char16ToCp932(kFullWidthKatakana[b - 0xA1u]);
}

// --- Decoding ---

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

void EucToShiftJis(std::string_view bytes, std::string& out) {
    out.clear();
    ByteSink sink(out);
    EucLoop(UpToZero(bytes), sink);
}

void JisToShiftJis(std::string_view bytes, std::string& out) {
    out.clear();
    ByteSink sink(out);
    JisLoop(UpToZero(bytes), sink);
}

void Utf8ToShiftJis(std::string_view bytes, std::string& out) {
    out.clear();
    ByteSink sink(out);
    Utf8Loop(UpToZero(bytes), sink);
}

// --- Encoding ---

void ShiftJisToEuc(std::string_view sjis, std::string& out) {
    ByteSink sink(out);
    EucEncodeLoop(UpToZero(sjis), sink);
}

void ShiftJisToJis(std::string_view sjis, std::string& out) {
    ByteSink sink(out);
    JisEncodeLoop(UpToZero(sjis), sink);
}

void ShiftJisToUtf8(std::string_view sjis, std::string& out) {
    AppendCp932ToUtf8(UpToZero(sjis), out);
}

void EncodeEscapedText(char charset, bool keepPrintable, bool lineBreaksAllowed,
                       std::string_view text, std::string& out) {
    out.clear();
    Charset set = CharsetOf(charset);
    std::string pass1;
    std::string_view current = text;
    if (LineBreaksAndKatakana(text, charset == 'J', lineBreaksAllowed, pass1)) current = pass1;

    // The whole text is converted, zero bytes included; pass 3 writes them as %00.
    const EscapeTable& table = keepPrintable ? kEscapePrintable : kEscapeStrict;
    std::string pass2;
    if (set == Charset::Euc || set == Charset::Jis) {
        pass2.reserve(current.size() * 3 / 2);
        ByteSink sink(pass2);
        if (set == Charset::Euc)
            EucEncodeLoop(current, sink);
        else
            JisEncodeLoop(current, sink);
    }
    if (!pass2.empty())
        current = pass2;
    else if (set == Charset::Euc || set == Charset::Jis)
        current = {};
    out.reserve(current.size() * (set == Charset::Utf8 ? 6 : 3));
    ByteSink sink(out);
    if (set == Charset::Utf8)
        EscapeAsUtf8(current, table, sink);
    else
        Escape(current, table, sink);
}
