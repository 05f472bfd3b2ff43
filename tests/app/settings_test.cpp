// The settings model and the settings file: defaults, the file the writer makes, the reader's
// handling of uneven lines, write failures and the cookie lifetime.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/app/app_core.h"
#include "core/app/process_flags.h"
#include "core/app/settings_table.h"
#include "core/codec/cp932.h"
#include "fakes/fake_os.h"
#include "fakes/fake_prompt.h"
#include "fakes/own_tmpfs.h"

namespace {

// Checks the settings from their defaults through saving and reading to the cookie lifetime worked
// out from them. The fixture points settingsPath into the temporary folder of the fake system; a
// test then either puts bytes there and reads them, or saves and looks at the file, the result
// code and the recorded prompts. CloseSync and clickTraceEnabled are process-wide, and
// constructing an application object sets them back to their defaults, so the order of
// construction and checks matters. Failures are staged in the fake or made for real with FIFOs,
// links and a small tmpfs.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes a view with its length, so bytes after a NUL are written too, and opens in binary mode so
// that CR LF reaches the file as given.
void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CloseSync = 0;
        clickTraceEnabled = 1;
        app_ = std::make_unique<AppCore>();
        app_->settingsPath = os_.PathIn("Quorvix.ini");
    }
    // Reads a file of these bytes into a fresh application object.
    int ReadFrom(std::string_view bytes) {
        WriteBytes(app_->settingsPath, bytes);
        return app_->ReadSettings();
    }

    FakeOs os_;
    FakePrompt prompt_;
    std::unique_ptr<AppCore> app_;
};

TEST_F(SettingsTest, ConstructionHoldsTheDefaults) {
    const AppCore& a = *app_;
    EXPECT_EQ(CloseSync, 1);
    EXPECT_EQ(clickTraceEnabled, 0);
    EXPECT_EQ(a.LogLimit, 2048);
    EXPECT_EQ(a.LogRootDir, os_.Root());
    EXPECT_EQ(a.TraceMode, 0);
    EXPECT_EQ(a.TraceCloseNoSave, 1);
    EXPECT_EQ(a.TraceAutoLog, "");
    EXPECT_EQ(a.ResultMode, 0);
    EXPECT_EQ(a.ResultCloseNoSave, 1);
    EXPECT_EQ(a.TraceDescriptions, 0x3Fu);
    EXPECT_EQ(a.BreakPoints, 0x1000u);
    EXPECT_EQ(a.ResultFileName, Sjis("時間計測結果.txt"));
    EXPECT_EQ(a.LogSubDir, 1);
    EXPECT_EQ(a.CookieExpireD, 0);
    EXPECT_EQ(a.CookieExpireH, 1);
    EXPECT_EQ(a.CookieExpireM, 0);
    EXPECT_EQ(a.DecodeFlag, 1);
    EXPECT_EQ(a.windowCounter, 0);
    EXPECT_TRUE(a.runFolderName.empty());
    EXPECT_EQ(a.firstBrowser, nullptr);
    EXPECT_EQ(a.lastBrowser, nullptr);
    EXPECT_EQ(&AppCore::Current(), app_.get());
}

TEST_F(SettingsTest, CurrentFollowsTheLiveInstance) {
    {
        AppCore inner;
        EXPECT_EQ(&AppCore::Current(), &inner);
    }
    EXPECT_EQ(&AppCore::Current(), app_.get());
    // Instances that end out of order leave the newest live one current.
    auto second = std::make_unique<AppCore>();
    auto third = std::make_unique<AppCore>();
    second.reset();
    EXPECT_EQ(&AppCore::Current(), third.get());
    third.reset();
    EXPECT_EQ(&AppCore::Current(), app_.get());
    app_.reset();
    EXPECT_FALSE(AppCore::HasCurrent());
}

