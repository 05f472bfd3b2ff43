#include "core/app/file_name_rule.h"

#include "core/codec/cp932.h"

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// NAME_MAX of the usual Linux file systems, in the bytes of the UTF-8 name the OS is given.
constexpr std::size_t kMaxNameBytes = 255;

}  // namespace

std::optional<std::string> FileNameFault(std::string_view name) {
    if (name.empty()) return Sjis("名前がありません");
    // By characters: a '\' may be the trail byte of a double-byte character (表), which is no
    // separator; control bytes and '/' are never trail bytes.
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (IsControl(c)) return Sjis("制御文字があります");
        if (c == '/' || c == '\\') return Sjis("ﾌｫﾙﾀﾞの区切り(/ \\)があります");
        i += IsCp932Lead(c) && i + 1 < name.size() ? 2 : 1;
    }
    if (name.find("..") != std::string_view::npos) return Sjis("..があります");
    if (name == ".") return Sjis("ﾌｫﾙﾀﾞそのものです");
    // Refused here, not by the OS when the file is first written: that comes after a run.
    if (Cp932ToUtf8(name).size() > kMaxNameBytes)
        return Sjis("名前が長すぎます(UTF-8で255ﾊﾞｲﾄまで)");
    return std::nullopt;
}

std::string RefusedFileNameMessage(std::string_view key, std::string_view name,
                                   std::string_view fault) {
    std::string shown;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (!IsControl(c)) {
            shown += ch;
            continue;
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        shown += "\\x";
        shown += kHex[c >> 4];
        shown += kHex[c & 0xF];
    }
    return std::string(key) + "[" + shown + Sjis("]はﾌｧｲﾙ名に使えません(") + std::string(fault) +
           ").";
}

std::optional<std::string> RefuseUnlessFileName(std::string_view key, std::string_view name) {
    const std::optional<std::string> fault = FileNameFault(name);
    if (!fault) return std::nullopt;
    return RefusedFileNameMessage(key, name, *fault);
}
