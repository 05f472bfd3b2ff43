#include "fakes/fake_os.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/posix_os.h"

namespace {

// Passes bytes to the real file until its budget is spent.
class LimitedOutputFile final : public OutputFile {
public:
    LimitedOutputFile(std::unique_ptr<OutputFile> file, std::size_t budget)
        : file_(std::move(file)), budget_(budget) {}
    bool Write(std::string_view bytes) override {
        if (bytes.size() > budget_) {
            file_->Write(bytes.substr(0, budget_));
            budget_ = 0;
            return false;
        }
        budget_ -= bytes.size();
        return file_->Write(bytes);
    }
    bool Flush() override { return file_->Flush(); }

private:
    std::unique_ptr<OutputFile> file_;
    std::size_t budget_;
};

}  // namespace

FakeOs::FakeOs() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvix-test-XXXXXX";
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
    previous_ = SetOs(this);
}

FakeOs::~FakeOs() {
    SetOs(previous_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::string FakeOs::PathIn(std::string_view relative) const {
    return root_ + "/" + std::string(relative);
}

void FakeOs::ClearStagedFailures() {
    missing_.clear();
    file_.clear();
    notWritable_.clear();
    failMake_.clear();
    failOpen_.clear();
    failRead_.clear();
    writeLimit_.clear();
}

std::string FakeOs::Resolve(const std::string& path) const {
    if (path.empty() || path.front() == '/') return path;
    return current_ + "/" + path;
}

std::string FakeOs::Key(const std::string& path) const {
    std::string key = Resolve(path);
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

PathStatus FakeOs::Stat(const std::string& path) {
    std::string key = Key(path);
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
    if (full.size() > 1 && full.back() == '/' && path.back() != '/') full.pop_back();
    return full;
}

std::unique_ptr<OutputFile> FakeOs::OpenOutput(const std::string& path, OpenMode mode,
                                               bool ownerOnly) {
    std::string key = Key(path);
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
    if (limit != writeLimit_.end())
        return std::make_unique<LimitedOutputFile>(std::move(file), limit->second);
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

bool FakeOs::RemoveFile(const std::string& path) {
    if (RealOs().RemoveFile(Resolve(path))) return true;
    lastError_ = RealOs().LastErrorText();
    return false;
}
