#pragma once
// The one table of the settings: key, value form in the settings file, default, and the field it
// binds. The settings reader, the writer and the defaults all go through it, in file order.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

class AppCore;

enum class SettingForm {
    Flag,         // written "1" or "0"; read as a decimal integer, not 0 becoming 1
    Decimal,      // "%d"
    Hexadecimal,  // "%08X"; read as at most eight hexadecimal digits
    Text,         // the bytes as they are
};

// Where a setting lives: a 32-bit signed field, a 32-bit bit set or a CP932 text.
using SettingField = std::variant<std::int32_t*, std::uint32_t*, std::string*>;

struct SettingDefinition {
    std::string_view key;
    SettingForm form;
    SettingField (*field)(AppCore& app);
    std::int64_t defaultNumber;    // numeric forms
    std::string_view defaultText;  // Text form; a UTF-8 literal, converted to CP932 when applied
    bool defaultIsWorkingFolder;   // Text form: the current folder at construction instead
};

// The sixteen settings in the order of the settings file.
std::span<const SettingDefinition> SettingsTable();
// The definition of a key (compared byte for byte), or nullptr.
const SettingDefinition* FindSetting(std::string_view key);
