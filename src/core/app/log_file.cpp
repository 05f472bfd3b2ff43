#include "core/app/log_file.h"

#include "core/app/app_core.h"
#include "core/app/file_name_rule.h"
#include "core/app/message_text.h"
#include "core/codec/cp932.h"
#include "core/platform/os.h"
#include "core/platform/prompt.h"
#include "core/platform/text_file.h"

namespace {

// "ﾛｸﾞﾌｧｲﾙ[path]に書き込みできません." and the system's reason on a line of its own.
std::string CannotWrite(const std::string& path, const std::string& reason) {
    static const std::string kCannotWrite = Sjis("ﾛｸﾞﾌｧｲﾙ[%s]に書き込みできません.");
    return MessageWithArgument(kCannotWrite, path) + "\n" + reason;
}

}  // namespace

LogFile::LogFile() = default;

LogFile::~LogFile() = default;

bool LogFile::Open(const std::string& path) {
    Close();
    writer_ = OpenLogFileForAppend(path);
    if (!writer_) return false;
    path_ = path;
    inBlock_ = false;
    blockFailed_ = false;
    failureReported_ = false;
    return true;
}

bool LogFile::OpenInLogFolder(AppCore& app, const std::string& name, std::string_view key) {
    Close();
    // "../x" or "/etc/x" would write outside the folder: no file, as for an unusable folder.
    if (std::optional<std::string> refused = RefuseUnlessFileName(key, name)) {
        removalReport_.clear();
        lost_ = true;
        ShowMessageFor(name, *refused, PromptIcon::Warning);
        return false;
    }
    std::string folder;
    if (app.GetLogFolder(folder, name) != 0) {
        removalReport_.clear();
        lost_ = true;
        return false;
    }
    const std::string path = JoinPath(folder, name);
    // The folder is usable but the file is not (a read-only file of an earlier run, something
    // else of that name): said once, with the reason, and the file stays closed.
    if (!Open(path)) {
        failureReport_ = CannotWrite(path, CurrentOs().LastErrorText());
        lost_ = true;
    }
    return true;
}

void LogFile::Close() { writer_.reset(); }

bool LogFile::NoticeRemoval() {
    if (!writer_ || inBlock_ || writer_->Linked()) return false;
    static const std::string kRemoved = Sjis("ﾛｸﾞﾌｧｲﾙ[%s]が削除されました.");
    removalReport_ = MessageWithArgument(kRemoved, path_);
    Close();
    return true;
}

void LogFile::WriteLine(std::string_view text) {
    if (!writer_) return;
    if (!inBlock_) {
        inBlock_ = true;
        blockFailed_ = false;
    }
    if (blockFailed_) return;
    if (writer_->WriteLine(text)) return;
    blockFailed_ = true;
    lost_ = true;
    if (failureReported_) return;
    failureReported_ = true;
    failureReport_ = CannotWrite(path_, writer_->ErrorText());
}

void LogFile::Flush() {
    inBlock_ = false;
    if (writer_ && !writer_->Flush()) lost_ = true;
    ShowReports();
}

void LogFile::ShowReports() {
    // Taken before they are shown: the box's loop may bring the next lines here.
    for (std::string* report : {&removalReport_, &failureReport_}) {
        if (report->empty()) continue;
        const std::string text = std::move(*report);
        report->clear();
        ShowMessageFor(path_, text, PromptIcon::Warning);
    }
}
