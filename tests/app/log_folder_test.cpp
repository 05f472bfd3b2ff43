// CheckFolder, GetLogFolder and JoinPath: the log folder of a run and its failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/app/app_core.h"
#include "core/codec/cp932.h"
#include "fakes/fake_os.h"
#include "fakes/fake_prompt.h"

namespace {

class LogFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = os_.PathIn("logs");
        std::filesystem::create_directory(root_);
        app_.LogRootDir = root_;
    }
    std::string MissingMessage(const std::string& path) const {
        return Sjis("ﾛｸﾞﾃﾞｨﾚｸﾄﾘ[") + path + Sjis("]が存在しません.");
    }
    std::string CannotMakeMessage(const std::string& path) const {
        return Sjis("ﾛｸﾞﾃﾞｨﾚｸﾄﾘ[") + path + Sjis("]が作成できません.");
    }
    // Looks at caption and buttons on the way, so a test that compares texts covers them too. The
    // checks are EXPECT ones because an ASSERT cannot be used in a function that returns a value.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const PromptRequest& r : prompt_.Shown()) {
            EXPECT_EQ(r.caption, "Quorvix");
            EXPECT_EQ(r.buttons, PromptButtons::Ok);
            texts.push_back(r.text);
        }
        return texts;
    }

    FakeOs os_;
    FakePrompt prompt_;
    AppCore app_;
    std::string root_;
};

