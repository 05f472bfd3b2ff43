// Any bytes as a file opened for reading: the line index, built in slices of a size taken from the
// input, must give the lines that a plain split at CR LF, LF and a lone CR gives, each line's bytes
// where they are in the text, and the longest line's length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/file_text.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the slice: 1 to 255 bytes, or the whole text at once for 0.
    const std::size_t slice = data[0] == 0 ? size : data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::string_view> expected;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r') continue;
        expected.push_back(std::string_view(bytes).substr(start, i - start));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    expected.push_back(std::string_view(bytes).substr(start));

    FileText text{bytes};
    std::size_t calls = 0;
    while (!text.IndexSome(slice)) {
        Check(text.IndexedBytes() <= bytes.size());
        Check(++calls <= bytes.size() + 1);
    }
    Check(text.IndexedBytes() == bytes.size());
    Check(text.LineCount() == static_cast<std::int64_t>(expected.size()));
    std::size_t longest = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        Check(text.Line(static_cast<std::int64_t>(i)) == expected[i]);
        longest = std::max(longest, expected[i].size());
    }
    Check(text.LongestLine() == longest);
    Check(text.Line(text.LineCount()).empty());
    return 0;
}
