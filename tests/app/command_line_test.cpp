// The command-line splitter, option lookup, the argv join of POSIX and the settings path.
#include "core/app/command_line.h"

#include <gtest/gtest.h>

#include "case_name.h"
#include "core/codec/cp932.h"

// Stands outside the unnamed namespace so that comparisons made inside library templates find it
// by argument-dependent lookup; the same goes for PrintTo below.
bool operator==(const CommandLineOption& a, const CommandLineOption& b) {
    return a.name == b.name && a.value == b.value;
}
void PrintTo(const CommandLineOption& o, std::ostream* out) {
    *out << "{" << o.name << ", " << o.value << "}";
}

namespace {

// One text for the splitter, with the result code and the exact list expected, order and
// duplicates included.
struct SplitCase {
    const char* name;
    std::string text;
    int result;
    OptionList options;
};

// The rows pin three results. 0 means the whole text was split. -1 means it ended after a
// backslash or inside quotes, and the list is empty; a backslash before the closing quote escapes
// that quote, so the quoted part never ends. -2 means a value came with no option waiting for it,
// and the options before it are kept: in -p a\"b c the escaped quote opens nothing, the blank ends
// the argument and c is left over. Backslashes used for escaping remain in the value.
const SplitCase kSplitCases[] = {
    {"empty", "", 0, {}},
    {"blanks only", " \t ", 0, {}},
    {"option and value", "-p my.ini", 0, {{"-p", "my.ini"}}},
    {"tabs and extra blanks", "\t-p\t\tmy.ini  ", 0, {{"-p", "my.ini"}}},
    {"quoted value keeps the space, loses the quotes",
     "-p \"C:\\My Files\\a.ini\"",
     0,
     {{"-p", "C:\\My Files\\a.ini"}}},
    {"backslash before the closing quote", "-p \"C:\\My Files\\\"", -1, {}},
    {"text ends after a backslash", "-p a\\", -1, {}},
    {"text ends inside quotes", "-p \"a b", -1, {}},
    {"escaped blank stays in the value", "-p a\\ b", 0, {{"-p", "a\\ b"}}},
    {"escaped quote does not open a quoted part", "-p a\\\"b c", -2, {{"-p", "a\\\"b"}}},
    {"quotes inside an argument stay", "-p a\"b c\"d", 0, {{"-p", "a\"b c\"d"}}},
    {"empty quoted value", "-p \"\"", 0, {{"-p", ""}}},
    {"a value first stops everything", "a.ini -p my.ini", -2, {}},
    {"a stray value keeps the options before it", "-a 1 stray -p x", -2, {{"-a", "1"}}},
    {"two -p options",
     "-p first.ini -p second.ini",
     0,
     {{"-p", "first.ini"}, {"-p", "second.ini"}}},
    {"option without a value before -p", "-x -p my.ini", 0, {{"-x", ""}, {"-p", "my.ini"}}},
    {"waiting option at the end", "-p my.ini -v", 0, {{"-p", "my.ini"}, {"-v", ""}}},
    {"-P and +p are other options", "-P my.ini +p b.ini", 0, {{"-P", "my.ini"}, {"+p", "b.ini"}}},
    // 表 is 0x95 0x5C: its trail byte is no backslash, so the blank after it ends the argument.
    {"double-byte value", Sjis("-p 表示.ini -q"), 0, {{"-p", Sjis("表示.ini")}, {"-q", ""}}},
    {"double-byte value ending in 0x5C", Sjis("-p 表 -q"), 0, {{"-p", Sjis("表")}, {"-q", ""}}},
    {"double-byte value in quotes", Sjis("-p \"表 示\""), 0, {{"-p", Sjis("表 示")}}},
    {"lead byte at the very end", "-p a\x81", 0, {{"-p", "a\x81"}}},
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, Splits) {
    const SplitCase& c = GetParam();
    // The list starts out filled to show that the splitter replaces its contents, even for empty
    // text and for the failing cases.
    OptionList list{{"stale", "entry"}};
    EXPECT_EQ(SplitCommandLine(c.text, list), c.result);
    EXPECT_EQ(list, c.options);
}

// GoogleTest allows only letters, digits and underscores in these names, while the case names
// contain blanks and commas, so they pass through CaseName.
INSTANTIATE_TEST_SUITE_P(Cases, SplitTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& param) { return CaseName(param.param.name); });

TEST(FindOption, FirstOfTheNameByteForByte) {
    OptionList list{{"-P", "upper"}, {"-p", "first"}, {"-p", "second"}, {"+p", "plus"}};
    // An ASSERT, because the next line dereferences the result and must not run on null.
    ASSERT_NE(FindOption(list, "-p"), nullptr);
    EXPECT_EQ(FindOption(list, "-p")->value, "first");
    EXPECT_EQ(FindOption(list, "+p")->value, "plus");
    EXPECT_EQ(FindOption(list, "-q"), nullptr);
    // An empty name matches nothing here, and an empty list gives null as well.
    EXPECT_EQ(FindOption(list, ""), nullptr);
    EXPECT_EQ(FindOption({}, "-p"), nullptr);
}

struct JoinCase {
    const char* name;
    std::vector<const char*> argv;  // UTF-8, without the program name
    OptionList options;             // what the splitter makes of the joined text (CP932)
};