TEST_F(SettingsTest, DefaultsFileMatchesTheFixtureByteForByte) {
    ASSERT_EQ(app_->WriteSettings(), 0);
    std::string expected = ReadBytes(QUORVIX_APP_TEST_DATA "/defaults.ini");
    // ReadBytes gives an empty string for a file it cannot open. Without this stop, find would
    // return npos and replace would throw std::out_of_range.
    ASSERT_FALSE(expected.empty());
    std::string placeholder = "@WORKING_FOLDER@";
    // The default log root is the working folder, which a fixed fixture cannot know, so the folder
    // of this run is put in before comparing.
    expected.replace(expected.find(placeholder), placeholder.size(), os_.Root());
    EXPECT_EQ(ReadBytes(app_->settingsPath), expected);
    EXPECT_TRUE(prompt_.Shown().empty());
}

TEST_F(SettingsTest, WrittenSettingsReadBackUnchanged) {
    app_->LogLimit = -7;
    app_->LogRootDir = Sjis("/tmp/ログ 表");  // a space and a trail byte 0x5C
    app_->TraceAutoLog = "a=b";
    app_->TraceDescriptions = 0xFFFFFFFFu;
    app_->BreakPoints = 0;
    app_->ResultFileName = "";
    CloseSync = 0;
    app_->DecodeFlag = 0;
    ASSERT_EQ(app_->WriteSettings(), 0);

    AppCore other;
    other.settingsPath = app_->settingsPath;
    ASSERT_EQ(other.ReadSettings(), 0);
    EXPECT_EQ(other.LogLimit, -7);
    EXPECT_EQ(other.LogRootDir, app_->LogRootDir);
    EXPECT_EQ(other.TraceAutoLog, "a=b");
    EXPECT_EQ(other.TraceDescriptions, 0xFFFFFFFFu);
    EXPECT_EQ(other.BreakPoints, 0u);
    EXPECT_EQ(other.ResultFileName, "");
    EXPECT_EQ(CloseSync, 0);
    EXPECT_EQ(other.DecodeFlag, 0);
}

TEST_F(SettingsTest, FlagsAreWrittenAsZeroOrOne) {
    app_->TraceCloseNoSave = 5;
    app_->LogSubDir = -1;
    ASSERT_EQ(app_->WriteSettings(), 0);
    std::string file = ReadBytes(app_->settingsPath);
    // The line ends on both sides pin a whole line, so 10 or a longer key would not match. This
    // works because neither key is on the first line of the file.
    EXPECT_NE(file.find("\r\nTraceCloseNoSave=1\r\n"), std::string::npos);
    EXPECT_NE(file.find("\r\nLogSubDir=1\r\n"), std::string::npos);
}

// One settings file per row and what a field becomes.
struct ReadCase {
    const char* name;
    std::string file;
    std::string key;       // the setting to look at
    std::string expected;  // its value, as the writer would write it
    int messages = 0;      // "INIﾌｧｲﾙのｷｰ[..]が不正です." shown
};

std::string ValueOf(AppCore& app, const std::string& key) {
    const SettingDefinition* def = FindSetting(key);
    SettingField field = def->field(app);
    if (auto* text = std::get_if<std::string*>(&field)) return **text;
    char buffer[16];
    if (auto* number = std::get_if<std::int32_t*>(&field)) {
        std::snprintf(buffer, sizeof buffer, "%d", int{**number});
    } else {
        std::snprintf(buffer, sizeof buffer, "%08X", unsigned{*std::get<std::uint32_t*>(field)});
    }
    return buffer;
}

// The key with its '=' takes 11 bytes, so the line has 11 + 508 + 81 = 600. The letter changes
// exactly where the value is cut, so a single b in the result would show a cut that came too late.
std::string LongRootLine() { return "LogRootDir=" + std::string(508, 'a') + std::string(81, 'b'); }

