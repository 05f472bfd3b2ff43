// Decoding and encoding of 1 MiB of escaped form data, side by side in one run with a
// straightforward peer (a percent-unescape byte loop and glibc's iconv into CP932; iconv from
// CP932 and an escaping byte loop) and with memcpy of the same bytes as the limit. After the
// runs a table gives the ratios against the goals.
//
// Run: build/bench/codec/codec_bench --benchmark_repetitions=5 (the table then uses medians)
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/codec/cp932.h"
#include "core/codec/escaped_text.h"

namespace {

// Measures how fast escaped form data is decoded to CP932 and encoded from it, for five kinds of
// input. Inputs() builds the 1 MiB buffers once, from fixed random seeds, and the benchmark
// functions read them by index, so ours, peer and memcpy work on the same bytes. main registers
// the cases under names of the form "decode/UTF-8/ours". RatioReporter collects the times under
// these names and looks them up again in Finalize, so the names built in both places must agree.
constexpr size_t kInputSize = 1 << 20;

// Owns one iconv descriptor for its lifetime. The output length of a conversion is kept in used(),
// because the caller's buffer is usually larger than the result.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        // iconv_open reports failure as -1 cast to the handle type, not as null. Throwing here
        // means the destructor does not run, so the bad handle is never passed to iconv_close.
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
    }
    ~Iconv() { iconv_close(cd_); }
    // A copy would close the same descriptor a second time.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts in into out (reused, grown as needed); a byte the converter refuses becomes '?'.
    void Convert(const std::string& in, std::vector<char>& out) {
        // Three bytes of room per input byte cover the widest cases: a one-byte CP932 kana takes 3
        // bytes in UTF-8, and a kanji followed by an ASCII letter (3 bytes) takes 5 + 4 = 9 in
        // ISO-2022-JP with its escape sequences. The buffer never shrinks, so bytes after used()
        // may be left over from an earlier call.
        if (out.size() < in.size() * 3 + 16) out.resize(in.size() * 3 + 16);
        // Puts the descriptor back into its initial shift state, since it is reused and an earlier
        // input may have left it in another one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        char* outPtr = out.data();
        size_t outLeft = out.size();
        while (inLeft > 0) {
            // Any result but -1 means that the whole input was consumed. On an error iconv leaves
            // inPtr at the sequence it stopped on, so the steps below replace one byte and the
            // loop goes on behind it.
            if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
            if (outLeft == 0) break;
            *outPtr++ = '?';
            --outLeft;
            ++inPtr;
            --inLeft;
        }
        // Without input, iconv writes what is needed to return to the initial state: for
        // ISO-2022-JP the escape sequence back to ASCII. It must come before used_ is computed, or
        // those bytes would be lost.
        iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
        used_ = static_cast<size_t>(outPtr - out.data());
    }
    size_t used() const { return used_; }

private:
    iconv_t cd_;
    size_t used_ = 0;
};

// Opens a new descriptor for each call, which is slow but happens only while the inputs are built,
// outside the timed loops.
std::string ConvertOnce(const char* to, const char* from, const std::string& in) {
    Iconv cd(to, from);
    std::vector<char> out;
    cd.Convert(in, out);
    return std::string(out.data(), cd.used());
}

// The peer's escaping: what a browser does to form data, written the plain way.
void PeerEscape(const char* data, size_t n, std::string& out) {
    static const char kDigits[] = "0123456789ABCDEF";
    out.clear();
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up: 0x83 gives the
        // digits 8 and 3, "%83".
        unsigned char c = static_cast<unsigned char>(data[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '*' || c == '@' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        }
    }
}

