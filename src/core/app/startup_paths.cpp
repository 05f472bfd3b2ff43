#include "core/app/startup_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/app/command_line.h"
#include "core/app/message_text.h"
#include "core/codec/cp932.h"
#include "core/platform/os_path.h"

namespace {

namespace fs = std::filesystem;

fs::path AsPath(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string AsUtf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// Absolute and normalised, relative names taken from the folder; no trailing '/' but for "/".
std::string Absolute(const std::string& folder, const std::string& name) {
    fs::path path = AsPath(name);
    if (!IsAbsolute(name) && !folder.empty()) path = AsPath(folder) / path;
    std::string text = AsUtf8(path.lexically_normal());
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// An XDG base folder: the variable when it holds an absolute path (a relative one is to be
// ignored), else the default below the home folder; empty when there is neither.
std::string XdgBase(const std::string& variable, const std::string& home, const char* below) {
    if (IsAbsolute(variable)) return Absolute({}, variable);
    if (!IsAbsolute(home)) return {};
    return Absolute(home, below);
}

// A path the run may use, with what a message calls it and the path the message shows.
struct Candidate {
    std::string path;   // UTF-8
    std::string what;   // CP932, for the message
    std::string shown;  // UTF-8, the path that the message names
    bool xdg = false;   // one of the XDG folders: made on a first run
};

struct Choice {
    std::string path;  // CP932, empty when none could be held
    const Candidate* chosen = nullptr;
    std::optional<PathNotice> notice;
};

// The first candidate that CP932 can hold. When the first cannot, the notice names it and the
// path taken instead (usedInstead with the path), or what the user must do (noneLeft).
Choice Choose(const std::vector<Candidate>& candidates, const char* usedInstead,
              const char* noneLeft) {
    Choice choice;
    for (const Candidate& c : candidates) {
        if (c.path.empty()) continue;
        if (std::optional<std::string> held = PathFromOs(c.path)) {
            choice.path = std::move(*held);
            choice.chosen = &c;
            break;
        }
        if (!choice.notice) choice.notice = PathNotice{UnheldPathMessage(c.what, c.shown), {}};
    }
    if (choice.notice) {
        choice.notice->consequence =
            choice.chosen ? MessageWithArgument(Sjis(usedInstead), choice.path) : Sjis(noneLeft);
    }
    return choice;
}

}  // namespace

PathSources PathSourcesOfThisProcess(int argc, const char* const* argv) {
    PathSources sources;
    std::error_code error;
    const fs::path current = fs::current_path(error);
    if (!error) sources.workingFolder = AsUtf8(current);
    const StartOptions options = ReadStartOptions(argc, argv);
    sources.settingsOption = options.settingsFile;
    sources.xdg = options.xdg;
    sources.home = Env("HOME");
    if (sources.home.empty()) {
        // No $HOME (started by a service, say): the user's home from the password database.
        char buffer[4096];
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
            found->pw_dir)
            sources.home = found->pw_dir;
    }
    sources.configHome = Env("XDG_CONFIG_HOME");
    sources.dataHome = Env("XDG_DATA_HOME");
    return sources;
}

StartupPaths ResolveStartupPaths(const PathSources& s) {
    const std::string ini(kDefaultSettingsFile);
    const std::string workingWhat = Sjis("作業ﾌｫﾙﾀﾞ");
    const std::string iniWhat = Sjis("INIﾌｧｲﾙ");

    const std::string configBase = XdgBase(s.configHome, s.home, ".config");
    const std::string dataBase = XdgBase(s.dataHome, s.home, ".local/share");
    const Candidate xdgSettings{configBase.empty() ? "" : configBase + "/quorvix/" + ini, iniWhat,
                                configBase.empty() ? "" : configBase + "/quorvix/" + ini, true};
    const Candidate xdgLogs{dataBase.empty() ? "" : dataBase + "/quorvix/logs", Sjis("ﾛｸﾞﾃﾞｨﾚｸﾄﾘ"),
                            dataBase.empty() ? "" : dataBase + "/quorvix/logs", true};
    const Candidate workingSettings{s.workingFolder.empty() ? "" : Absolute(s.workingFolder, ini),
                                    workingWhat, s.workingFolder};
    const Candidate workingLogs{s.workingFolder, workingWhat, s.workingFolder};

    // The settings file: "-p" (an empty value is no choice), else the default of the way the
    // program was started; the XDG file is the fallback of a terminal's start.
    // A file that "-p" names is the only one: when CP932 cannot hold it, no other file is read
    // or written in its place (the user names one in the first-run dialog).
    std::vector<Candidate> settings;
    if (s.settingsOption && !s.settingsOption->empty()) {
        const std::string named = Absolute(s.workingFolder, *s.settingsOption);
        settings.push_back({named, iniWhat, named});
    } else {
        if (!s.xdg) settings.push_back(workingSettings);
        settings.push_back(xdgSettings);
    }
    // The log root of a first run, likewise.
    std::vector<Candidate> logs;
    if (!s.xdg) logs.push_back(workingLogs);
    logs.push_back(xdgLogs);

    StartupPaths paths;
    Choice settingsChoice =
        Choose(settings, "設定ﾌｧｲﾙは[%s]を使います.", "設定保存ﾌｧｲﾙを環境設定で指定して下さい.");
    Choice logChoice = Choose(logs, "ﾛｸﾞﾃﾞｨﾚｸﾄﾘのﾙｰﾄは[%s]を使います.",
                              "ﾛｸﾞﾃﾞｨﾚｸﾄﾘのﾙｰﾄを環境設定で指定して下さい.");
    paths.settingsPath = std::move(settingsChoice.path);
    paths.settingsNotice = std::move(settingsChoice.notice);
    paths.logRoot = std::move(logChoice.path);
    paths.logRootNotice = std::move(logChoice.notice);
    if (settingsChoice.chosen && settingsChoice.chosen->xdg)
        paths.firstRunFolders.push_back(AsUtf8(AsPath(settingsChoice.chosen->path).parent_path()));
    if (logChoice.chosen && logChoice.chosen->xdg) paths.firstRunFolders.push_back(xdgLogs.path);
    return paths;
}

std::vector<std::string> StartupMessages(const StartupPaths& paths, bool firstRun) {
    std::vector<std::string> messages;
    const PathNotice* settings = paths.settingsNotice ? &*paths.settingsNotice : nullptr;
    const PathNotice* logs = firstRun && paths.logRootNotice ? &*paths.logRootNotice : nullptr;
    if (settings && logs && settings->headline == logs->headline) {
        messages.push_back(settings->headline + "\n" + settings->consequence + "\n" +
                           logs->consequence);
        return messages;
    }
    for (const PathNotice* notice : {settings, logs}) {
        if (notice) messages.push_back(notice->headline + "\n" + notice->consequence);
    }
    return messages;
}
