#include "core/platform/posix_os.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "core/codec/cp932.h"
#include "core/platform/os_path.h"

namespace {

// The system's own text of an error number, in CP932.
std::string ErrorTextOf(int error) {
    char buffer[256];
    // GNU strerror_r returns the text (which may or may not be the buffer).
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return Utf8ToCp932(text);
}

// Unbuffered: each Write reaches the file at once (a trace line is on disk when the event
// ends, even if the program dies afterwards).
class PosixOutputFile : public OutputFile {
public:
    explicit PosixOutputFile(int fd) : fd_(fd) {}
    ~PosixOutputFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;

    bool Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    bool Flush() override { return true; }
    std::optional<std::uint64_t> Size() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            error_ = errno;
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(st.st_size);
    }
    bool Truncate(std::uint64_t size) override {
        while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        // A file written from its start would go on writing past the new end, leaving a hole.
        if (::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
            error_ = errno;
            return false;
        }
        return true;
    }
    bool Linked() override {
        struct stat st {};
        return ::fstat(fd_, &st) != 0 || st.st_nlink > 0;
    }
    std::string ErrorText() override { return ErrorTextOf(error_); }

protected:
    int fd_;
    int error_ = 0;
};

// A new file beside the target, renamed over it at Commit; removed when not committed.
class PosixReplacementFile final : public PosixOutputFile {
public:
    PosixReplacementFile(int fd, std::string temporary, std::string target)
        : PosixOutputFile(fd), temporary_(std::move(temporary)), target_(std::move(target)) {}
    ~PosixReplacementFile() override {
        if (!committed_) ::unlink(temporary_.c_str());
    }

    bool Commit() override {
        if (committed_) return true;
        // On the disk before it takes the name: a crash then leaves the old file or the new one.
        int synced;
        while ((synced = ::fsync(fd_)) != 0 && errno == EINTR) {
        }
        if (synced != 0 || ::close(std::exchange(fd_, -1)) != 0 ||
            ::rename(temporary_.c_str(), target_.c_str()) != 0) {
            error_ = errno;
            return false;
        }
        committed_ = true;
        return true;
    }

private:
    std::string temporary_;
    std::string target_;
    bool committed_ = false;
};

// "NAME.tmpPID-N" (N below 100) as OpenReplacement names its files: the process id, or nothing
// for another name.
std::optional<pid_t> ReplacementOwner(std::string_view name) {
    const std::size_t tmp = name.rfind(".tmp");
    if (tmp == std::string_view::npos || tmp == 0) return std::nullopt;
    std::string_view rest = name.substr(tmp + 4);
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 10) return std::nullopt;
    const std::string_view pid = rest.substr(0, dash);
    const std::string_view attempt = rest.substr(dash + 1);
    auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(pid) || !digits(attempt) || attempt.size() > 2) return std::nullopt;
    const long long value = std::stoll(std::string(pid));
    if (value <= 0 || value > std::numeric_limits<pid_t>::max()) return std::nullopt;
    return static_cast<pid_t>(value);
}

// What a process of the program left in the folder when it died during a save (SIGKILL, a
// crash): its replacements, megabytes each, that nobody will commit. Removed once per folder and
// process, at the first save into it: only regular files of this user in the program's pattern
// whose process is gone (a process id now taken by another process keeps its file).
void RemoveLeftoverReplacements(const std::string& osFolder) {
    static std::set<std::string> cleaned;
    if (!cleaned.insert(osFolder).second) return;
    DIR* dir = ::opendir(osFolder.c_str());
    if (!dir) return;
    const pid_t self = ::getpid();
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<pid_t> owner = ReplacementOwner(entry->d_name);
        if (!owner || *owner == self) continue;
        if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != user)
            continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Opens a replacement for the file at osPath (see OpenMode::Replace); nullptr with the reason in
// error on failure.
std::unique_ptr<OutputFile> OpenReplacement(const std::string& osPath, bool ownerOnly, int& error) {
    // The file that a symbolic link names is the one replaced, not the link.
    std::string target = osPath;
    if (char* real = ::realpath(osPath.c_str(), nullptr)) {
        target = real;
        std::free(real);
    } else if (errno != ENOENT) {
        error = errno;
        return nullptr;
    }
    mode_t permissions = ownerOnly ? 0600 : 0666;
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        // A folder, a FIFO or a device is no file to replace; a folder in the system's words.
        if (!S_ISREG(existing.st_mode)) {
            error = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
            return nullptr;
        }
        permissions = existing.st_mode & (ownerOnly ? 0700 : 07777);
    }
    const std::size_t slash = target.rfind('/');
    RemoveLeftoverReplacements(slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : target.substr(0, slash));
    // A name of its own beside the target (same file system, so that rename is one step).
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary =
            target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                              permissions);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = errno;
            return nullptr;
        }
        auto file = std::make_unique<PosixReplacementFile>(fd, temporary, target);
        // The creation mask does not narrow what the old file allowed; the owner stays (for a
        // file of another user that root replaces).
        if (exists) {
            [[maybe_unused]] const int chmodResult = ::fchmod(fd, permissions);
            [[maybe_unused]] const int chownResult = ::fchown(fd, existing.st_uid, existing.st_gid);
        }
        return file;
    }
    error = EEXIST;
    return nullptr;
}

