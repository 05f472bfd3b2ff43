#pragma once
// AppCore: the plain part of the application object. It holds the settings model (the
// settings with their defaults), the run-time values that all trace windows share, the settings
// file (ReadSettings, WriteSettings) and the log folders (CheckFolder, GetLogFolder). The Qt
// application object builds on it. One instance lives for the process and is reachable through
// Current(); tests construct their own. UI thread only, no locks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/app/settings_bits.h"

class Browser;

class AppCore {
public:
    // Sets every setting to its default (LogRootDir: the current folder from the OS port),
    // CloseSync to 1 and clickTraceEnabled to 0, and makes this instance the current one.
    AppCore();
    virtual ~AppCore();
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    // The live instance; the program holds one from start to exit. Aborts when there is none.
    static AppCore& Current();
    static bool HasCurrent();

    // Every setting back to its default (the table in core/app/settings_table.h).
    void ResetSettingsToDefaults();

    // Seconds of life given to cookies that the user edited, from CookieExpireD/H/M; an index
    // outside its table counts as 0, and when all three parts are 0 the life is one minute.
    std::int32_t CookieLifetimeSeconds() const;

    // Tells the browser factory whether BeforeNavigate2 may stop requests: only a break before
    // sending does. Called whenever BreakPoints is set for good.
    void ApplyRequestHolding() const;
    // Tells the browser factory whether a click may be held in its page: only a break on a click
    // does, with click tracing on (the trace-content dialog's click item, in clickTraceEnabled
    // and TraceDescriptions). Called whenever BreakPoints or click tracing is set for good.
    void ApplyClickHolding() const;

    // Settings file at settingsPath. ReadSettings: 0 when the file was read (keys of no setting
    // said in one message at the end), -1 when there is none (no message) or when what is there
    // is no settings file or cannot be read: not a regular file, above kSettingsFileLimit, a read
    // error (one message). WriteSettings: 0 when written, -1 after the message
    // "INIﾌｧｲﾙ [%s] に書き込みできません." when it cannot be opened or written. A file that
    // ReadSettings refused (refusedSettingsPath) is the user's, not a settings file of ours: it is
    // replaced only when the user says so when asked; otherwise WriteSettings leaves it and
    // returns 0, and the settings are used unsaved.
    static constexpr std::size_t kSettingsFileLimit = 1024 * 1024;
    int ReadSettings();
    int WriteSettings();

    // 1: an existing folder this user can create files in and enter; 2: a folder without that
    // access; 0: nothing of that name; -10: exists but is not a folder. Only 1 is usable.
    static int CheckFolder(const std::string& path);

    // The log folder of this run: LogRootDir, or with LogSubDir its subfolder named by the local
    // time of the first use ("%Y%m%d_%H%M%S"), made when missing. 0 with the folder; -1 when the
    // root is not usable, -2 when the subfolder cannot be made, each after its message. folder is
    // emptied first and set only on success. forFile names the file that wants the folder (its
    // messages are that file's: one file's message is not shown twice at once).
    int GetLogFolder(std::string& folder, std::string_view forFile = {});

    // Run-time values.
    std::shared_ptr<Browser> firstBrowser;  // first browser of the run; released at exit
    std::shared_ptr<Browser> lastBrowser;   // browser of the latest trace-window creation
    std::int32_t windowCounter = 0;         // trace windows created so far; only grows
    std::string runFolderName;              // this run's log subfolder name; made once, lazily
    std::string settingsPath;               // full path of the settings file in use
    std::string refusedSettingsPath;        // the file there that ReadSettings refused, if any

    // Settings (CloseSync is the process-wide flag of core/app/process_flags.h). Texts are CP932.
    std::uint32_t TraceDescriptions = trace_bits::kDefault;
    std::uint32_t BreakPoints = break_bits::kDefault;
    std::int32_t LogLimit = 2048;
    std::string LogRootDir;
    std::int32_t TraceMode = 0;
    std::int32_t TraceCloseNoSave = 1;
    std::string TraceAutoLog;  // kept and written back; nothing uses it
    std::int32_t ResultMode = 0;
    std::int32_t ResultCloseNoSave = 1;
    std::string ResultFileName;
    std::int32_t LogSubDir = 1;
    std::int32_t CookieExpireD = 0;
    std::int32_t CookieExpireH = 1;
    std::int32_t CookieExpireM = 0;
    std::int32_t DecodeFlag = 1;
};

// The path of a file in a folder: folder, '/', name; no '/' when the folder already ends in a
// separator ('/' or a '\' that is a character of its own, not the trail byte of a CP932
// double-byte character). An empty folder gives the name alone.
std::string JoinPath(std::string_view folder, std::string_view name);
