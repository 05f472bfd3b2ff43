#pragma once
// The OS port: clock and file system, so that tests fix the time and stage failures (a read-only
// root, a full disk). Paths are CP932 bytes, as the program keeps them; the implementation hands
// them to the OS as UTF-8. UI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Local date and time with milliseconds, 16-bit fields as the records keep them.
struct LocalDateTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;      // 1-12
    std::uint16_t dayOfWeek = 0;  // 0 Sunday
    std::uint16_t day = 0;        // 1-31
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t millisecond = 0;
};

enum class PathKind { Missing, Directory, Other };

struct PathStatus {
    PathKind kind = PathKind::Missing;
    // For a directory: this user may create files in it and enter it.
    bool writable = false;
};

// A file open for writing. Bytes are written as given; text-mode line ends are the caller's.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    // All the bytes, or false: then a part of them may have reached the file (a full disk).
    virtual bool Write(std::string_view bytes) = 0;
    virtual bool Flush() = 0;
    // The file's size now, nullopt when it cannot be had; Truncate cuts the file back to a size
    // that it had before. Together they take back what a failed Write left.
    virtual std::optional<std::uint64_t> Size() = 0;
    virtual bool Truncate(std::uint64_t size) = 0;
    // False once the file has no name any more: it, or its folder, was removed while open.
    virtual bool Linked() = 0;
    // The system's text (CP932) of the last failure of a call above.
    virtual std::string ErrorText() = 0;
    // A file opened with OpenMode::Replace: puts what was written in the place of the file of
    // that name, in one step, once it is on the disk itself (so that a crash leaves the old file
    // or the new one, never an empty or short one); false when that failed (nothing was replaced).
    // A replacement that is not committed is thrown away when the file closes. Other files: nothing
    // to do, true.
    virtual bool Commit() { return true; }
};

// Append: written at the end of what is there. Truncate: the file is emptied first. Replace: the
// file of that name is kept as it is until Commit (written beside it, then renamed over it), so
// that a full disk or a failure halfway never leaves a cut file under the name; the new file
// keeps the old one's permissions, and a symbolic link keeps pointing at the file it names. In a
// folder where no file can be made, a file that can be written is emptied and written in place.
// The first replacement in a folder removes the ones that a process gone since (killed during a
// save) left there.
enum class OpenMode { Append, Truncate, Replace };

// What Os::ReadRegularFile found.
enum class ReadStatus { Read, Missing, NotRegular, TooLarge, Failed, Stopped };
struct FileContents {
    ReadStatus status = ReadStatus::Failed;
    std::string bytes;      // the whole file, when Read
    std::string errorText;  // the system's reason (CP932), when Failed
};

class Os {
public:
    virtual ~Os() = default;
    virtual LocalDateTime LocalNow() = 0;
    // System time in whole seconds since 1970-01-01 00:00:00 UTC.
    virtual std::int64_t UtcNowSeconds() = 0;
    // Offset of local time from UTC, in seconds, at the given UTC instant.
    virtual std::int64_t LocalOffsetSeconds(std::int64_t utcSeconds) = 0;

    virtual PathStatus Stat(const std::string& path) = 0;
    // Creates one directory (the last level only), readable by its owner alone (0700); true on
    // success.
    virtual bool MakeDirectory(const std::string& path) = 0;
    // Empty on failure, also when CP932 cannot hold the folder's path (core/platform/os_path.h).
    virtual std::string CurrentDirectory() = 0;
    virtual bool ChangeDirectory(const std::string& path) = 0;
    // An absolute, normalised form of the path, relative names taken from the current directory;
    // empty on failure, also when CP932 cannot hold the result.
    virtual std::string FullPath(const std::string& path) = 0;
    // Opens for writing; ownerOnly creates the file readable and writable by its owner alone.
    // nullptr on failure.
    virtual std::unique_ptr<OutputFile> OpenOutput(const std::string& path, OpenMode mode,
                                                   bool ownerOnly) = 0;
    // The whole file, or nothing when it cannot be opened for reading.
    virtual std::optional<std::string> ReadFile(const std::string& path) = 0;
    // A regular file of at most maxBytes, whole. Nothing else is read: a folder, a FIFO or a
    // device could block or never end. Missing: nothing of that name (or a folder on the way).
    virtual FileContents ReadRegularFile(const std::string& path, std::size_t maxBytes) = 0;
    // The same, about sliceBytes at a time, calling step with the bytes read so far and the
    // file's size after each slice; a step that returns false stops it (Stopped, nothing kept).
    // By default one slice: the whole file.
    virtual FileContents ReadRegularFileInSlices(
        const std::string& path, std::size_t maxBytes, std::size_t sliceBytes,
        const std::function<bool(std::size_t done, std::size_t total)>& step);
    virtual bool RemoveFile(const std::string& path) = 0;
    // Gives the file at from the name to, replacing a file there in one step; true on success.
    virtual bool RenameFile(const std::string& from, const std::string& to) = 0;
    // The text of the last failure of a call above, in CP932 (the system's own error text).
    virtual std::string LastErrorText() = 0;
};

// The process-wide OS port; the real POSIX one until another is installed (not owned).
Os& CurrentOs();
Os* SetOs(Os* os);
