#pragma once
// The program's fixed messages take one argument in place of "%s" (a path, a key). CP932 in, CP932
// out; the argument is copied as it is, never read as a format.

#include <string>
#include <string_view>

inline std::string MessageWithArgument(std::string_view templateCp932, std::string_view argument) {
    std::string text(templateCp932);
    // '%' is never the trail byte of a double-byte character, so a plain search is safe.
    std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, argument);
    return text;
}
