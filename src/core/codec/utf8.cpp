// UTF-8 to Shift-JIS; the other way is the CP932 mapping's own (AppendCp932ToUtf8).
#include <algorithm>

#include "core/codec/cp932_walk.h"
#include "core/codec/escape_loops.h"
#include "core/codec/escaped_text.h"

namespace codec_detail {

namespace {

// A code point's CP932 form, or the mark when CP932 has none.
inline char* PutCp932OrMark(char* w, std::uint16_t code) {
    return code == kNoCp932 ? PutByte(w, static_cast<unsigned char>(kCp932Mark))
                            : PutCp932(w, code);
}

}  // namespace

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

}  // namespace codec_detail

using namespace codec_detail;

void Utf8ToShiftJis(std::string_view bytes, std::string& out) {
    out.clear();
    ByteSink sink(out);
    Utf8Loop(UpToZero(bytes), sink);
}

void ShiftJisToUtf8(std::string_view sjis, std::string& out) {
    AppendCp932ToUtf8(UpToZero(sjis), out);
}
