#include "core/trace/navigation_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/codec/cp932.h"
#include "core/trace/browser_event_sink.h"
#include "fakes/fake_browser.h"
#include "fakes/fake_cookie_store.h"

namespace {

// Year and month are fixed and the day defaults to 20, so a case that crosses midnight passes 21
// or later. The weekday is not set, since durations do not use it.
LocalDateTime TimeOfDay(int hour, int minute, int second, int millisecond, int day = 20) {
    LocalDateTime t;
    t.year = 2026;
    t.month = 12;
    t.day = static_cast<std::uint16_t>(day);
    t.hour = static_cast<std::uint16_t>(hour);
    t.minute = static_cast<std::uint16_t>(minute);
    t.second = static_cast<std::uint16_t>(second);
    t.millisecond = static_cast<std::uint16_t>(millisecond);
    return t;
}

LocalDateTime Undated(int hour, int minute, int second, int millisecond) {
    LocalDateTime t = TimeOfDay(hour, minute, second, millisecond);
    t.year = t.month = t.day = 0;
    return t;
}

TEST(NavigationRecord, DurationsCountMillisecondsOfTheDayAcrossOneMidnight) {
    const struct {
        LocalDateTime start, received, completed;
        std::int32_t transfer, total;
    } cases[] = {
        {TimeOfDay(10, 0, 0, 0), TimeOfDay(10, 0, 0, 678), TimeOfDay(10, 0, 2, 345), 678, 2345},
        {TimeOfDay(23, 59, 59, 900), TimeOfDay(23, 59, 59, 950), TimeOfDay(0, 0, 0, 100, 21), 50,
         200},
        {TimeOfDay(23, 59, 59, 900), TimeOfDay(0, 0, 0, 0, 21), TimeOfDay(0, 0, 1, 0, 21), 100,
         1100},
        // The date is ignored: the same time a day later counts as no time.
        {TimeOfDay(9, 0, 0, 0), TimeOfDay(9, 0, 0, 0, 21), TimeOfDay(9, 0, 0, 0, 22), 0, 0},
        // A reception read from another reading of the clock, a millisecond before its request
        // on the same day: no time passed, never the day round.
        {TimeOfDay(10, 0, 0, 500), TimeOfDay(10, 0, 0, 499), TimeOfDay(10, 0, 0, 499), 0, 0},
        // A real midnight, more than half a day back by the times of day: its date says so.
        {TimeOfDay(20, 0, 0, 0), TimeOfDay(9, 0, 0, 0, 21), TimeOfDay(9, 0, 0, 1, 21), 46800000,
         46800001},
        // Without dates a step back of more than half a day is across midnight, a small one not.
        {Undated(23, 59, 59, 900), Undated(0, 0, 0, 100), Undated(0, 0, 0, 100), 200, 200},
        {Undated(10, 0, 0, 500), Undated(10, 0, 0, 499), Undated(10, 0, 1, 0), 0, 500},
    };
    for (const auto& c : cases) {
        NavigationRecord record(nullptr, nullptr);
        record.startTime = c.start;
        record.receivedTime = c.received;
        record.completedTime = c.completed;
        record.ComputeDurations();
        EXPECT_EQ(record.transferMs, c.transfer);
        EXPECT_EQ(record.totalMs, c.total);
    }
}

// An event delivered late is dated when it happened: so many milliseconds before the clock's
// reading, across midnight, month and year ends and a leap day, with the weekday of that date.
TEST(NavigationRecord, LocalTimeBeforeGoesBackAcrossDaysMonthsAndYears) {
    // Weekdays count from 0 for Sunday: 20 December 2026 is 0 and the day after is 1.
    auto at = [](int y, int mo, int d, int weekday, int h, int mi, int s, int ms) {
        LocalDateTime t;
        t.year = static_cast<std::uint16_t>(y);
        t.month = static_cast<std::uint16_t>(mo);
        t.day = static_cast<std::uint16_t>(d);
        t.dayOfWeek = static_cast<std::uint16_t>(weekday);
        t.hour = static_cast<std::uint16_t>(h);
        t.minute = static_cast<std::uint16_t>(mi);
        t.second = static_cast<std::uint16_t>(s);
        t.millisecond = static_cast<std::uint16_t>(ms);
        return t;
    };
    // Going back 300 ms from 00:00:00.100 leaves -200 ms, which becomes 23:59:59.800 of the day
    // before. The weekday steps back with the date and wraps from 0 to 6, as in the month end
    // case. With a zero date the same step changes the time of day and leaves the date fields at
    // zero.
    const struct {
        const char* what;
        LocalDateTime now;
        std::int64_t age;
        LocalDateTime then;
    } cases[] = {
        {"same second", at(2026, 12, 20, 0, 10, 0, 0, 500), 200,
         at(2026, 12, 20, 0, 10, 0, 0, 300)},
        {"minutes back", at(2026, 12, 20, 0, 10, 0, 0, 500), 61'000,
         at(2026, 12, 20, 0, 9, 58, 59, 500)},
        {"midnight", at(2026, 12, 21, 1, 0, 0, 0, 100), 300, at(2026, 12, 20, 0, 23, 59, 59, 800)},
        {"month end", at(2026, 3, 1, 0, 0, 0, 0, 0), 1, at(2026, 2, 28, 6, 23, 59, 59, 999)},
        {"leap day", at(2024, 3, 1, 5, 0, 0, 0, 0), 1, at(2024, 2, 29, 4, 23, 59, 59, 999)},
        {"year end", at(2027, 1, 1, 5, 0, 0, 0, 50), 100, at(2026, 12, 31, 4, 23, 59, 59, 950)},
        {"no age", at(2026, 12, 20, 0, 10, 0, 0, 500), 0, at(2026, 12, 20, 0, 10, 0, 0, 500)},
        // A clock without a date: the time of day alone goes back, as durations count it.
        {"no date", at(0, 0, 0, 0, 0, 0, 0, 100), 300, at(0, 0, 0, 0, 23, 59, 59, 800)},
    };
    for (const auto& c : cases) {
        const LocalDateTime t = LocalTimeBefore(c.now, c.age);
        // Compared as lists so that a failure prints all eight fields of both times together, with
        // the name of the case.
        EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.dayOfWeek, t.hour, t.minute, t.second,
                                    t.millisecond}),
                  std::vector<int>({c.then.year, c.then.month, c.then.day, c.then.dayOfWeek,
                                    c.then.hour, c.then.minute, c.then.second, c.then.millisecond}))
            << c.what;
    }
}

