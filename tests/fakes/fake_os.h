#pragma once
// An OS port for tests: a fixed, settable clock and a real temporary folder underneath, with
// failures staged by path (reported missing, a file, not writable; folder creation, opening,
// reading, writing or syncing failing) and a log of the folders created. Installs itself as the
// current OS while it lives and removes its folder at the end.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/os.h"

class FakeOs final : public Os {
public:
    FakeOs();
    ~FakeOs() override;
    FakeOs(const FakeOs&) = delete;
    FakeOs& operator=(const FakeOs&) = delete;

    // The temporary folder (absolute, ASCII, no trailing '/'); also the starting current folder.
    const std::string& Root() const { return root_; }
    // Root() + "/" + relative.
    std::string PathIn(std::string_view relative) const;

    // Clock: 2004-03-15 09:30:12.000 (a Monday) local time, UTC offset 0, until set.
    void SetLocalTime(const LocalDateTime& time) { localTime_ = time; }
    // The same day at another time.
    void SetTimeOfDay(int hour, int minute, int second, int millisecond) {
        localTime_.hour = static_cast<std::uint16_t>(hour);
        localTime_.minute = static_cast<std::uint16_t>(minute);
        localTime_.second = static_cast<std::uint16_t>(second);
        localTime_.millisecond = static_cast<std::uint16_t>(millisecond);
    }
    void SetUtcSeconds(std::int64_t seconds) { utcSeconds_ = seconds; }
    void SetLocalOffset(std::int64_t seconds) { localOffset_ = seconds; }
    // Moves the local time (carrying into seconds, days, months and years, with the day of the
    // week) and the UTC seconds forward together.
    void Advance(std::int64_t milliseconds);

    // Staged failures, by path (a trailing '/' does not matter).
    void StageMissing(const std::string& path) { missing_.insert(Key(path)); }
    void StageFile(const std::string& path) { file_.insert(Key(path)); }
    void StageNotWritable(const std::string& path) { notWritable_.insert(Key(path)); }
    void FailMakeDirectory(const std::string& path) { failMake_.insert(Key(path)); }
    void FailOpenOutput(const std::string& path) { failOpen_.insert(Key(path)); }
    void FailReadFile(const std::string& path) { failRead_.insert(Key(path)); }
    // Renaming a file to this path fails, and so does the commit of a replacement of it.
    void FailRename(const std::string& path) { failRename_.insert(Key(path)); }
    // Replacements opened for this path take every write but cannot be synced to the disk: their
    // commit fails.
    void FailSync(const std::string& path) { failSync_.insert(Key(path)); }
    // Files opened for this path accept this many bytes, then every write fails (a full disk).
    void FailWritesAfter(const std::string& path, std::size_t bytes) {
        writeLimit_[Key(path)] = bytes;
    }
    void ClearStagedFailures();

    // Folders made through MakeDirectory, successful or not, in call order.
    const std::vector<std::string>& MakeDirectoryCalls() const { return makeCalls_; }
    // Folders that MakeDirectory created.
    const std::vector<std::string>& CreatedDirectories() const { return created_; }

    LocalDateTime LocalNow() override { return localTime_; }
    std::int64_t UtcNowSeconds() override { return utcSeconds_; }
    std::int64_t LocalOffsetSeconds(std::int64_t) override { return localOffset_; }
    PathStatus Stat(const std::string& path) override;
    bool MakeDirectory(const std::string& path) override;
    std::string CurrentDirectory() override { return current_; }
    bool ChangeDirectory(const std::string& path) override;
    std::string FullPath(const std::string& path) override;
    std::unique_ptr<OutputFile> OpenOutput(const std::string& path, OpenMode mode,
                                           bool ownerOnly) override;
    std::optional<std::string> ReadFile(const std::string& path) override;
    FileContents ReadRegularFile(const std::string& path, std::size_t maxBytes) override;
    bool RemoveFile(const std::string& path) override;
    // Fails for a path staged with FailRename.
    bool RenameFile(const std::string& from, const std::string& to) override;
    std::string LastErrorText() override { return lastError_; }

private:
    // Relative paths are taken from the fake current folder.
    std::string Resolve(const std::string& path) const;
    std::string Key(const std::string& path) const;

    Os* previous_ = nullptr;
    std::string root_;
    std::string current_;
    LocalDateTime localTime_;
    std::int64_t utcSeconds_ = 1079343012;  // 2004-03-15 09:30:12 UTC
    std::int64_t utcMilliseconds_ = 0;      // below the UTC second, for Advance
    std::int64_t localOffset_ = 0;
    std::set<std::string> missing_, file_, notWritable_, failMake_, failOpen_, failRead_,
        failRename_, failSync_;
    std::map<std::string, std::size_t> writeLimit_;
    std::vector<std::string> makeCalls_;
    std::vector<std::string> created_;
    std::string lastError_;
};
