#pragma once
// glibc's CP932 converter as the reference the codec tests compare with.

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

class IconvOracle {
public:
    IconvOracle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvOracle() {
        if (ok()) iconv_close(cd_);
    }
    IconvOracle(const IconvOracle&) = delete;
    IconvOracle& operator=(const IconvOracle&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole of in converted, or nothing when the converter refuses any part of it.
    std::optional<std::string> Convert(const std::string& in) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out(in.size() * 4 + 16, '\0');
        char* inPtr = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        char* outPtr = out.data();
        size_t outLeft = out.size();
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
            iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
            return std::nullopt;
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t cd_;
};

// UTF-8 to CP932 by glibc's converters, with the standard's rule for ill-formed sequences taken
// from its definition rather than from the codec: at each place, the bytes that glibc reads as one
// character are that character in CP932 (the mark where CP932 lacks it); where no bytes are one
// character, the longest start (at least one byte) that continuation bytes would complete to one
// character is one mark.
class Utf8Reference {
public:
    bool ok() const { return toUtf32_.ok() && toCp932_.ok(); }

    std::string ToCp932(std::string_view utf8, char mark) {
        std::string out;
        size_t i = 0;
        while (i < utf8.size()) {
            if (static_cast<unsigned char>(utf8[i]) < 0x80) {  // ASCII is itself in both
                out += utf8[i++];
                continue;
            }
            const std::string_view rest = utf8.substr(i);
            size_t length = 0;
            for (size_t k = 1; k <= 4 && k <= rest.size() && length == 0; ++k)
                if (IsOneCharacter(rest.substr(0, k))) length = k;
            if (length != 0) {
                std::optional<std::string> cp932 = toCp932_.Convert(std::string(rest, 0, length));
                out += cp932 ? *cp932 : std::string(1, mark);
                i += length;
                continue;
            }
            size_t part = 1;
            for (size_t k = 2; k <= 3 && k <= rest.size(); ++k)
                if (IsCompletable(rest.substr(0, k))) part = k;
            out += mark;
            i += part;
        }
        return out;
    }

private:
    // glibc converts the bytes whole into exactly one code point.
    bool IsOneCharacter(std::string_view bytes) {
        std::optional<std::string> utf32 = toUtf32_.Convert(std::string(bytes));
        return utf32 && utf32->size() == 4;
    }
    // Some continuation bytes after start make one character. The second byte's range is all that
    // depends on the first, so its bounds are tried; later bytes may be any continuation byte.
    bool IsCompletable(std::string_view start) {
        for (size_t length = start.size() + 1; length <= 4; ++length) {
            for (unsigned char second : {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF}) {
                std::string candidate(start);
                while (candidate.size() < length)
                    candidate += static_cast<char>(candidate.size() == 1 ? second : 0x80);
                if (IsOneCharacter(candidate)) return true;
            }
        }
        return false;
    }

    IconvOracle toUtf32_{"UTF-32LE", "UTF-8"};
    IconvOracle toCp932_{"CP932", "UTF-8"};
};