TEST(NavigationRecord, StateLettersAreTheCp932Marks) {
    NavigationRecord record(nullptr, nullptr);
    // The expected letters are strings, not chars, because each of these marks takes two bytes in
    // CP932. A state outside 0 to 2, negative ones included, gives a question mark.
    const struct {
        std::int32_t state;
        std::string letter;
    } cases[] = {{0, Sjis("未")}, {1, Sjis("受")}, {2, Sjis("完")}, {3, "?"}, {-1, "?"}};
    for (const auto& c : cases) {
        record.state = c.state;
        EXPECT_EQ(record.StateLetter(), c.letter) << c.state;
    }
}

TEST(NavigationRecord, UrlArgumentsAreEverythingAfterTheFirstQuestionMark) {
    // Not read by this test, but FillDetails asks the cookie store on each call, so one has to be
    // there.
    FakeCookieStore cookies;
    const struct {
        const char* url;
        const char* arguments;
    } cases[] = {
        {"http://a/page?a=1?b", "a=1?b"},
        {"http://a/page", ""},
        {"http://a/page?", ""},
        {"http://a/page?x=%82%A0&y=2", "x=%82%A0&y=2"},
    };
    for (const auto& c : cases) {
        NavigationRecord record(nullptr, nullptr);
        // Left over from an earlier fill, so a URL without arguments must clear the field and not
        // just leave it alone.
        record.urlArguments = "stale";
        record.url = c.url;
        record.FillDetails(nullptr);
        EXPECT_EQ(record.urlArguments, c.arguments) << c.url;
    }
}

TEST(NavigationRecord, CookiesComeFromTheStoreForTheUrlInUtf8) {
    FakeCookieStore store;
    const std::string utf8Url = "http://a/\xE3\x81\x82.html";  // "あ"
    store.SetCookieString(utf8Url, "k=v; n=\xE3\x81\x82");
    NavigationRecord record(nullptr, nullptr);
    // The record holds its URL in CP932 while the store is asked in UTF-8, so FillDetails converts
    // the URL on the way out and the cookies on the way back.
    record.url = Utf8ToCp932(utf8Url);
    record.FillDetails(nullptr);
    ASSERT_EQ(store.GetCalls().size(), 1u);
    EXPECT_EQ(store.GetCalls()[0], utf8Url);
    EXPECT_EQ(record.cookies, Sjis("k=v; n=あ"));

    // The record still has the cookies of the first fill; a failed read must empty them, or they
    // would pass for current ones.
    store.FailGets(true);
    record.FillDetails(nullptr);
    EXPECT_EQ(record.cookies, "");
}

