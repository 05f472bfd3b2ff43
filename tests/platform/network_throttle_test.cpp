// The network presets and the user's own figures: what the command line, the trace window's
// dialog and its title read from the one table.
#include "core/platform/network_throttle.h"

#include <gtest/gtest.h>

#include <set>

#include "core/codec/cp932.h"

TEST(NetworkThrottle, EveryPresetIsFoundByItsNameAndCalledByItsLabel) {
    std::set<std::string> names;
    for (const NetworkThrottlePreset& p : NetworkThrottlePresets()) {
        SCOPED_TRACE(p.throttle.name);
        EXPECT_TRUE(names.insert(p.throttle.name).second);
        EXPECT_EQ(ParseThrottle(p.throttle.name), p.throttle);
        EXPECT_EQ(ThrottleLabel(p.throttle), Sjis(p.label));
    }
    EXPECT_EQ(names, (std::set<std::string>{"offline", "slow-3g", "fast-3g"}));
}

TEST(NetworkThrottle, UsersFiguresInKilobitsAreBytesPerSecondAndBack) {
    struct Case {
        std::int64_t latency, down, up;
        std::optional<NetworkThrottle> throttle;
        const char* label;
    } cases[] = {
        {300, 1600, 750, NetworkThrottle{"custom", false, 300, 200000, 93750},
         "ｶｽﾀﾑ 300ms 1600/750kbit/s"},
        // 0 kbit/s is no limit, not a stopped line.
        {0, 0, 0, NetworkThrottle{"custom", false, 0, -1, -1}, "ｶｽﾀﾑ 0ms -/-kbit/s"},
        {kMaxThrottleLatencyMs, kMaxThrottleKbitPerSecond, 1,
         NetworkThrottle{"custom", false, 600000, 1250000000, 125},
         "ｶｽﾀﾑ 600000ms 10000000/1kbit/s"},
        // The slow 3G figures given by hand are the user's, and say so.
        {2000, 400, 400, NetworkThrottle{"custom", false, 2000, 50000, 50000},
         "ｶｽﾀﾑ 2000ms 400/400kbit/s"},
        {kMaxThrottleLatencyMs + 1, 1, 1, std::nullopt, ""},
        {1, kMaxThrottleKbitPerSecond + 1, 1, std::nullopt, ""},
        {-1, 1, 1, std::nullopt, ""},
        {1, 1, -1, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.latency) + "," + std::to_string(c.down) + "," +
                     std::to_string(c.up));
        const std::optional<NetworkThrottle> t = CustomThrottle(c.latency, c.down, c.up);
        ASSERT_EQ(t, c.throttle);
        if (!t) continue;
        EXPECT_EQ(ThrottleLabel(*t), Sjis(c.label));
        EXPECT_EQ(ThrottleKbitPerSecond(t->downloadBytesPerSecond), c.down);
        EXPECT_EQ(ThrottleKbitPerSecond(t->uploadBytesPerSecond), c.up);
        // The command line's form of the same figures gives the same network.
        EXPECT_EQ(ParseThrottle(std::to_string(c.latency) + "," + std::to_string(c.down) + "," +
                                std::to_string(c.up)),
                  t);
    }
}
