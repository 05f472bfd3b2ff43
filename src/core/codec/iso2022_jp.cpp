// ISO-2022-JP both ways.
#include <algorithm>

#include "core/codec/escaped_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/codec/escape_loops.h"
#include "core/codec/jis_vectors.h"

namespace codec_detail {

// Converts ISO-2022-JP to Shift-JIS (JisLoop) and back (JisEncodeLoop), each in one forward pass.
// Both take the input in chunks: reserve the worst-case output, write through w, commit. The mode,
// and in the decoder a half-read escape or pair, lives outside the chunk loop, so a chunk may end
// anywhere. Sixteen-byte steps take the plain runs and leave mode changes and odd bytes to the
// byte rules. Every call starts in one-byte mode, which is why decoding each item by its own call
// starts the mode afresh.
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
        // Decoding writes no more than it reads; the slack covers bytes held over from the chunk
        // before and stores that run past the part kept.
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
                    // Only ESC matters in this mode: all other bytes, high ones too, are copied as
                    // they are.
                    unsigned esc = static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(kEsc))));
                    k = esc ? static_cast<unsigned>(__builtin_ctz(esc)) : 16;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
                } else {
                    unsigned rows = ~RangeMask(v, 0x21, 0x7E) & 0xFFFF;
                    // Rounded down to whole pairs: with three row bytes before an ESC, k is 2 and
                    // the third byte goes to the byte rules. ESC lies below 0x21, so it always
                    // ends the run.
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
                    // A first byte without its partner goes out alone before the mode changes, so
                    // that it cannot pair with a byte beyond the escape.
                    if (firstPending) w = PutByte(w, first);
                    firstPending = false;
                    twoByte = toTwo;
                    i += 2;  // the loop adds the last one
                    continue;
                }
            }
            // An ESC gets this far only when its sequence is unrecognised or cut short by the end.
            // A cut-off one writes nothing, since no code after the loop looks at state.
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
                            // 0x24 0x22 becomes 0x82 0xA0. The second byte may be anything but
                            // ESC, line breaks included; an ESC must stay unread here or its mode
                            // change would be lost.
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
                        // The bytes go back unpaired even in two-byte mode, and the mode stays as
                        // it was.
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
    // The input ended between the two bytes of a pair: the first is kept, without its high bit.
    if (firstPending) out.Put(first);
}

// twoByte is the mode the output is in, so an escape is written only where the mode changes.
// Half-width katakana are not converted here: they pass as single bytes, and for 'J' the
// line-break pass has already made them full-width.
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
        // The worst case is a pair and a single byte in turn: three bytes become nine (ESC $ B,
        // the pair, ESC ( B, the byte), three for one.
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
                    // The comparison is signed, hence the flipped high bit: lead bytes 0x81-0x9F
                    // become 0x01-0x1F and 0xE0-0xFC become 0x60-0x7C.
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
                // No valid pair: both bytes go unchanged, in one-byte mode.
                w = PutByte(PutByte(toOneByte(w), b), t);
            }
        }
        out.Commit(w);
    }
    if (twoByte) out.Put(kEsc, '(', 'B');  // the text ends in ASCII
}

}  // namespace codec_detail

using namespace codec_detail;

// Empties out before reading, so bytes must not point into it.
void JisToShiftJis(std::string_view bytes, std::string& out) {
    out.clear();
    ByteSink sink(out);
    JisLoop(UpToZero(bytes), sink);
}

// Appends, and assumes that what out already holds ends in one-byte mode; the closing ESC ( B
// keeps this true from call to call.
void ShiftJisToJis(std::string_view sjis, std::string& out) {
    ByteSink sink(out);
    JisEncodeLoop(UpToZero(sjis), sink);
}
