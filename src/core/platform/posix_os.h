#pragma once
// The real OS port on POSIX: CP932 paths go to the system as UTF-8 and come back converted.
// It is the current OS until another is installed; the fake OS of the tests uses it for the
// files under its temporary folder. UI thread only.

#include <string>

#include "core/platform/os.h"

class PosixOs final : public Os {
public:
    LocalDateTime LocalNow() override;
    std::int64_t UtcNowSeconds() override;
    std::int64_t LocalOffsetSeconds(std::int64_t utcSeconds) override;

    PathStatus Stat(const std::string& path) override;
    bool MakeDirectory(const std::string& path) override;
    std::string CurrentDirectory() override;
    bool ChangeDirectory(const std::string& path) override;
    std::string FullPath(const std::string& path) override;
    std::unique_ptr<OutputFile> OpenOutput(const std::string& path, OpenMode mode,
                                           bool ownerOnly) override;
    std::optional<std::string> ReadFile(const std::string& path) override;
    FileContents ReadRegularFile(const std::string& path, std::size_t maxBytes) override;
    FileContents ReadRegularFileInSlices(
        const std::string& path, std::size_t maxBytes, std::size_t sliceBytes,
        const std::function<bool(std::size_t, std::size_t)>& step) override;
    bool RemoveFile(const std::string& path) override;
    bool RenameFile(const std::string& from, const std::string& to) override;
    std::string LastErrorText() override;

private:
    int lastError_ = 0;
};

// The process-wide real OS port.
PosixOs& RealOs();

// Makes the folder (an absolute UTF-8 path, as the OS gives it) and every missing folder above
// it, each readable by this user alone (0700): they hold cookies and POST data. true when the
// folder exists afterwards.
bool MakeOwnerOnlyFolders(const std::string& utf8Path);
