#pragma once
// The texts of the request list's details tabs for one entry, UTF-8 as the capture keeps them:
// the headers as sent and received, the cookies sent and set with their flags, the URL arguments
// and POST data decoded as the trace decodes them (by the charset letter of the document that
// sent them) and raw, the phases, and the initiator. A value longer than kShownValueBytes is
// cut, with its length told, so that a megabyte header does not fill a widget; the capture keeps
// it whole. Plain functions, any thread.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/har/har_log.h"

inline constexpr std::size_t kShownValueBytes = 64 * 1024;

std::string HeadersText(const HarEntry& e);
std::string CookiesText(const HarEntry& e);
std::string DecodedParametersText(const HarEntry& e);
std::string RawParametersText(const HarEntry& e);
std::string TimingsText(const HarEntry& e);
// Bytes as a hex view: 16 a line, the offset, the bytes in hex and as ASCII ('.' for the rest);
// at most limit bytes, the rest told by its count.
std::string HexDumpText(std::string_view bytes, std::size_t limit = kShownValueBytes);
// Why a response has no body to show (UTF-8), by what became of it; empty when it has one.
std::string BodyStateText(const HarResponse& response);
// The messages of a WebSocket or EventSource connection, one a line: direction, time, opcode,
// length, and the text (or the bytes in hex); the count of those let go first.
std::string MessagesText(const HarEntry& e);
std::string InitiatorText(const HarEntry& e);