TEST_F(LogFolderTest, CheckFolderClassifiesPaths) {
    std::ofstream(os_.PathIn("file.txt")) << "x";
    std::filesystem::create_directory(os_.PathIn("ro"));
    os_.StageNotWritable(os_.PathIn("ro"));
    struct Case {
        std::string path;
        int expected;
    } cases[] = {
        {root_, 1},
        {root_ + "/", 1},
        {os_.PathIn("nothing"), 0},
        {"", 0},
        {os_.PathIn("file.txt"), -10},
        {os_.PathIn("ro"), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(AppCore::CheckFolder(c.path), c.expected) << c.path;
}

TEST_F(LogFolderTest, RootItselfWithoutSubfolder) {
    app_.LogSubDir = 0;
    // Starts non-empty to show that the call overwrites it.
    std::string folder = "old";
    EXPECT_EQ(app_.GetLogFolder(folder), 0);
    EXPECT_EQ(folder, root_);
    EXPECT_TRUE(app_.runFolderName.empty());
    EXPECT_TRUE(os_.MakeDirectoryCalls().empty());
    EXPECT_TRUE(prompt_.Shown().empty());
}

TEST_F(LogFolderTest, RunFolderNamedByLocalTimeAndMadeOnce) {
    std::string folder;
    ASSERT_EQ(app_.GetLogFolder(folder), 0);
    EXPECT_EQ(app_.runFolderName, "20040315_093012");
    EXPECT_EQ(folder, root_ + "/20040315_093012");
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // A minute later the same folder, already there.
    LocalDateTime later = os_.LocalNow();
    // The name was fixed by the first call and is kept in runFolderName, so the clock no longer
    // matters.
    later.minute = 31;
    os_.SetLocalTime(later);
    std::string again;
    ASSERT_EQ(app_.GetLogFolder(again), 0);
    EXPECT_EQ(again, folder);
    EXPECT_EQ(os_.CreatedDirectories(), std::vector<std::string>{folder});
    EXPECT_TRUE(prompt_.Shown().empty());
}

// Two runs started in the same second took one folder and appended to the same Mirelo00.txt,
// their traces interleaved: a folder of the start's name made by another run is not this run's.
TEST_F(LogFolderTest, AFolderAnotherRunMadeInTheSameSecondIsNotTaken) {
    for (const char* other : {"20040315_093012", "20040315_093012_2"}) {
        std::filesystem::create_directory(root_ + "/" + other);
        std::ofstream(root_ + "/" + other + "/Mirelo00.txt") << "other";
    }
    std::string folder;
    ASSERT_EQ(app_.GetLogFolder(folder), 0);
    EXPECT_EQ(app_.runFolderName, "20040315_093012_3");
    EXPECT_EQ(folder, root_ + "/20040315_093012_3");
    EXPECT_EQ(os_.CreatedDirectories(), std::vector<std::string>{folder});
    EXPECT_TRUE(prompt_.Shown().empty());
    // Once taken, the folder is this run's, also when it is asked for again.
    std::string again;
    ASSERT_EQ(app_.GetLogFolder(again), 0);
    EXPECT_EQ(again, folder);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// The run folder holds the logs' cookies and POST data: it was made 0755 under the usual mask.
TEST_F(LogFolderTest, TheRunFolderIsTheOwnersAlone) {
    const mode_t mask = ::umask(022);
    std::string folder;
    ASSERT_EQ(app_.GetLogFolder(folder), 0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(LogFolderTest, RunFolderNameIsZeroPadded) {
    // 1, 2, 3, 4 and 5 become 01, 02, 03, 04 and 05; the third field (0) and the last (999) do not
    // appear in the name.
    os_.SetLocalTime({2026, 1, 0, 2, 3, 4, 5, 999});
    std::string folder;
    ASSERT_EQ(app_.GetLogFolder(folder), 0);
    EXPECT_EQ(app_.runFolderName, "20260102_030405");
}

TEST_F(LogFolderTest, RunFolderMovesToAChangedRoot) {
    std::string first;
    ASSERT_EQ(app_.GetLogFolder(first), 0);
    std::string other = os_.PathIn("other");
    std::filesystem::create_directory(other);
    app_.LogRootDir = other;
    LocalDateTime later = os_.LocalNow();
    later.hour = 23;
    os_.SetLocalTime(later);
    std::string second;
    ASSERT_EQ(app_.GetLogFolder(second), 0);
    // The path is built again from the current root, but the name is still the one of the first
    // call, although the clock now says 23 hours.
    EXPECT_EQ(second, other + "/20040315_093012");
    EXPECT_TRUE(std::filesystem::is_directory(second));
}

TEST_F(LogFolderTest, SeparatorBeforeTheRunFolder) {
    struct Case {
        std::string root;
        std::string expected;
    } cases[] = {
        {"/logs", "/logs/20040315_093012"},
        {"/logs/", "/logs/20040315_093012"},
        {"/logs\\", "/logs\\20040315_093012"},
        // The last byte 0x5C is the trail byte of 表, not a separator.
        {Sjis("/表"), Sjis("/表") + "/20040315_093012"},
        {Sjis("/表\\"), Sjis("/表\\") + "20040315_093012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        EXPECT_EQ(JoinPath(c.root, "20040315_093012"), c.expected);
    }
    // An empty first part adds no separator, which would turn a relative name into an absolute
    // path.
    EXPECT_EQ(JoinPath("", "Mirelo00.txt"), "Mirelo00.txt");

    app_.LogRootDir = root_ + "/";
    std::string folder;
    ASSERT_EQ(app_.GetLogFolder(folder), 0);
    EXPECT_EQ(folder, root_ + "/20040315_093012");
}

TEST_F(LogFolderTest, UnusableRootIsRefused) {
    std::ofstream(os_.PathIn("file.txt")) << "x";
    struct Case {
        const char* name;
        std::string root;
        void (*stage)(FakeOs&, const std::string&);
    } cases[] = {
        {"missing", os_.PathIn("nothing"), nullptr},
        {"a file", os_.PathIn("file.txt"), nullptr},
        {"read-only", root_, [](FakeOs& os, const std::string& p) { os.StageNotWritable(p); }},
        {"reported missing", root_, [](FakeOs& os, const std::string& p) { os.StageMissing(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows stage a failure on the same root_, so what the row before staged has to go
        // first.
        os_.ClearStagedFailures();
        prompt_.Clear();
        if (c.stage) c.stage(os_, c.root);
        app_.LogRootDir = c.root;
        std::string folder = "stale";
        EXPECT_EQ(app_.GetLogFolder(folder), -1);
        EXPECT_EQ(folder, "");
        // All four rows get the same text, also where the root exists but is a file or read-only.
        EXPECT_EQ(Messages(), std::vector<std::string>{MissingMessage(c.root)});
        EXPECT_TRUE(app_.runFolderName.empty());
    }
    EXPECT_TRUE(os_.MakeDirectoryCalls().empty());
}

TEST_F(LogFolderTest, SubfolderThatCannotBeMade) {
    std::string sub = root_ + "/20040315_093012";
    struct Case {
        const char* name;
        void (*stage)(FakeOs&, const std::string&);
    } cases[] = {
        {"creation fails", [](FakeOs& os, const std::string& p) { os.FailMakeDirectory(p); }},
        {"a file of that name", [](FakeOs&, const std::string& p) { std::ofstream(p) << "x"; }},
        {"made but not writable", [](FakeOs& os, const std::string& p) { os.StageNotWritable(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os_.ClearStagedFailures();
        prompt_.Clear();
        // Has to come before the staging: one row puts a file at this path itself, and what an
        // earlier row left there would spoil the next.
        std::filesystem::remove_all(sub);
        c.stage(os_, sub);
        std::string folder = "stale";
        EXPECT_EQ(app_.GetLogFolder(folder), -2);
        EXPECT_EQ(folder, "");
        EXPECT_EQ(Messages(), std::vector<std::string>{CannotMakeMessage(sub)});
        // The name stays, so a later call tries the same folder again.
        EXPECT_EQ(app_.runFolderName, "20040315_093012");
    }
    os_.ClearStagedFailures();
    std::filesystem::remove_all(sub);
    std::string folder;
    EXPECT_EQ(app_.GetLogFolder(folder), 0);
    EXPECT_EQ(folder, sub);
}

TEST_F(LogFolderTest, NonAsciiRootReachesTheSystemAsUtf8) {
    // The application holds its paths in code page 932, while the folder on disk is made and
    // looked up under its UTF-8 name. The returned path stays in code page 932.
    std::string root = os_.PathIn(Sjis("ログ"));
    std::filesystem::create_directory(std::filesystem::path(os_.PathIn("ログ")));
    app_.LogRootDir = root;
    std::string folder;
    ASSERT_EQ(app_.GetLogFolder(folder), 0);
    EXPECT_EQ(folder, root + "/20040315_093012");
    EXPECT_TRUE(std::filesystem::is_directory(os_.PathIn("ログ/20040315_093012")));
}

}  // namespace
