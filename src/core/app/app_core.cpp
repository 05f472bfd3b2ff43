#include "core/app/app_core.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/app/message_text.h"
#include "core/app/process_flags.h"
#include "core/app/settings_table.h"
#include "core/codec/cp932.h"
#include "core/platform/browser.h"
#include "core/platform/os.h"
#include "core/platform/prompt.h"

namespace {

// Live instances in construction order; the newest is the current one. A list rather than a
// saved predecessor, so that instances may end in any order.
std::vector<AppCore*>& LiveInstances() {
    static std::vector<AppCore*> live;
    return live;
}

// Lifetime parts by index; an index outside a table counts as 0.
constexpr std::array<std::int32_t, 11> kCookieDays{0, 1, 2, 3, 7, 14, 30, 60, 90, 180, 365};
constexpr std::array<std::int32_t, 8> kCookieHours{0, 1, 2, 3, 4, 5, 6, 12};
constexpr std::array<std::int32_t, 11> kCookieMinutes{0, 1, 2, 3, 4, 5, 10, 15, 20, 30, 45};

template <std::size_t N>
std::int32_t Pick(const std::array<std::int32_t, N>& table, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= N) return 0;
    return table[static_cast<std::size_t>(index)];
}

bool EndsWithSeparator(std::string_view folder) {
    if (folder.empty()) return false;
    if (folder.back() == '/') return true;  // never a trail byte
    if (folder.back() != '\\') return false;
    // A '\' may be the trail byte of a double-byte character (e.g. the last byte of 表); only a
    // '\' that is a character of its own is a separator. Walk the characters to find out.
    std::size_t i = 0;
    std::size_t lastStart = 0;
    while (i < folder.size()) {
        lastStart = i;
        i += IsCp932Lead(static_cast<unsigned char>(folder[i])) ? 2 : 1;
    }
    return lastStart == folder.size() - 1;
}

}  // namespace

AppCore::AppCore() {
    ResetSettingsToDefaults();
    clickTraceEnabled = 0;
    LiveInstances().push_back(this);
}

AppCore::~AppCore() { std::erase(LiveInstances(), this); }

AppCore& AppCore::Current() {
    if (LiveInstances().empty()) {
        std::fputs("AppCore::Current() called with no application object\n", stderr);
        std::abort();
    }
    return *LiveInstances().back();
}

bool AppCore::HasCurrent() { return !LiveInstances().empty(); }

void AppCore::ResetSettingsToDefaults() {
    for (const SettingDefinition& d : SettingsTable()) {
        SettingField field = d.field(*this);
        if (auto* text = std::get_if<std::string*>(&field)) {
            **text = d.defaultIsWorkingFolder ? CurrentOs().CurrentDirectory()
                                              : Utf8ToCp932(d.defaultText);
        } else if (auto* number = std::get_if<std::int32_t*>(&field)) {
            **number = static_cast<std::int32_t>(d.defaultNumber);
        } else {
            *std::get<std::uint32_t*>(field) = static_cast<std::uint32_t>(d.defaultNumber);
        }
    }
}

void AppCore::ApplyRequestHolding() const {
    CurrentBrowserFactory().SetRequestHolding((BreakPoints & break_bits::kBeforeSend) != 0);
}

void AppCore::ApplyClickHolding() const {
    CurrentBrowserFactory().SetClickHolding((BreakPoints & break_bits::kOnClick) != 0 &&
                                            (TraceDescriptions & trace_bits::kClickEvents) != 0 &&
                                            clickTraceEnabled != 0);
}

std::int32_t AppCore::CookieLifetimeSeconds() const {
    std::int32_t days = Pick(kCookieDays, CookieExpireD);
    std::int32_t hours = Pick(kCookieHours, CookieExpireH);
    std::int32_t minutes = Pick(kCookieMinutes, CookieExpireM);
    if (days == 0 && hours == 0 && minutes == 0) minutes = 1;
    return minutes * 60 + hours * 3600 + days * 86400;
}

int AppCore::CheckFolder(const std::string& path) {
    PathStatus status = CurrentOs().Stat(path);
    switch (status.kind) {
        case PathKind::Missing:
            return 0;
        case PathKind::Other:
            return -10;
        case PathKind::Directory:
            return status.writable ? 1 : 2;
    }
    return 0;
}

namespace {

// The run folder's name below root: the start's own when no folder of that name is there yet,
// else the first free "NAME_2", "NAME_3"... Another run started in the same second has made
// that folder, and two processes appending to one Mirelo00.txt interleave their traces. mkdir
// claims a name at once, so two runs never take the same one. A name that cannot be made for
// another reason stays the start's, and the caller reports it.
std::string ClaimRunFolder(const std::string& root, const std::string& name) {
    Os& os = CurrentOs();
    for (int n = 1; n <= 100; ++n) {
        const std::string candidate = n == 1 ? name : name + "_" + std::to_string(n);
        const std::string path = JoinPath(root, candidate);
        const PathKind kind = os.Stat(path).kind;
        if (kind == PathKind::Missing) {
            if (os.MakeDirectory(path) || os.Stat(path).kind == PathKind::Missing) return candidate;
            continue;  // made by another run in between
        }
        // Something else of the start's own name is no run's folder: said as before.
        if (n == 1 && kind != PathKind::Directory) return name;
    }
    return name;
}

}  // namespace

int AppCore::GetLogFolder(std::string& folder, std::string_view forFile) {
    folder.clear();
    std::string path = LogRootDir;
    if (CheckFolder(path) != 1) {
        static const std::string kMissing = Sjis("ﾛｸﾞﾃﾞｨﾚｸﾄﾘ[%s]が存在しません.");
        ShowMessageFor(forFile, MessageWithArgument(kMissing, path));
        return -1;
    }
    if (LogSubDir != 0) {
        if (runFolderName.empty()) {
            LocalDateTime now = CurrentOs().LocalNow();
            char name[32];
            std::snprintf(name, sizeof name, "%04u%02u%02u_%02u%02u%02u", unsigned{now.year},
                          unsigned{now.month}, unsigned{now.day}, unsigned{now.hour},
                          unsigned{now.minute}, unsigned{now.second});
            runFolderName = ClaimRunFolder(path, name);
        }
        path = JoinPath(path, runFolderName);
        if (CheckFolder(path) != 1) {
            CurrentOs().MakeDirectory(path);
            if (CheckFolder(path) != 1) {
                static const std::string kCannotMake = Sjis("ﾛｸﾞﾃﾞｨﾚｸﾄﾘ[%s]が作成できません.");
                ShowMessageFor(forFile, MessageWithArgument(kCannotMake, path));
                return -2;
            }
        }
    }
    folder = std::move(path);
    return 0;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!folder.empty() && !EndsWithSeparator(folder)) path += '/';
    path += name;
    return path;
}
