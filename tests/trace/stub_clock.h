/*
 * Gives trace code a local time that moves when a test sets it, by making the object the current
 * Os: construction swaps it in through SetOs and keeps the pointer that came back, and destruction
 * puts that pointer back. Nested instances must therefore end in reverse order. The other calls
 * answer with fixed zero, empty or failing results, so nothing touches the disk.
 */
#pragma once
// A fixed local clock for the trace tests: the OS port with a settable LocalNow and nothing else.
// Installs itself while it lives.

#include "platform/os.h"

class StubClock final : public Os {
public:
    StubClock() { previous_ = SetOs(this); }
    ~StubClock() override { SetOs(previous_); }
    // A copy would restore the same previous_ a second time when it ends.
    StubClock(const StubClock&) = delete;
    StubClock& operator=(const StubClock&) = delete;

    // Changes the time of day and leaves the date in now as it was.
    void Set(int hour, int minute, int second, int millisecond) {
        now.hour = static_cast<std::uint16_t>(hour);
        now.minute = static_cast<std::uint16_t>(minute);
        now.second = static_cast<std::uint16_t>(second);
        now.millisecond = static_cast<std::uint16_t>(millisecond);
    }

    LocalDateTime LocalNow() override { return now; }
    std::int64_t UtcNowSeconds() override { return 0; }
    std::int64_t LocalOffsetSeconds(std::int64_t) override { return 0; }
    PathStatus Stat(const std::string&) override { return {}; }
    bool MakeDirectory(const std::string&) override { return false; }
    std::string CurrentDirectory() override { return "/"; }
    bool ChangeDirectory(const std::string&) override { return false; }
    std::string FullPath(const std::string& path) override { return path; }
    std::unique_ptr<OutputFile> OpenOutput(const std::string&, OpenMode, bool) override {
        return nullptr;
    }
    std::optional<std::string> ReadFile(const std::string&) override { return std::nullopt; }
    bool RemoveFile(const std::string&) override { return false; }
    std::string LastErrorText() override { return {}; }

    LocalDateTime now{2026, 12, 0, 20, 10, 0, 0, 0};

private:
    Os* previous_ = nullptr;
};
