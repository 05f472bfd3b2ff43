/*
 * Most operations first look the path up in sets of staged failures; where nothing is staged they
 * pass it, made absolute against the fake current folder, to the real OS. Staging and lookup share
 * one key form, so both sides must go through Key. An output file with a write limit or a doomed
 * commit comes back inside a wrapper that does the failing later. Failures leave their text in
 * lastError_, which successful calls do not clear. The clock never reads real time: it moves only
 * when a test sets or advances it.
 */
#include "fakes/fake_os.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "core/platform/posix_os.h"

namespace {

// Passes bytes to the real file until its budget is spent, as a full disk does: the write that
// crosses the budget leaves its first part in the file and fails. Cutting the file back frees
// the budget again, as it would free blocks. A commit staged to fail fails with its text and
// commits nothing.
class LimitedOutputFile final : public OutputFile {
public:
    LimitedOutputFile(std::unique_ptr<OutputFile> file, std::size_t budget, std::string commitError)
        : file_(std::move(file)), budget_(budget), commitError_(std::move(commitError)) {}
    bool Write(std::string_view bytes) override {
        // A write that exactly fills the budget still succeeds. With 10 bytes left, writes of 6
        // and 6 store 6, then 4, and the second returns false.
        if (bytes.size() > budget_) {
            file_->Write(bytes.substr(0, budget_));
            budget_ = 0;
            error_ = "No space left on device";
            return false;
        }
        budget_ -= bytes.size();
        return file_->Write(bytes);
    }
    bool Flush() override { return file_->Flush(); }
    std::optional<std::uint64_t> Size() override { return file_->Size(); }
    bool Truncate(std::uint64_t size) override {
        // The old size must be read before the cut, since the freed bytes are the difference.
        // Growing the file, or a size that cannot be read, gives nothing back.
        const std::optional<std::uint64_t> before = file_->Size();
        if (!file_->Truncate(size)) return false;
        if (before && *before > size) budget_ += static_cast<std::size_t>(*before - size);
        return true;
    }
    bool Linked() override { return file_->Linked(); }
    std::string ErrorText() override { return error_; }
    bool Commit() override {
        // An empty commitError_ means the commit is passed on. Otherwise the inner commit is never
        // called.
        if (commitError_.empty()) return file_->Commit();
        error_ = commitError_;
        return false;
    }

private:
    std::unique_ptr<OutputFile> file_;
    std::size_t budget_;
    std::string commitError_;
    std::string error_;
};

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the year's end.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down; yoe then
    // stays within 0 to 399.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 2004-03-15: era 5, yoe 4, doy 14, doe 1475, so 730485 + 1475 - 719468 = 12492.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives the year within the
    // era. Day 12492 gives doe 1475, then 1474 / 365 = 4.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0, so 10 and 11 are January and February, which belong to the
    // next calendar year.
    unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

}  // namespace

void FakeOs::Advance(std::int64_t milliseconds) {
    // A reference, not a copy: the sum below must be complete before any field of localTime_ is
    // overwritten.
    const LocalDateTime& t = localTime_;
    std::int64_t ms = DaysFromCivil(t.year, t.month, t.day) * 86400000 + t.hour * 3600000 +
                      t.minute * 60000 + t.second * 1000 + t.millisecond + milliseconds;
    // Rounds down, so a time before 1970 still leaves inDay between 0 and 86399999: -1 ms is day
    // -1, not day 0.
    std::int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
    std::int64_t inDay = ms - days * 86400000;
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    localTime_.year = static_cast<std::uint16_t>(year);
    localTime_.month = static_cast<std::uint16_t>(month);
    localTime_.day = static_cast<std::uint16_t>(day);
    // Sunday is 0. Adding 11 keeps the sum positive for negative days and maps day 0 to 4; day
    // 12492 gives (4 + 11) % 7 = 1, Monday.
    localTime_.dayOfWeek = static_cast<std::uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01: Thu
    localTime_.hour = static_cast<std::uint16_t>(inDay / 3600000);
    localTime_.minute = static_cast<std::uint16_t>(inDay / 60000 % 60);
    localTime_.second = static_cast<std::uint16_t>(inDay / 1000 % 60);
    localTime_.millisecond = static_cast<std::uint16_t>(inDay % 1000);
    std::int64_t total = utcMilliseconds_ + milliseconds;
    // The remainder is kept so that short steps add up: two advances of 600 ms carry 0, then 1
    // second, leaving 200 ms.
    std::int64_t carry = total >= 0 ? total / 1000 : (total - 999) / 1000;
    utcSeconds_ += carry;
    utcMilliseconds_ = total - carry * 1000;
}

FakeOs::FakeOs() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvix-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = std::filesystem::path(pattern).lexically_normal().string();
    current_ = root_;
    localTime_.year = 2004;
    localTime_.month = 3;
    localTime_.dayOfWeek = 1;
    localTime_.day = 15;
    localTime_.hour = 9;
    localTime_.minute = 30;
    localTime_.second = 12;
    // Installed last, so a constructor that throws above leaves the current OS unchanged.
    previous_ = SetOs(this);
}

FakeOs::~FakeOs() {
    SetOs(previous_);
    std::error_code ec;
    // The error_code overload reports a failed removal instead of throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
}

std::string FakeOs::PathIn(std::string_view relative) const {
    return root_ + "/" + std::string(relative);
}

