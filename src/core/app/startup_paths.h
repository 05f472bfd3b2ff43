#pragma once
// Where a run keeps its settings file and, on a first run, its log root. Started from a terminal,
// the program keeps the working folder: "Quorvix.ini" there, and the folder itself as the log
// root. The desktop launcher passes "-xdg" and gets the user's XDG folders instead:
// $XDG_CONFIG_HOME/quorvix/Quorvix.ini (default ~/.config) and $XDG_DATA_HOME/quorvix/logs
// (default ~/.local/share). "-p" names the settings file either way. A path that CP932 cannot hold
// is passed over for the next one that it can, with a message that names it; but a file that
// "-p" names has no stand-in (no file is read or written that the user did not name). Plain, no Qt;
// UI thread only.

#include <optional>
#include <string>
#include <vector>

// What the choice starts from, as the OS gives it (UTF-8).
struct PathSources {
    std::string workingFolder;                  // absolute; empty when unknown
    std::optional<std::string> settingsOption;  // the value of "-p"
    bool xdg = false;                           // "-xdg" on the command line
    std::string home;                           // $HOME, else the user's home from the system
    std::string configHome;                     // $XDG_CONFIG_HOME
    std::string dataHome;                       // $XDG_DATA_HOME
};

// The sources of this process: its working folder, its command line, its environment.
PathSources PathSourcesOfThisProcess(int argc, const char* const* argv);

// One message about a path that could not be used: what and why, then what is done instead.
struct PathNotice {
    std::string headline;  // CP932: "作業ﾌｫﾙﾀﾞ[...]にShift-JISで表せない文字があります."
    std::string consequence;  // CP932: the path used instead, or what the user must do
};

struct StartupPaths {
    std::string settingsPath;  // CP932, absolute; empty when no path could be held
    std::string logRoot;       // CP932, the LogRootDir of a first run; empty likewise
    // UTF-8: the XDG folders chosen above, made owner-only before a first run's settings dialog.
    std::vector<std::string> firstRunFolders;
    std::optional<PathNotice> settingsNotice;  // told at every start
    std::optional<PathNotice> logRootNotice;   // told on a first run only
};

StartupPaths ResolveStartupPaths(const PathSources& sources);

// The messages to show at this start (CP932): the settings notice; on a first run the log root's
// too, in the same message when both have the same cause.
std::vector<std::string> StartupMessages(const StartupPaths& paths, bool firstRun);
