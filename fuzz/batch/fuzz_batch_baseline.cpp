// The text of a previous run, as summary.json or an archive, and as the archive beside a summary
// that names one: whatever is read gives a comparison whose table has a line per row, each of
// the same six tab-separated fields; what is not read has a one-line reason.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/batch/batch_compare.h"
#include "core/batch/batch_repeat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The summary up to the first NUL byte, the archive beside it after it.
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::size_t split = all.find('\0');
    const std::string summary = all.substr(0, split);
    const std::optional<std::string> archive =
        split == std::string::npos ? std::nullopt : std::optional(all.substr(split + 1));
    const std::variant<BaselineRun, std::string> read =
        ParseBaselineRun(summary, "input", [&](const std::string&) { return archive; });
    if (const auto* reason = std::get_if<std::string>(&read)) {
        if (reason->empty() || reason->find('\n') != std::string::npos) std::abort();
        return 0;
    }
    const BaselineRun& run = std::get<BaselineRun>(read);
    const BatchComparison comparison = CompareRuns(run, BaselineRun{}, 10);
    const BatchComparison itself = CompareRuns(run, run, 0);
    if (itself.regressed) std::abort();
    for (const std::string* table : {&comparison.table, &itself.table}) {
        std::size_t start = 0;
        while (start < table->size()) {
            const std::size_t end = table->find('\n', start);
            if (end == std::string::npos) std::abort();  // every line ends in a line feed
            std::size_t tabs = 0;
            for (std::size_t i = start; i < end; ++i) tabs += (*table)[i] == '\t';
            if (tabs != 5) std::abort();
            start = end + 1;
        }
    }
    return 0;
}
