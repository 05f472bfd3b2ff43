#include "platform/text_file.h"

TextFileWriter::TextFileWriter(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}

bool TextFileWriter::Write(std::string_view text) {
    if (text.empty()) return !failed_;
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    bool previousCr = lastWasCr_;
    for (char c : text) {
        if (c == '\n' && !previousCr) out += '\r';
        out += c;
        previousCr = c == '\r';
    }
    lastWasCr_ = previousCr;
    if (!file_->Write(out)) failed_ = true;
    return !failed_;
}

bool TextFileWriter::WriteLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line += '\n';
    return Write(line);
}

bool TextFileWriter::Flush() {
    if (!file_->Flush()) failed_ = true;
    return !failed_;
}

std::unique_ptr<TextFileWriter> OpenTextFile(const std::string& path, OpenMode mode,
                                             bool ownerOnly) {
    std::unique_ptr<OutputFile> file = CurrentOs().OpenOutput(path, mode, ownerOnly);
    if (!file) return nullptr;
    return std::make_unique<TextFileWriter>(std::move(file));
}

std::unique_ptr<TextFileWriter> OpenLogFileForAppend(const std::string& path) {
    return OpenTextFile(path, OpenMode::Append, /*ownerOnly=*/true);
}
