#pragma once
// Names from the settings or the command line that become one file's name in a folder of the
// program's (ResultFileName): a plain name, never a path. A path separator ('/', or a '\' that
// is a character of its own), "..", or a control byte would name a file outside the folder the
// user chose, or a line of the name's own in a message; a name of more than 255 bytes in UTF-8
// is one the OS does not take. CP932 in, CP932 out; plain functions.

#include <optional>
#include <string>
#include <string_view>

// What keeps the name from being a plain file name (CP932, for the message), or nothing when it
// is one.
std::optional<std::string> FileNameFault(std::string_view nameCp932);

// "<key>[<name>]はﾌｧｲﾙ名に使えません(<fault>)." on one line, a control byte of the name written as
// \xHH. key (CP932) is the setting as the user knows it: its key in the settings file, or its
// label in a dialog.
std::string RefusedFileNameMessage(std::string_view key, std::string_view nameCp932,
                                   std::string_view fault);

// The message for the name, or nothing when it is a plain file name.
std::optional<std::string> RefuseUnlessFileName(std::string_view key, std::string_view nameCp932);
