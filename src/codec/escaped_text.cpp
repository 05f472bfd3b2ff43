#include "codec/escaped_text.h"

#include <array>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/byte_sink.h"
#include "codec/cp932.h"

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

void PutShiftJis(ByteSink& out, std::uint16_t code) { out.Put(code >> 8, code & 0xFF); }

// A CP932 code from the single-character lookup: one byte or two.
void PutCp932(ByteSink& out, std::uint16_t code) {
    if (code < 0x100)
        out.Put(static_cast<unsigned char>(code));
    else
        PutShiftJis(out, code);
}

void PutJisAsShiftJis(ByteSink& out, unsigned char j1, unsigned char j2) {
    std::uint16_t code = JisToShiftJisCode(j1, j2);
    if (code == 0)
        out.Append(kStandInShiftJis.data(), kStandInShiftJis.size());
    else
        PutShiftJis(out, code);
}

// --- The converters' loops, over every byte of the view (zero bytes included) ---

void EucLoop(std::string_view in, ByteSink& out) {
    Bytes p = Begin(in);
    const size_t n = in.size();
    bool leadPending = false;
    bool singleShift = false;
    unsigned char lead = 0;
    size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (singleShift) {
            out.Put(b);  // half-width katakana: the same byte in both encodings
            singleShift = false;
            ++i;
        } else if (b < 0x80) {
            size_t run = i + 1;
            while (run < n && p[run] < 0x80) ++run;
            out.Append(p + i, run - i);
            leadPending = false;
            i = run;
        } else if (b == 0x8E) {
            singleShift = true;
            ++i;
        } else if (b == 0x8F) {
            // A JIS X 0212 character, which Shift-JIS cannot hold.
            out.Append(kStandInShiftJis.data(), kStandInShiftJis.size());
            leadPending = false;
            i += 3;
        } else if (leadPending) {
            PutJisAsShiftJis(out, lead & 0x7F, b & 0x7F);
            leadPending = false;
            ++i;
        } else {
            lead = b;
            leadPending = true;
            ++i;
        }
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
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = p[i];
        switch (state) {
            case State::Text:
                if (b == kEsc) {
                    state = State::Escape;
                    if (firstPending) out.Put(first);
                    firstPending = false;
                } else if (!twoByte) {
                    size_t run = i + 1;
                    while (run < n && p[run] != kEsc) ++run;
                    out.Append(p + i, run - i);
                    i = run - 1;
                } else if (!firstPending) {
                    first = b & 0x7F;
                    firstPending = true;
                } else {
                    PutJisAsShiftJis(out, first, b & 0x7F);
                    firstPending = false;
                }
                break;
            case State::Escape:
                if (b == '$') {
                    state = State::EscapeDollar;
                } else if (b == '(') {
                    state = State::EscapeParen;
                } else {
                    out.Put(kEsc, b);
                    state = State::Text;
                }
                break;
            case State::EscapeDollar:
                if (b == '@' || b == 'B')
                    twoByte = true;
                else
                    out.Put(kEsc, '$', b);
                state = State::Text;
                break;
            case State::EscapeParen:
                if (b == 'J' || b == 'B')
                    twoByte = false;
                else
                    out.Put(kEsc, '(', b);
                state = State::Text;
                break;
        }
    }
    if (firstPending) out.Put(first);
}

void Utf8Loop(std::string_view in, ByteSink& out) {
    Bytes p = Begin(in);
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            size_t run = i + 1;
            while (run < n && p[run] < 0x80) ++run;
            out.Append(p + i, run - i);
            i = run;
            continue;
        }
        // Continuation bytes are taken as they come, without checking them.
        unsigned code;
        if ((b & 0xE0) == 0xC0) {
            if (i + 2 > n) break;
            code = ((b & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
            i += 2;
        } else if ((b & 0xF0) == 0xE0) {
            if (i + 3 > n) break;
            code = ((b & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
            i += 3;
        } else {
            ++i;  // a stray continuation byte, or a lead of a four-byte form or longer
            continue;
        }
        if (code == 0) continue;  // an overlong NUL: no byte that would cut the text
        std::uint16_t sjis = Char16ToCp932(static_cast<char16_t>(code));
        if (sjis != kNoCp932) PutCp932(out, sjis);
    }
}

void EucEncodeLoop(std::string_view in, ByteSink& out) {
    Bytes p = Begin(in);
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            size_t run = i + 1;
            while (run < n && p[run] < 0x80) ++run;
            out.Append(p + i, run - i);
            i = run;
        } else if (IsCp932Lead(b)) {
            if (i + 1 == n) break;  // a lead byte at the end is dropped
            unsigned char t = p[i + 1];
            if (IsCp932Trail(t)) {
                std::uint16_t jis = ShiftJisToJisCode(b, t);
                if (jis == 0)
                    out.Put(kStandInJ1 | 0x80, kStandInJ2 | 0x80);
                else
                    out.Put((jis >> 8) | 0x80, (jis & 0xFF) | 0x80);
            } else {
                out.Put(b, t);
            }
            i += 2;
        } else if (b >= 0xA0 && b <= 0xDF) {
            out.Put(0x8E, b);
            ++i;
        } else {
            out.Put(b);
            ++i;
        }
    }
}

