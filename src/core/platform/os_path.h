#pragma once
// Paths between the OS and the program. The OS gives paths as UTF-8 (the working folder, the
// command line, the environment, a file dialog); the program keeps them in CP932. A path that
// CP932 cannot hold is never taken with '?' in place of its characters: PathFromOs refuses it, and
// the caller says so with UnheldPathMessage and uses another path. Pure functions, any thread.

#include <optional>
#include <string>
#include <string_view>

// The CP932 form of a path given as UTF-8, or nothing when CP932 cannot hold it: a character that
// CP932 lacks, one that it would give back as another character, or bytes that are not UTF-8.
std::optional<std::string> PathFromOs(std::string_view utf8);

// The path for a message, in CP932: each character that CP932 cannot hold written as <U+00E9>,
// each byte that is not UTF-8 as <0xFF>.
std::string PathForMessage(std::string_view utf8);

// "<what>[<path>]にShift-JISで表せない文字があります." with the path as PathForMessage writes it;
// what is CP932 ("作業ﾌｫﾙﾀﾞ", say).
std::string UnheldPathMessage(std::string_view whatCp932, std::string_view utf8Path);
