#include "core/platform/text_file.h"

#include <cstring>

TextFileWriter::TextFileWriter(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}

bool TextFileWriter::Fail() {
    failed_ = true;
    errorText_ = file_->ErrorText();
    return false;
}

bool TextFileWriter::Write(std::string_view text) { return WriteParts(text, {}); }

bool TextFileWriter::WriteLine(std::string_view text) { return WriteParts(text, "\n"); }

bool TextFileWriter::WriteParts(std::string_view first, std::string_view second) {
    // Runs between line feeds go out as they are, short ones gathered with the CR LF pieces: a
    // value of many megabytes is never copied whole, and small lines cost one write each.
    constexpr std::size_t kGathered = 64 * 1024;
    std::string gathered;
    bool ok = true;  // after a refused write, the rest of these texts is not tried
    auto send = [&](std::string_view bytes) {
        if (ok && !bytes.empty() && !file_->Write(bytes)) ok = false;
    };
    auto put = [&](std::string_view bytes) {
        if (gathered.size() + bytes.size() > kGathered) {
            send(gathered);
            gathered.clear();
            if (bytes.size() >= kGathered) return send(bytes);
        }
        gathered.append(bytes);
    };
    if (first.empty() && second.empty()) return true;
    const std::optional<std::uint64_t> before = file_->Size();
    bool previousCr = lastWasCr_;
    for (std::string_view part : {first, second}) {
        std::size_t pos = 0;
        while (pos < part.size()) {
            const void* lf = std::memchr(part.data() + pos, '\n', part.size() - pos);
            const std::size_t end =
                lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - part.data())
                   : part.size();
            if (end > pos) {
                put(part.substr(pos, end - pos));
                previousCr = part[end - 1] == '\r';
            }
            if (!lf) break;
            put(previousCr ? "\n" : "\r\n");
            previousCr = false;
            pos = end + 1;
        }
    }
    send(gathered);
    if (!ok) {
        Fail();
        // What reached the file of these texts goes again; the file ends as it did before, and
        // so does the line-end state.
        if (before) file_->Truncate(*before);
        return false;
    }
    lastWasCr_ = previousCr;
    return true;
}

bool TextFileWriter::Flush() { return file_->Flush() || Fail(); }

bool TextFileWriter::Commit() { return !failed_ && (file_->Commit() || Fail()); }

std::unique_ptr<TextFileWriter> OpenTextFile(const std::string& path, OpenMode mode,
                                             bool ownerOnly) {
    std::unique_ptr<OutputFile> file = CurrentOs().OpenOutput(path, mode, ownerOnly);
    if (!file) return nullptr;
    return std::make_unique<TextFileWriter>(std::move(file));
}

std::unique_ptr<TextFileWriter> OpenLogFileForAppend(const std::string& path) {
    return OpenTextFile(path, OpenMode::Append, /*ownerOnly=*/true);
}
