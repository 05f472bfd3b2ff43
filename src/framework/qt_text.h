#pragma once
// The one conversion between the program's CP932 text and Qt's strings.

#include <QString>
#include <string>
#include <string_view>

#include "codec/cp932.h"

inline QString ToQString(std::string_view cp932) {
    std::u16string utf16 = Cp932ToUtf16(cp932);
    return QString(reinterpret_cast<const QChar*>(utf16.data()),
                   static_cast<qsizetype>(utf16.size()));
}

inline std::string FromQString(const QString& text) {
    return Utf16ToCp932(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                            static_cast<size_t>(text.size())));
}

// A UTF-8 source literal as a QString.
inline QString QLit(std::string_view utf8Literal) {
    return QString::fromUtf8(utf8Literal.data(), static_cast<qsizetype>(utf8Literal.size()));
}
