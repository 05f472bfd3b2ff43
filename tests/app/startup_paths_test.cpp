// Where a run keeps its settings and first logs: the working folder from a terminal, the XDG
// folders for the launcher's "-xdg", "-p" either way, and paths that CP932 cannot hold passed over
// with a message that names them.
#include "core/app/startup_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "case_name.h"
#include "core/codec/cp932.h"
#include "core/platform/posix_os.h"

namespace {

// Feeds made-up startup sources to ResolveStartupPaths and checks the settings path, log root,
// first-run folders and messages that come back. Small builders imitate a terminal or a launcher,
// a table pairs their results with expectations, and a parameterized test runs the rows. One
// resolved result goes to StartupMessages twice, for an ordinary start and for a first run.
// Settings path, log root and messages arrive in CP932 and are turned into UTF-8 before
// comparison. A separate test works on the real file system and checks the modes of the folders
// that MakeOwnerOnlyFolders creates.
struct Case {
    const char* name;
    PathSources sources;
    std::string settings;  // UTF-8
    std::string logRoot;   // UTF-8
    // Compared byte for byte, without the conversion the other fields get; the rows hold ASCII
    // paths here, where the encoding makes no difference.
    std::vector<std::string> firstRunFolders;
    std::vector<std::string> messagesAtStart;     // UTF-8
    // Can hold more than the list before it: with an unheld working folder and a held -p, an
    // ordinary start is silent and the first run tells of the log root.
    std::vector<std::string> messagesOnFirstRun;  // UTF-8
};

// No p means no -p at all, while an empty one is a -p without a value; the table expects both to
// end at the working folder's file. The home folder is filled in because an unheld working folder
// falls back to the XDG folders below it.
PathSources Terminal(std::string folder, std::optional<std::string> p = std::nullopt) {
    PathSources s;
    s.workingFolder = std::move(folder);
    s.settingsOption = std::move(p);
    s.home = "/home/u";
    return s;
}

// A config or data left empty leads to the defaults below home, .config and .local/share. The
// working folder is "/", so a path wrongly built from it would show up in the results.
PathSources Launcher(std::string home, std::string config = {}, std::string data = {}) {
    PathSources s;
    s.workingFolder = "/";
    s.xdg = true;
    s.home = std::move(home);
    s.configHome = std::move(config);
    s.dataHome = std::move(data);
    return s;
}

PathSources With(PathSources s, std::optional<std::string> p) {
    s.settingsOption = std::move(p);
    return s;
}

// These strings must stay above kCases: objects at namespace scope in one file are initialized in
// the order they are defined, and the rows copy them.
const std::string kXdgIni = "/home/u/.config/quorvix/Quorvix.ini";
const std::string kXdgLogs = "/home/u/.local/share/quorvix/logs";
// U+00E9 has no CP932 code and the message itself is CP932, so the character is spelled out:
// /w/josé is named as /w/jos<U+00E9>.
const std::string kUnheldWork = "作業ﾌｫﾙﾀﾞ[/w/jos<U+00E9>]にShift-JISで表せない文字があります.";

const Case kCases[] = {
    {"terminal: the working folder",
     Terminal("/w/proj"),
     "/w/proj/Quorvix.ini",
     "/w/proj",
     {},
     {},
     {}},
    {"terminal: -p relative to the working folder",
     Terminal("/w/proj", "sub/../my.ini"),
     "/w/proj/my.ini",
     "/w/proj",
     {},
     {},
     {}},
    {"terminal: -p absolute",
     Terminal("/w/proj", "/etc/q.ini"),
     "/etc/q.ini",
     "/w/proj",
     {},
     {},
     {}},
    {"terminal: an empty -p is no choice",
     Terminal("/w/proj", ""),
     "/w/proj/Quorvix.ini",
     "/w/proj",
     {},
     {},
     {}},
    {"terminal: a Japanese working folder is held",
     Terminal("/w/日本語"),
     "/w/日本語/Quorvix.ini",
     "/w/日本語",
     {},
     {},
     {}},
    {"terminal: an unheld working folder falls back to the XDG folders",
     Terminal("/w/josé"),
     kXdgIni,
     kXdgLogs,
     {"/home/u/.config/quorvix", kXdgLogs},
     {kUnheldWork + "\n設定ﾌｧｲﾙは[" + kXdgIni + "]を使います."},
     {kUnheldWork + "\n設定ﾌｧｲﾙは[" + kXdgIni + "]を使います.\nﾛｸﾞﾃﾞｨﾚｸﾄﾘのﾙｰﾄは[" + kXdgLogs +
      "]を使います."}},
    {"terminal: an unheld working folder with a held -p tells of the log root on a first run",
     Terminal("/w/josé", "/etc/q.ini"),
     "/etc/q.ini",
     kXdgLogs,
     {kXdgLogs},
     {},
     {kUnheldWork + "\nﾛｸﾞﾃﾞｨﾚｸﾄﾘのﾙｰﾄは[" + kXdgLogs + "]を使います."}},
    // The working folder's file was read and written in its place, though the user named another.
    {"terminal: an unheld -p value has no stand-in",
     Terminal("/w/proj", "/w/é.ini"),
     "",
     "/w/proj",
     {},
     {"INIﾌｧｲﾙ[/w/<U+00E9>.ini]にShift-JISで表せない文字があります.\n設定保存ﾌｧｲﾙを環境設定で"
      "指定して下さい."},
     {"INIﾌｧｲﾙ[/w/<U+00E9>.ini]にShift-JISで表せない文字があります.\n設定保存ﾌｧｲﾙを環境設定で"
      "指定して下さい."}},
    {"terminal: a relative -p in an unheld working folder names the whole path",
     Terminal("/w/josé", "my.ini"),
     "",
     kXdgLogs,
     {kXdgLogs},
     {"INIﾌｧｲﾙ[/w/jos<U+00E9>/my.ini]にShift-JISで表せない文字があります.\n設定保存ﾌｧｲﾙを環境設定"
      "で指定して下さい."},
     {"INIﾌｧｲﾙ[/w/jos<U+00E9>/my.ini]にShift-JISで表せない文字があります.\n設定保存ﾌｧｲﾙを環境設定"
      "で指定して下さい.",
      kUnheldWork + "\nﾛｸﾞﾃﾞｨﾚｸﾄﾘのﾙｰﾄは[" + kXdgLogs + "]を使います."}},
    {"launcher: an unheld -p value has no stand-in either",
     With(Launcher("/home/u"), "/w/é.ini"),
     "",
     kXdgLogs,
     {kXdgLogs},
     {"INIﾌｧｲﾙ[/w/<U+00E9>.ini]にShift-JISで表せない文字があります.\n設定保存ﾌｧｲﾙを環境設定で"
      "指定して下さい."},
     {"INIﾌｧｲﾙ[/w/<U+00E9>.ini]にShift-JISで表せない文字があります.\n設定保存ﾌｧｲﾙを環境設定で"
      "指定して下さい."}},
    {"launcher: the XDG defaults below the home folder",
     Launcher("/home/u"),
     kXdgIni,
     kXdgLogs,
     {"/home/u/.config/quorvix", kXdgLogs},
     {},
     {}},
    {"launcher: the XDG variables",
     Launcher("/home/u", "/cfg/", "/data"),
     "/cfg/quorvix/Quorvix.ini",
     "/data/quorvix/logs",
     {"/cfg/quorvix", "/data/quorvix/logs"},
     {},
     {}},
    {"launcher: relative XDG variables are ignored",
     Launcher("/home/u", "cfg", "data"),
     kXdgIni,
     kXdgLogs,
     {"/home/u/.config/quorvix", kXdgLogs},
     {},
     {}},
    {"launcher: -p wins over the XDG file",
     With(Launcher("/home/u"), "/etc/q.ini"),
     "/etc/q.ini",
     kXdgLogs,
     {kXdgLogs},
     {},
     {}},
    {"launcher: held XDG variables below an unheld home",
     Launcher("/home/josé", "/cfg", "/data"),
     "/cfg/quorvix/Quorvix.ini",
     "/data/quorvix/logs",
     {"/cfg/quorvix", "/data/quorvix/logs"},
     {},
     {}},
    {"launcher: an unheld home leaves the choice to the user",
     Launcher("/home/josé"),
     "",
     "",
     {},
     {"INIﾌｧｲﾙ[/home/jos<U+00E9>/.config/quorvix/Quorvix.ini]にShift-JISで表せない文字があり"
      "ます.\n設定保存ﾌｧｲﾙを環境設定で指定して下さい."},
     {"INIﾌｧｲﾙ[/home/jos<U+00E9>/.config/quorvix/Quorvix.ini]にShift-JISで表せない文字があり"
      "ます.\n設定保存ﾌｧｲﾙを環境設定で指定して下さい.",
      "ﾛｸﾞﾃﾞｨﾚｸﾄﾘ[/home/jos<U+00E9>/.local/share/quorvix/logs]にShift-JISで表せない文字があり"
      "ます.\nﾛｸﾞﾃﾞｨﾚｸﾄﾘのﾙｰﾄを環境設定で指定して下さい."}},
};

std::vector<std::string> InUtf8(const std::vector<std::string>& cp932) {
    std::vector<std::string> out;
    for (const std::string& text : cp932) out.push_back(Cp932ToUtf8(text));
    return out;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class StartupPathsTest : public ::testing::TestWithParam<Case> {};

TEST_P(StartupPathsTest, ChoosesHeldPathsAndSaysWhichWerePassedOver) {
    const Case& c = GetParam();
    const StartupPaths paths = ResolveStartupPaths(c.sources);
    EXPECT_EQ(Cp932ToUtf8(paths.settingsPath), c.settings);
    EXPECT_EQ(Cp932ToUtf8(paths.logRoot), c.logRoot);
    EXPECT_EQ(paths.firstRunFolders, c.firstRunFolders);
    // The lists are compared whole, so the number and order of the messages count too.
    EXPECT_EQ(InUtf8(StartupMessages(paths, false)), c.messagesAtStart);
    EXPECT_EQ(InUtf8(StartupMessages(paths, true)), c.messagesOnFirstRun);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupPathsTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return CaseName(param.param.name); });

TEST(MakeOwnerOnlyFolders, MakesTheMissingLevelsForThisUserAlone) {
    namespace fs = std::filesystem;
    // The process id keeps two test processes that run at once out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("quorvix-xdg-" + std::to_string(::getpid()));
    // A failed ASSERT leaves the test before its last cleanup, so a folder from an earlier process
    // with the same id may still be there.
    fs::remove_all(root);
    fs::create_directories(root);
    ::chmod(root.c_str(), 0755);
    const fs::path target = root / "share" / "quorvix" / "logs";
    ASSERT_TRUE(MakeOwnerOnlyFolders(target.string()));
    ASSERT_TRUE(MakeOwnerOnlyFolders(target.string()));  // already there
    for (const fs::path& level : {root / "share", root / "share" / "quorvix", target}) {
        struct stat st {};
        ASSERT_EQ(::stat(level.c_str(), &st), 0) << level;
        // A umask of 022 would turn a plain 0777 into 0755, so 0700 shows that the mode is asked
        // for at each new level, not just at the last.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << level;
    }
    struct stat st {};
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);  // a level that was there is left as it is
    // A file in the way.
    std::FILE* file = std::fopen((root / "file").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // A regular file stands where a folder is needed, so no level can be made below it.
    EXPECT_FALSE(MakeOwnerOnlyFolders((root / "file" / "logs").string()));
    EXPECT_FALSE(MakeOwnerOnlyFolders("relative/logs"));
    fs::remove_all(root);
}

}  // namespace
