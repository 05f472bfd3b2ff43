#pragma once
// The network a browser window's pages see: the browser's own presets (offline, slow 3G, fast 3G)
// or a latency and speeds of the user's. One table for the command line (--throttle), the trace
// window's "通信速度の制限" and the browser port. Plain values and functions, no state.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct NetworkThrottle {
    std::string name;  // "offline", "slow-3g", "fast-3g" or "custom"
    bool offline = false;
    std::int32_t latencyMs = 0;
    std::int64_t downloadBytesPerSecond = -1;  // -1: not limited
    std::int64_t uploadBytesPerSecond = -1;
    bool operator==(const NetworkThrottle&) const = default;
};

// A preset as the user picks it: its figures and its label (UTF-8, as the program shows it).
struct NetworkThrottlePreset {
    NetworkThrottle throttle;
    const char* label;
};

// The presets in the order they are offered.
std::span<const NetworkThrottlePreset> NetworkThrottlePresets();

// The bounds of the user's own figures: latency in milliseconds, speeds in kbit/s.
inline constexpr std::int64_t kMaxThrottleLatencyMs = 600000;
inline constexpr std::int64_t kMaxThrottleKbitPerSecond = 10000000;

// A latency and speeds in kbit/s (0: not limited, as in the browser) as the user gives them;
// none when a figure is out of bounds.
std::optional<NetworkThrottle> CustomThrottle(std::int64_t latencyMs, std::int64_t downKbit,
                                              std::int64_t upKbit);
// A speed as the user gives it back: kbit/s, 0 for not limited.
std::int64_t ThrottleKbitPerSecond(std::int64_t bytesPerSecond);

// "offline", "slow-3g", "fast-3g", or "LATENCY_MS,DOWN_KBIT,UP_KBIT"; none for anything else.
std::optional<NetworkThrottle> ParseThrottle(std::string_view text);

// What a window's title says of it (CP932): the preset's label, or for the user's own figures
// "ｶｽﾀﾑ 300ms 1600/750kbit/s" ("-" for a speed not limited).
std::string ThrottleLabel(const NetworkThrottle& throttle);