void JisEncodeLoop(std::string_view in, ByteSink& out) {
    Bytes p = Begin(in);
    const size_t n = in.size();
    bool twoByte = false;
    size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (!IsCp932Lead(b)) {
            if (twoByte) {
                out.Put(kEsc, '(', 'B');
                twoByte = false;
            }
            out.Put(b);
            ++i;
            continue;
        }
        if (i + 1 == n) break;  // a lead byte at the end is dropped
        unsigned char t = p[i + 1];
        i += 2;
        if (IsCp932Trail(t)) {
            if (!twoByte) {
                out.Put(kEsc, '$', 'B');
                twoByte = true;
            }
            std::uint16_t jis = ShiftJisToJisCode(b, t);
            if (jis == 0)
                out.Put(kStandInJ1, kStandInJ2);
            else
                out.Put(jis >> 8, jis & 0xFF);
        } else {
            if (twoByte) {
                out.Put(kEsc, '(', 'B');
                twoByte = false;
            }
            out.Put(b, t);
        }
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
void PutWide(ByteSink& item, unsigned code) {
    if (code == 0) return;
    std::uint16_t sjis = Char16ToCp932(static_cast<char16_t>(code));
    if (sjis != kNoCp932) {
        PutCp932(item, sjis);
        return;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char text[6] = {'%',
                    'u',
                    kDigits[(code >> 12) & 0xF],
                    kDigits[(code >> 8) & 0xF],
                    kDigits[(code >> 4) & 0xF],
                    kDigits[code & 0xF]};
    item.Append(text, sizeof text);
}

// Resolves the escapes of data into item. endItem() is called for each '&' that ends an item
// (unless keepAmpersand) and must write the line break.
template <class EndItem>
void Unescape(std::string_view data, bool keepAmpersand, ByteSink& item, EndItem endItem) {
    Bytes p = Begin(data);
    const size_t n = data.size();
    const unsigned char amp = keepAmpersand ? '%' : '&';  // with keepAmpersand only '%' stops
    size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Sixteen bytes at a time while none of them is '%' or a separating '&'; '+' becomes a
        // space on the way.
        const __m128i plus = _mm_set1_epi8('+');
        const __m128i flip = _mm_set1_epi8('+' ^ ' ');
        const __m128i pct = _mm_set1_epi8('%');
        const __m128i sep = _mm_set1_epi8(static_cast<char>(amp));
        while (i + 16 <= n) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v, pct), _mm_cmpeq_epi8(v, sep));
            v = _mm_xor_si128(v, _mm_and_si128(_mm_cmpeq_epi8(v, plus), flip));
            char* w = item.Room(16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
            if (mask == 0) {
                item.Commit(w + 16);
                i += 16;
                continue;
            }
            unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
            item.Commit(w + k);
            i += k;
            break;
        }
        if (i >= n) break;
#endif
        unsigned char b = p[i];
        if (b == '+') {
            item.Put(' ');
            ++i;
        } else if (b == '&' && !keepAmpersand) {
            endItem();
            ++i;
        } else if (b != '%') {
            size_t run = i + 1;
            while (run < n && p[run] != '%' && p[run] != '+' && p[run] != amp) ++run;
            item.Append(p + i, run - i);
            i = run;
        } else if (i + 1 == n) {
            break;  // a lone '%' at the end adds nothing
        } else if (int h1 = kHex[p[i + 1]]; h1 >= 0) {
            if (i + 2 == n) break;  // '%' and one digit at the end add nothing
            if (int h2 = kHex[p[i + 2]]; h2 >= 0)
                item.Put(static_cast<unsigned char>(h1 * 16 + h2));
            else
                item.Put('%', p[i + 1], p[i + 2]);
            i += 3;
        } else if (p[i + 1] == 'u' || p[i + 1] == 'U') {
            if (n - i < 6) break;  // %u with fewer than four characters at the end
            // Four bytes are consumed whatever they are; only hexadecimal digits count.
            unsigned code = 0;
            for (size_t k = i + 2; k < i + 6; ++k)
                if (int h = kHex[p[k]]; h >= 0) code = code * 16 + static_cast<unsigned>(h);
            PutWide(item, code);
            i += 6;
        } else {
            item.Put('%', p[i + 1]);
            i += 2;
        }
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

// Pass 1: line breaks, and for 'J' half-width katakana to full-width. Returns false when nothing
// would change, so that the caller can go on with the text itself.
bool LineBreaksAndKatakana(std::string_view text, bool fullWidthKatakana, bool lineBreaksAllowed,
                           std::string& result) {
    Bytes p = Begin(text);
    const size_t n = text.size();
    if (!fullWidthKatakana && std::memchr(p, '\r', n) == nullptr &&
        std::memchr(p, '\n', n) == nullptr)
        return false;
    ByteSink out(result);
    size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b == '\r') {
            if (i + 1 == n) break;  // a CR that ends the text is dropped
            if (p[i + 1] == '\n') {
                if (lineBreaksAllowed)
                    out.Put('\r', '\n');
                else
                    out.Put('&');
            } else {
                out.Put('\r', p[i + 1]);  // the byte after a lone CR goes unchanged
            }
            i += 2;
        } else if (b == '\n') {
            out.Put(lineBreaksAllowed ? '\n' : '&');
            ++i;
        } else if (IsCp932Lead(b)) {
            if (i + 1 < n)
                out.Put(b, p[i + 1]);
            else
                out.Put(b);
            i += 2;
        } else if (fullWidthKatakana && b >= 0xA1 && b <= 0xDF) {
            PutShiftJis(out, FullWidthKatakana(b));
            ++i;
        } else {
            size_t run = i + 1;
            while (run < n && p[run] != '\r' && p[run] != '\n' && !IsCp932Lead(p[run]) &&
                   !(fullWidthKatakana && p[run] >= 0xA1 && p[run] <= 0xDF))
                ++run;
            out.Append(p + i, run - i);
            i = run;
        }
    }
    return true;
}

