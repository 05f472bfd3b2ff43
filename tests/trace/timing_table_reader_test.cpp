// Saved timing results read back into tables: the rows of the fixed forms, the tables they
// belong to, late entries, texts that hold no table, and a table written by the tracing read back
// to the values it was written from.
#include "core/trace/timing_table_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codec/cp932.h"
#include "core/trace/browser_event_sink.h"
#include "core/trace/navigation_record.h"
#include "core/trace/trace_writing.h"
#include "fakes/fake_browser.h"
#include "fakes/fake_cookie_store.h"
#include "fakes/fake_os.h"

namespace {

using namespace std::string_literals;
using Kind = TimingTableReader::Kind;
using Place = TimingRow::Place;

// What the reader made of each line: kind, table, and for rows place, index, state, times, URL.
std::vector<std::string> ReadAll(const std::vector<std::string>& utf8Lines) {
    // One reader takes all the lines of a case, because what a line means depends on those before
    // it: the same row counts inside a table and is passed over outside one.
    TimingTableReader reader;
    std::vector<std::string> seen;
    for (const std::string& line : utf8Lines) {
        const TimingTableReader::Line read = reader.Read(Sjis(line));
        std::string text =
            std::to_string(static_cast<int>(read.kind)) + " t" + std::to_string(read.table);
        // The row fields are added for rows alone, so the expected text of other kinds stays at
        // kind and table, as in "0 t-1".
        if (read.kind == Kind::Row) {
            const TimingRow& r = read.row;
            text += " p" + std::to_string(static_cast<int>(r.place)) + " i" +
                    std::to_string(r.frameIndex) + " s" + std::to_string(r.state) + " " +
                    std::to_string(r.totalMs) + " " + std::to_string(r.transferMs) + " " +
                    Cp932ToUtf8(r.url);
        }
        if (read.kind == Kind::MaxWaiting) text += " w" + std::to_string(read.maxWaiting);
        seen.push_back(text);
    }
    return seen;
}

// The reader has to meet these lines exactly as the tables hold them: 51 signs for the two full
// rules, and 41 dashes, a tab and 10 dashes above a late entry.
const std::string kTop(51, '=');
const std::string kRule(51, '-');
const std::string kColumns = "ﾌﾚｰﾑ\t全時間\t通信\tURL";
const std::string kLate = std::string(41, '-') + "\t" + std::string(10, '-');

}  // namespace

