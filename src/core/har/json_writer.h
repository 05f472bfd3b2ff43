#pragma once
// A small streaming JSON writer: objects, arrays, keys and values appended to one string, with
// strings made valid UTF-8 (an ill-formed sequence becomes U+FFFD) and every control character
// escaped, so that whatever text a page sent is written as a JSON string that any reader takes.
// Commas are placed by the writer; the caller keeps the nesting right. Any thread, one writer
// per thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
public:
    // indent > 0: a line per member, indented by that many spaces per level.
    explicit JsonWriter(int indent = 0) : indent_(indent) {}

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The key of the next member of the object being written.
    void Key(std::string_view key);
    void String(std::string_view utf8);
    // A whole number, or a fractional one with at most three decimals; not a finite number
    // writes -1.
    void Number(double value);
    void Integer(std::int64_t value);
    void Bool(bool value);
    void Null();

    // Shorthands: a member with that value.
    void Member(std::string_view key, std::string_view utf8) { Key(key), String(utf8); }
    void Member(std::string_view key, const char* utf8) { Key(key), String(utf8); }
    void MemberNumber(std::string_view key, double value) { Key(key), Number(value); }
    void MemberInteger(std::string_view key, std::int64_t value) { Key(key), Integer(value); }
    void MemberBool(std::string_view key, bool value) { Key(key), Bool(value); }

    const std::string& Text() const { return out_; }
    std::string Take() { return std::move(out_); }

private:
    void BeforeValue();
    void NewLine();
    void Close(char bracket);

    std::string out_;
    int indent_;
    // Per open container: whether it has a member yet.
    std::vector<bool> hasItem_;
    bool afterKey_ = false;
};

// Appends text to out as the contents of a JSON string (without the quotes).
void AppendJsonStringBody(std::string_view utf8, std::string& out);
// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
