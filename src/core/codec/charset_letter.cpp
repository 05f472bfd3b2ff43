// The charset letter of a character-set name, for the trace's records and the archive alike.
#include <string>

#include "core/codec/escaped_text.h"

char CharsetLetterFor(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (upper.find("SHIFT") != std::string::npos) return 'S';
    if (upper.find("UTF") != std::string::npos) return 'U';
    if (upper.find("EUC") != std::string::npos) return 'E';
    if (upper.find("2022") != std::string::npos) return 'J';
    return ' ';
}
