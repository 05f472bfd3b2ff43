/*
 * Checks how the text of a cookie file becomes records, and how the numbers and times in it are
 * read. A test builds the text with Record, and Read passes it through StringStream to
 * ReadCookieLines, which fills a vector of PersetCookie. CookieFileNumber and DateTimeText are
 * also tested on their own. Date texts depend on the global cacheTimesInGmt, so the tests that
 * compare them set it first and leave it at 0.
 */
#include "core/store/perset_cookie.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/codec/cp932.h"
#include "fakes/fake_os.h"

namespace {

// 2004-12-19 06:12:00 UTC as a file time; it and 2004-03-06 16:15:48 UTC as the decimal halves
// that a cookie file writes.
constexpr FileTime kDecember = 127479103200000000;
constexpr const char* kMarchLines = "1226805760\n29623190\n";
// The low 32 bits come first, then the high ones: 29681041 * 2^32 + 2793764864 is
// 127479103200000000, the value of kDecember.
constexpr const char* kDecemberLines = "2793764864\n29681041\n";

class StringStream final : public UrlCacheStream {
public:
    // No bytes come from offset failAt on; the default lies beyond the end of the text, so such a
    // stream is read in full.
    explicit StringStream(std::string bytes, std::uint64_t failAt = UINT64_MAX)
        : bytes_(std::move(bytes)), failAt_(failAt) {}
    // Still the full length when failAt cuts the stream short, so a failure shows as a read of 0
    // bytes before the announced end.
    std::uint64_t Size() override { return bytes_.size(); }
    std::size_t Read(std::uint64_t offset, char* buffer, std::size_t size) override {
        const std::uint64_t end = std::min<std::uint64_t>(bytes_.size(), failAt_);
        if (offset >= end) return 0;
        // A few bytes at a time, so that records and lines span reads.
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>({size, 5, end - offset}));
        std::memcpy(buffer, bytes_.data() + offset, count);
        return count;
    }

private:
    std::string bytes_;
    std::uint64_t failAt_;
};

// Nine lines in file order: name, value, domain, flags, expiry low and high, last change low and
// high, and a last line that ends up in Path.
std::string Record(const std::string& name, const std::string& value) {
    return name + "\n" + value + "\nbb.cc/dir/\n1536\n" + kDecemberLines + kMarchLines + "*\n";
}

std::vector<PersetCookie> Read(std::string bytes, std::uint64_t failAt = UINT64_MAX) {
    StringStream stream(std::move(bytes), failAt);
    std::vector<PersetCookie> records;
    ReadCookieLines(stream, records);
    return records;
}

class CookieRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { cacheTimesInGmt = 1; }
    void TearDown() override { cacheTimesInGmt = 0; }
};

TEST_F(CookieRecordsTest, NineLinesMakeOneCompleteRecord) {
    const auto records = Read(Record("id", "42"));
    ASSERT_EQ(records.size(), 1u);
    const PersetCookie& r = records[0];
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.Name, "id");
    EXPECT_EQ(r.Value, "42");
    EXPECT_EQ(r.Domain, "bb.cc/dir/");
    EXPECT_EQ(r.Flags, 1536u);
    EXPECT_EQ(r.Expire, "2004-12-19 06:12:00");
    EXPECT_EQ(r.LastModify, "2004-03-06 16:15:48");
    EXPECT_EQ(r.Path, "*");
}

TEST_F(CookieRecordsTest, RecordsFollowEachOtherAndAnUnfinishedOneStaysOpen) {
    const auto two = Read(Record("a", "1") + Record("b", "2"));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].Name, "b");
    EXPECT_EQ(two[1].state, 0);

    // Twenty lines: two records and the name and value of a third.
    const auto three = Read(Record("a", "1") + Record("b", "2") + "c\n3\n");
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].state, 0);
    EXPECT_EQ(three[1].state, 0);
    // State 1 marks a record whose nine lines have not all come; the ninth line turns it to 0.
    EXPECT_EQ(three[2].state, 1);
    EXPECT_EQ(three[2].Name, "c");
    EXPECT_EQ(three[2].Value, "3");
    EXPECT_EQ(three[2].Domain, "");
    EXPECT_EQ(three[2].Expire, "");
}

