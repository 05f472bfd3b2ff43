#pragma once
// What the escape decoder and encoder share between their files: the converters' loops of each
// character set, the small writers they use, the charset of a letter and the vector-path setting.
// Internal to codec/.

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORVIX_AVX512_PATH 1
#include <immintrin.h>
#endif

#include "core/codec/byte_sink.h"
#include "core/codec/cp932.h"
#include "core/codec/escaped_text.h"
#include "core/codec/vector_paths.h"

namespace codec_detail {

using Bytes = const unsigned char*;

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kStandInJ1 = 0x22;  // "■" in JIS X 0208
constexpr unsigned char kStandInJ2 = 0x23;

inline Bytes Begin(std::string_view s) { return reinterpret_cast<Bytes>(s.data()); }

// The text as a C string: up to its first zero byte.
inline std::string_view UpToZero(std::string_view s) { return s.substr(0, s.find('\0')); }

// The paths that SetVectorPaths pinned.
VectorPaths CurrentVectorPaths();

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

// The character set that a charset letter chooses.
enum class Charset { None, Euc, Jis, Utf8 };

inline Charset CharsetOf(char letter) {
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

// Decoding: each loop converts every byte of in (zero bytes included) to Shift-JIS.
void EucLoop(std::string_view in, ByteSink& out);
void JisLoop(std::string_view in, ByteSink& out);
void Utf8Loop(std::string_view in, ByteSink& out);
// Encoding: Shift-JIS to the character set.
void EucEncodeLoop(std::string_view in, ByteSink& out);
void JisEncodeLoop(std::string_view in, ByteSink& out);

// Pass 1 of the encoder: line breaks, and for 'J' half-width katakana to full-width, into result.
// Returns false when nothing would change, so that the caller can go on with the text itself.
bool LineBreaksAndKatakana(std::string_view text, bool fullWidthKatakana, bool lineBreaksAllowed,
                           std::string& result);

}  // namespace codec_detail
