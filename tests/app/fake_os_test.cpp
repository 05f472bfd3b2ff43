// The fake OS's clock moves as a real one would; other tests rely on it for durations and names.
#include "fakes/fake_os.h"

#include <gtest/gtest.h>

namespace {

// The fields run year, month, day of the week, day, then the time, so each calendar step must move
// the weekday as well. The cases carry across a day, a leap day and a year, and back over a month.
TEST(FakeOsClock, AdvanceCarriesIntoTheCalendar) {
    struct Case {
        const char* name;
        LocalDateTime start;
        std::int64_t milliseconds;
        LocalDateTime expected;
    } cases[] = {
        {"milliseconds", {2004, 3, 1, 15, 9, 30, 12, 0}, 1500, {2004, 3, 1, 15, 9, 30, 13, 500}},
        {"midnight", {2004, 3, 1, 15, 23, 59, 59, 999}, 1, {2004, 3, 2, 16, 0, 0, 0, 0}},
        {"leap day", {2004, 2, 6, 28, 12, 0, 0, 0}, 86400000, {2004, 2, 0, 29, 12, 0, 0, 0}},
        {"new year", {2003, 12, 3, 31, 23, 0, 0, 0}, 3600000, {2004, 1, 4, 1, 0, 0, 0, 0}},
        {"backwards", {2004, 3, 1, 1, 0, 0, 0, 0}, -1, {2004, 2, 0, 29, 23, 59, 59, 999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOs os;
        os.SetLocalTime(c.start);
        // Read after the local time is set, so that only Advance can account for the difference.
        std::int64_t utc = os.UtcNowSeconds();
        os.Advance(c.milliseconds);
        LocalDateTime t = os.LocalNow();
        EXPECT_EQ(t.year, c.expected.year);
        EXPECT_EQ(t.month, c.expected.month);
        EXPECT_EQ(t.dayOfWeek, c.expected.dayOfWeek);
        EXPECT_EQ(t.day, c.expected.day);
        EXPECT_EQ(t.hour, c.expected.hour);
        EXPECT_EQ(t.minute, c.expected.minute);
        EXPECT_EQ(t.second, c.expected.second);
        EXPECT_EQ(t.millisecond, c.expected.millisecond);
        // Division would give 0 for the single backward case, where a step of -1 ms must already
        // lower the UTC second by one.
        std::int64_t seconds = c.milliseconds >= 0 ? c.milliseconds / 1000 : -1;
        EXPECT_EQ(os.UtcNowSeconds() - utc, seconds);
    }
}

TEST(FakeOsClock, SubSecondStepsAddUpInUtc) {
    FakeOs os;
    std::int64_t utc = os.UtcNowSeconds();
    // Each step is below a second, so the clock must keep the remainder between calls.
    for (int i = 0; i < 4; ++i) os.Advance(250);
    EXPECT_EQ(os.UtcNowSeconds(), utc + 1);
    EXPECT_EQ(os.LocalNow().second, 13);
}

}  // namespace
