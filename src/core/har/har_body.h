#pragma once
// A response body made readable: its kind (text, JSON, image, other bytes), the charset it is
// read in and its text as UTF-8. The charset is the one the response names (Content-Type), else
// a byte-order mark, else for HTML the page's own <meta charset> among its first 1024 bytes; the
// Japanese ones (Shift_JIS and its aliases, EUC-JP, ISO-2022-JP) go through the program's codec.
// A body that names no charset is read in the charset of the document that asked for it, as a
// page's scripts and styles are. A body the browser handed over as text was decoded by the
// browser already and is taken as it is, unless the browser could only take it as windows-1252
// (its response named no charset it reads): then its bytes are read again as above. Used by the
// request list's body tab and by the archive's content.text. Plain functions, any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/har/har_log.h"

enum class HarBodyKind : std::uint8_t { kText, kJson, kImage, kBinary };

struct HarBodyText {
    HarBodyKind kind = HarBodyKind::kBinary;
    std::string mimeType;  // lower case, without its parameters
    std::string charset;   // what the text was read in ("UTF-8" for text the browser decoded)
    std::string text;      // UTF-8; empty for an image and for other bytes
};

// The body of the response read for showing or archiving; kBinary with no text where there is
// no body, where the bytes are no text, or where their charset is none this program reads.
// documentCharset: the charset of the document that sent the request (HarEntry::charset).
HarBodyText ReadHarBody(const HarResponse& response, std::string_view documentCharset = {});

// The charset a text body is in by its Content-Type (mime type and parameters) and its bytes;
// empty when neither tells.
std::string HarBodyCharset(std::string_view contentType, std::string_view bytes);
// The charset that an HTML page's <meta charset> or <meta http-equiv content> names among its
// first 1024 bytes; empty when there is none.
std::string HarMetaCharset(std::string_view html);
// The bytes as UTF-8 text by a charset label (case-insensitive; the labels browsers know for
// UTF-8, Shift_JIS, EUC-JP, ISO-2022-JP, and windows-1252 with the Latin-1 and ASCII labels that
// browsers read as windows-1252);
// nullopt for any other label. Ill-formed bytes become U+FFFD or the codec's stand-in; zero bytes
// stay.
std::optional<std::string> HarDecodeCharset(std::string_view bytes, std::string_view charset);