// A long line is read in pieces, the first of 519 bytes (11 of key and '=', 508 of value). What
// follows is looked up like a line of its own: LogLimit=3 placed there takes effect, but an
// unknown key there brings no message. A number with no usable digits keeps its old value, whereas
// a flag with a non-empty value that is no number becomes 0. In the NUL row the explicit length 14
// carries the bytes behind the NUL into the string.
const ReadCase kReadCases[] = {
    {"only LogLimit", "LogLimit=100\r\n", "LogLimit", "100"},
    {"others keep defaults", "LogLimit=100\r\n", "CookieExpireH", "1"},
    {"lower-case hex", "TraceDescriptions=3f\r\n", "TraceDescriptions", "0000003F"},
    {"nine hex digits read eight", "TraceDescriptions=000000FFF\r\n", "TraceDescriptions",
     "000000FF"},
    {"no hex digit keeps the value", "TraceDescriptions=xyz\r\n", "TraceDescriptions", "0000003F"},
    {"flag 2 is 1", "CloseSync=0\r\nLogSubDir=2\r\n", "LogSubDir", "1"},
    {"flag yes is 0", "DecodeFlag=yes\r\n", "DecodeFlag", "0"},
    {"negative decimal", "LogLimit=-5\r\n", "LogLimit", "-5"},
    {"digits then letters", "LogLimit=12abc\r\n", "LogLimit", "12"},
    {"leading white space and sign", "LogLimit=  +42\r\n", "LogLimit", "42"},
    {"decimal beyond 32 bits clamps", "LogLimit=99999999999\r\n", "LogLimit", "2147483647"},
    {"comment line", ";LogLimit=5\r\n", "LogLimit", "2048"},
    {"line starting with a space", " LogLimit=5\r\n", "LogLimit", "2048"},
    {"line starting with a byte above 0x7F", "\x83LogLimit=5\r\n", "LogLimit", "2048"},
    {"key ending in a space", "LogLimit = 5\r\n", "LogLimit", "2048", 1},
    {"unknown key", "LogLimt=5\r\n", "LogLimit", "2048", 1},
    {"keys are case sensitive", "loglimit=5\r\n", "LogLimit", "2048", 1},
    {"line without '='", "LogLimit\r\n", "LogLimit", "2048"},
    {"leading '=' skipped", "=LogLimit=5\r\n", "LogLimit", "5"},
    {"value starting with '='", "CloseSync==1\r\n", "CloseSync", "0"},
    {"value keeps spaces and '='", "LogRootDir=C:\\Program Files\\a=b\r\n", "LogRootDir",
     "C:\\Program Files\\a=b"},
    {"empty text value", "ResultFileName=\r\n", "ResultFileName", ""},
    {"numeric key with no value keeps its value", "LogLimit=\r\n", "LogLimit", "2048"},
    {"flag key with no value keeps its value", "DecodeFlag=\r\n", "DecodeFlag", "1"},
    {"last line without line end", "LogLimit=1\r\nDecodeFlag=0", "DecodeFlag", "0"},
    {"LF line ends", "LogLimit=1\nTraceMode=3\n", "TraceMode", "3"},
    {"repeated key: the last wins", "LogLimit=1\r\nLogLimit=2\r\nLogLimit=3\r\n", "LogLimit", "3"},
    {"line order does not matter", "DecodeFlag=0\r\nCloseSync=0\r\n", "DecodeFlag", "0"},
    {"a lone CR ends the value", "LogLimit=7\rjunk\r\n", "LogLimit", "7"},
    {"nothing but '=' without line end", "LogLimit=9\r\n===", "LogLimit", "9", 1},
    {"nothing but '=' with a line end", "===\r\n", "LogLimit", "2048"},
    {"600-byte line: the first 508 value bytes", LongRootLine() + "\r\n", "LogRootDir",
     std::string(508, 'a')},
    {"rest of a long line that begins with a key", LongRootLine().substr(0, 519) + "LogLimit=3\r\n",
     "LogLimit", "3"},
    {"rest of a long line is no bad key", LongRootLine() + "=x\r\n", "LogLimit", "2048"},
    {"bytes after a NUL are not read",
     std::string("LogLimit=5\0"
                 "9\r\n",
                 14),
     "LogLimit", "5"},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadSettingsTest : public SettingsTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadSettingsTest, SetsTheField) {
    const ReadCase& c = GetParam();
    // Rows with an unknown key expect 0 as well: a bad line brings a message but does not make the
    // reading fail.
    ASSERT_EQ(ReadFrom(c.file), 0);
    EXPECT_EQ(ValueOf(*app_, c.key), c.expected);
    EXPECT_EQ(static_cast<int>(prompt_.Shown().size()), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Lines, ReadSettingsTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& param) {
                             std::string name;
                             // A parameter name may hold only letters, digits and underscores, so
                             // "flag 2 is 1" becomes flag_2_is_1. Rows whose names differ only in
                             // punctuation would end up with the same name, which GoogleTest
                             // refuses. The cast is needed because isalnum is undefined for
                             // negative char values.
                             for (char ch : std::string(param.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST_F(SettingsTest, BadKeyMessageNamesTheKey) {
    ASSERT_EQ(ReadFrom("LogLimit =5\r\n"), 0);
    ASSERT_EQ(prompt_.Shown().size(), 1u);
    EXPECT_EQ(prompt_.Shown()[0].text, Sjis("INIﾌｧｲﾙのｷｰ[LogLimit ]が不正です."));
    EXPECT_EQ(prompt_.Shown()[0].caption, "Quorvix");
    EXPECT_EQ(prompt_.Shown()[0].buttons, PromptButtons::Ok);
}

// What is not a settings file is not read: one message saying why, and -1 (start-up then goes
// the first-run way); a FIFO or a device is never opened for reading in a way that could block or
// never end. Nothing of that name is a first run, without a message.
TEST_F(SettingsTest, OnlyARegularFileOfAtMostAMegabyteIsRead) {
    // Nobody ever opens this FIFO for writing, so a plain blocking open for reading would hang the
    // test.
    const std::string fifo = os_.PathIn("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteBytes(os_.PathIn("garbage.ini"), std::string(2 * 1024 * 1024, '\x9F'));
    // The first line is 12 bytes, so the file is exactly 1 MB and the limit itself is still
    // allowed. The filler is semicolons because they start a comment line and so bring no bad-key
    // message.
    WriteBytes(os_.PathIn("exact.ini"), "LogLimit=7\r\n" + std::string(1024 * 1024 - 12, ';'));
    WriteBytes(os_.PathIn("unreadable.ini"), "LogLimit=1\r\n");
    // The file exists and is a regular one, so only the reading itself fails and the message
    // carries the system's reason.
    os_.FailReadFile(os_.PathIn("unreadable.ini"));
    const std::string notAFile = Sjis("ﾌｧｲﾙではありません.");
    struct Case {
        const char* name;
        std::string path;
        int result;
        std::string reason;  // the message's second line; empty: no message
        std::int32_t logLimit;
    } cases[] = {
        {"missing", os_.PathIn("missing.ini"), -1, "", 2048},
        {"a folder", os_.Root(), -1, notAFile, 2048},
        {"a FIFO", fifo, -1, notAFile, 2048},
        {"/dev/zero", "/dev/zero", -1, notAFile, 2048},
        {"2 MB of garbage", os_.PathIn("garbage.ini"), -1, Sjis("1MBを超えています."), 2048},
        {"a read error", os_.PathIn("unreadable.ini"), -1, "Input/output error", 2048},
        {"exactly 1 MB", os_.PathIn("exact.ini"), 0, "", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt_.Clear();
        // The object is shared by the rows, so the default is put back to tell whether this row
        // read anything.
        app_->LogLimit = 2048;
        app_->settingsPath = c.path;
        EXPECT_EQ(app_->ReadSettings(), c.result);
        EXPECT_EQ(app_->LogLimit, c.logLimit);
        if (c.reason.empty()) {
            EXPECT_TRUE(prompt_.Shown().empty());
            continue;
        }
        ASSERT_EQ(prompt_.Shown().size(), 1u);
        EXPECT_EQ(prompt_.Shown()[0].text,
                  Sjis("INIﾌｧｲﾙ [") + c.path + Sjis("] を読み込めません.") + "\n" + c.reason);
    }
    app_->settingsPath = os_.PathIn("Quorvix.ini");
    EXPECT_EQ(ReadFrom(""), 0);  // an empty file is read
}

// A settings file of 2 MB was refused, and confirming the first-run dialog that followed then
// replaced it with sixteen lines. Now the save asks first: No keeps the file (the settings are
// used unsaved, and the next save asks again), Yes replaces it, and it is ours from then on.
TEST_F(SettingsTest, AFileThatWasRefusedIsReplacedOnlyWhenTheUserSaysSo) {
    const std::string big = "LogLimit=7\r\n" + std::string(2 * 1024 * 1024, ';');
    WriteBytes(app_->settingsPath, big);
    ASSERT_EQ(app_->ReadSettings(), -1);
    prompt_.Clear();
    const std::string question = Sjis("INIﾌｧｲﾙ [") + app_->settingsPath +
                                 Sjis(
                                     "] は読み込めなかったﾌｧｲﾙです.\n設定で置き換えますか?\n"
                                     "(いいえ: ﾌｧｲﾙはそのままにして, 設定は保存せずに使います.)");
    for (int save = 0; save < 2; ++save) {
        prompt_.QueueAnswer(PromptAnswer::No);
        EXPECT_EQ(app_->WriteSettings(), 0);
        ASSERT_EQ(prompt_.Shown().size(), 1u);
        EXPECT_EQ(prompt_.Shown()[0].text, question);
        EXPECT_EQ(prompt_.Shown()[0].buttons, PromptButtons::YesNo);
        EXPECT_EQ(prompt_.Shown()[0].defaultAnswer, PromptAnswer::No);
        EXPECT_TRUE(ReadBytes(app_->settingsPath) == big);
        prompt_.Clear();
    }
    // Another path is no question.
    const std::string refused = app_->settingsPath;
    app_->settingsPath = os_.PathIn("other.ini");
    EXPECT_EQ(app_->WriteSettings(), 0);
    EXPECT_TRUE(prompt_.Shown().empty());
    app_->settingsPath = refused;
    prompt_.QueueAnswer(PromptAnswer::Yes);
    EXPECT_EQ(app_->WriteSettings(), 0);
    EXPECT_EQ(prompt_.Shown().size(), 1u);
    EXPECT_EQ(ReadBytes(app_->settingsPath).rfind("CloseSync=", 0), 0u);
    prompt_.Clear();
    EXPECT_EQ(app_->WriteSettings(), 0);
    EXPECT_TRUE(prompt_.Shown().empty());
}

// Keys of no setting are said in one message at the end of the reading: the first ten, each
// once, then how many more there were.
TEST_F(SettingsTest, KeysOfNoSettingAreSaidInOneMessage) {
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "Unknown" + std::to_string(i) + "=1\r\n";
    // The first ten keys are named and the other 20000 - 10 = 19990 only counted.
    std::string tenKeys;
    for (int i = 0; i < 10; ++i) tenKeys += "[Unknown" + std::to_string(i) + "]";
    // With the x that the row adds, the key is 60 + 4 + 1 = 65 bytes. The message keeps the first
    // 64, which end just after 示, and shows "..." for the rest.
    const std::string longKey = std::string(60, 'k') + Sjis("表示");
    struct Case {
        const char* name;
        std::string file;
        std::string keys;  // what stands between "INIﾌｧｲﾙのｷｰ" and "が不正です."
    } cases[] = {
        {"20,000 keys", many + "LogLimit=5\r\n", tenKeys + Sjis("ほか19990個")},
        {"the same key twice", "Bad=1\r\nOther=2\r\nBad=3\r\n", "[Bad][Other]"},
        {"a key of nothing", "===", "[]"},
        // Cut between two characters: 60 bytes and 表 make 62, 示 would make 64 + its second.
        {"a long key", longKey + "x=1\r\n", "[" + std::string(60, 'k') + Sjis("表示") + "...]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt_.Clear();
        ASSERT_EQ(ReadFrom(c.file), 0);
        ASSERT_EQ(prompt_.Shown().size(), 1u);
        EXPECT_EQ(prompt_.Shown()[0].text, Sjis("INIﾌｧｲﾙのｷｰ") + c.keys + Sjis("が不正です."));
    }
    // The settings of the lines around them are read all the same.
    EXPECT_EQ(app_->LogLimit, 5);
}

TEST_F(SettingsTest, WriteFailuresShowTheMessage) {
    struct Case {
        const char* name;
        void (*stage)(FakeOs&, const std::string&);
    };
    const Case cases[] = {
        {"cannot open", [](FakeOs& os, const std::string& p) { os.FailOpenOutput(p); }},
        {"disk full halfway", [](FakeOs& os, const std::string& p) { os.FailWritesAfter(p, 40); }},
        // Neither waits for a reader nor swallows the settings.
        {"a FIFO", [](FakeOs&, const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a device",
         [](FakeOs&, const std::string& p) { ASSERT_EQ(::symlink("/dev/null", p.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt_.Clear();
        os_.ClearStagedFailures();
        // Each row has a file name of its own, because mkfifo and symlink fail when the name is
        // already taken.
        app_->settingsPath = os_.PathIn(std::string(c.name) + ".ini");
        c.stage(os_, app_->settingsPath);
        EXPECT_EQ(app_->WriteSettings(), -1);
        ASSERT_EQ(prompt_.Shown().size(), 1u);
        // Unlike the message for a failed reading, this one has no second line with a reason.
        EXPECT_EQ(prompt_.Shown()[0].text,
                  Sjis("INIﾌｧｲﾙ [") + app_->settingsPath + Sjis("] に書き込みできません."));
        EXPECT_EQ(prompt_.Shown()[0].caption, "Quorvix");
    }
}

// A save that fails keeps the settings that were there: the file is written beside the old one
// and takes its name only when whole. A symbolic link keeps pointing at its file, and the file
// keeps its permissions.
TEST_F(SettingsTest, AFailedSaveKeepsTheFileThatWasThere) {
    // A complete save begins with CloseSync, so this one line cannot be mistaken for new content.
    const std::string old = "LogLimit=7\r\n";
    WriteBytes(app_->settingsPath, old);
    os_.FailWritesAfter(app_->settingsPath, 40);
    EXPECT_EQ(app_->WriteSettings(), -1);
    EXPECT_EQ(prompt_.Shown().size(), 1u);
    EXPECT_EQ(ReadBytes(app_->settingsPath), old);
    os_.ClearStagedFailures();

    // The file lies in a folder of its own, apart from the link, so that counting the entries
    // there shows whether the save left anything beside the real file.
    const std::string target = os_.PathIn("kept/real.ini");
    std::filesystem::create_directory(os_.PathIn("kept"));
    WriteBytes(target, old);
    // 0640 differs from the 0644 a new file gets under the common umask of 022, so permissions
    // that were not carried over would show.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // The plain file has to go before a link can take its name.
    std::filesystem::remove(app_->settingsPath);
    std::filesystem::create_symlink(target, app_->settingsPath);
    ASSERT_EQ(app_->WriteSettings(), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(app_->settingsPath));
    EXPECT_EQ(ReadBytes(target).rfind("CloseSync=1\r\n", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(os_.PathIn("kept")), {}), 1);
}

// The same on a real full file system: the save fails with its message, the old settings stay,
// and no half-written file is left; with room again it succeeds.
TEST_F(SettingsTest, ARealFullDiskKeepsTheSettingsThatWereThere) {
    const std::string mount = os_.PathIn("small");
    std::filesystem::create_directory(mount);
    const std::optional<int> result = RunOnOwnTmpfs(mount, 16 * 1024, [&]() -> int {
        FakePrompt prompt;
        AppCore app;
        app.settingsPath = mount + "/Quorvix.ini";
        const std::string old = "LogLimit=7\r\n";
        WriteBytes(app.settingsPath, old);
        // Fills what is left (the file system refuses the rest of the filler).
        WriteBytes(mount + "/filler", std::string(64 * 1024, 'f'));
        int failures = 0;
        auto check = [&](bool ok, const char* what) {
            if (!ok) {
                std::fprintf(stderr, "%s\n", what);
                ++failures;
            }
        };
        check(app.WriteSettings() == -1, "the save on a full disk succeeded");
        check(prompt.Shown().size() == 1, "not one message");
        check(ReadBytes(app.settingsPath) == old, "the old settings are gone");
        check(std::distance(std::filesystem::directory_iterator(mount), {}) == 2,
              "something was left beside the settings");
        std::filesystem::remove(mount + "/filler");
        check(app.WriteSettings() == 0, "the save with room failed");
        check(ReadBytes(app.settingsPath).rfind("CloseSync=", 0) == 0, "the save wrote nothing");
        return failures == 0 ? 0 : 1;
    });
    if (!result) GTEST_SKIP() << "this system does not let the test mount a tmpfs of its own";
    EXPECT_EQ(*result, 0);
}

TEST_F(SettingsTest, WriteReplacesTheWholeFile) {
    // Were the new text written over the old without cutting the file, a longer old file would
    // leave a tail of '#' behind.
    WriteBytes(app_->settingsPath, std::string(4000, '#'));
    ASSERT_EQ(app_->WriteSettings(), 0);
    std::string file = ReadBytes(app_->settingsPath);
    EXPECT_EQ(file.rfind("CloseSync=1\r\n", 0), 0u);
    EXPECT_EQ(file.find('#'), std::string::npos);
}

TEST(CookieLifetime, Table) {
    FakeOs os;
    AppCore app;
    struct Case {
        int d, h, m;
        std::int32_t seconds;
    };
    const Case cases[] = {
        {0, 1, 0, 3600},                                 // the defaults
        {0, 0, 0, 60},                                   // nothing: one minute
        {10, 7, 10, 365 * 86400 + 12 * 3600 + 45 * 60},  // the last entries
        {1, 0, 0, 86400},
        {4, 0, 0, 7 * 86400},
        {0, 6, 0, 6 * 3600},
        {0, 0, 6, 600},
        {0, 8, 0, 60},  // hours index 8 is past the table
        {11, 0, 0, 60},
        {-1, 0, 0, 60},  // out of range counts as 0
        {-1, 2, 11, 7200},
        {3, 3, 3, 3 * 86400 + 3 * 3600 + 3 * 60},
    };
    for (const Case& c : cases) {
        app.CookieExpireD = c.d;
        app.CookieExpireH = c.h;
        app.CookieExpireM = c.m;
        EXPECT_EQ(app.CookieLifetimeSeconds(), c.seconds) << c.d << " " << c.h << " " << c.m;
    }
}

}  // namespace

namespace {

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The first run's file was written 0644 under the usual mask, though it names the log folders.
TEST_F(SettingsTest, ANewSettingsFileIsTheOwnersAloneAndAnExistingOneKeepsItsMode) {
    const mode_t mask = ::umask(022);
    ASSERT_EQ(app_->WriteSettings(), 0);
    EXPECT_EQ(ModeOf(app_->settingsPath), 0600u);
    ::chmod(app_->settingsPath.c_str(), 0644);
    ASSERT_EQ(app_->WriteSettings(), 0);
    EXPECT_EQ(ModeOf(app_->settingsPath), 0644u);
    ::umask(mask);
}

}  // namespace
