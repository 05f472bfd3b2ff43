// Any bytes as a response body with any Content-Type, mime type and sending document's charset,
// handed over as bytes or as the browser's text: what is read must be well-formed UTF-8, an image
// or other bytes must have no text, and a page's <meta> charset must be a part of the page.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/har/har_body.h"
#include "core/har/json_writer.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    HarResponse response;
    response.bodyIsText = input.ConsumeBool();
    response.headers.push_back({"Content-Type", input.ConsumeRandomLengthString(256)});
    response.mimeType = input.ConsumeRandomLengthString(64);
    const std::string documentCharset = input.ConsumeRandomLengthString(32);
    response.bodyState = HarBodyState::kKept;
    response.body = std::make_shared<const std::string>(input.ConsumeRemainingBytesAsString());

    const HarBodyText read = ReadHarBody(response, documentCharset);
    Check(IsValidUtf8(read.text));
    if (read.kind == HarBodyKind::kImage || read.kind == HarBodyKind::kBinary)
        Check(read.text.empty());
    const std::string meta = HarMetaCharset(*response.body);
    Check(response.body->find(meta) != std::string::npos);
    if (auto text = HarDecodeCharset(*response.body, documentCharset)) Check(IsValidUtf8(*text));
    return 0;
}
