#pragma once
// "Copy as cURL": a bash command that makes curl send a request of the capture with the same
// bytes the browser sent: its method, URL, every header as sent and none of curl's own, and the
// body byte for byte. Plain functions, any thread.

#include <string>
#include <string_view>

#include "core/har/har_log.h"

// One argument for bash: in '...' when it is printable ASCII, else in $'...' with \xHH for every
// other byte (and \\, \', \x21 for '!', which an interactive bash would expand). A NUL byte
// cannot be in an argument at all, nor can 128 KiB (CurlCommand feeds such a body through
// printf).
std::string BashQuoted(std::string_view bytes);

// The command, one option a line joined with " \" line ends. The body goes with
// --data-binary; one holding a NUL byte, or of 64 KiB and more, is written by printf into
// curl's standard input.
std::string CurlCommand(const HarEntry& entry);

// Whether the capture holds the whole request: false when part of its body was left out
// (bodyLeftOut, bodyUnavailable), so that the command sends less than the browser did.
bool CurlCommandIsWhole(const HarEntry& entry);
