// Names that become one file's name in a folder of the program's: a path, "..", a control byte
// or nothing at all is refused with a message that names the setting; CP932 names whose trail
// byte is '\' are plain names.
#include "core/app/file_name_rule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/app_core.h"
#include "core/app/log_file.h"
#include "core/codec/cp932.h"
#include "fakes/fake_os.h"
#include "fakes/fake_prompt.h"

namespace {

std::string Repeated(std::string_view utf8, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += Sjis(utf8);
    return out;
}

TEST(FileNameRule, APathDotDotOrAControlByteIsNoFileName) {
    struct Case {
        std::string name;
        std::optional<std::string> fault;  // UTF-8
    } cases[] = {
        {Sjis("時間計測結果.txt"), std::nullopt},
        {"results.txt", std::nullopt},
        {".hidden", std::nullopt},
        // The trail byte of 表 and ソ is '\': no separator.
        {Sjis("表ソ.txt"), std::nullopt},
        {"../victim.txt", "ﾌｫﾙﾀﾞの区切り(/ \\)があります"},
        {"/tmp/victim.txt", "ﾌｫﾙﾀﾞの区切り(/ \\)があります"},
        {"sub/results.txt", "ﾌｫﾙﾀﾞの区切り(/ \\)があります"},
        {"..\\victim.txt", "ﾌｫﾙﾀﾞの区切り(/ \\)があります"},
        {"..", "..があります"},
        {"a..b.txt", "..があります"},
        {".", "ﾌｫﾙﾀﾞそのものです"},
        {"", "名前がありません"},
        {"a\r\nb.txt", "制御文字があります"},
        {std::string("a\0b", 3), "制御文字があります"},
        {"a\x7F", "制御文字があります"},
        // The OS takes at most 255 bytes of a name, counted in the UTF-8 it is given: a
        // half-width katakana is one byte here and three there.
        {std::string(255, 'a'), std::nullopt},
        {std::string(256, 'a'), "名前が長すぎます(UTF-8で255ﾊﾞｲﾄまで)"},
        {Repeated("ｱ", 85), std::nullopt},
        {Repeated("ｱ", 86), "名前が長すぎます(UTF-8で255ﾊﾞｲﾄまで)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> fault = FileNameFault(c.name);
        ASSERT_EQ(fault.has_value(), c.fault.has_value());
        if (fault) {
            EXPECT_EQ(Cp932ToUtf8(*fault), *c.fault);
        }
    }
}

TEST(FileNameRule, TheMessageNamesTheKeyAndShowsControlBytesOnOneLine) {
    EXPECT_EQ(Cp932ToUtf8(*RefuseUnlessFileName("ResultFileName", "../victim.txt")),
              "ResultFileName[../victim.txt]はﾌｧｲﾙ名に使えません(ﾌｫﾙﾀﾞの区切り(/ \\)があります).");
    EXPECT_EQ(Cp932ToUtf8(*RefuseUnlessFileName("ResultFileName", "a\r\n[x]")),
              "ResultFileName[a\\x0D\\x0A[x]]はﾌｧｲﾙ名に使えません(制御文字があります).");
    EXPECT_FALSE(RefuseUnlessFileName("ResultFileName", Sjis("時間計測結果.txt")));
}

// ResultFileName=../victim.txt: the window's results file was opened beside the log folder.
TEST(FileNameRule, ResultFileNameWithDotDotOpensNoFileOutsideTheLogFolder) {
    FakeOs os;
    FakePrompt prompt;
    AppCore app;
    app.LogRootDir = os.PathIn("logs");
    app.LogSubDir = 0;
    std::filesystem::create_directory(app.LogRootDir);
    // A name longer than the OS takes: the OS's "File name too long" came late, after the run,
    // and a --batch run still ended with status 0.
    for (const std::string& name :
         {std::string("../victim.txt"), os.PathIn("victim.txt"), std::string(300, 'a')}) {
        SCOPED_TRACE(name);
        prompt.Clear();
        LogFile file;
        EXPECT_FALSE(file.OpenInLogFolder(app, name, "ResultFileName"));
        EXPECT_FALSE(file.IsOpen());
        file.WriteLine("line");
        file.Flush();
        EXPECT_FALSE(std::filesystem::exists(os.PathIn("victim.txt")));
        EXPECT_TRUE(std::filesystem::is_empty(app.LogRootDir));
        ASSERT_EQ(prompt.Shown().size(), 1u);
        const std::optional<std::string> refused = RefuseUnlessFileName("ResultFileName", name);
        ASSERT_TRUE(refused);
        EXPECT_EQ(prompt.Shown()[0].text, *refused);
    }
    // A plain name still opens in the folder.
    LogFile file;
    EXPECT_TRUE(file.OpenInLogFolder(app, Sjis("時間計測結果.txt"), "ResultFileName"));
    EXPECT_TRUE(file.IsOpen());
}

}  // namespace
