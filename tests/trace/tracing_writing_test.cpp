// The groups of lines that the tracing handlers write, on a real sink and the fake browser:
// request items, reception lines, document properties, the page table with frames, waiting and
// late records, and the click lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/app/settings_bits.h"
#include "core/codec/cp932.h"
#include "core/trace/browser_event_sink.h"
#include "core/trace/navigation_record.h"
#include "core/trace/trace_writing.h"
#include "fakes/fake_browser.h"
#include "fakes/fake_cookie_store.h"
#include "fakes/fake_os.h"

namespace {

using Lines = std::vector<std::string>;

// Collects what is written, in UTF-8 for readable expectations; a flush is the line "<flush>".
class RecordingOutput : public TraceOutput {
public:
    void AppendTraceLine(const std::string& line) override { trace.push_back(Cp932ToUtf8(line)); }
    void FlushTrace() override { trace.push_back("<flush>"); }
    void AppendResultLine(const std::string& line) override {
        results.push_back(Cp932ToUtf8(line));
    }
    // Takes a copy, so the tests can compare the values after the writer has returned and its
    // table is gone.
    void TimingTableWritten(const TimingTable& table) override { tables.push_back(table); }
    Lines trace, results;
    std::vector<TimingTable> tables;
};

// A table's rows as place, frame index, state, times and URLs, for comparing in one line each.
Lines Rows(const TimingTable& table) {
    Lines rows;
    for (const TimingRow& row : table.rows) {
        // An empty URL still leaves its separating blank, so a row with neither a received nor a
        // completed URL ends in two blanks. The expected texts in the tests depend on that.
        rows.push_back(std::to_string(static_cast<int>(row.place)) + " " +
                       std::to_string(row.frameIndex) + " " + std::to_string(row.state) + " " +
                       std::to_string(row.totalMs) + " " + std::to_string(row.transferMs) + " " +
                       row.url + " " + row.receivedUrl + " " + row.completedUrl);
    }
    return rows;
}

// The two duration columns of a record's row.
std::string Times(const NavigationRecord& record) {
    char text[64];
    // Follows the form of the duration columns, for tests that do not set the clock themselves:
    // 2345 and 678 give " 2.345", a TAB and " 0.678".
    std::snprintf(text, sizeof text, "%2d.%03d\t%2d.%03d", record.totalMs / 1000,
                  record.totalMs % 1000, record.transferMs / 1000, record.transferMs % 1000);
    return text;
}

class TracingWritingTest : public ::testing::Test {
protected:
    // The sink has to be connected before a test loads a page or begins a navigation, since the
    // tests read the records it gathers from this browser.
    void SetUp() override {
        browser = factory.NewBrowser();
        sink.Connect(browser);
    }

    // Runs the sink's start handler with no flags, target, body or headers, so a test varies just
    // the frame and the URL. The new record comes back through the last argument.
    std::shared_ptr<NavigationRecord> Begin(const std::shared_ptr<Dispatch>& dispatch,
                                            const std::string& url) {
        bool cancel = false;
        std::shared_ptr<NavigationRecord> record;
        sink.BeginNavigation(dispatch, Sjis(url), 0, std::string(), std::nullopt, std::string(),
                             cancel, record);
        return record;
    }
    std::shared_ptr<NavigationRecord> Receive(const std::shared_ptr<Dispatch>& dispatch,
                                              const std::string& url) {
        std::shared_ptr<NavigationRecord> record;
        sink.ReceiveNavigation(dispatch, Sjis(url), record);
        return record;
    }
    // The pointer starts empty and stays so when the sink finds no matching live record. Tests use
    // that result to tell whether a record can still be reached.
    std::shared_ptr<NavigationRecord> Complete(const std::shared_ptr<Dispatch>& dispatch,
                                               const std::string& url) {
        std::shared_ptr<NavigationRecord> record;
        sink.CompleteNavigation(dispatch, Sjis(url), record);
        return record;
    }

