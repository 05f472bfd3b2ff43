#include "core/store/perset_cookie.h"

#include <chrono>
#include <cstdio>
#include <limits>

#include "core/codec/cp932.h"
#include "core/platform/os.h"

int cacheTimesInGmt = 0;

namespace {

constexpr std::int64_t kFileTimeUnitsPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kFileTimeEpochOffset = 11'644'473'600;
// The cache's conversions accept file times up to 2^63 - 1 only.
constexpr FileTime kLargestFileTime =
    static_cast<FileTime>(std::numeric_limits<std::int64_t>::max());

void FormatFileTime(FileTime fileTime, std::string& text) {
    using namespace std::chrono;
    const auto units = static_cast<std::int64_t>(fileTime);
    const std::int64_t seconds = units / kFileTimeUnitsPerSecond - kFileTimeEpochOffset;
    const sys_seconds instant{std::chrono::seconds{seconds}};
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::seconds> clock{instant - day};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d:%02d",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    text = buffer;
}

}  // namespace

void DateTimeText(FileTime fileTime, std::string& text) {
    text.clear();
    if (fileTime > kLargestFileTime) return;
    if (cacheTimesInGmt == 0) {
        const std::int64_t utcSeconds =
            static_cast<std::int64_t>(fileTime) / kFileTimeUnitsPerSecond - kFileTimeEpochOffset;
        const std::int64_t offsetUnits =
            CurrentOs().LocalOffsetSeconds(utcSeconds) * kFileTimeUnitsPerSecond;
        const auto signedTime = static_cast<std::int64_t>(fileTime);
        if (offsetUnits < 0 ? signedTime < -offsetUnits
                            : signedTime > std::numeric_limits<std::int64_t>::max() - offsetUnits)
            return;
        fileTime = static_cast<FileTime>(signedTime + offsetUnits);
    }
    FormatFileTime(fileTime, text);
}

std::uint32_t CookieFileNumber(std::string_view text) {
    std::size_t i = 0;
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    return negative ? 0u - value : value;
}

void CookieLineReader::Feed(std::string_view bytes) {
    for (char c : bytes) {
        if (c == '\n')
            EndLine();
        else
            line_.push_back(c);
    }
}

void CookieLineReader::EndLine() {
    switch (lineNumber_) {
        case 1:
            records_.emplace_back();
            records_.back().Name = Utf8ToCp932(line_);
            break;
        case 2:
            records_.back().Value = Utf8ToCp932(line_);
            break;
        case 3:
            records_.back().Domain = Utf8ToCp932(line_);
            break;
        case 4:
            records_.back().Flags = CookieFileNumber(line_);
            break;
        case 5:
        case 7:
            lowHalf_ = CookieFileNumber(line_);
            break;
        case 6:
        case 8: {
            const FileTime time = static_cast<FileTime>(CookieFileNumber(line_)) << 32 | lowHalf_;
            DateTimeText(time,
                         lineNumber_ == 6 ? records_.back().Expire : records_.back().LastModify);
            break;
        }
        case 9:
            records_.back().Path = Utf8ToCp932(line_);
            records_.back().state = 0;
            break;
    }
    line_.clear();
    lineNumber_ = lineNumber_ == 9 ? 1 : lineNumber_ + 1;
}

void ReadCookieLines(UrlCacheStream& stream, std::vector<PersetCookie>& records) {
    CookieLineReader reader(records);
    char buffer[4096];
    std::uint64_t offset = 0;
    while (std::size_t got = stream.Read(offset, buffer, sizeof buffer)) {
        reader.Feed(std::string_view(buffer, got));
        offset += got;
    }
}
