#pragma once
// The one conversion between the program's CP932 text and Qt's strings.

#include <QString>
#include <string>
#include <string_view>

#include "core/codec/cp932.h"

// Converted straight into the string's own buffer: a megabyte value is not copied twice.
inline QString ToQString(std::string_view cp932) {
    QString text(static_cast<qsizetype>(cp932.size()), Qt::Uninitialized);
    const size_t units = Cp932ToUtf16(cp932, reinterpret_cast<char16_t*>(text.data()));
    text.resize(static_cast<qsizetype>(units));
    return text;
}

inline std::string FromQString(const QString& text) {
    return Utf16ToCp932(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                            static_cast<size_t>(text.size())));
}

// A UTF-8 source literal as a QString.
inline QString QLit(std::string_view utf8Literal) {
    return QString::fromUtf8(utf8Literal.data(), static_cast<qsizetype>(utf8Literal.size()));
}