TEST(NavigationRecord, DocumentDetailsAndCharsetLetter) {
    FakeCookieStore store;
    auto document = FakeDocument::Make("http://a/utf/page.html", "main");
    document->title = "\xE3\x81\x82 title";
    document->security = "secure";
    // The URL contains "utf", which alone would give U. The expected E shows that a charset named
    // by the document goes before the URL.
    document->charset = "EUC-JP";

    NavigationRecord record(nullptr, nullptr);
    record.url = "http://a/utf/page.html";
    record.FillDetails(document);
    EXPECT_EQ(record.charset, 'E');
    EXPECT_EQ(record.title, Sjis("あ title"));
    EXPECT_EQ(record.security, "secure");
    EXPECT_EQ(record.frameName, "main");

    // Without a charset the URL decides; properties the document lacks are emptied.
    document->charset.reset();
    document->title.reset();
    document->security.reset();
    document->Window().name.reset();
    record.FillDetails(document);
    EXPECT_EQ(record.charset, 'U');
    EXPECT_EQ(record.title, "");
    EXPECT_EQ(record.security, "");
    EXPECT_EQ(record.frameName, "");

    // Without a document the letter stays; the document's details go.
    record.title = "old";
    // The letter U is left from the fill before, and the title "old" shows that the document's
    // fields are cleared and not skipped.
    record.FillDetails(nullptr);
    EXPECT_EQ(record.charset, 'U');
    EXPECT_EQ(record.title, "");
}

TEST(NavigationRecord, ResetClearsTheNavigationButKeepsTextsAndTimes) {
    // Handed to the record as its dispatch, so that the null check after Reset shows the frame
    // being released.
    auto frame = std::make_shared<FakeFrame>();
    NavigationRecord record(nullptr, frame);
    record.url = "http://a/";
    record.title = "t";
    record.startTime = TimeOfDay(1, 2, 3, 4);
    record.charset = 'S';
    record.topLevel = 1;
    record.state = 2;
    record.transferMs = 5;
    record.totalMs = 6;
    record.listed = 1;
    // Each field checked for a default below was given another value first, except the dispatch,
    // which came through the constructor.
    record.Reset();
    EXPECT_EQ(record.charset, ' ');
    EXPECT_EQ(record.dispatch, nullptr);
    EXPECT_EQ(record.topLevel, 0);
    EXPECT_EQ(record.state, 0);
    EXPECT_EQ(record.transferMs, 0);
    EXPECT_EQ(record.totalMs, 0);
    EXPECT_EQ(record.listed, 0);
    EXPECT_EQ(record.url, "http://a/");
    EXPECT_EQ(record.title, "t");
    EXPECT_EQ(record.startTime.millisecond, 4);
}

TEST(NavigationRecord, ClickSinkComesFromTheSinkAndIsDisconnectedOnDetach) {
    BrowserEventSink sink;
    auto document = FakeDocument::Make("http://a/", "frameA");
    auto frame = std::make_shared<FakeFrame>(document);
    auto record = std::make_shared<NavigationRecord>(&sink, frame);

    record->AttachClickSink(document);
    // The checks below dereference the click sink, so the test stops here if none was made.
    ASSERT_NE(record->clickSink, nullptr);
    EXPECT_EQ(record->clickSink->owner, &sink);
    EXPECT_EQ(record->clickSink->record, record.get());
    EXPECT_EQ(document->AdvisedCount(), 1u);
    EXPECT_EQ(record->frameName, "frameA");

    // Attaching again replaces the sink: one connection at a time.
    record->AttachClickSink(document);
    // Had the first click sink stayed connected, the count would be 2 and one click would be
    // handled twice.
    EXPECT_EQ(document->AdvisedCount(), 1u);

    // Gives up the advice on the document and also releases the frame the record was built with.
    record->DetachClickSink();
    EXPECT_EQ(record->clickSink, nullptr);
    EXPECT_EQ(record->dispatch, nullptr);
    EXPECT_EQ(document->AdvisedCount(), 0u);

    // A record without a sink (taken off its list) gets no click sink.
    record->sink = nullptr;
    record->AttachClickSink(document);
    EXPECT_EQ(record->clickSink, nullptr);
    EXPECT_EQ(document->AdvisedCount(), 0u);
}

TEST(NavigationRecord, DestroyingARecordDisconnectsItsClickSink) {
    BrowserEventSink sink;
    auto document = FakeDocument::Make("http://a/");
    {
        // The frame may be null here, because AttachClickSink works on the document it is given.
        // The block holds the one strong reference, so its end destroys the record.
        auto record = std::make_shared<NavigationRecord>(&sink, nullptr);
        record->AttachClickSink(document);
        EXPECT_EQ(document->AdvisedCount(), 1u);
    }
    // Nobody called DetachClickSink, so the drop from 1 to 0 comes from the record's destruction.
    EXPECT_EQ(document->AdvisedCount(), 0u);
}

}  // namespace
