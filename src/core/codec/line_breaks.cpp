// The encoder's pass 1: line breaks, and half-width katakana to full-width.
#include <algorithm>
#include <array>
#include <cstring>

#include "core/codec/escaped_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/codec/escape_loops.h"

namespace codec_detail {

namespace {

constexpr std::array<char16_t, 63> kFullWidthKatakana = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ',
    u'ョ', u'ッ', u'ー', u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ',
    u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ',
    u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ', u'ヤ',
    u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'゛', u'゜'};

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

}  // namespace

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

}  // namespace codec_detail

using namespace codec_detail;

std::uint16_t FullWidthKatakana(unsigned char b) {
    if (b < 0xA1 || b > 0xDF) return 0;
    return Char16ToCp932(kFullWidthKatakana[b - 0xA1u]);
}
