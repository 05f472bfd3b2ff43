// The rules file: every field through a save and a read, owner-only, the broken files that turn
// the rules off with a reason, and a broken file never lost when rules are saved.
#include "core/rules/rules_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/codec/cp932.h"
#include "core/rules/run_rules.h"
#include "fakes/fake_prompt.h"

namespace {

namespace fs = std::filesystem;

class RulesFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run side by side in different
        // processes out of each other's folders.
        folder_ = fs::temp_directory_path() /
                  ("quorvix-rules-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left behind, so that a test
        // that needs a missing file really starts without one.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = (folder_ / "Quorvix.rules.json").string();
    }
    void TearDown() override { fs::remove_all(folder_); }
    void Write(const std::string& path, const std::string& text) {
        // The stream is a temporary: it is flushed and closed at the end of the statement, so the
        // file is complete before the code under test opens it.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // The empty braces make the end-of-stream iterator. A file that cannot be opened gives an
        // empty text, not an error.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path folder_;
    std::string path_;
};

// Five rules that together use all five kinds of action. A field that is added to the rules has to
// be given a value here that is not its default, or the round trip would not notice its loss.
std::vector<RequestRule> EveryField() {
    RequestRule a;
    a.name = "解析をﾌﾞﾛｯｸ";
    a.enabled = false;
    a.match.url = "^https?://[^/]+/collect";
    a.match.urlKind = RuleUrlKind::Regex;
    a.match.methods = "GET, POST";
    a.match.resourceTypes = {"XHR", "Ping"};
    a.match.frameName = "ad*";
    a.match.scope = RuleFrameScope::Frame;
    a.action.kind = RuleActionKind::Block;
    a.action.blockReason = RuleBlockReason::ConnectionRefused;
    RequestRule b;
    b.name = "SJIS の応答";
    b.action.kind = RuleActionKind::Respond;
    b.action.answer.status = 203;
    b.action.answer.headers = {{"Content-Type", "text/html; charset=Shift_JIS"}};
    // Seven bytes: two Shift_JIS characters (82 A0, 82 A2), CR, LF and a NUL. JSON text cannot
    // hold such bytes as they are, so the file must keep the body in another form. The length is
    // given because the literal alone would end at the NUL.
    b.action.answer.body = std::string("\x82\xa0\x82\xa2\r\n\0x", 7);  // not UTF-8
    RequestRule c;
    c.name = "archive";
    c.action.kind = RuleActionKind::Respond;
    c.action.answer.source = RuleAnswerSource::Archive;
    c.action.answer.path = "/tmp/a b.har";
    c.action.answer.ignoredQuery = {"_", "ts"};
    RequestRule d;
    // This rule and the next have no name, which must not make the file broken.
    d.action.kind = RuleActionKind::BreakAtResponse;
    d.action.autoContinueSeconds = 30;
    RequestRule e;
    e.action.kind = RuleActionKind::Delay;
    e.action.delayMs = 1500;
    return {a, b, c, d, e};
}

TEST_F(RulesFileTest, EveryFieldThroughSaveAndReadOwnerOnly) {
    const std::vector<RequestRule> rules = EveryField();
    std::string error;
    ASSERT_TRUE(SaveRulesFile(path_, rules, &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // The mask leaves the permission bits: read and write for the owner, nothing for group and
    // others. A file created in the plain way under the usual umask 022 would have 0644.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    RulesRead read = ReadRulesFile(path_);
    ASSERT_EQ(read.status, RulesRead::Status::Read) << read.problem;
    EXPECT_EQ(read.rules, rules);
}

// Missing is a status of its own, apart from Broken: without a file there is nothing to report.
TEST_F(RulesFileTest, MissingFileIsNoRules) {
    RulesRead read = ReadRulesFile(path_);
    EXPECT_EQ(read.status, RulesRead::Status::Missing);
    EXPECT_TRUE(read.rules.empty());
}

TEST_F(RulesFileTest, BrokenFilesSayWhatAndWhere) {
    const struct {
        const char* text;
        const char* problem;  // a part of the reason
    } cases[] = {
        {"{\"rules\": [", "JSON"},
        {"[]", "\"rules\""},
        {"{\"rules\": {}}", "\"rules\""},
        {"{\"rules\": [{\"action\": {\"kind\": \"block\"}}, 5]}", "ﾙｰﾙ 2"},
        {"{\"rules\": [{}]}", "\"action\""},
        {"{\"rules\": [{\"action\": {\"kind\": \"explode\"}}]}", "explode"},
        {"{\"rules\": [{\"action\": {\"kind\": \"delay\", \"delayMs\": \"5\"}}]}", "delayMs"},
        {"{\"rules\": [{\"action\": {\"kind\": \"delay\", \"delayMs\": 99999999999}}]}", "遅延"},
        {"{\"rules\": [{\"match\": {\"url\": \"(\", \"urlKind\": \"regex\"},"
         " \"action\": {\"kind\": \"block\"}}]}",
         "正規表現"},
        {"{\"rules\": [{\"enabled\": 1, \"action\": {\"kind\": \"block\"}}]}", "enabled"},
    };
    // The problem needs to contain only the given part. Rules are counted from 1 in it, so the 5
    // in second place is reported as rule 2. The delay of 99999999999 does not fit 32 bits and
    // must still be reported as a bad delay, not wrap round to some valid number.
    for (const auto& c : cases) {
        RulesRead read = ParseRules(c.text);
        EXPECT_EQ(read.status, RulesRead::Status::Broken) << c.text;
        // One bad rule turns off the whole file. In the fourth case the first rule is good, and it
        // is not handed out either.
        EXPECT_TRUE(read.rules.empty()) << c.text;
        EXPECT_NE(read.problem.find(c.problem), std::string::npos)
            << c.text << " -> " << read.problem;
    }
}

// Something is there but cannot be read as a file, so it must not pass for Missing.
TEST_F(RulesFileTest, AFolderInItsPlaceIsBroken) {
    fs::create_directories(path_);
    EXPECT_EQ(ReadRulesFile(path_).status, RulesRead::Status::Broken);
}

TEST_F(RulesFileTest, SavingOverABrokenFileKeepsItAside) {
    const std::string broken = "{\"rules\": [{\"name\": \"typed by hand\", ";
    Write(path_, broken);
    std::string error;
    ASSERT_TRUE(SaveRulesFile(path_, EveryField(), &error)) << error;
    // The broken text is kept byte for byte, so that what was typed by hand can still be rescued.
    EXPECT_EQ(Read(BrokenRulesPath(path_)), broken);
    EXPECT_EQ(ReadRulesFile(path_).rules, EveryField());
    // A good file is replaced, and the one kept aside stays as it was.
    ASSERT_TRUE(SaveRulesFile(path_, {}, &error)) << error;
    // Had the second save put aside the good file too, the hand-typed text would be overwritten
    // here by the five rules.
    EXPECT_EQ(Read(BrokenRulesPath(path_)), broken);
    // Saving an empty list still writes a file: it reads as a valid one without rules, not as
    // Missing.
    EXPECT_EQ(ReadRulesFile(path_).status, RulesRead::Status::Read);
}

TEST_F(RulesFileTest, BesideTheSettingsFile) {
    EXPECT_EQ(RulesPathBeside("/home/u/.config/quorvix/Quorvix.ini"),
              "/home/u/.config/quorvix/Quorvix.rules.json");
    // A settings path without a folder gives a bare file name, with no slash put in front.
    EXPECT_EQ(RulesPathBeside("Quorvix.ini"), "Quorvix.rules.json");
}

}  // namespace

namespace {

// At start: a broken rules file is said once, leaves every rule off and the file as it was; a
// good one gives its rules; none is no rules and no message.
TEST_F(RulesFileTest, AtStartABrokenFileIsSaidOnceAndTurnsTheRulesOff) {
    // Made before the first load, since LoadRunRules takes only the path and its message is read
    // from here.
    FakePrompt prompt;
    const std::string broken = "{\"rules\": [{\"action\": {\"kind\": \"block\"}}, 7]}";
    Write(path_, broken);
    RunRules run = LoadRunRules(path_);
    EXPECT_TRUE(run.broken);
    EXPECT_TRUE(run.rules.empty());
    // CompiledRules gives a set even when the file is broken; the set just has nothing to act on.
    EXPECT_FALSE(CompiledRules(run)->Armed());
    ASSERT_EQ(prompt.Shown().size(), 1u);
    const std::string text = Cp932ToUtf8(prompt.Shown()[0].text);
    EXPECT_NE(text.find(path_), std::string::npos) << text;
    // The 7 is the second entry, so the message points at rule 2, and the good rule before it is
    // not used.
    EXPECT_NE(text.find("ﾙｰﾙ 2"), std::string::npos) << text;
    // Loading only reads: the broken file is neither moved nor rewritten. It is put aside only
    // when rules are saved over it.
    EXPECT_EQ(Read(path_), broken);

    // Cleared so that the last check of the test covers just the two loads that follow, the good
    // file and the missing one.
    prompt.Clear();
    ASSERT_TRUE(SaveRulesFile(path_, EveryField(), nullptr));
    run = LoadRunRules(path_);
    EXPECT_FALSE(run.broken);
    EXPECT_EQ(run.rules, EveryField());
    // The first rule of EveryField is switched off, so it is the others that arm the set.
    EXPECT_TRUE(CompiledRules(run)->Armed());
    fs::remove(path_);
    run = LoadRunRules(path_);
    EXPECT_FALSE(run.broken);
    EXPECT_TRUE(run.rules.empty());
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(RulesFileTest, TheRulesOptionOrBesideTheSettings) {
    EXPECT_EQ(RulesFileOfStart(std::nullopt, "/a/b/Quorvix.ini"), "/a/b/Quorvix.rules.json");
    // A path given by the option is used exactly as it stands; the folder of the settings plays no
    // part then.
    EXPECT_EQ(RulesFileOfStart(std::string("/x/mine.json"), "/a/b/Quorvix.ini"), "/x/mine.json");
    EXPECT_EQ(RulesFileOfStart(std::string(""), "/a/b/Quorvix.ini"), "/a/b/Quorvix.rules.json");
}

}  // namespace
