#pragma once
// Base64 as request bodies travel in it: the archive writes a body that is no UTF-8 text in it,
// and the browser sends every body in it. Plain functions and a small decoder, any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The bytes in the standard alphabet, padded with '='.
std::string Base64Encoded(std::string_view bytes);

// Base64 text decoded onto the end of a string as it comes, in pieces split anywhere. Read as
// lenient readers read it: whatever is outside the alphabet ('=', line breaks, other bytes) is
// skipped, and bits that make no whole byte at the end are dropped. With a limit, the string
// grows to at most that size and the bytes beyond it are only counted.
class Base64Decoder {
public:
    explicit Base64Decoder(std::string& out, std::size_t limit = SIZE_MAX)
        : out_(out), limit_(limit) {}
    void Feed(std::string_view text);
    // Decoded bytes that did not fit under the limit.
    std::uint64_t LeftOut() const { return leftOut_; }

private:
    std::string& out_;
    std::size_t limit_;
    std::uint64_t leftOut_ = 0;
    unsigned bits_ = 0;
    int count_ = 0;
};
