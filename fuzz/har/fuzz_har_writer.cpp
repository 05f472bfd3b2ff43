// Any bytes as what a window's traffic may hold: header blocks as Chromium reports them, cookie
// headers and Set-Cookie lines, a request body of any bytes with any Content-Type (forms and
// multipart bodies among them), titles, URLs and names that are no UTF-8. The archive must always
// be JSON that a strict reader takes, the body in it must be the exact bytes, and a sanitized
// archive must hold no sensitive header's value.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/har/base64.h"
#include "core/har/har_log.h"
#include "core/har/har_writer.h"
#include "core/har/json_writer.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Texts that pages make long (URL, body, cookies, title, header blocks) may be as long as an input
// is, so that decoding crosses the codec's chunks and staging buffer; names stay short.
constexpr std::size_t kLongMax = 1 << 17;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    HarWriteOptions options;
    options.keepSensitive = input.ConsumeBool();
    options.decode = input.ConsumeBool();

    HarLog log;
    HarPage page;
    page.id = input.ConsumeRandomLengthString(64);
    page.title = input.ConsumeRandomLengthString(kLongMax);
    page.url = input.ConsumeRandomLengthString(kLongMax);
    page.startedEpochMs = static_cast<double>(input.ConsumeIntegral<std::int64_t>());
    log.pages.push_back(page);

    HarEntry e;
    e.pageRef = page.id;
    e.startedEpochMs = static_cast<double>(
        input.ConsumeIntegralInRange<std::int64_t>(-10'000'000'000'000, 10'000'000'000'000));
    e.request.method = input.ConsumeRandomLengthString(16);
    e.request.url = input.ConsumeRandomLengthString(kLongMax);
    const std::string requestBlock = input.ConsumeRandomLengthString(kLongMax);
    e.request.headers = HarHeaderLines(requestBlock);
    e.request.httpVersion = HarStatusLineVersion(requestBlock);
    const std::string contentType = input.ConsumeRandomLengthString(256);
    e.request.headers.push_back({"Content-Type", contentType});
    e.request.headers.push_back({"Cookie", input.ConsumeRandomLengthString(kLongMax)});
    if (input.ConsumeBool()) e.request.body = input.ConsumeRandomLengthString(kLongMax);
    e.response.headers = HarHeaderLines(input.ConsumeRandomLengthString(kLongMax));
    const std::string setCookie = input.ConsumeRandomLengthString(kLongMax);
    e.response.headers.push_back({"set-cookie", setCookie});
    e.response.status = input.ConsumeIntegralInRange<std::int32_t>(0, 999);
    e.charset = input.ConsumeRandomLengthString(32);
    e.frameName = input.ConsumeRandomLengthString(kLongMax);
    e.timings.blocked = input.ConsumeIntegralInRange<int>(-1, 1'000'000) / 7.0;
    e.timings.wait = input.ConsumeIntegralInRange<int>(-1, 1'000'000) / 3.0;
    log.entries.push_back(e);
    log.droppedEntries = input.ConsumeIntegral<std::uint32_t>();

    // The derived parts on their own.
    // (The line's own reading is fuzzed by fuzz_set_cookie.) A cookie has a name or a value, and
    // its expiry is a time an archive can show.
    if (const std::optional<HarCookie> c = HarSetCookie(setCookie, e.startedEpochMs)) {
        Check(!c->name.empty() || !c->value.empty());
        if (c->expires) Check(c->expires->back() == 'Z' && c->expires->size() >= 24);
    }
    if (e.request.body) {
        std::size_t total = 0;
        for (const HarMultipartParam& p :
             HarMultipartParams(*e.request.body, HarMultipartBoundary(contentType)))
            total += p.value.size();
        Check(total <= e.request.body->size());
        std::size_t ampersands = 0;
        for (char c : *e.request.body) ampersands += c == '&';
        Check(HarDecodedItems('U', *e.request.body).size() == ampersands + 1);
        // Base64 both ways; the decoder takes its text in pieces split anywhere.
        const std::string& body = *e.request.body;
        std::string back, whole, split;
        Base64Decoder(back).Feed(Base64Encoded(body));
        Check(back == body);
        Base64Decoder(whole).Feed(body);
        Base64Decoder pieces(split);
        pieces.Feed(std::string_view(body).substr(0, body.size() / 3));
        pieces.Feed(std::string_view(body).substr(body.size() / 3));
        Check(split == whole);
        // Under a limit: the first bytes kept, the rest counted.
        std::string kept;
        Base64Decoder limited(kept, body.size() / 5);
        limited.Feed(std::string_view(body).substr(0, body.size() / 2));
        limited.Feed(std::string_view(body).substr(body.size() / 2));
        Check(kept == whole.substr(0, std::min(whole.size(), body.size() / 5)));
        Check(kept.size() + limited.LeftOut() == whole.size());
    }

    const std::string text = HarJson(log, options);
    Check(IsValidUtf8(text));
    const nlohmann::json har = nlohmann::json::parse(text, nullptr, false);
    Check(!har.is_discarded());
    const nlohmann::json& entry = har["log"]["entries"].at(0);
    const nlohmann::json& request = entry["request"];
    Check(request["url"].is_string());
    if (e.request.body) {
        const nlohmann::json& post = request["postData"];
        const std::string written = post["text"].get<std::string>();
        if (post.contains("_encoding")) {
            std::string decoded;
            Base64Decoder(decoded).Feed(written);
            Check(decoded == *e.request.body);
        } else {
            Check(written == *e.request.body);
        }
    }
    if (!options.keepSensitive) {
        for (const char* list : {"request", "response"})
            for (const nlohmann::json& h : entry[list]["headers"])
                if (IsSensitiveHeader(h["name"].get<std::string>()))
                    Check(h["value"] == kHarRemovedValue);
        for (const char* list : {"request", "response"})
            for (const nlohmann::json& c : entry[list]["cookies"])
                Check(c["value"] == kHarRemovedValue);
    }
    return 0;
}
