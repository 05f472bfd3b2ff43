/*
 * Reads whole files as raw bytes and cuts CP932 text into UTF-8 lines for tests to compare.
 */
#include "gui/app_fixture.h"

#include <fstream>
#include <sstream>

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> SplitLines(const std::string& cp932) {
    std::vector<std::string> lines;
    const std::string text = Cp932ToUtf8(cp932);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // After a last line without CR LF this lies past the end, which also ends the loop.
        start = end + 2;
    }
    return lines;
}
