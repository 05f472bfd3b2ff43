// The text-file writer's line ends, the owner-only log files and the real OS port's paths.
#include "core/platform/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/codec/cp932.h"
#include "core/platform/posix_os.h"
#include "fakes/fake_os.h"

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Sets the process umask for one test and puts the old one back.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskScope() { ::umask(previous_); }

private:
    mode_t previous_;
};

TEST(TextFileWriter, LineEnds) {
    struct Case {
        const char* name;
        std::vector<std::string> writes;
        std::string expected;
    } cases[] = {
        {"line feed", {"a\n"}, "a\r\n"},
        {"already CR LF", {"a\r\n"}, "a\r\n"},
        {"lone CR", {"a\rb"}, "a\rb"},
        {"CR LF across two writes", {"a\r", "\n"}, "a\r\n"},
        {"empty lines", {"\n\n"}, "\r\n\r\n"},
        {"mixed", {"x\r\ny\nz\r\r\n"}, "x\r\ny\r\nz\r\r\n"},
        {"double-byte text", {Sjis("表示\n")}, Sjis("表示") + "\r\n"},
        {"empty write", {"", "a"}, "a"},
        // Long runs go out in pieces of their own, short lines gathered: every byte, in order.
        {"runs longer than a piece",
         {std::string(100'000, 'x') + "\ny\n" + std::string(65'535, 'z') + "\r", "\n"},
         std::string(100'000, 'x') + "\r\ny\r\n" + std::string(65'535, 'z') + "\r\n"},
        {"many short lines", {Repeat("ab\n", 30'000)}, Repeat("ab\r\n", 30'000)},
    };
    FakeOs os;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = os.PathIn("out.txt");
        auto writer = OpenTextFile(path, OpenMode::Truncate, false);
        ASSERT_NE(writer, nullptr);
        for (const std::string& w : c.writes) EXPECT_TRUE(writer->Write(w));
        EXPECT_TRUE(writer->Flush());
        writer.reset();
        EXPECT_EQ(ReadBytes(path), c.expected);
    }
}

TEST(TextFileWriter, WriteLineAppendsTheLineEnd) {
    FakeOs os;
    std::string path = os.PathIn("out.txt");
    auto writer = OpenTextFile(path, OpenMode::Truncate, false);
    ASSERT_NE(writer, nullptr);
    writer->WriteLine("one");
    writer->WriteLine("");
    writer->WriteLine("two\r");
    writer.reset();
    EXPECT_EQ(ReadBytes(path), "one\r\n\r\ntwo\r\n");
}

// A disk that fills up: a write that does not fit leaves the file as it was, and the line-end
// state stays that of the bytes in the file. The three writes take, in text mode: "a\r" 2 bytes;
// "\nbb\n" 5 after a CR, else 6; "\nc\n" 4 after a CR, else 5.
TEST(TextFileWriter, AFullDiskLeavesTheFileAtItsLastWholeWrite) {
    struct Case {
        std::size_t budget;
        std::string expected;
        std::vector<bool> written;
    } cases[] = {
        {0, "", {false, false, false}},
        {1, "", {false, false, false}},
        {2, "a\r", {true, false, false}},
        // The second write's part that fitted is cut back out.
        {4, "a\r", {true, false, false}},
        // The third write follows the CR that is in the file, not the LF of the one that failed.
        {6, "a\r\nc\r\n", {true, false, true}},
        {7, "a\r\nbb\r\n", {true, true, false}},
        {11, "a\r\nbb\r\n", {true, true, false}},
        {12, "a\r\nbb\r\n\r\nc\r\n", {true, true, true}},
    };
    FakeOs os;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        const std::string path = os.PathIn("full.txt");
        os.FailWritesAfter(path, c.budget);
        auto writer = OpenTextFile(path, OpenMode::Truncate, false);
        ASSERT_NE(writer, nullptr);
        std::vector<bool> written;
        for (const char* text : {"a\r", "\nbb\n", "\nc\n"}) written.push_back(writer->Write(text));
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(writer->Failed(), c.written != std::vector<bool>(3, true));
        if (writer->Failed()) {
            EXPECT_EQ(writer->ErrorText(), "No space left on device");
        }
        writer.reset();
        EXPECT_EQ(ReadBytes(path), c.expected);
    }
    os.FailOpenOutput(os.PathIn("never.txt"));
    EXPECT_EQ(OpenLogFileForAppend(os.PathIn("never.txt")), nullptr);
    EXPECT_EQ(OpenTextFile(os.PathIn("no/such/folder.txt"), OpenMode::Append, false), nullptr);
}