    // The local clock at a time of day.
    void At(int hour, int minute, int second, int millisecond) {
        os.SetTimeOfDay(hour, minute, second, millisecond);
    }

    FakeOs os;
    FakeCookieStore cookies;
    FakeBrowserFactory factory;
    std::shared_ptr<FakeBrowser> browser;
    // Declared after the clock, the cookie store and the browser, so it is destroyed before them.
    BrowserEventSink sink;
    RecordingOutput out;
};

TEST(TracingWriting, DecodeLetterIsTheRecordsCharsetOnlyWithDecodingOn) {
    NavigationRecord record(nullptr, nullptr);
    record.charset = 'E';
    EXPECT_EQ(DecodeLetter(record, true), 'E');
    EXPECT_EQ(DecodeLetter(record, false), ' ');
}

TEST(TracingWriting, RequestLinesFollowTheTraceBits) {
    struct Case {
        const char* name;
        std::uint32_t bits;
        bool topLevel;
        char letter;
        const char* postData;
        const char* arguments;
        const char* cookies;
        const char* headers;
        Lines lines;
    };
    // The rows differ in one thing at a time: which bits are set, the letter, or which items are
    // empty. Decoding splits the body at each & into lines parted by CR LF, yet it is appended as
    // a single trace entry, so "a=1\r\nb=あ" is one element. With a blank letter the escapes are
    // still undone and + becomes a blank, but the bytes A4 A2 are read as CP932, which shows them
    // as two half-width characters.
    const Case cases[] = {
        {"the default items",
         0x3F,
         true,
         'S',
         "a=1&b=%82%A0",
         "x=%82%A0",
         "c=1; d=2",
         "Referer: http://a/\r\n",
         {"----------", "[全体更新開始] : URL=http://a/p.cgi?x=%82%A0", "DocTitle=",
          "TargetFrame=main", "<HEADER>", "Referer: http://a/\r\n", "<POST DATA> Decode=S",
          "a=1\r\nb=あ", "<URL引数> Decode=S", "x=あ", "<Cookie> Decode=S", "c=1; d=2"}},
        {"reception bit alone: start lines only",
         0x40,
         false,
         'S',
         "a=1",
         "x=1",
         "c=1",
         "H: v\r\n",
         {"----------", "[ﾌﾚｰﾑ更新開始] : URL=http://a/p.cgi?x=%82%A0"}},
        {"decoding off: unescaped and split, the EUC bytes left as they are",
         0x08,
         true,
         ' ',
         "n=%A4%A2&m=+",
         "",
         "",
         "",
         {"----------", "[全体更新開始] : URL=http://a/p.cgi?x=%82%A0",
          "<POST DATA> Decode= ", "n=､｢\r\nm= "}},
        {"EUC body decoded",
         0x08,
         true,
         'E',
         "n=%A4%A2",
         "",
         "",
         "",
         {"----------", "[全体更新開始] : URL=http://a/p.cgi?x=%82%A0", "<POST DATA> Decode=E",
          "n=あ"}},
        {"empty items write no lines",
         0x3C,
         true,
         'S',
         "",
         "",
         "",
         "",
         {"----------", "[全体更新開始] : URL=http://a/p.cgi?x=%82%A0"}},
        {"no request bits: nothing at all", 0x3F00, true, 'S', "a=1", "x=1", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A record can stand alone for the writers of request lines: both pointers are null, and
        // the fields set below are what the lines are made from.
        NavigationRecord record(nullptr, nullptr);
        record.topLevel = c.topLevel ? 1 : 0;
        record.url = "http://a/p.cgi?x=%82%A0";
        record.targetFrame = "main";
        record.postData = c.postData;
        record.urlArguments = c.arguments;
        record.cookies = c.cookies;
        record.headers = c.headers;
        RecordingOutput output;
        // The same bits go to both writers, in the order the handler output needs: separator and
        // start line first, then the items. With 0x3F00 both have to stay silent, even though the
        // record holds a body and arguments.
        WriteNavigationStart(c.bits, record, output);
        WriteRequestItems(c.bits, record, c.letter, output);
        EXPECT_EQ(output.trace, c.lines);
    }
}

TEST(TracingWriting, ABodyTheBrowserKeptBackIsSaidToBeUnavailable) {
    struct Case {
        const char* name;
        std::uint32_t bits;
        const char* postData;
        bool unavailable;
        Lines lines;
    };
    const Case cases[] = {
        {"the files of an upload",
         trace_bits::kPostData,
         "a=1",
         true,
         {"<POST DATA> Decode=S", "a=1",
          "<POST DATA未取得> ﾌｧｲﾙの内容はﾌﾞﾗｳｻﾞから取得できませんでした."}},
        {"the whole body",
         trace_bits::kPostData,
         "",
         true,
         {"<POST DATA未取得> 送信した本文はﾌﾞﾗｳｻﾞから取得できませんでした."}},
        {"a body had whole", trace_bits::kPostData, "a=1", false, {"<POST DATA> Decode=S", "a=1"}},
        {"POST data not traced", 0, "a=1", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavigationRecord record(nullptr, nullptr);
        record.postData = c.postData;
        record.postDataUnavailable = c.unavailable;
        RecordingOutput output;
        WriteRequestItems(c.bits, record, 'S', output);
        EXPECT_EQ(output.trace, c.lines);
    }
}

TEST(TracingWriting, ReceptionLinesNameTheRequestedAndTheResponseUrl) {
    NavigationRecord redirected(nullptr, nullptr);
    redirected.url = "http://a/r.cgi";
    redirected.receivedUrl = "http://a/b.html";
    NavigationRecord same(nullptr, nullptr);
    same.url = "http://a/b.html";
    struct Case {
        const char* name;
        const NavigationRecord* record;
        Lines lines;
    };
    const Case cases[] = {
        {"no record", nullptr, {"----------", "[受信完了] : URL=http://a/b.html"}},
        {"same URL", &same, {"----------", "[受信完了] : URL=http://a/b.html"}},
        {"redirect",
         &redirected,
         {"----------", "[受信完了] : URL=http://a/b.html", "完了1 URL=http://a/r.cgi",
          "完了2 URL=http://a/b.html"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOutput output;
        WriteReceptionLines(0x40, "http://a/b.html", c.record, output);
        EXPECT_EQ(output.trace, c.lines);
    }
}

TEST(TracingWriting, TheStatusLineFollowsTheReceptionLinesWithTheStatusOrTheReason) {
    auto record = [](std::int32_t status, std::string text, std::string failure,
                     std::int32_t ended = 0) {
        auto r = std::make_shared<NavigationRecord>(nullptr, nullptr);
        r->url = "http://a/r.cgi";
        r->receivedUrl = "http://a/b.html";
        r->httpStatus = status;
        r->statusText = std::move(text);
        r->failure = std::move(failure);
        r->ended = ended;
        return r;
    };
    struct Case {
        const char* name;
        std::uint32_t bits;
        std::shared_ptr<NavigationRecord> record;
        Lines lines;
    };
    const Lines head{"----------", "[受信完了] : URL=http://a/b.html"};
    auto with = [&](std::initializer_list<std::string> more) {
        Lines lines = head;
        lines.insert(lines.end(), more);
        return lines;
    };
    const Case cases[] = {
        {"an error status", 0x10000, record(404, "Not Found", ""), with({"ｽﾃｰﾀｽ=404 Not Found"})},
        {"with the URLs of the reception", 0x10040, record(500, "Internal Server Error", ""),
         with({"完了1 URL=http://a/r.cgi", "完了2 URL=http://a/b.html",
               "ｽﾃｰﾀｽ=500 Internal Server Error"})},
        {"no response", 0x10000, record(0, "", "net::ERR_CONNECTION_REFUSED"),
         with({"ｽﾃｰﾀｽ=net::ERR_CONNECTION_REFUSED"})},
        {"a status without its text (HTTP/2)", 0x10000, record(200, "", ""),
         with({"ｽﾃｰﾀｽ=200 OK"})},
        {"an unknown status without text", 0x10000, record(299, "", ""), with({"ｽﾃｰﾀｽ=299"})},
        {"an answer without content", 0x10000,
         record(204, "No Content", "", kNavigationEndNoContent),
         with({"ｽﾃｰﾀｽ=204 No Content (表示ﾍﾟｰｼﾞ変更なし)"})},
        {"a download", 0x10000, record(200, "OK", "", kNavigationEndDownload),
         with({"ｽﾃｰﾀｽ=200 OK (ﾀﾞｳﾝﾛｰﾄﾞ)"})},
        {"a status text that tries a line of its own", 0x10000,
         record(404, "x\r\n[全体更新開始] : URL=http://evil/", ""),
         with({"ｽﾃｰﾀｽ=404 x\\r\\n[全体更新開始] : URL=http://evil/"})},
        {"no record", 0x10000, nullptr, with({"ｽﾃｰﾀｽ="})},
        {"neither bit", 0x3F, record(404, "Not Found", ""), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOutput output;
        if (c.record) {
            c.record->statusText = Sjis(c.record->statusText);
        }
        WriteReceptionLines(c.bits, "http://a/b.html", c.record.get(), output);
        EXPECT_EQ(output.trace, c.lines);
    }
}

TEST(TracingWriting, DocumentPropertiesWriteEmptyTextsForWhatTheDocumentDoesNotGive) {
    auto document = FakeDocument::Make("http://a/b.html");
    document->fileSize = "2048";
    document->charset = "euc-jp";
    document->mimeType = "HTML ドキュメント";
    NavigationRecord record(nullptr, nullptr);
    // The title in the record is CP932, while the document's own texts are given in UTF-8, so the
    // writer converts the MIME text but must not convert the title again.
    record.title = Sjis("題名");
    record.cookies = "n=%A4%A2";

    RecordingOutput out;
    WriteContentStart(0xFF80, Sjis("http://a/b.html"), out);
    // The bits 0xFF80 and the 0x7F used further down have none in common, so the second pair of
    // calls shows that request and reception bits do not switch on any document line. Security and
    // update date were not set on the document, and their labels appear with empty values.
    WriteDocumentProperties(0xFF80, record, *document, 'E', out);
    EXPECT_EQ(out.trace,
              (Lines{"----------", "[ｺﾝﾃﾝﾂ展開完了] : URL=http://a/b.html", "DocTitle=題名",
                     "Size=2048", "ｴﾝｺｰﾄﾞ(Charset)=euc-jp", "Security=", "<Cookie> Decode=E",
                     "n=あ", "MIME Type=HTML ドキュメント", "更新日="}));

    RecordingOutput none;
    WriteContentStart(0x7F, "x", none);
    WriteDocumentProperties(0x7F, record, *document, 'E', none);
    EXPECT_TRUE(none.trace.empty());
}

TEST_F(TracingWritingTest, PageTableListsThePageItsFramesAndTheWaitingRecords) {
    FakePage page = MakeFakePage("http://a/top.html",
                                 {{"left", "http://a/l.html"}, {"right", "http://a/r.html"}});
    auto late = std::make_shared<FakeFrame>(FakeDocument::Make("http://a/w.html"));

    // The times in the table follow from these clock steps. The right frame begins at 100 ms, is
    // received at 1000 and completes at 1500, giving 900 for the transfer and 1400 in total. The
    // page begins at 0, is received at 678 and completes at 2345.
    At(10, 0, 0, 0);
    Begin(browser->Self(), "http://a/top.html");
    Begin(page.frames[0].dispatch, "http://a/l.html");
    At(10, 0, 0, 100);
    Begin(page.frames[1].dispatch, "http://a/r.html");
    Begin(late, "http://a/w.html");  // never answered
    At(10, 0, 0, 678);
    browser->document = page.document;
    Receive(browser->Self(), "http://a/top.html");
    Receive(page.frames[0].dispatch, "http://a/l.html");
    At(10, 0, 1, 0);
    Receive(page.frames[1].dispatch, "http://a/r2.html");  // answered from elsewhere
    At(10, 0, 1, 500);
    Complete(page.frames[0].dispatch, "http://a/l.html");
    Complete(page.frames[1].dispatch, "http://a/r2.html");
    At(10, 0, 2, 345);
    // The document now carries the address it was answered from, which differs from the requested
    // r.html. The frame must still be matched to its record; its row shows the requested URL, and
    // the received one follows on a line of its own.
    page.frames[1].document->url = "http://a/r2.html";
    std::shared_ptr<NavigationRecord> top = Complete(browser->Self(), "http://a/top.html");
    ASSERT_TRUE(top);

    WritePageTable(sink, *top, *page.document, out);
    // The record that was never answered has no frame in the document, so it is listed after the
    // frames with 未 and zero times. The peak of 3 agrees with the three requests begun after the
    // page's own; a page without frames gives 0.
    EXPECT_EQ(out.results,
              (Lines{std::string(51, '='), "ﾌﾚｰﾑ\t全時間\t通信\tURL", std::string(51, '-'),
                     "全体(完)\t 2.345\t 0.678\thttp://a/top.html",
                     "[0](完)\t 1.500\t 0.678\thttp://a/l.html",
                     "[1](完)\t 1.400\t 0.900\thttp://a/r.html", "\t\t受信完\thttp://a/r2.html",
                     "---(未)\t 0.000\t 0.000\thttp://a/w.html", "\t最大通信待数=3"}));
    EXPECT_TRUE(out.trace.empty());
    // Writing the table moves the start of the live records past the four it covered, and marks
    // the page's record as listed. Later requests therefore belong to no row of this table.
    EXPECT_EQ(sink.liveStart, 4);
    EXPECT_EQ(top->listed, 1);
    // The same table in values, once, after its lines (place 0 page, 1 frame, 2 unlisted).
    ASSERT_EQ(out.tables.size(), 1u);
    // State 2 is the completed one, printed as 完, and 0 the waiting one, printed as 未. A frame
    // index of -1 stands in rows that have no frame number.
    EXPECT_EQ(Rows(out.tables[0]),
              (Lines{"0 -1 2 2345 678 http://a/top.html  ", "1 0 2 1500 678 http://a/l.html  ",
                     "1 1 2 1400 900 http://a/r.html http://a/r2.html ",
                     "2 -1 0 0 0 http://a/w.html  "}));
    EXPECT_EQ(out.tables[0].maxWaiting, 3);
    // Where each request began after the page's, which the table does not print.
    std::vector<std::int32_t> starts;
    for (const TimingRow& row : out.tables[0].rows) starts.push_back(row.startMs);
    // The start is relative to the page's request: the left frame began with the page, and the
    // right frame and the unanswered one 100 ms later.
    EXPECT_EQ(starts, (std::vector<std::int32_t>{0, 0, 100, 100}));
    EXPECT_TRUE(out.tables[0].startsKnown);
    EXPECT_NE(out.tables[0].page, 0u);

    // liveStart moved past the page: its records are no longer found.
    EXPECT_FALSE(Complete(late, "http://a/w.html"));
}

TEST_F(TracingWritingTest, FramesThatCannotBeMatchedLeaveTraceLinesAndStayUnlisted) {
    FakePage page = MakeFakePage(
        "http://a/top.html",
        {{"a", "http://a/1.html"}, {"b", "http://a/2.html"}, {"c", "http://a/3.html"}});
    // The page is loaded before the frames are altered below, so the records exist and are
    // complete under their first URLs, and just the matching at table time fails.
    browser->LoadPage(page);
    page.frames[0].document->Window().documentLocked = true;  // no document
    page.frames[1].document->url = "http://elsewhere/";       // matches no record
    // The null item goes in at index 2 and pushes the third frame to 3. Frame numbers count the
    // items of the collection, skipped ones included, so its row reads [3].
    page.document->frames->items.insert(page.document->frames->items.begin() + 2, nullptr);
    std::shared_ptr<NavigationRecord> top = sink.records.front();

    WritePageTable(sink, *top, *page.document, out);
    // The two failures differ: a frame without a document is followed by a flush, one whose URL
    // matches no record is not.
    EXPECT_EQ(out.trace,
              (Lines{"ﾌﾚｰﾑ[0]のﾄﾞｷｭﾒﾝﾄﾛｯｸ不能.", "<flush>", "URLﾌﾚｰﾑ[1]のﾄﾞｷｭﾒﾝﾄﾛｯｸ不能."}));
    // Three heading lines, the page, one matched frame, two unlisted records and the waiting count
    // make eight.
    ASSERT_EQ(out.results.size(), 8u);
    // The item that is no window is skipped; the two frames without a row are listed below.
    EXPECT_EQ(out.results[4], "[3](完)\t" + Times(*sink.records[3]) + "\thttp://a/3.html");
    EXPECT_EQ(out.results[5], "---(完)\t" + Times(*sink.records[1]) + "\thttp://a/1.html");
    EXPECT_EQ(out.results[6], "---(完)\t" + Times(*sink.records[2]) + "\thttp://a/2.html");
}

TEST_F(TracingWritingTest, PageWithoutFramesAndLateFrameEntry) {
    // Built with two null pointers, this record belongs to no list, so the entry is made from its
    // own fields alone and its start cannot be known.
    NavigationRecord record(nullptr, nullptr);
    record.url = "http://a/f.html";
    record.state = 2;
    record.totalMs = 12345;
    record.transferMs = 45;
    record.receivedUrl = "http://a/g.html";
    record.completedUrl = "http://a/h.html";
    WriteLateFrameEntry(record, out);
    EXPECT_EQ(out.results, (Lines{std::string(41, '-') + "\t" + std::string(10, '-'),
                                  "ﾌﾚｰﾑ(完)\t12.345\t 0.045\thttp://a/f.html",
                                  "\t\t受信完\thttp://a/g.html", "\t\t展開完\thttp://a/h.html"}));
    ASSERT_EQ(out.tables.size(), 1u);
    EXPECT_EQ(Rows(out.tables[0]),
              (Lines{"3 -1 2 12345 45 http://a/f.html http://a/g.html http://a/h.html"}));
    // The waiting count is optional and absent for a late entry, which is not the same as a count
    // of 0.
    EXPECT_FALSE(out.tables[0].maxWaiting);
    // A record off its list has no page to start from.
    EXPECT_FALSE(out.tables[0].startsKnown);
    EXPECT_EQ(out.tables[0].page, 0u);

    RecordingOutput table;
    FakePage page = MakeFakePage("http://a/one.html");
    browser->LoadPage(page);
    WritePageTable(sink, *sink.records.front(), *page.document, table);
    // Three heading lines, the page's row and the waiting count; without frames there is nothing
    // between the last two.
    ASSERT_EQ(table.results.size(), 5u);
    EXPECT_EQ(table.results[4], "\t最大通信待数=0");
}

TEST_F(TracingWritingTest, LateFrameEntryStartsFromItsPagesRequestAcrossMidnight) {
    FakePage page = MakeFakePage("http://a/top.html", {{"main", "http://a/m.html"}});
    At(23, 59, 59, 500);
    Begin(browser->Self(), "http://a/top.html");
    Begin(page.frames[0].dispatch, "http://a/m.html");
    browser->document = page.document;
    Receive(browser->Self(), "http://a/top.html");
    Receive(page.frames[0].dispatch, "http://a/m.html");
    Complete(page.frames[0].dispatch, "http://a/m.html");
    std::shared_ptr<NavigationRecord> top = Complete(browser->Self(), "http://a/top.html");
    ASSERT_TRUE(top);
    // The table has to be written before the next request begins: it closes the page's group, and
    // what the frame loads afterwards is a late entry.
    WritePageTable(sink, *top, *page.document, out);

    // After the table, the frame loads another document, past midnight.
    At(0, 0, 2, 750);
    Begin(page.frames[0].dispatch, "http://a/next.html");
    At(0, 0, 3, 0);
    Receive(page.frames[0].dispatch, "http://a/next.html");
    std::shared_ptr<NavigationRecord> late =
        Complete(page.frames[0].dispatch, "http://a/next.html");
    ASSERT_TRUE(late);
    WriteLateFrameEntry(*late, out);
    ASSERT_EQ(out.tables.size(), 2u);
    ASSERT_EQ(out.tables[1].rows.size(), 1u);
    // From 23:59:59.500 to midnight is 500 ms, and 2750 ms more to 00:00:02.750 make 3250.
    // Subtracting the two times of day alone would give a negative number, so a day of 86400000 ms
    // has to be added.
    EXPECT_EQ(out.tables[1].rows[0].startMs, 3250);
    // The late entry carries the page number of the table before it, which lets a reader of the
    // values put the two together.
    EXPECT_EQ(out.tables[1].page, out.tables[0].page);
    EXPECT_TRUE(out.tables[1].startsKnown);
}

TEST(TracingWriting, ClickLinesNameTheElementItsTargetAndItsForm) {
    // The elements form a chain through their parents: the image sits in the link and the link in
    // the form. The click lines are found by walking up from the clicked element, so an image
    // without an anchor of its own still reports the link and the form around it.
    auto form = FakeElement::Make("FORM");
    form->form = FormProperties{"f", "/post.cgi", "post"};
    auto anchor = FakeElement::Make("a", form);
    // The missing name is printed as an empty value, "Name=", and not left out of the line.
    anchor->anchor = AnchorProperties{"http://a/x.html", std::nullopt, "_blank"};
    auto image = FakeElement::Make("IMG", anchor);
    image->id = "logo";
    auto submit = FakeElement::Make("INPUT", form);
    submit->input = InputProperties{"go", "submit"};
    // A paragraph is neither an input nor within a link, so the walk finds no target. The form
    // around it is then not reported either, and the second flush does not happen.
    auto text = FakeElement::Make("P", form);
    // The tag makes this element a target although it gives no properties. No Input line can be
    // written, but the flush that closes the target step still follows, which gives two flushes in
    // a row.
    auto bare = FakeElement::Make("INPUT");  // answers no input interface

    struct Case {
        const char* name;
        std::shared_ptr<FakeElement> element;
        Lines lines;
    };
    const std::string click = "[ｸﾘｯｸ] : 座標=(12,34) Shift=ON Ctrl=OFF ALT=OFF KeyCode=0";
    const Case cases[] = {
        {"image inside a link inside a form",
         image,
         {"----------", click, "ｸﾘｯｸ要素 : Tag=<IMG> ID=logo, Class=, Title=", "<flush>",
          "Anchor : HREF=http://a/x.html, Name=, Target=_blank",
          "Form : Name=f, Action=/post.cgi, Method=post", "<flush>"}},
        {"submit button of a form",
         submit,
         {"----------", click, "ｸﾘｯｸ要素 : Tag=<INPUT> ID=, Class=, Title=", "<flush>",
          "Input : Name=go, Type=submit", "Form : Name=f, Action=/post.cgi, Method=post",
          "<flush>"}},
        {"plain text in a form: no target, no form line",
         text,
         {"----------", click, "ｸﾘｯｸ要素 : Tag=<P> ID=, Class=, Title=", "<flush>"}},
        {"a target that answers no interface",
         bare,
         {"----------", click, "ｸﾘｯｸ要素 : Tag=<INPUT> ID=, Class=, Title=", "<flush>", "<flush>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto event = FakeEventObj::At(12, 34, c.element);
        event->shiftKey = true;
        RecordingOutput output;
        // The first flush comes after the element line, before the target is examined, so those
        // lines are already out while the rest is gathered.
        WriteClickLines(*event, c.element, output);
        EXPECT_EQ(output.trace, c.lines);
    }
}

}  // namespace