std::string ToOs(const std::string& cp932) { return Cp932ToUtf8(cp932); }

std::filesystem::path ToFsPath(const std::string& cp932) {
    std::string utf8 = ToOs(cp932);
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A path from the OS in CP932, or nothing when CP932 cannot hold it (never one with '?' for the
// characters it lacks).
std::optional<std::string> FromFsPath(const std::filesystem::path& path) {
    std::u8string utf8 = path.u8string();
    return PathFromOs(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

}  // namespace

LocalDateTime PosixOs::LocalNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    LocalDateTime t;
    t.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    t.month = static_cast<std::uint16_t>(local.tm_mon + 1);
    t.dayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
    t.day = static_cast<std::uint16_t>(local.tm_mday);
    t.hour = static_cast<std::uint16_t>(local.tm_hour);
    t.minute = static_cast<std::uint16_t>(local.tm_min);
    t.second = static_cast<std::uint16_t>(local.tm_sec);
    t.millisecond = static_cast<std::uint16_t>(now.tv_nsec / 1000000);
    return t;
}

std::int64_t PosixOs::UtcNowSeconds() { return static_cast<std::int64_t>(::time(nullptr)); }

std::int64_t PosixOs::LocalOffsetSeconds(std::int64_t utcSeconds) {
    std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm local{};
    if (!::localtime_r(&t, &local)) return 0;
    return local.tm_gmtoff;
}

PathStatus PosixOs::Stat(const std::string& path) {
    PathStatus status;
    std::string osPath = ToOs(path);
    struct stat st {};
    if (::stat(osPath.c_str(), &st) != 0) {
        lastError_ = errno;
        return status;
    }
    if (!S_ISDIR(st.st_mode)) {
        status.kind = PathKind::Other;
        return status;
    }
    status.kind = PathKind::Directory;
    // Creating files needs write and search permission on the folder (a read-only file system
    // says no here too).
    status.writable = ::faccessat(AT_FDCWD, osPath.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    if (!status.writable) lastError_ = errno;
    return status;
}

bool PosixOs::MakeDirectory(const std::string& path) {
    // The program's folders hold cookies and POST data: this user's alone, whatever the mask.
    if (::mkdir(ToOs(path).c_str(), 0700) == 0) return true;
    lastError_ = errno;
    return false;
}

std::string PosixOs::CurrentDirectory() {
    std::error_code ec;
    std::filesystem::path current = std::filesystem::current_path(ec);
    if (ec) {
        lastError_ = ec.value();
        return {};
    }
    std::optional<std::string> held = FromFsPath(current);
    if (!held) {
        lastError_ = EILSEQ;
        return {};
    }
    return *held;
}

bool PosixOs::ChangeDirectory(const std::string& path) {
    if (::chdir(ToOs(path).c_str()) == 0) return true;
    lastError_ = errno;
    return false;
}

std::string PosixOs::FullPath(const std::string& path) {
    if (path.empty()) {
        lastError_ = ENOENT;
        return {};
    }
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(ToFsPath(path), ec);
    if (ec) {
        lastError_ = ec.value();
        return {};
    }
    full = full.lexically_normal();
    std::optional<std::string> held = FromFsPath(full);
    if (!held) {
        lastError_ = EILSEQ;
        return {};
    }
    std::string result = std::move(*held);
    // "a/b/.." normalises to "a/"; a path that was not written with a trailing '/' gets none.
    if (result.size() > 1 && result.back() == '/' && path.back() != '/') result.pop_back();
    return result;
}

std::unique_ptr<OutputFile> PosixOs::OpenOutput(const std::string& path, OpenMode mode,
                                                bool ownerOnly) {
    if (mode == OpenMode::Replace) {
        std::unique_ptr<OutputFile> file = OpenReplacement(ToOs(path), ownerOnly, lastError_);
        // A file that this user may write in a folder where they may make none: written in
        // place, as it can only be.
        if (file || lastError_ != EACCES) return file;
        mode = OpenMode::Truncate;
    }
    // Without blocking: a FIFO would wait for a reader. Only a regular file is written to (a
    // FIFO or a device would swallow or refuse the lines).
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                (mode == OpenMode::Append ? O_APPEND : O_TRUNC);
    mode_t permissions = ownerOnly ? 0600 : 0666;
    int fd = ::open(ToOs(path).c_str(), flags, permissions);
    if (fd < 0) {
        lastError_ = errno;
        return nullptr;
    }
    struct stat kind {};
    if (::fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode)) {
        lastError_ = EINVAL;
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Owner-only files hold cookies and POST bodies: an existing file that others could read is
    // closed to them before anything is appended to it.
    if (ownerOnly) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
            lastError_ = errno;
            ::close(fd);
            return nullptr;
        }
    }
    return std::make_unique<PosixOutputFile>(fd);
}

std::optional<std::string> PosixOs::ReadFile(const std::string& path) {
    int fd = ::open(ToOs(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        lastError_ = errno;
        return std::nullopt;
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A folder opens but cannot be read; a read error ends the file as unreadable.
            lastError_ = errno;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

FileContents PosixOs::ReadRegularFile(const std::string& path, std::size_t maxBytes) {
    return ReadRegularFileInSlices(path, maxBytes, maxBytes,
                                   [](std::size_t, std::size_t) { return true; });
}

FileContents PosixOs::ReadRegularFileInSlices(
    const std::string& path, std::size_t maxBytes, std::size_t sliceBytes,
    const std::function<bool(std::size_t, std::size_t)>& step) {
    FileContents result;
    auto fail = [&](int error) {
        lastError_ = error;
        result.status =
            error == ENOENT || error == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed;
        result.errorText = ErrorTextOf(error);
        result.bytes.clear();
        return result;
    };
    // Without blocking: a FIFO with no writer opens at once, and is refused below.
    const int fd = ::open(ToOs(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        result.status = ReadStatus::NotRegular;
        return result;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        result.status = ReadStatus::TooLarge;
        return result;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // Straight into one buffer of the file's size: no second copy, at any size.
    result.bytes.resize(size);
    std::size_t have = 0;
    std::size_t sliceEnd = std::min(size, std::max<std::size_t>(sliceBytes, 1));
    char more[8192];
    for (;;) {
        // Up to the size the file had, then on in small pieces for a file that grows meanwhile.
        char* into = have < size ? result.bytes.data() + have : more;
        const std::size_t room = have < size ? sliceEnd - have : sizeof more;
        const ssize_t n = ::read(fd, into, room);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return fail(error);
        }
        if (n == 0) break;
        const auto got = static_cast<std::size_t>(n);
        if (have >= size) {
            // A file that grows while it is read is as large as what was read.
            if (result.bytes.size() + got > maxBytes) {
                ::close(fd);
                result.bytes.clear();
                result.status = ReadStatus::TooLarge;
                return result;
            }
            result.bytes.append(more, got);
        }
        have += got;
        if (have == sliceEnd && have < size) {
            if (!step(have, size)) {
                ::close(fd);
                std::string().swap(result.bytes);
                result.status = ReadStatus::Stopped;
                return result;
            }
            sliceEnd = std::min(size, sliceEnd + std::max<std::size_t>(sliceBytes, 1));
        }
    }
    ::close(fd);
    // A file that shrank while it was read is as large as what was read.
    if (have < result.bytes.size()) result.bytes.resize(have);
    step(result.bytes.size(), result.bytes.size());
    result.status = ReadStatus::Read;
    return result;
}

bool PosixOs::RemoveFile(const std::string& path) {
    if (::unlink(ToOs(path).c_str()) == 0) return true;
    lastError_ = errno;
    return false;
}

bool PosixOs::RenameFile(const std::string& from, const std::string& to) {
    if (::rename(ToOs(from).c_str(), ToOs(to).c_str()) == 0) return true;
    lastError_ = errno;
    return false;
}

std::string PosixOs::LastErrorText() { return ErrorTextOf(lastError_); }

PosixOs& RealOs() {
    static PosixOs os;
    return os;
}

namespace {
Os* g_os = nullptr;
}  // namespace

FileContents Os::ReadRegularFileInSlices(
    const std::string& path, std::size_t maxBytes, std::size_t,
    const std::function<bool(std::size_t, std::size_t)>& step) {
    FileContents file = ReadRegularFile(path, maxBytes);
    if (file.status == ReadStatus::Read) step(file.bytes.size(), file.bytes.size());
    return file;
}

Os& CurrentOs() { return g_os ? *g_os : RealOs(); }

Os* SetOs(Os* os) {
    Os* previous = g_os;
    g_os = os;
    return previous;
}

bool MakeOwnerOnlyFolders(const std::string& utf8Path) {
    if (utf8Path.empty() || utf8Path.front() != '/') return false;
    const std::filesystem::path target =
        std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end())).lexically_normal();
    std::filesystem::path path;
    for (const std::filesystem::path& part : target) {
        path /= part;
        struct stat st {};
        const std::string os = path.string();
        if (::stat(os.c_str(), &st) == 0) continue;
        if (::mkdir(os.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(target.string().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
