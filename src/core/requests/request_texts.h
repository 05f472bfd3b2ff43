#pragma once
// The texts of the request list's details tabs for one entry, UTF-8 as the capture keeps them:
// the headers as sent and received, the cookies sent and set with their flags, the URL arguments
// and POST data decoded as the trace decodes them (by the charset letter of the document that
// sent them) and raw, the phases, and the initiator. A value longer than kShownValueBytes is
// cut, with its length told, so that a megabyte header does not fill a widget; the capture keeps
// it whole. Plain functions, any thread.

#include <cstddef>
#include <string>

#include "core/har/har_log.h"

inline constexpr std::size_t kShownValueBytes = 64 * 1024;

std::string HeadersText(const HarEntry& e);
std::string CookiesText(const HarEntry& e);
std::string DecodedParametersText(const HarEntry& e);
std::string RawParametersText(const HarEntry& e);
std::string TimingsText(const HarEntry& e);
std::string InitiatorText(const HarEntry& e);