// Pass 3: what each byte becomes. 0: itself; 1: '+'; 2: %XX.
struct EscapeTable {
    unsigned char action[256];
    char hex[256][4];
};

constexpr EscapeTable MakeEscapeTable(bool keepPrintable) {
    EscapeTable t{};
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                     b == '*' || b == '@' || b == '_' || b == '.' ||
                     (keepPrintable && b >= 0x21 && b <= 0x7E);
        t.action[b] = plain ? 0 : b == ' ' ? 1 : 2;
        t.hex[b][0] = '%';
        t.hex[b][1] = kDigits[b >> 4];
        t.hex[b][2] = kDigits[b & 0xF];
        t.hex[b][3] = 0;
    }
    return t;
}
constexpr EscapeTable kEscapeStrict = MakeEscapeTable(false);
constexpr EscapeTable kEscapePrintable = MakeEscapeTable(true);

void Escape(std::string_view in, const EscapeTable& table, ByteSink& out) {
    Bytes p = Begin(in);
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        switch (table.action[b]) {
            case 0: {
                size_t run = i + 1;
                while (run < n && table.action[p[run]] == 0) ++run;
                out.Append(p + i, run - i);
                i = run;
                continue;
            }
            case 1:
                out.Put('+');
                break;
            default: {
                char* w = out.Room(4);
                std::memcpy(w, table.hex[b], 4);
                out.Commit(w + 3);
                break;
            }
        }
        ++i;
    }
}

constexpr std::array<char16_t, 63> kFullWidthKatakana = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ',
    u'ョ', u'ッ', u'ー', u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ',
    u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ',
    u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ', u'ヤ',
    u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'゛', u'゜'};

}  // namespace

// --- Character rules ---

std::uint16_t JisToShiftJisCode(unsigned char j1, unsigned char j2) {
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return 0;
    unsigned s2;
    if (j1 & 1)
        s2 = j2 <= 0x5F ? j2 + 0x1Fu : j2 + 0x20u;
    else
        s2 = j2 + 0x7Eu;
    unsigned s1 = ((j1 - 0x21u) >> 1) + 0x81u;
    if (s1 > 0x9F) s1 += 0x40;
    return static_cast<std::uint16_t>(s1 << 8 | s2);
}

std::uint16_t ShiftJisToJisCode(unsigned char s1, unsigned char s2) {
    if (!IsCp932Lead(s1) || !IsCp932Trail(s2)) return 0;
    unsigned h = s1 >= 0xA0 ? s1 - 0xC1u : s1 - 0x81u;
    unsigned j1, j2;
    if (s2 >= 0x9F) {
        j1 = 2 * h + 0x22;
        j2 = s2 - 0x7Eu;
    } else {
        j1 = 2 * h + 0x21;
        j2 = s2 <= 0x7E ? s2 - 0x1Fu : s2 - 0x20u;
    }
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return 0;
    return static_cast<std::uint16_t>(j1 << 8 | j2);
}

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
        Unescape(data, keepAmpersand, sink, [&] { sink.Put('\r', '\n'); });
        return;
    }
    // Items are gathered apart and converted one by one, zero bytes included.
    std::string itemText;
    ByteSink item(itemText);
    auto flushItem = [&] {
        item.Flush();
        if (!itemText.empty()) ConvertItem(set, itemText, sink);
        itemText.clear();
    };
    Unescape(data, keepAmpersand, item, [&] {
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
    std::string pass2;
    if (set != Charset::None) {
        pass2.reserve(current.size() * 3 / 2);
        {
            ByteSink sink(pass2);
            if (set == Charset::Euc)
                EucEncodeLoop(current, sink);
            else if (set == Charset::Jis)
                JisEncodeLoop(current, sink);
        }
        if (set == Charset::Utf8) AppendCp932ToUtf8(current, pass2);
        current = pass2;
    }
    out.reserve(current.size() * 3);
    ByteSink sink(out);
    Escape(current, keepPrintable ? kEscapePrintable : kEscapeStrict, sink);
}
