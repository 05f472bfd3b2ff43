// The settings file: one key=value line per setting, CP932, CR LF line ends, no sections.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/app/app_core.h"
#include "core/app/message_text.h"
#include "core/app/settings_table.h"
#include "core/codec/cp932.h"
#include "core/platform/os.h"
#include "core/platform/prompt.h"
#include "core/platform/text_file.h"

namespace {

// Lines are read in pieces of at most this many bytes (line feed included); the rest of a longer
// line is read as a piece of its own.
constexpr std::size_t kPieceBytes = 519;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A decimal integer as strtol reads it into 32 bits: leading white space, an optional sign,
// digits up to the first other byte; 0 without digits; out of range clamps.
std::int32_t ReadDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) value = kLimit;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        value = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// At most eight hexadecimal digits after leading white space; false when there is none.
bool ReadHex(std::string_view text, std::uint32_t& out) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    std::uint32_t value = 0;
    int digits = 0;
    for (; i < text.size() && digits < 8; ++i, ++digits) {
        int d = HexDigit(text[i]);
        if (d < 0) break;
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    if (digits == 0) return false;
    out = value;
    return true;
}

// Stores one value. A numeric setting whose line has no value keeps what it holds: an empty value
// is not read as 0.
void Store(AppCore& app, const SettingDefinition& def, std::string_view value, bool hasValue) {
    SettingField field = def.field(app);
    switch (def.form) {
        case SettingForm::Text:
            *std::get<std::string*>(field) = hasValue ? std::string(value) : std::string();
            return;
        case SettingForm::Flag:
            if (hasValue) *std::get<std::int32_t*>(field) = ReadDecimal(value) != 0 ? 1 : 0;
            return;
        case SettingForm::Decimal:
            if (hasValue) *std::get<std::int32_t*>(field) = ReadDecimal(value);
            return;
        case SettingForm::Hexadecimal:
            if (hasValue) ReadHex(value, *std::get<std::uint32_t*>(field));
            return;
    }
}

// The keys of no setting that one reading found, for one message at its end: the first ten,
// each once, then how many more there were. A file of 20,000 bad keys is one box, not 20,000.
class BadKeys {
public:
    void Add(std::string_view key) {
        if (!seen_.insert(std::string(key)).second) return;
        if (shown_.size() < kShown) {
            shown_.push_back(Shortened(key));
        } else {
            ++more_;
        }
    }
    // "INIﾌｧｲﾙのｷｰ[a][b]ほか%d個が不正です.", and for one key the message as it always was.
    void Show() const {
        if (shown_.empty()) return;
        std::string text = Sjis("INIﾌｧｲﾙのｷｰ");
        for (const std::string& key : shown_) {
            text += '[';
            text += key;
            text += ']';
        }
        if (more_ > 0) text += Sjis("ほか") + std::to_string(more_) + Sjis("個");
        text += Sjis("が不正です.");
        ShowMessage(text);
    }

private:
    static constexpr std::size_t kShown = 10;
    static constexpr std::size_t kKeyBytes = 64;

    // A key of up to 519 bytes is shown by its first 64, cut between two characters.
    static std::string Shortened(std::string_view key) {
        if (key.size() <= kKeyBytes) return std::string(key);
        std::size_t end = 0;
        while (end < key.size()) {
            const std::size_t next =
                end + (IsCp932Lead(static_cast<unsigned char>(key[end])) ? 2 : 1);
            if (next > kKeyBytes) break;
            end = next;
        }
        return std::string(key.substr(0, end)) + "...";
    }

    std::vector<std::string> shown_;
    std::set<std::string> seen_;
    std::size_t more_ = 0;
};

// One piece of a line. continuation: the piece is the rest of an over-long line.
void HandlePiece(AppCore& app, std::string_view piece, bool continuation, BadKeys& bad) {
    // The piece is C text: it ends at a NUL byte.
    piece = piece.substr(0, piece.find('\0'));
    if (piece.empty()) return;
    unsigned char first = static_cast<unsigned char>(piece.front());
    if (first == ';' || first <= 0x20 || first >= 0x80) return;

    std::size_t keyStart = piece.find_first_not_of('=');
    if (keyStart == std::string_view::npos) {
        // Nothing but '=' characters: no key at all.
        bad.Add({});
        return;
    }
    std::size_t equals = piece.find('=', keyStart);
    std::string_view key = piece.substr(
        keyStart, equals == std::string_view::npos ? std::string_view::npos : equals - keyStart);
    std::string_view value;
    if (equals != std::string_view::npos) {
        value = piece.substr(equals + 1);
        value = value.substr(0, value.find_first_of("\r\n"));
    }
    const SettingDefinition* def = FindSetting(key);
    if (!def) {
        // A key=value line with a key of no setting is most likely a typing error ("LogLimt=",
        // "LogLimit =") that the user wants to hear about. Lines without '=' and the rest of an
        // over-long line are not key=value lines the user wrote and stay silent.
        if (equals != std::string_view::npos && !continuation) bad.Add(key);
        return;
    }
    Store(app, *def, value, !value.empty());
}