// Tables are numbered from 0 in the order they start, and a line that belongs to none gets -1. The
// start is reported at the rule that completes the three-line heading, so its first two lines
// still read as "0 t-1". A late heading also has -1; the row below it carries the table number.
TEST(TimingTableReader, ReadsTablesLateEntriesAndPassesOverEverythingElse) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> seen;  // kind (0 other, 1 start, 2 row, 3 waiting, 4 late), table
    };
    // In the expected texts the state is 2 for 完, 1 for 受, 0 for 未 and -1 for ?, and the place is
    // 0 for the whole page, 1 for a numbered frame, 2 for "---" and 3 for a late frame. Times
    // become milliseconds: " 2.345" gives 2345. A rejected row leaves its table open, which is why
    // "[2]" after the run of bad rows still reads as "2 t0 p1 i2". Among those, 99999999.000 would
    // be 99999999000 ms, more than 32 bits hold. The s suffix keeps the \0 bytes inside the
    // string.
    const Case cases[] = {
        {"a frameset page with a redirect, a waiting record and a late frame",
         {kTop, kColumns, kRule, "全体(完)\t 2.345\t 0.678\thttp://a/top.html",
          "[0](完)\t 1.500\t 0.678\thttp://a/l.html", "[1](受)\t 0.000\t 0.000\thttp://a/r.html",
          "\t\t受信完\thttp://a/r2.html", "---(未)\t 0.000\t 0.000\thttp://a/w.html",
          "\t最大通信待数=3", kLate, "ﾌﾚｰﾑ(完)\t12.345\t 0.045\thttp://a/late.html",
          "\t\t展開完\thttp://a/h.html"},
         {"0 t-1", "0 t-1", "1 t0", "2 t0 p0 i-1 s2 2345 678 http://a/top.html",
          "2 t0 p1 i0 s2 1500 678 http://a/l.html", "2 t0 p1 i1 s1 0 0 http://a/r.html", "0 t-1",
          "2 t0 p2 i-1 s0 0 0 http://a/w.html", "3 t0 w3", "4 t-1",
          "2 t0 p3 i-1 s2 12345 45 http://a/late.html", "0 t-1"}},
        {"two tables, the second one's rows belong to it; a URL with tabs is the rest of its line",
         {kTop, kColumns, kRule, "全体(完)\t 0.100\t 0.050\thttp://a/1", "\t最大通信待数=0", kTop,
          kColumns, kRule, "全体(?)\t123.000\t99.999\thttp://a/2\tx\ty", "\t最大通信待数=12"},
         {"0 t-1", "0 t-1", "1 t0", "2 t0 p0 i-1 s2 100 50 http://a/1", "3 t0 w0", "0 t-1", "0 t-1",
          "1 t1", "2 t1 p0 i-1 s-1 123000 99999 http://a/2\tx\ty", "3 t1 w12"}},
        {"a late entry with no table before it is a table of its own",
         {kLate, "ﾌﾚｰﾑ(完)\t 1.000\t 0.500\thttp://a/f.html", "[0](完)\t 1.000\t 0.500\thttp://x"},
         {"4 t-1", "2 t0 p3 i-1 s2 1000 500 http://a/f.html", "0 t-1"}},
        {"rows outside a table, a broken heading and rows of the wrong form are passed over",
         {"全体(完)\t 2.345\t 0.678\thttp://a/top.html", kTop, "ﾌﾚｰﾑ\t全時間\tURL", kRule,
          "[0](完)\t 1.500\t 0.678\thttp://a/l.html", kTop, kColumns, kRule,
          "全体(済)\t 2.345\t 0.678\thttp://a", "全体(完)\t2.345\t 0.678\thttp://a",
          "全体(完)\t 2.34\t 0.678\thttp://a", "全体(完)\t 2.345\t 0.678",
          "[x](完)\t 1.000\t 1.000\tu", "ﾌﾚｰﾑ(完)\t 1.000\t 1.000\tu",
          "全体(完)\t99999999.000\t 0.000\tu", "\t最大通信待数=-1",
          "\t最大通信待数=", "[2](完)\t 1.000\t 1.000\tu"},
         {"0 t-1", "0 t-1", "0 t-1", "0 t-1", "0 t-1", "0 t-1", "0 t-1", "1 t0", "0 t-1", "0 t-1",
          "0 t-1", "0 t-1", "0 t-1", "0 t-1", "0 t-1", "0 t-1", "0 t-1",
          "2 t0 p1 i2 s2 1000 1000 u"}},
        {"a URL holding a control byte as it is was not written by the tracing (which shows it "
         "as \\xHH); one holding the shown form is read as the line has it",
         {kLate,
          "ﾌﾚｰﾑ(受)\t 0.000\t 0.000\tht(受)\t 0.000\t 0.000\thtt)\b\x01\0\0\0\0\0\0\t 0.000]\t 0.500\tu"s,
          kTop, kColumns, kRule, "全体(完)\t 1.000\t 0.500\thttp://a/\x01",
          "[0](完)\t 1.000\t 0.500\thttp://a/\x7F",
          "[1](完)\t 1.000\t 0.500\thttp://a/\r"
          "b",
          "[2](完)\t 1.000\t 0.500\thttp://a/\\x01\\r", "\t最大通信待数=1"},
         {"4 t-1", "0 t-1", "0 t-1", "0 t-1", "1 t0", "0 t-1", "0 t-1", "0 t-1",
          "2 t0 p1 i2 s2 1000 500 http://a/\\x01\\r", "3 t0 w1"}},
        {"a trace log holds no table",
         {"----------", "[全体更新開始] : URL=http://a/", "DocTitle=全体(完)\t 1.000\t 1.000\tu",
          kRule, "----------"},
         {"0 t-1", "0 t-1", "0 t-1", "0 t-1", "0 t-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ReadAll starts a new reader, so table numbers begin at 0 again for the next case.
        EXPECT_EQ(ReadAll(c.lines), c.seen);
    }
}

// Writer and reader are checked against each other here: the tracing hands over its table both as
// text lines and as values, the text goes through the reader, and the rows must match field by
// field.
TEST(TimingTableReader, ATableWrittenByTheTracingReadsBackToItsValues) {
    FakeOs os;
    FakeCookieStore cookies;
    FakeBrowserFactory factory;
    std::shared_ptr<FakeBrowser> browser = factory.NewBrowser();
    BrowserEventSink sink;
    sink.Connect(browser);
    // Keeps both forms of the same table. The trace callbacks do nothing because the comparison
    // needs the result lines alone.
    struct Output : TraceOutput {
        void AppendTraceLine(const std::string&) override {}
        void FlushTrace() override {}
        void AppendResultLine(const std::string& line) override { lines.push_back(line); }
        void TimingTableWritten(const TimingTable& table) override { tables.push_back(table); }
        std::vector<std::string> lines;
        std::vector<TimingTable> tables;
    } out;
    // The frame URL holds a character outside ASCII, so its encoding has to survive the trip as
    // well.
    FakePage page = MakeFakePage("http://a/top.html", {{"left", "http://a/左.html"}});
    os.SetTimeOfDay(23, 59, 59, 900);  // across midnight
    browser->LoadPage(page);
    WritePageTable(sink, *sink.records.front(), *page.document, out);
    ASSERT_EQ(out.tables.size(), 1u);

    TimingTableReader reader;
    std::vector<TimingRow> rows;
    // The reader passes over a count of -1, so this value remains if no waiting line is recognised
    // and the comparison below fails.
    std::int32_t waiting = -1;
    for (const std::string& line : out.lines) {
        // The lines go in as they were written, without the Sjis conversion that ReadAll applies
        // to its UTF-8 texts.
        const TimingTableReader::Line read = reader.Read(line);
        if (read.kind == Kind::Row) rows.push_back(read.row);
        if (read.kind == Kind::MaxWaiting) waiting = read.maxWaiting;
    }
    const TimingTable& written = out.tables[0];
    // Stops the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(rows.size(), written.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].place, written.rows[i].place);
        EXPECT_EQ(rows[i].frameIndex, written.rows[i].frameIndex);
        EXPECT_EQ(rows[i].state, written.rows[i].state);
        EXPECT_EQ(rows[i].totalMs, written.rows[i].totalMs);
        EXPECT_EQ(rows[i].transferMs, written.rows[i].transferMs);
        EXPECT_EQ(rows[i].url, written.rows[i].url);
        EXPECT_EQ(rows[i].startMs, 0);  // not in the text
    }
    EXPECT_EQ(waiting, written.maxWaiting);
    EXPECT_EQ(reader.Tables(), 1);
}
