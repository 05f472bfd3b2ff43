// Cookie files, URLs and cookie strings as they come from outside: the record reader, the URL
// split with the site match, and the cookie-string splitter must take any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/cookie_text.h"
#include "core/store/perset_cookie.h"
#include "core/store/site_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    cacheTimesInGmt = 1;  // UTC: the reader needs no OS port

    std::vector<PersetCookie> records;
    CookieLineReader reader(records);
    // Split once so that lines span two feeds.
    reader.Feed(bytes.substr(0, size / 2));
    reader.Feed(bytes.substr(size / 2));
    for (const PersetCookie& record : records)
        if (record.state != 0 && &record != &records.back()) __builtin_trap();

    const std::size_t newline = bytes.find('\n');
    const std::string_view url = bytes.substr(0, newline);
    const CookieUrlParts parts = SplitUrlForCookies(url);
    if (newline != std::string_view::npos)
        EntryMatches(bytes.substr(newline + 1), parts.host, parts.rest);

    std::vector<std::string> items;
    const int count = SplitCookieText(bytes, items);
    if (count != static_cast<int>(items.size())) __builtin_trap();
    for (const std::string& item : items)
        if (item.empty() || static_cast<unsigned char>(item[0]) <= 0x20 ||
            item.find(';') != std::string::npos)
            __builtin_trap();
    return 0;
}
