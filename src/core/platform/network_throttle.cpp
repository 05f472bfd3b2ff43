/*
 * Turns a user's text or figures into a NetworkThrottle, and a NetworkThrottle into a label.
 * ParseThrottle tries the preset names first, then splits three figures and leaves bounds and
 * units to CustomThrottle. Users' speeds are in kbit/s, stored ones in bytes per second. The
 * preset table is constant and serves both parsing and labelling.
 */
#include "core/platform/network_throttle.h"

#include <algorithm>
#include <charconv>

#include "core/codec/cp932.h"

namespace {

// The whole text must be one number from 0 to high: "300ms" stops before the end and gives none,
// as do empty text and overflow.
std::optional<std::int64_t> Figure(std::string_view text, std::int64_t high) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < 0 || value > high)
        return std::nullopt;
    return value;
}

// The figures of the browser's own presets: latency, and bytes per second each way.
const NetworkThrottlePreset kPresets[] = {
    {{"offline", true, 0, -1, -1}, "ｵﾌﾗｲﾝ"},
    {{"slow-3g", false, 2000, 50000, 50000}, "低速3G"},
    {{"fast-3g", false, 563, 180000, 84375}, "高速3G"},
};

}  // namespace

std::span<const NetworkThrottlePreset> NetworkThrottlePresets() { return kPresets; }

std::optional<NetworkThrottle> CustomThrottle(std::int64_t latencyMs, std::int64_t downKbit,
                                              std::int64_t upKbit) {
    auto within = [](std::int64_t v, std::int64_t high) { return v >= 0 && v <= high; };
    // Checked before converting, so that the latency fits 32 bits and kbit * 1000 cannot overflow.
    if (!within(latencyMs, kMaxThrottleLatencyMs) || !within(downKbit, kMaxThrottleKbitPerSecond) ||
        !within(upKbit, kMaxThrottleKbitPerSecond))
        return std::nullopt;
    // 0 kbit/s would stop every transfer: it means "not limited", as in the browser.
    auto perSecond = [](std::int64_t kbit) { return kbit == 0 ? -1 : kbit * 1000 / 8; };
    // 1600 kbit/s is stored as 200000 bytes per second, 750 as 93750.
    return NetworkThrottle{"custom", false, static_cast<std::int32_t>(latencyMs),
                           perSecond(downKbit), perSecond(upKbit)};
}

std::int64_t ThrottleKbitPerSecond(std::int64_t bytesPerSecond) {
    return bytesPerSecond <= 0 ? 0 : bytesPerSecond * 8 / 1000;
}

std::optional<NetworkThrottle> ParseThrottle(std::string_view text) {
    for (const NetworkThrottlePreset& p : kPresets) {
        if (text == p.throttle.name) return p.throttle;
    }
    std::int64_t figures[3];
    std::string_view rest = text;
    for (int i = 0; i < 3; ++i) {
        // The last figure takes all that is left, so in "1,2,3,4" it is "3,4", which Figure
        // refuses.
        const std::size_t comma = i < 2 ? rest.find(',') : rest.size();
        if (comma == rest.npos) return std::nullopt;
        const std::optional<std::int64_t> figure = Figure(
            rest.substr(0, comma), i == 0 ? kMaxThrottleLatencyMs : kMaxThrottleKbitPerSecond);
        if (!figure) return std::nullopt;
        figures[i] = *figure;
        // After the last figure comma + 1 is past the end, where substr would throw; min prevents
        // that.
        rest = rest.substr(std::min(rest.size(), comma + 1));
    }
    return CustomThrottle(figures[0], figures[1], figures[2]);
}

std::string ThrottleLabel(const NetworkThrottle& throttle) {
    for (const NetworkThrottlePreset& p : kPresets) {
        // The name is compared too, so custom figures equal to a preset's still get the custom
        // label.
        if (throttle == p.throttle) return Sjis(p.label);
    }
    auto speed = [](std::int64_t bytesPerSecond) {
        const std::int64_t kbit = ThrottleKbitPerSecond(bytesPerSecond);
        return kbit == 0 ? std::string("-") : std::to_string(kbit);
    };
    return Sjis("ｶｽﾀﾑ ") + std::to_string(throttle.latencyMs) + "ms " +
           speed(throttle.downloadBytesPerSecond) + "/" + speed(throttle.uploadBytesPerSecond) +
           "kbit/s";
}
