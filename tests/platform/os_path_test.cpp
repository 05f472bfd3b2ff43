// Paths from the OS: CP932 takes a path only when it gives back the same path; messages name a
// refused path with the characters it lacks written out.
#include "core/platform/os_path.h"

#include <gtest/gtest.h>

#include "case_name.h"
#include "core/codec/cp932.h"

namespace {

struct PathCase {
    const char* name;
    std::string utf8;
    bool held;
    std::string shown;  // UTF-8 of PathForMessage's CP932
};

const PathCase kCases[] = {
    {"ASCII", "/home/user/Quorvix.ini", true, "/home/user/Quorvix.ini"},
    {"a question mark of its own", "/tmp/what?.ini", true, "/tmp/what?.ini"},
    {"Japanese", "/home/user/ログ/時間計測結果.txt", true, "/home/user/ログ/時間計測結果.txt"},
    {"half-width katakana", "/tmp/ﾛｸﾞ", true, "/tmp/ﾛｸﾞ"},
    {"a trail byte 0x5C", "/tmp/表", true, "/tmp/表"},
    {"Latin letter", "/home/josé", false, "/home/jos<U+00E9>"},
    {"two of them", "/tmp/é/ü.ini", false, "/tmp/<U+00E9>/<U+00FC>.ini"},
    {"outside the BMP", "/tmp/\xF0\x9F\x98\x80", false, "/tmp/<U+1F600>"},
    // CP932 would give this back as the full-width tilde: another file.
    {"one-way mapping",
     "/tmp/a\xE3\x80\x9C"
     "b",
     false, "/tmp/a<U+301C>b"},
    {"not UTF-8", "/tmp/\xFF\xC3", false, "/tmp/<0xFF><0xC3>"},
    {"a surrogate in UTF-8", "/tmp/\xED\xA0\x80", false, "/tmp/<0xED><0xA0><0x80>"},
    {"empty", "", true, ""},
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class PathFromOsTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathFromOsTest, HoldsOnlyWhatComesBackUnchanged) {
    const PathCase& c = GetParam();
    const std::optional<std::string> held = PathFromOs(c.utf8);
    ASSERT_EQ(held.has_value(), c.held);
    if (held) {
        EXPECT_EQ(*held, Utf8ToCp932(c.utf8));
        EXPECT_EQ(Cp932ToUtf8(*held), c.utf8);
    }
    EXPECT_EQ(Cp932ToUtf8(PathForMessage(c.utf8)), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathFromOsTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return CaseName(param.param.name); });

TEST(UnheldPathMessage, NamesThePathAndWhy) {
    EXPECT_EQ(Cp932ToUtf8(UnheldPathMessage(Sjis("作業ﾌｫﾙﾀﾞ"), "/home/josé")),
              "作業ﾌｫﾙﾀﾞ[/home/jos<U+00E9>]にShift-JISで表せない文字があります.");
}

}  // namespace