TEST_F(CookieRecordsTest, LineEnds) {
    // A last line without a line feed is not read; a carriage return stays with its line.
    auto records = Read("name\r\nvalue");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Name, "name\r");
    EXPECT_EQ(records[0].Value, "");

    EXPECT_TRUE(Read("").empty());
    EXPECT_TRUE(Read("name").empty());

    // Empty lines count as lines.
    records = Read("\n\n\n\n\n\n\n\n\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].state, 0);
    EXPECT_EQ(records[0].Name, "");
    // Both empty halves read as 0, and file time 0 is the first moment of 1601.
    EXPECT_EQ(records[0].Expire, "1601-01-01 00:00:00");
}

TEST_F(CookieRecordsTest, AFailedReadEndsTheFile) {
    const std::string bytes = Record("a", "1") + Record("b", "2");
    // The first record takes 62 bytes and "b\n" two more, so reading stops at offset 64, just
    // before the value of the second record.
    const auto records = Read(bytes, bytes.find("b\n2") + 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].Name, "b");
    EXPECT_EQ(records[1].Value, "");
    EXPECT_EQ(records[1].state, 1);
}

TEST_F(CookieRecordsTest, TextLinesArriveAsUtf8AndAreKeptAsCp932) {
    const auto records = Read(Record("名前", "値"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Name, Sjis("名前"));
    EXPECT_EQ(records[0].Value, Sjis("値"));
}

// Leading blanks and a sign are accepted, reading stops at the first character that is no digit,
// and the result is kept modulo 2^32: 4294967296 gives 0 and -1 gives 4294967295. The row with a
// carriage return matters because ReadCookieLines leaves that byte on its line.
TEST(CookieFileNumber, ReadsLikeA32BitDecimal) {
    struct Case {
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {"1536", 1536u},
        {"  \t42", 42u},
        {"+7", 7u},
        {"12abc", 12u},
        {"abc", 0u},
        {"", 0u},
        {"-", 0u},
        {"2793764864", 2793764864u},  // above 2^31 - 1: the low 32 bits
        {"4294967295", 4294967295u},
        {"4294967296", 0u},
        {"-1", 4294967295u},
        {"1536\r", 1536u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CookieFileNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(DateTimeText, UtcOrLocalAsTheFlagSays) {
    FakeOs os;
    os.SetLocalOffset(9 * 3600);
    std::string text = "stale";

    cacheTimesInGmt = 1;
    DateTimeText(kDecember, text);
    EXPECT_EQ(text, "2004-12-19 06:12:00");

    cacheTimesInGmt = 0;
    DateTimeText(kDecember, text);
    EXPECT_EQ(text, "2004-12-19 15:12:00");

    os.SetLocalOffset(-8 * 3600);
    DateTimeText(kDecember, text);
    EXPECT_EQ(text, "2004-12-18 22:12:00");

    // A local time before 1601 cannot be had: the text stays empty.
    DateTimeText(0, text);
    // The offset is still minus eight hours, so time 0 would fall at 16:00 on the last day of
    // 1600.
    EXPECT_EQ(text, "");
}

TEST(DateTimeText, Range) {
    cacheTimesInGmt = 1;
    struct Case {
        FileTime time;
        const char* text;
    } cases[] = {
        {0, "1601-01-01 00:00:00"},
        {116444735990000000, "1969-12-31 23:59:59"},
        {125963423990000000, "2000-02-29 23:59:59"},
        {0x7FFFFFFFFFFFFFFF, "30828-09-14 02:48:05"},
        {0x8000000000000000, ""},  // beyond what the cache converts
        {0xFFFFFFFFFFFFFFFF, ""},
    };
    // One string serves all rows, so the empty results at the end show that the previous text is
    // cleared.
    std::string text;
    for (const Case& c : cases) {
        DateTimeText(c.time, text);
        EXPECT_EQ(text, c.text) << c.time;
    }
    // No fixture resets the flag here; a failed EXPECT does not leave the test, so this line is
    // still reached.
    cacheTimesInGmt = 0;
}

}  // namespace
