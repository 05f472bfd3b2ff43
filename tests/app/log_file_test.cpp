// The log file of a document: every line whole or not at all, a failing file reported once and
// tried again at its next block, a file removed with its folder noticed at the next block.
#include "core/app/log_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/app/app_core.h"
#include "core/codec/cp932.h"
#include "fakes/fake_os.h"
#include "fakes/fake_prompt.h"
#include "fakes/own_tmpfs.h"

namespace {

using Block = std::vector<std::string>;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each block's lines, then the flush that ends it, as a document writes them.
void WriteBlocks(LogFile& file, const std::vector<Block>& blocks) {
    for (const Block& block : blocks) {
        for (const std::string& line : block) file.WriteLine(line);
        file.Flush();
    }
}

std::string CannotWrite(const std::string& path, const std::string& reason) {
    return Sjis("ﾛｸﾞﾌｧｲﾙ[") + path + Sjis("]に書き込みできません.") + "\n" + reason;
}

// Lines of 12, 23, 11; 12, 3; and 202 bytes with their CR LF, in three blocks.
const std::string kLong(200, 'y');
const std::vector<Block> kBlocks = {
    {"----------", "start : URL=http://a/", "DocTitle="},
    {"----------", "x"},
    {kLong},
};

TEST(LogFile, AFailingFileIsReportedOnceAndTriedAgainAtTheNextBlock) {
    struct Case {
        const char* name;
        std::size_t budget;
        std::string expected;
    } cases[] = {
        {"room for everything", 1000,
         "----------\r\nstart : URL=http://a/\r\nDocTitle=\r\n----------\r\nx\r\n" + kLong +
             "\r\n"},
        // The start line does not fit: the rest of its block is not tried (its last line would
        // fit), the next block is, and fits; the last one fails again without a second message.
        {"full inside the first block", 30, "----------\r\n----------\r\nx\r\n"},
        {"full after the second block", 61,
         "----------\r\nstart : URL=http://a/\r\nDocTitle=\r\n----------\r\nx\r\n"},
        {"full from the start", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOs os;
        FakePrompt prompt;
        const std::string path = os.PathIn("Mirelo00.txt");
        os.FailWritesAfter(path, c.budget);
        LogFile file;
        ASSERT_TRUE(file.Open(path));
        WriteBlocks(file, kBlocks);
        EXPECT_EQ(ReadBytes(path), c.expected);
        const bool failed = c.budget < 1000;
        ASSERT_EQ(prompt.Shown().size(), failed ? 1u : 0u);
        if (failed) {
            EXPECT_EQ(prompt.Shown()[0].text, CannotWrite(path, "No space left on device"));
            EXPECT_EQ(prompt.Shown()[0].caption, "Quorvix");
        }
    }
}

// The folder of an open file goes: the lines of the block under way still go to the removed file,
// the next block notices, says so once and starts the file again in the folder made anew. A root
// that went too cannot be made again: its own message is the only one.
TEST(LogFile, AFileRemovedWhileOpenIsNoticedAtTheNextBlock) {
    struct Case {
        const char* name;
        std::int32_t logSubDir;
        bool removeRoot;
        bool reopened;
    } cases[] = {
        {"run folder removed", 1, false, true},
        {"root removed, no run folder", 0, true, false},
        {"root removed with its run folder", 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOs os;
        FakePrompt prompt;
        AppCore app;
        app.LogRootDir = os.PathIn("logs");
        app.LogSubDir = c.logSubDir;
        std::filesystem::create_directory(app.LogRootDir);
        std::string folder;
        ASSERT_EQ(app.GetLogFolder(folder), 0);
        const std::string path = folder + "/Mirelo00.txt";

        LogFile file;
        ASSERT_TRUE(file.OpenInLogFolder(app, "Mirelo00.txt"));
        file.WriteLine("one");
        std::filesystem::remove_all(c.removeRoot ? app.LogRootDir : folder);
        file.WriteLine("two");
        EXPECT_FALSE(file.NoticeRemoval()) << "noticed inside a block";
        file.Flush();

        ASSERT_TRUE(file.NoticeRemoval());
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.OpenInLogFolder(app, "Mirelo00.txt"), c.reopened);
        file.WriteLine("three");
        file.Flush();
        EXPECT_FALSE(file.NoticeRemoval());

        ASSERT_EQ(prompt.Shown().size(), 1u);
        if (c.reopened) {
            EXPECT_EQ(prompt.Shown()[0].text, Sjis("ﾛｸﾞﾌｧｲﾙ[") + path + Sjis("]が削除されました."));
            EXPECT_EQ(ReadBytes(path), "three\r\n");
        } else {
            EXPECT_EQ(prompt.Shown()[0].text,
                      Sjis("ﾛｸﾞﾃﾞｨﾚｸﾄﾘ[") + app.LogRootDir + Sjis("]が存在しません."));
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
}

// A usable folder whose file cannot be opened (a read-only file of an earlier run, say): one
// message with the file and the reason once the block is over, no file, and the folder's own
// messages stay out of it.
TEST(LogFile, AFileThatCannotBeOpenedIsReportedAtTheEndOfItsBlock) {
    FakeOs os;
    FakePrompt prompt;
    AppCore app;
    app.LogRootDir = os.PathIn("logs");
    app.LogSubDir = 0;
    std::filesystem::create_directory(app.LogRootDir);
    const std::string path = app.LogRootDir + "/Mirelo00.txt";
    os.FailOpenOutput(path);

    LogFile file;
    EXPECT_TRUE(file.OpenInLogFolder(app, "Mirelo00.txt"));
    EXPECT_FALSE(file.IsOpen());
    file.WriteLine("one");
    EXPECT_TRUE(prompt.Shown().empty()) << "shown inside the block";
    file.Flush();
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].text, CannotWrite(path, "Permission denied"));
    file.WriteLine("two");
    file.Flush();
    EXPECT_EQ(prompt.Shown().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A real full file system: a tmpfs of 64 KB that the blocks of a trace fill up. The file holds
// whole lines only, the failure is reported once with the system's reason, and once room is made
// the next block is written.
TEST(LogFile, ARealFullFileSystemLeavesWholeLinesAndTheNextBlockGoesOnceThereIsRoom) {
    FakeOs scratch;  // only for its temporary folder
    const std::string mount = scratch.PathIn("small");
    std::filesystem::create_directory(mount);
    const std::optional<int> result = RunOnOwnTmpfs(mount, 64 * 1024, [&]() -> int {
        FakePrompt prompt;
        const std::string path = mount + "/Mirelo00.txt";
        const std::string filler = mount + "/filler";
        std::ofstream(filler, std::ios::binary) << std::string(16 * 1024, 'f');
        LogFile file;
        if (!file.Open(path)) return 2;
        // Blocks of lines of many lengths (up to several KB), well past the size of the disk.
        std::size_t lines = 0;
        for (int block = 0; block < 200; ++block) {
            file.WriteLine("----------");
            for (int i = 0; i < 3; ++i) {
                file.WriteLine(std::string(static_cast<std::size_t>((block * 977 + i * 131) % 5000),
                                           static_cast<char>('a' + i)));
                ++lines;
            }
            file.Flush();
        }
        const std::string full = ReadBytes(path);
        std::filesystem::remove(filler);
        file.WriteLine("after");
        file.Flush();
        const std::string text = ReadBytes(path);

        int failures = 0;
        auto check = [&](bool ok, const char* what) {
            if (!ok) {
                std::fprintf(stderr, "%s\n", what);
                ++failures;
            }
        };
        check(text == full + "after\r\n", "the block after the room was made is not there");
        // Whole lines: each ends in CR LF and is one of those written.
        for (std::size_t start = 0; start < full.size();) {
            const std::size_t end = full.find("\r\n", start);
            if (end == std::string::npos) {
                check(false, "a cut line at the end of the file");
                break;
            }
            const std::string line = full.substr(start, end - start);
            check(line == "----------" ||
                      line.find_first_not_of(line.empty() ? 'a' : line[0]) == std::string::npos,
                  "a line that was not written");
            start = end + 2;
        }
        check(full.size() < lines * 2500, "the disk never filled up");
        check(prompt.Shown().size() == 1, "not one message");
        if (!prompt.Shown().empty()) {
            check(prompt.Shown()[0].text.rfind(Sjis("ﾛｸﾞﾌｧｲﾙ[") + path, 0) == 0,
                  "the message does not name the file");
        }
        return failures == 0 ? 0 : 1;
    });
    if (!result) GTEST_SKIP() << "this system does not let the test mount a tmpfs of its own";
    EXPECT_EQ(*result, 0);
}

}  // namespace
