#pragma once
// The one writer of the program's text files (settings, trace logs, timing results, saved views):
// CP932 bytes with CR LF line ends, as text mode gives. Each line feed is written as CR LF; a line
// feed that already follows a CR is written as it is (CR LF, never CR CR LF); a lone CR stays.
// Owns its OutputFile; the file closes with the writer. UI thread only.

#include <memory>
#include <string>
#include <string_view>

#include "platform/os.h"

class TextFileWriter {
public:
    explicit TextFileWriter(std::unique_ptr<OutputFile> file);

    // Writes the text with text-mode line ends; false when the file refused the bytes.
    bool Write(std::string_view text);
    // The text and a line end ("%s\n").
    bool WriteLine(std::string_view text);
    bool Flush();
    // True once any write or flush has failed.
    bool Failed() const { return failed_; }

private:
    // The two texts one after the other, with text-mode line ends.
    bool WriteParts(std::string_view first, std::string_view second);

    std::unique_ptr<OutputFile> file_;
    bool lastWasCr_ = false;
    bool failed_ = false;
};

// Opens a text file through the OS port; nullptr when it cannot be opened. ownerOnly creates a
// new file readable and writable by its owner alone (an existing file keeps its mode).
std::unique_ptr<TextFileWriter> OpenTextFile(const std::string& path, OpenMode mode,
                                             bool ownerOnly);

// Opens a log file (trace log, timing results, a saved trace) for appending. These files hold
// cookies and POST bodies, so a new one is created readable and writable by its owner only.
std::unique_ptr<TextFileWriter> OpenLogFileForAppend(const std::string& path);
