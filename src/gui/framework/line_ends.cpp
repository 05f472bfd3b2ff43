/*
 * Converts line ends in a single pass and maintains the string that gathers lines for the views.
 */
#include "gui/framework/line_ends.h"

#include <algorithm>

namespace {
std::string Normalise(std::string_view text, std::string_view lineEnd) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            // Skips the LF of a pair, so "a\r\n\rb" gives two line ends, not three.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += lineEnd;
        } else if (c == '\n') {
            out += lineEnd;
        } else {
            out += c;
        }
    }
    return out;
}
}  // namespace

std::string ToCrLf(std::string_view text) { return Normalise(text, "\r\n"); }
std::string ToLf(std::string_view text) { return Normalise(text, "\n"); }

void AppendLineCrLf(std::string& batch, std::string_view line) {
    const std::size_t needed = batch.size() + line.size() + 2;
    // Growing at least twofold spares a run of short lines a reallocation each time.
    if (needed > batch.capacity()) batch.reserve(std::max(needed, 2 * batch.capacity()));
    batch.append(line);
    batch += "\r\n";
}

void ClearBatch(std::string& batch) {
    constexpr std::size_t kKept = 1 << 20;
    // Only the swap frees memory; up to 1 MiB stays for reuse.
    if (batch.capacity() > kKept)
        std::string().swap(batch);
    else
        batch.clear();
}
