#pragma once
// The one writer of the program's text files (settings, trace logs, timing results, saved views):
// CP932 bytes with CR LF line ends, as text mode gives. Each line feed is written as CR LF; a line
// feed that already follows a CR is written as it is (CR LF, never CR CR LF); a lone CR stays.
// Owns its OutputFile; the file closes with the writer. UI thread only.

#include <memory>
#include <string>
#include <string_view>

#include "core/platform/os.h"

class TextFileWriter {
public:
    explicit TextFileWriter(std::unique_ptr<OutputFile> file);

    // Writes the text with text-mode line ends, all of it or nothing: a write that fails (a full
    // disk) is cut back out of the file, so that the file ends where it ended before, and the
    // line-end state stays that of the bytes in the file. False when it failed.
    bool Write(std::string_view text);
    // The text and a line end ("%s\n").
    bool WriteLine(std::string_view text);
    bool Flush();
    // For a file opened with OpenMode::Replace: puts it in the place of the old one, unless a
    // write failed (then the old file stays as it was). False when nothing was replaced.
    bool Commit();
    // True once any write or flush has failed.
    bool Failed() const { return failed_; }
    // The system's text (CP932) of the last failure.
    const std::string& ErrorText() const { return errorText_; }
    // False once the file, or its folder, was removed while open.
    bool Linked() { return file_->Linked(); }

private:
    // The two texts one after the other, with text-mode line ends, all or nothing.
    bool WriteParts(std::string_view first, std::string_view second);
    bool Fail();

    std::unique_ptr<OutputFile> file_;
    bool lastWasCr_ = false;
    bool failed_ = false;
    std::string errorText_;
};

// Opens a text file through the OS port; nullptr when it cannot be opened. ownerOnly creates a
// new file readable and writable by its owner alone (an existing file keeps its mode).
std::unique_ptr<TextFileWriter> OpenTextFile(const std::string& path, OpenMode mode,
                                             bool ownerOnly);

// Opens a log file (trace log, timing results, a saved trace) for appending. These files hold
// cookies and POST bodies, so a new one is created readable and writable by its owner only.
std::unique_ptr<TextFileWriter> OpenLogFileForAppend(const std::string& path);