// Returns the value of a hex digit in either case, or -1 for another character, which PeerUnescape
// uses to tell a real escape from a lone '%'.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The peer's unescaping: '+', %XX, and '&' as a line break, one byte at a time.
void PeerUnescape(const std::string& in, std::string& out) {
    out.clear();
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        char c = in[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '&') {
            out += "\r\n";
        } else if (c == '%' && i + 2 < n && Hex(in[i + 1]) >= 0 && Hex(in[i + 2]) >= 0) {
            // "%8A" gives 8 * 16 + 10 = 138, the byte 0x8A. The index moves by two here and by one
            // in the loop header. A '%' without two hex digits after it is copied as it stands,
            // and a decoded '&' (%26) is not taken for a line break.
            out += static_cast<char>(Hex(in[i + 1]) * 16 + Hex(in[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
}

// Japanese text in CP932: kana, kanji of the first level, punctuation and some ASCII words,
// fields of 50 to 300 characters. Only characters that every one of the four encodings has.
std::vector<std::string> JapaneseFields(size_t totalBytes) {
    std::vector<std::string> pool;
    Iconv toEuc("EUC-JP", "CP932");
    std::vector<char> scratch;
    for (int lead = 0x81; lead <= 0x98; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            auto l = static_cast<unsigned char>(lead), t = static_cast<unsigned char>(trail);
            // Skips bytes that cannot be a trail byte and pairs without a character.
            if (!IsCp932Trail(t) || Cp932PairToChar16(l, t) == 0) continue;
            if (lead < 0x82 && trail > 0x96) continue;  // keep punctuation rare
            std::string c{static_cast<char>(lead), static_cast<char>(trail)};
            toEuc.Convert(c, scratch);
            // The length alone is not enough: for a refused pair Convert writes '?' and then
            // converts the trail byte by itself, so 0x40 would give "?@", also two bytes long.
            if (toEuc.used() == 2 && scratch[0] != '?') pool.push_back(c);
        }
    }
    const char* words[] = {"Quorvix", "2026", "id", "OK", "http", "A-1", "x.y"};
    // A fixed seed gives the same text in every run, so that runs can be compared.
    std::mt19937 rng(20261220);
    std::vector<std::string> fields;
    size_t total = 0;
    while (total < totalBytes) {
        std::string text;
        size_t length = 50 + rng() % 250;
        for (size_t k = 0; k < length; ++k) {
            // Of 100 picks about 8 are spaces, 6 are ASCII words and 86 are two-byte characters.
            unsigned r = rng() % 100;
            if (r < 8)
                text += ' ';
            else if (r < 14)
                text += words[rng() % std::size(words)];
            else
                text += pool[rng() % pool.size()];
        }
        // Counts the fields without line ends, so the joined text, with CR LF after each, is
        // longer than totalBytes.
        total += text.size();
        fields.push_back(std::move(text));
    }
    return fields;
}

// "f1=value&f2=value..." of exactly size bytes (padded with a last ASCII field).
std::string FormData(const std::vector<std::string>& escapedValues, size_t size) {
    std::string out;
    for (size_t k = 0; k < escapedValues.size(); ++k) {
        std::string field = (k ? "&f" : "f") + std::to_string(k) + "=" + escapedValues[k];
        // Keeps 8 bytes free, more than the 5 of "&pad=", so the resize below only ever lengthens
        // the string and never cuts a field or an escape. Values from the first one that does not
        // fit are left out.
        if (out.size() + field.size() + 8 > size) break;
        out += field;
    }
    out += "&pad=";
    out.resize(size, 'x');
    return out;
}

// One charset case, with its data for both directions.
struct Input {
    // Part of the benchmark's name and of the key in the ratio table.
    const char* name;
    // Passed to DecodeEscapedText and EncodeEscapedText as their first argument.
    char letter;
    const char* iconvName;  // the charset's name for iconv; nullptr: no conversion
    std::string escaped;    // 1 MiB of form data
    std::string text;       // 1 MiB of CP932 text, fields on lines of their own
};

// Built on the first call and unchanged afterwards, so references into the list stay valid
// throughout the run.
std::vector<Input>& Inputs() {
    static std::vector<Input> inputs = [] {
        std::vector<Input> list = {{"EUC-JP", 'E', "EUC-JP", {}, {}},
                                   {"ISO-2022-JP", 'J', "ISO-2022-JP", {}, {}},
                                   {"UTF-8", 'U', "UTF-8", {}, {}},
                                   {"Shift-JIS", 'S', "SHIFT_JIS", {}, {}},
                                   {"ASCII-5%", ' ', nullptr, {}, {}}};
        std::vector<std::string> fields = JapaneseFields(kInputSize);
        std::string text;
        for (const std::string& f : fields) text += f + "\r\n";
        // Only ever shortens, as the fields alone already add up to kInputSize. The cut may fall
        // inside a two-byte character.
        text.resize(kInputSize);
        for (Input& in : list) {
            if (in.iconvName == nullptr) continue;
            std::vector<std::string> escaped;
            std::string scratch;
            for (const std::string& f : fields) {
                // Each field is converted by itself, so an ISO-2022-JP value ends back in ASCII.
                // The "&f1=" after it is then read as ASCII when the peer converts the whole
                // unescaped buffer in one go.
                std::string bytes = ConvertOnce(in.iconvName, "CP932", f);
                PeerEscape(bytes.data(), bytes.size(), scratch);
                escaped.push_back(scratch);
            }
            in.escaped = FormData(escaped, kInputSize);
            in.text = text;
        }
        // ASCII-heavy: words and spaces, one character in twenty escaped.
        std::mt19937 rng(7);
        const char* words[] = {"alpha", "beta", "gamma", "delta", "user", "id", "value", "42"};
        const char escapedChars[] = ",/:;()!$'";
        std::vector<std::string> asciiFields;
        std::string ascii;
        for (size_t total = 0; total < kInputSize; total += ascii.size()) {
            ascii.clear();
            size_t length = 40 + rng() % 200;
            while (ascii.size() < length) {
                // Adds one character per pass: an escaped one in 1 of 20, a space in about 16 of
                // 100, else the first or second letter of a picked word. Each entry of words
                // therefore needs at least two characters.
                if (rng() % 20 == 0)
                    ascii += escapedChars[rng() % (sizeof escapedChars - 1)];
                else if (rng() % 6 == 0)
                    ascii += ' ';
                else
                    ascii += words[rng() % std::size(words)][0 + rng() % 2];
            }
            std::string e;
            PeerEscape(ascii.data(), ascii.size(), e);
            asciiFields.push_back(e);
        }
        // The ASCII case is the last of the list. Its text stays empty, and main registers no
        // encode runs for it.
        Input& a = list.back();
        a.escaped = FormData(asciiFields, kInputSize);
        return list;
    }();
    return inputs;
}

// The output string lives outside the loop, so its memory is reused between iterations. Speed is
// counted in escaped input bytes, as in DecodePeer and Memcpy.
void DecodeOurs(benchmark::State& state, size_t index) {
    const Input& in = Inputs()[index];
    std::string out;
    for (auto _ : state) {
        DecodeEscapedText(in.letter, false, in.escaped, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.escaped.size()));
}

void DecodePeer(benchmark::State& state, size_t index) {
    const Input& in = Inputs()[index];
    std::string raw;
    std::vector<char> out;
    // The ASCII case needs no conversion, but the object still needs a valid charset name. Its
    // descriptor is then opened and not used.
    Iconv cd("CP932", in.iconvName ? in.iconvName : "CP932");
    for (auto _ : state) {
        PeerUnescape(in.escaped, raw);
        if (in.iconvName) cd.Convert(raw, out);
        benchmark::DoNotOptimize(raw.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.escaped.size()));
}

void EncodeOurs(benchmark::State& state, size_t index) {
    const Input& in = Inputs()[index];
    std::string out;
    for (auto _ : state) {
        EncodeEscapedText(in.letter, false, true, in.text, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.text.size()));
}

// Needs an input with an iconvName, which main ensures by registering encode cases only for those.
void EncodePeer(benchmark::State& state, size_t index) {
    const Input& in = Inputs()[index];
    std::vector<char> converted;
    std::string out;
    Iconv cd(in.iconvName, "CP932");
    for (auto _ : state) {
        cd.Convert(in.text, converted);
        PeerEscape(converted.data(), cd.used(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.text.size()));
}

// text picks the source that fits the direction: the plain text for encode, the escaped data for
// decode.
void Memcpy(benchmark::State& state, size_t index, bool text) {
    const Input& in = Inputs()[index];
    const std::string& src = text ? in.text : in.escaped;
    std::vector<char> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        // Makes the compiler assume that the copied bytes are read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

// Prints the usual table, then the ratios of this run against the goals.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // One time per case: the median when the run is repeated, else the run itself.
        for (const Run& run : runs) {
            std::string name = run.benchmark_name();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name != "median") continue;
                // "decode/UTF-8/ours_median" becomes "decode/UTF-8/ours", the key that Finalize
                // looks up.
                name = name.substr(0, name.size() - std::string("_median").size());
                // Remembered so that a single run reported later does not replace the median.
                medians_.insert(name);
            } else if (medians_.count(name)) {
                continue;
            }
            times_[name] = Seconds(run);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-22s %10s %10s %10s %12s %12s\n", "case", "ours us", "peer us", "memcpy us",
                    "peer/ours", "ours/memcpy");
        for (const char* op : {"decode", "encode"}) {
            for (const Input& in : Inputs()) {
                std::string key = std::string(op) + "/" + in.name;
                // Passes over cases that did not run, such as encode for ASCII-5% or those left
                // out by a filter.
                if (!times_.count(key + "/ours")) continue;
                double ours = times_[key + "/ours"], peer = times_[key + "/peer"],
                       copy = times_[key + "/memcpy"];
                std::printf("%-22s %10.1f %10.1f %10.1f %11.2fx %11.2fx\n", key.c_str(), ours * 1e6,
                            peer * 1e6, copy * 1e6, peer / ours, ours / copy);
            }
        }
        std::printf(
            "goals: decode peer/ours >= 5 (Japanese), encode peer/ours >= 3, "
            "decode ASCII-5%% ours/memcpy <= 4\n");
    }

private:
    static double Seconds(const Run& run) {
        double t = run.GetAdjustedRealTime();  // per iteration, in run.time_unit
        // The multiplier is units per second: 250 in microseconds is 250 / 1e6 = 0.00025 s.
        return t / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    // Seconds per iteration, by benchmark name without the aggregate's suffix.
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The first call of Inputs() builds all data here, before any benchmark is timed.
    for (size_t i = 0; i < Inputs().size(); ++i) {
        const Input& in = Inputs()[i];
        std::string d = std::string("decode/") + in.name;
        benchmark::RegisterBenchmark((d + "/ours").c_str(), DecodeOurs, i)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((d + "/peer").c_str(), DecodePeer, i)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((d + "/memcpy").c_str(), Memcpy, i, false)
            ->Unit(benchmark::kMicrosecond);
        if (in.iconvName == nullptr) continue;
        std::string e = std::string("encode/") + in.name;
        benchmark::RegisterBenchmark((e + "/ours").c_str(), EncodeOurs, i)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((e + "/peer").c_str(), EncodePeer, i)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((e + "/memcpy").c_str(), Memcpy, i, true)
            ->Unit(benchmark::kMicrosecond);
    }
    RatioReporter reporter;
    // Takes the place of the default console reporter, and its Finalize prints the ratios once all
    // cases have run.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
