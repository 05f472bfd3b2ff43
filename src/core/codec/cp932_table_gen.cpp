// Build-time generator of the code page 932 tables (codec/cp932_table.inc).
//
// It asks glibc's "CP932" converter, which carries Windows' own mapping, about every one-byte
// code, every lead/trail pair and every BMP code point, and writes the answers as C++ arrays.
// The program itself never calls a converter: the tables are the mapping.
//
// Usage: cp932_table_gen OUTPUT_FILE
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

bool IsLead(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in; false when the converter refuses any part of it.
    bool Run(const std::string& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[16];
        char* inPtr = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
        if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
            return false;
        out.assign(buffer, static_cast<size_t>(outPtr - buffer));
        return inLeft == 0;
    }

private:
    iconv_t cd_;
};

// One UTF-16BE code unit from a converter's answer; 0 when the answer is not exactly one unit.
bool OneUnit(const std::string& utf16be, std::uint16_t& unit) {
    if (utf16be.size() != 2) return false;
    unit = static_cast<std::uint16_t>((static_cast<unsigned char>(utf16be[0]) << 8) |
                                      static_cast<unsigned char>(utf16be[1]));
    return true;
}

void WriteArray(std::ostream& os, const char* decl, const std::vector<std::uint16_t>& values) {
    os << decl << " = {";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i % 12 == 0) os << "\n   ";
        char cell[16];
        std::snprintf(cell, sizeof cell, " 0x%04X,", values[i]);
        os << cell;
    }
    os << "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: cp932_table_gen OUTPUT_FILE\n";
        return 2;
    }
    Converter decoder("UTF-16BE", "CP932");
    Converter encoder("CP932", "UTF-16BE");
    if (!decoder.ok() || !encoder.ok()) {
        std::cerr << "cp932_table_gen: glibc has no CP932 converter (gconv modules missing?)\n";
        return 1;
    }

    // One-byte codes. Lead bytes and bytes that are no character stand as U+FFFD.
    std::vector<std::uint16_t> single(256, 0xFFFD);
    for (int b = 0; b < 256; ++b) {
        std::string out;
        std::uint16_t unit = 0;
        if (!IsLead(b) && decoder.Run(std::string(1, static_cast<char>(b)), out) &&
            OneUnit(out, unit))
            single[static_cast<size_t>(b)] = unit;
    }

    // Pairs: 60 rows of lead bytes (0x81-0x9F, 0xE0-0xFC) by 256 second bytes; 0 = no character.
    std::vector<std::uint16_t> pairs(60 * 256, 0);
    int pairCount = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLead(lead)) continue;
        int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            std::string in{static_cast<char>(lead), static_cast<char>(trail)};
            std::string out;
            std::uint16_t unit = 0;
            if (decoder.Run(in, out) && OneUnit(out, unit) && unit != 0) {
                pairs[static_cast<size_t>(row * 256 + trail)] = unit;
                ++pairCount;
            }
        }
    }

    // BMP code points to CP932 codes (one byte, or lead << 8 | trail); 0 = none. Pages of 256
    // code points; pages without any character share page 0, which stays empty.
    std::vector<std::uint16_t> page(256 * 256, 0);
    for (int c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string in{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
        std::string out;
        if (!encoder.Run(in, out)) continue;
        if (out.size() == 1) {
            page[static_cast<size_t>(c)] = static_cast<unsigned char>(out[0]);
        } else if (out.size() == 2 && IsLead(static_cast<unsigned char>(out[0]))) {
            page[static_cast<size_t>(c)] = static_cast<std::uint16_t>(
                (static_cast<unsigned char>(out[0]) << 8) | static_cast<unsigned char>(out[1]));
        }
    }
    std::vector<std::uint16_t> pageIndex(256, 0);
    std::vector<std::uint16_t> pages(256, 0);  // page 0: empty
    for (int p = 0; p < 256; ++p) {
        bool any = false;
        for (int i = 0; i < 256; ++i) any = any || page[static_cast<size_t>(p * 256 + i)] != 0;
        if (p == 0) any = true;  // U+0001-U+00FF; U+0000 is handled by the lookup
        if (!any) continue;
        pageIndex[static_cast<size_t>(p)] = static_cast<std::uint16_t>(pages.size() / 256);
        pages.insert(pages.end(), page.begin() + p * 256, page.begin() + (p + 1) * 256);
    }
    if (pairCount < 7000) {
        std::cerr << "cp932_table_gen: the CP932 converter gave only " << pairCount << " pairs\n";
        return 1;
    }

    std::ofstream os(argv[1], std::ios::binary | std::ios::trunc);
    os << "// Generated by cp932_table_gen from glibc's CP932 converter. Do not edit.\n\n";
    WriteArray(os, "const char16_t kSingle[256]", single);
    WriteArray(os, "const char16_t kPairs[60 * 256]", pairs);
    WriteArray(os, "const std::uint16_t kEncodePageIndex[256]", pageIndex);
    std::string decl = "const std::uint16_t kEncodePages[" + std::to_string(pages.size()) + "]";
    WriteArray(os, decl.c_str(), pages);
    os.close();
    if (!os) {
        std::cerr << "cp932_table_gen: cannot write " << argv[1] << ": " << std::strerror(errno)
                  << "\n";
        return 1;
    }
    return 0;
}
