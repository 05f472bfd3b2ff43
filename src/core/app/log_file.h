#pragma once
// One log file of a document: a trace window's "MireloNN.txt" or the timing results, appended to
// in text mode (CP932, CR LF). The document hands each line on as it receives it; the lines up to
// the document's flush (one event's group) are a block. Every line reaches the file whole or not
// at all. The first failure of a file (a full disk, say) is reported once, with the file's path
// and the system's reason; the rest of that block is not tried, and each later block tries again.
// A file that was removed while open (it, or its folder) is noticed at the next block and
// reported once; the document then opens it anew. The reports are shown at the end of the block,
// so that the events that a message box's loop delivers write their lines after the whole block.
// Owned by its document. UI thread only.

#include <memory>
#include <string>
#include <string_view>

class AppCore;
class TextFileWriter;

class LogFile {
public:
    LogFile();
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens the file `name` in the log folder of the run (AppCore::GetLogFolder) for
    // appending, owner-only when new, closing the open one. false when the folder cannot be
    // prepared, or the name is no plain file name (core/app/file_name_rule.h; the message names the
    // setting `key` it came from): its message has been shown, and a removal noticed before is
    // not reported again.
    // A file that cannot be opened there stays closed; that is reported at the end of the block,
    // as a failed write is.
    bool OpenInLogFolder(AppCore& app, const std::string& name, std::string_view key = "name");
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return writer_ != nullptr; }

    // At the first line of a block: whether the open file has been removed. It is then closed and
    // its report waits for the end of the block; the document opens the file again.
    bool NoticeRemoval();
    // One line and its line end ("%s\n"), when the file is open and this block has not failed.
    void WriteLine(std::string_view text);
    // Ends the block, then shows what its lines met.
    void Flush();
    // Whether a line of this log has not reached its file: the file could not be opened or
    // written, or its name or folder was refused. Stays so for the life of the log, reopens
    // included: a run whose file misses lines has not written it.
    bool LostLines() const { return lost_; }

private:
    void ShowReports();

    std::unique_ptr<TextFileWriter> writer_;
    std::string path_;
    bool inBlock_ = false;
    bool blockFailed_ = false;
    bool failureReported_ = false;
    bool lost_ = false;
    std::string failureReport_;  // the message waiting to be shown, if any
    std::string removalReport_;
};