// Files already open keep their limit or commit failure, which was copied into them when they were
// opened.
void FakeOs::ClearStagedFailures() {
    missing_.clear();
    file_.clear();
    notWritable_.clear();
    failMake_.clear();
    failOpen_.clear();
    failRead_.clear();
    failRename_.clear();
    failSync_.clear();
    writeLimit_.clear();
}

std::string FakeOs::Resolve(const std::string& path) const {
    if (path.empty() || path.front() == '/') return path;
    return current_ + "/" + path;
}

// The current folder is applied when a failure is staged, so a relative path staged before
// ChangeDirectory keeps meaning the old place. Only trailing slashes are dropped; "a/../b" and "b"
// are different keys.
std::string FakeOs::Key(const std::string& path) const {
    std::string key = Resolve(path);
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

PathStatus FakeOs::Stat(const std::string& path) {
    std::string key = Key(path);
    // Missing wins over a path also staged as a file. Both affect Stat alone: opening or reading
    // the path still reaches the real file.
    if (missing_.count(key)) {
        lastError_ = "No such file or directory";
        return {};
    }
    if (file_.count(key)) return {PathKind::Other, false};
    PathStatus status = RealOs().Stat(Resolve(path));
    if (status.kind == PathKind::Directory && notWritable_.count(key)) status.writable = false;
    if (status.kind == PathKind::Missing) lastError_ = RealOs().LastErrorText();
    return status;
}

bool FakeOs::MakeDirectory(const std::string& path) {
    // Logged before any check, so refused attempts appear too, with the path as the caller wrote
    // it.
    makeCalls_.push_back(path);
    if (failMake_.count(Key(path))) {
        lastError_ = "Permission denied";
        return false;
    }
    if (!RealOs().MakeDirectory(Resolve(path))) {
        lastError_ = RealOs().LastErrorText();
        return false;
    }
    created_.push_back(path);
    return true;
}

bool FakeOs::ChangeDirectory(const std::string& path) {
    std::string resolved = Key(path);
    // Asks the real OS, so folders staged as missing can still be entered. Only current_ changes,
    // not the process's own folder.
    if (RealOs().Stat(resolved).kind != PathKind::Directory) {
        lastError_ = "No such file or directory";
        return false;
    }
    current_ = resolved;
    return true;
}

std::string FakeOs::FullPath(const std::string& path) {
    if (path.empty()) return {};
    std::string full = std::filesystem::path(Resolve(path)).lexically_normal().string();
    // Normalizing "sub/.." leaves a trailing slash, which is removed unless the caller wrote one.
    if (full.size() > 1 && full.back() == '/' && path.back() != '/') full.pop_back();
    return full;
}

std::unique_ptr<OutputFile> FakeOs::OpenOutput(const std::string& path, OpenMode mode,
                                               bool ownerOnly) {
    std::string key = Key(path);
    // Checked before the real open, so a refused open neither creates nor empties the file.
    if (failOpen_.count(key)) {
        lastError_ = "Permission denied";
        return nullptr;
    }
    std::unique_ptr<OutputFile> file = RealOs().OpenOutput(Resolve(path), mode, ownerOnly);
    if (!file) {
        lastError_ = RealOs().LastErrorText();
        return nullptr;
    }
    auto limit = writeLimit_.find(key);
    // A replacement is synced and renamed into place by its commit.
    const bool failCommit =
        mode == OpenMode::Replace && (failSync_.count(key) > 0 || failRename_.count(key) > 0);
    if (limit != writeLimit_.end() || failCommit) {
        // The limit is copied per open, so reopening the path starts with the full budget.
        // SIZE_MAX stands for no limit when only the commit is to fail.
        const std::size_t budget = limit != writeLimit_.end() ? limit->second : SIZE_MAX;
        return std::make_unique<LimitedOutputFile>(
            std::move(file), budget, failCommit ? "Input/output error" : std::string());
    }
    return file;
}

std::optional<std::string> FakeOs::ReadFile(const std::string& path) {
    if (failRead_.count(Key(path))) {
        lastError_ = "Input/output error";
        return std::nullopt;
    }
    std::optional<std::string> content = RealOs().ReadFile(Resolve(path));
    if (!content) lastError_ = RealOs().LastErrorText();
    return content;
}

bool FakeOs::RenameFile(const std::string& from, const std::string& to) {
    // Looked up by destination, before the real rename, so the source stays where it was.
    if (failRename_.count(Key(to))) {
        lastError_ = "Input/output error";
        return false;
    }
    if (RealOs().RenameFile(Resolve(from), Resolve(to))) return true;
    lastError_ = RealOs().LastErrorText();
    return false;
}

FileContents FakeOs::ReadRegularFile(const std::string& path, std::size_t maxBytes) {
    if (failRead_.count(Key(path))) {
        lastError_ = "Input/output error";
        return {ReadStatus::Failed, {}, lastError_};
    }
    FileContents contents = RealOs().ReadRegularFile(Resolve(path), maxBytes);
    // Other results, such as a file over maxBytes, leave lastError_ as it was.
    if (contents.status == ReadStatus::Failed || contents.status == ReadStatus::Missing)
        lastError_ = RealOs().LastErrorText();
    return contents;
}

bool FakeOs::RemoveFile(const std::string& path) {
    if (RealOs().RemoveFile(Resolve(path))) return true;
    lastError_ = RealOs().LastErrorText();
    return false;
}
