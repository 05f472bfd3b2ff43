#pragma once
// Persistent cookie records as the URL cache keeps them in a site's cookie file, the reading of
// that file, and the date-time text in which the cache's times are shown. Core layer, UI thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/url_cache.h"

// Whether DateTimeText shows times in UTC (1) or in local time (0). 0 at start; SiteCacheList sets
// it to 1 when it is created, before it reads any time, so every time the store shows is UTC.
extern int cacheTimesInGmt;

// One cookie of a cookie file: nine lines of the file. Texts are CP932.
struct PersetCookie {
    std::int32_t state = 1;   // 1 while the record is being read, 0 once its ninth line was read
    std::string Name;         // line 1
    std::string Value;        // line 2
    std::string Domain;       // line 3: the site and path for which the cookie was stored
    std::string Path;         // line 9: the line that closes the record
    std::uint32_t Flags = 0;  // line 4, the flag word as read
    std::string Expire;       // lines 5 and 6, as date-time text
    std::string LastModify;   // lines 7 and 8, as date-time text
};

// "YYYY-MM-DD hh:mm:ss" of a file time, in UTC or local time as cacheTimesInGmt says (local time
// through the OS port's offset at that instant). The text is emptied first and stays empty when the
// time cannot be converted (beyond the range of file times).
void DateTimeText(FileTime fileTime, std::string& text);

// Reads a cookie file into records, appending to them. Lines end at a line feed, which is dropped;
// a carriage return stays part of the line; a last line without a line feed is not read. Lines are
// taken by position, nine to a record; a record that the file ends inside stays with state 1.
// Text lines come as UTF-8 and are kept as CP932.
class CookieLineReader {
public:
    explicit CookieLineReader(std::vector<PersetCookie>& records) : records_(records) {}
    void Feed(std::string_view bytes);

private:
    void EndLine();

    std::vector<PersetCookie>& records_;
    std::string line_;
    int lineNumber_ = 1;  // of the next line in its record, 1 to 9
    std::uint32_t lowHalf_ = 0;
};

// Reads the whole stream (until its end or a failed read) with a CookieLineReader.
void ReadCookieLines(UrlCacheStream& stream, std::vector<PersetCookie>& records);

// A decimal number as the cookie file holds it: leading white space skipped, an optional sign,
// the digits up to the first non-digit (0 when there are none), kept modulo 2^32 so that unsigned
// 32-bit values come out right.
std::uint32_t CookieFileNumber(std::string_view text);
