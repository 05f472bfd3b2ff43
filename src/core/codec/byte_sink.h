#pragma once
// Output of the codec's loops: bytes are staged in a small buffer and appended to the target
// string in pieces. (A std::string cannot grow without zero-filling before C++23, and push_back
// per byte pays a capacity check and a possible reallocation each time.) Internal to codec/.

#include <cassert>
#include <cstddef>
#include <cstring>
#include <string>

class ByteSink {
public:
    static constexpr size_t kRoom = 8192;

    explicit ByteSink(std::string& out) : out_(out) {}
    ~ByteSink() { Flush(); }
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    // At least n (at most kRoom) writable bytes at the returned position; Commit(end) keeps the
    // bytes written up to end.
    char* Room(size_t n) {
        assert(n <= kRoom);
        if (static_cast<size_t>(end_ - pos_) < n) Flush();
        return pos_;
    }
    void Commit(char* end) {
        assert(end >= pos_ && end <= end_);  // a loop that wrote past its room
        pos_ = end;
    }

    void Put(unsigned char b) {
        if (pos_ == end_) Flush();
        *pos_++ = static_cast<char>(b);
    }
    void Put(unsigned char a, unsigned char b) {
        char* p = Room(2);
        p[0] = static_cast<char>(a);
        p[1] = static_cast<char>(b);
        pos_ = p + 2;
    }
    void Put(unsigned char a, unsigned char b, unsigned char c) {
        char* p = Room(3);
        p[0] = static_cast<char>(a);
        p[1] = static_cast<char>(b);
        p[2] = static_cast<char>(c);
        pos_ = p + 3;
    }
    void Append(const void* data, size_t n) {
        if (n <= static_cast<size_t>(end_ - pos_)) {
            std::memcpy(pos_, data, n);
            pos_ += n;
        } else {
            Flush();
            out_.append(static_cast<const char*>(data), n);
        }
    }
    // Moves the staged bytes into the target string.
    void Flush() {
        out_.append(buf_, static_cast<size_t>(pos_ - buf_));
        pos_ = buf_;
    }

private:
    std::string& out_;
    char* pos_ = buf_;
    char* end_ = buf_ + kRoom;
    // Last, so that a write past the room leaves the object, where the address sanitizer sees it.
    char buf_[kRoom];
};