TEST(LogFiles, NewOnesAreOwnerOnlyAndAppended) {
    UmaskScope umask(0);
    FakeOs os;
    std::string log = os.PathIn("Mirelo00.txt");
    std::string plain = os.PathIn("Quorvix.ini");
    ASSERT_NE(OpenLogFileForAppend(log), nullptr);
    ASSERT_NE(OpenTextFile(plain, OpenMode::Truncate, false), nullptr);
    EXPECT_EQ(ModeOf(log), 0600u);
    EXPECT_EQ(ModeOf(plain), 0666u);

    for (const char* line : {"first", "second"}) {
        auto writer = OpenLogFileForAppend(log);
        ASSERT_NE(writer, nullptr);
        writer->WriteLine(line);
    }
    EXPECT_EQ(ReadBytes(log), "first\r\nsecond\r\n");
    EXPECT_EQ(ModeOf(log), 0600u);

    // An existing log that others could read is closed to them before it gets new lines.
    ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
    ASSERT_NE(OpenLogFileForAppend(log), nullptr);
    EXPECT_EQ(ModeOf(log), 0600u);
    // A plain file keeps the mode its owner gave it.
    ASSERT_EQ(::chmod(plain.c_str(), 0640), 0);
    ASSERT_NE(OpenTextFile(plain, OpenMode::Append, false), nullptr);
    EXPECT_EQ(ModeOf(plain), 0640u);

    // Truncate empties an existing file.
    ASSERT_NE(OpenTextFile(log, OpenMode::Truncate, true), nullptr);
    EXPECT_EQ(ReadBytes(log), "");
}

TEST(PosixOs, PathsAreCp932InsideAndUtf8Outside) {
    FakeOs fake;  // only for its temporary folder; the calls below go to the real port
    PosixOs& os = RealOs();
    std::string folder = fake.Root() + Sjis("/ログ 表");
    ASSERT_TRUE(os.MakeDirectory(folder));
    EXPECT_TRUE(std::filesystem::is_directory(fake.Root() + "/ログ 表"));
    EXPECT_FALSE(os.MakeDirectory(folder));  // already there
    EXPECT_FALSE(os.LastErrorText().empty());

    PathStatus status = os.Stat(folder);
    EXPECT_EQ(status.kind, PathKind::Directory);
    EXPECT_TRUE(status.writable);

    std::string file = folder + Sjis("/時間計測結果.txt");
    {
        auto out = os.OpenOutput(file, OpenMode::Truncate, true);
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(out->Write("a\r\nb"));
    }
    EXPECT_EQ(os.Stat(file).kind, PathKind::Other);
    EXPECT_EQ(os.ReadFile(file), std::optional<std::string>("a\r\nb"));
    EXPECT_EQ(os.ReadFile(folder), std::nullopt);
    EXPECT_EQ(os.Stat(folder + "/none").kind, PathKind::Missing);
    EXPECT_TRUE(os.RemoveFile(file));
    EXPECT_EQ(os.ReadFile(file), std::nullopt);

    std::string before = os.CurrentDirectory();
    ASSERT_TRUE(os.ChangeDirectory(folder));
    EXPECT_EQ(os.CurrentDirectory(), folder);
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {"a.ini", folder + "/a.ini"}, {"./x/../b.ini", folder + "/b.ini"},
        {"..", fake.Root()},          {"/etc//quorvix/./c.ini", "/etc/quorvix/c.ini"},
        {"sub/", folder + "/sub/"},   {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(os.FullPath(c.path), c.expected) << c.path;
    ASSERT_TRUE(os.ChangeDirectory(before));
    EXPECT_FALSE(os.ChangeDirectory(fake.PathIn("none")));
}

// A replacement takes the name only at its commit; one that is not committed leaves nothing.
TEST(PosixOs, AReplacementTakesTheNameAtItsCommit) {
    FakeOs fake;
    PosixOs& os = RealOs();
    const std::string path = fake.PathIn("replaced.har");
    ASSERT_TRUE(os.OpenOutput(path, OpenMode::Truncate, true)->Write("old"));
    {
        auto dropped = os.OpenOutput(path, OpenMode::Replace, true);
        ASSERT_NE(dropped, nullptr);
        EXPECT_TRUE(dropped->Write("never"));
    }
    auto file = os.OpenOutput(path, OpenMode::Replace, true);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Write("{}\n"));
    EXPECT_EQ(os.ReadFile(path), "old");
    EXPECT_TRUE(file->Commit());
    EXPECT_EQ(os.ReadFile(path), "{}\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fake.Root()), {}), 1);
}

// A folder where the archive should go (run.har made by hand) was refused as "Invalid
// argument", which says nothing of what is wrong.
TEST(PosixOs, AReplacementOfAFolderSaysItIsAFolder) {
    FakeOs fake;
    PosixOs& os = RealOs();
    const std::string path = fake.PathIn("run.har");
    ASSERT_TRUE(std::filesystem::create_directory(path));
    EXPECT_EQ(os.OpenOutput(path, OpenMode::Replace, true), nullptr);
    EXPECT_EQ(Cp932ToUtf8(os.LastErrorText()), std::strerror(EISDIR));
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(PosixOs, ClockAgreesWithItself) {
    PosixOs& os = RealOs();
    std::int64_t utc = os.UtcNowSeconds();
    LocalDateTime local = os.LocalNow();
    std::int64_t localSeconds = (utc + os.LocalOffsetSeconds(utc)) % 86400;
    std::int64_t fromFields = local.hour * 3600 + local.minute * 60 + local.second;
    // The two readings may straddle a second.
    EXPECT_LE((fromFields - localSeconds + 86400) % 86400, 2);
    EXPECT_GE(local.year, 2024);
    EXPECT_LT(local.millisecond, 1000);
}

}  // namespace
