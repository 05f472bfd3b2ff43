#pragma once
// The text of a file opened for reading, as one buffer of its bytes (CP932) and the start of each
// of its lines, so that a window shows a long log at about the memory of its size: nothing is
// decoded until a line is shown. Lines end at CR LF, LF or a lone CR, as everywhere the program
// reads its text; the empty line after a last line end counts as one. The text never changes once
// read (a file that changes on the disk afterwards is not followed). Plain C++; shared by the
// windows that show it, read on the UI thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class FileText {
public:
    // Takes the bytes; IndexSome builds the line index.
    explicit FileText(std::string bytes);

    // Indexes about maxBytes more of the text; true once it is indexed to its end. The lines are
    // known only then.
    bool IndexSome(std::size_t maxBytes);
    bool Indexed() const { return indexedTo_ == bytes_.size() && closed_; }
    std::size_t IndexedBytes() const { return indexedTo_; }

    std::size_t Size() const { return bytes_.size(); }
    const std::string& Bytes() const { return bytes_; }
    std::int64_t LineCount() const { return static_cast<std::int64_t>(starts_.size()); }
    // One line without its line end (CP932); empty for a number out of range.
    std::string_view Line(std::int64_t number) const;
    // The length of the longest line in bytes.
    std::size_t LongestLine() const { return longest_; }
    // The bytes that the index and the text take together.
    std::size_t MemoryBytes() const {
        return bytes_.capacity() + starts_.capacity() * sizeof(std::uint32_t);
    }

private:
    std::string bytes_;
    // Where each line begins. 32 bits: the files that open are far smaller than 4 GB.
    std::vector<std::uint32_t> starts_;
    std::size_t indexedTo_ = 0;
    std::size_t longest_ = 0;
    bool closed_ = false;
};