const JoinCase kJoinCases[] = {
    {"nothing", {}, {}},
    {"plain", {"-p", "my.ini"}, {{"-p", "my.ini"}}},
    {"spaces", {"-p", "/home/u/My Files/a.ini"}, {{"-p", "/home/u/My Files/a.ini"}}},
    {"tab", {"-p", "a\tb"}, {{"-p", "a\tb"}}},
    {"empty value", {"-p", "", "-q"}, {{"-p", ""}, {"-q", ""}}},
    {"backslashes inside", {"-p", "a\\b c\\d"}, {{"-p", "a\\b c\\d"}}},
    {"balanced quotes", {"-p", "a\"b\"c"}, {{"-p", "a\"b\"c"}}},
    {"value in literal quotes", {"-p", "\"q\""}, {{"-p", "\"q\""}}},
    {"non-ASCII with a space", {"-p", "日本 語.ini"}, {{"-p", Sjis("日本 語.ini")}}},
    {"trail byte 0x5C", {"-p", "表", "-q"}, {{"-p", Sjis("表")}, {"-q", ""}}},
    // Not writable exactly: the arguments still split at the same places.
    {"trailing backslash", {"-p", "dir\\", "-q"}, {{"-p", "dir\\\\"}, {"-q", ""}}},
    {"lone quote", {"-p", "a\"b", "-q"}, {{"-p", "a\\\"b"}, {"-q", ""}}},
    {"option with a space", {"--name=a b", "-q"}, {{"--name=a\\ b", ""}, {"-q", ""}}},
};

void PrintTo(const JoinCase& c, std::ostream* out) { *out << c.name; }

class JoinTest : public ::testing::TestWithParam<JoinCase> {};

// Checks the join only through the splitter, never by its text, so the quoting may change as long
// as the arguments come back as listed.
TEST_P(JoinTest, SplitsBackIntoTheArguments) {
    const JoinCase& c = GetParam();
    // Stands in the place of the program name, which the expected options leave out.
    std::vector<const char*> argv{"quorvix"};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    std::string text = JoinArguments(static_cast<int>(argv.size()), argv.data());
    OptionList list;
    // Must be 0 even for the arguments that cannot be written exactly; the joined text is printed
    // to show which quoting failed.
    EXPECT_EQ(SplitCommandLine(text, list), 0) << text;
    EXPECT_EQ(list, c.options) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinTest, ::testing::ValuesIn(kJoinCases),
                         [](const auto& param) { return CaseName(param.param.name); });

TEST(CollectArguments, TakesTheArgumentsAsGivenUpToAValueWithoutAnOption) {
    struct Case {
        std::vector<const char*> argv;
        OptionList options;
    } cases[] = {
        {{}, {}},
        {{"-p", "my.ini", "-xdg"}, {{"-p", "my.ini"}, {"-xdg", ""}}},
        // UTF-8 stays UTF-8, a character that CP932 lacks included.
        {{"-p", "/tmp/josé/日本.ini"}, {{"-p", "/tmp/josé/日本.ini"}}},
        {{"-p", "a b\\"}, {{"-p", "a b\\"}}},
        {{"-p", "\"x\""}, {{"-p", "x"}}},
        {{"bare.ini", "-p", "my.ini"}, {}},
        {{"-xdg", "-p", "my.ini", "stray", "-q"}, {{"-xdg", ""}, {"-p", "my.ini"}}},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"quorvix"};
        // The cases omit the program name, so it is put in front for each of them.
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        EXPECT_EQ(CollectArguments(static_cast<int>(argv.size()), argv.data()), c.options)
            << ::testing::PrintToString(c.argv);
    }
}

}  // namespace

namespace {

// "-home" went through the older splitter of a joined text while "-p" was read from argv: a
// quote, a final backslash or a character CP932 lacks came out of -home changed (x\"y, back\\,
// http://?/). One collector reads both, by the same rules.
TEST(StartOptions, MinusPAndMinusHomeFollowTheSameRules) {
    struct Case {
        std::string given;
        std::string read;
    } cases[] = {
        {"http://127.0.0.1/", "http://127.0.0.1/"},
        {"x\"y", "x\"y"},
        {"back\\", "back\\"},
        {"a\\\"b", "a\\\"b"},
        {"\"a b\" c", "\"a b\" c"},
        {"a\"b\"c\\", "a\"b\"c\\"},
        {"\"quoted\"", "quoted"},  // a pair of quotes around a value goes, for both
        {"http://é/?q=日本", "http://é/?q=日本"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const char* argv[] = {"quorvix", "-xdg", "-home", c.given.c_str(), "-p", c.given.c_str()};
        const StartOptions options = ReadStartOptions(6, argv);
        EXPECT_EQ(options.homePage, c.read);
        EXPECT_EQ(options.settingsFile, c.read);
        EXPECT_TRUE(options.xdg);
    }
    const char* none[] = {"quorvix"};
    const StartOptions nothing = ReadStartOptions(1, none);
    EXPECT_FALSE(nothing.homePage);
    EXPECT_FALSE(nothing.settingsFile);
    EXPECT_FALSE(nothing.xdg);
}

}  // namespace