std::string FormatValue(AppCore& app, const SettingDefinition& def) {
    SettingField field = def.field(app);
    char number[16];
    switch (def.form) {
        case SettingForm::Text:
            return *std::get<std::string*>(field);
        case SettingForm::Flag:
            return *std::get<std::int32_t*>(field) != 0 ? "1" : "0";
        case SettingForm::Decimal:
            std::snprintf(number, sizeof number, "%d", int{*std::get<std::int32_t*>(field)});
            return number;
        case SettingForm::Hexadecimal:
            std::snprintf(number, sizeof number, "%08X",
                          unsigned{*std::get<std::uint32_t*>(field)});
            return number;
    }
    return {};
}

}  // namespace

int AppCore::ReadSettings() {
    const FileContents file = CurrentOs().ReadRegularFile(settingsPath, kSettingsFileLimit);
    refusedSettingsPath.clear();
    if (file.status == ReadStatus::Missing) return -1;  // a first run: no message
    if (file.status != ReadStatus::Read) {
        refusedSettingsPath = settingsPath;
        // Something of that name that is no settings file (a folder, a FIFO, /dev/zero, a file
        // of megabytes) or cannot be read: said once, and start-up goes the first-run way.
        static const std::string kCannotRead = Sjis("INIﾌｧｲﾙ [%s] を読み込めません.");
        std::string text = MessageWithArgument(kCannotRead, settingsPath) + "\n";
        if (file.status == ReadStatus::NotRegular) {
            text += Sjis("ﾌｧｲﾙではありません.");
        } else if (file.status == ReadStatus::TooLarge) {
            text += Sjis("1MBを超えています.");
        } else {
            text += file.errorText;
        }
        ShowMessage(text);
        return -1;
    }
    const std::string& bytes = file.bytes;
    // Text mode: CR LF arrives as a line feed; a lone CR stays.
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    BadKeys bad;
    std::string_view rest = text;
    bool continuation = false;
    while (!rest.empty()) {
        std::size_t length = std::min(rest.size(), kPieceBytes);
        std::size_t lineFeed = rest.substr(0, length).find('\n');
        if (lineFeed != std::string_view::npos) length = lineFeed + 1;
        std::string_view piece = rest.substr(0, length);
        rest.remove_prefix(length);
        HandlePiece(*this, piece, continuation, bad);
        continuation = piece.back() != '\n';
    }
    bad.Show();
    return 0;
}

int AppCore::WriteSettings() {
    // What was refused (a file of megabytes, say) may be anything of the user's: asked first.
    if (!refusedSettingsPath.empty() && refusedSettingsPath == settingsPath) {
        static const std::string kReplace = Sjis(
            "INIﾌｧｲﾙ [%s] は読み込めなかったﾌｧｲﾙです.\n設定で置き換えますか?\n"
            "(いいえ: ﾌｧｲﾙはそのままにして, 設定は保存せずに使います.)");
        PromptRequest question;
        question.text = MessageWithArgument(kReplace, settingsPath);
        question.caption = std::string(kProgramTitle);
        question.buttons = PromptButtons::YesNo;
        question.icon = PromptIcon::Warning;
        question.defaultAnswer = PromptAnswer::No;
        if (ShowPrompt(question) != PromptAnswer::Yes) return 0;
    }
    // Written beside the file and put in its place at the end: a full disk halfway leaves the
    // settings that were there, not a cut file.
    // A new file (the first run's) is the user's alone, as the folders made for it; an existing
    // one keeps the mode its user gave it.
    const bool isNew = CurrentOs().Stat(settingsPath).kind == PathKind::Missing;
    std::unique_ptr<TextFileWriter> writer =
        settingsPath.empty() ? nullptr
                             : OpenTextFile(settingsPath, OpenMode::Replace, /*ownerOnly=*/isNew);
    if (writer) {
        for (const SettingDefinition& def : SettingsTable()) {
            std::string line(def.key);
            line += '=';
            line += FormatValue(*this, def);
            writer->WriteLine(line);
        }
        writer->Flush();
    }
    if (!writer || !writer->Commit()) {
        static const std::string kCannotWrite = Sjis("INIﾌｧｲﾙ [%s] に書き込みできません.");
        ShowMessage(MessageWithArgument(kCannotWrite, settingsPath));
        return -1;
    }
    if (refusedSettingsPath == settingsPath) refusedSettingsPath.clear();  // ours now
    return 0;
}
