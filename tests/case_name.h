#pragma once
// The name of a case in a table of parameterised tests: its description with every character
// that a test name cannot hold made '_'.

#include <cctype>
#include <string>
#include <string_view>

inline std::string CaseName(std::string_view text) {
    std::string name;
    for (char ch : text) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}
