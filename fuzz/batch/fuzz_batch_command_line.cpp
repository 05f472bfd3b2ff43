// NUL-separated bytes as the arguments of a batch run, and what follows two NUL bytes as its
// standard input when "-" is among them: whatever the parser accepts is a run it can do (every URL
// loadable, the numbers in their ranges), whatever it refuses has a one-line message, and a page's
// line on the standard output stays one line of six fields whatever its texts hold.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/batch/batch_options.h"
#include "core/batch/batch_page.h"

namespace {

void ExpectOneLine(const BatchUsageError& error) {
    if (error.message.empty() || error.message.find('\n') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The arguments up to the first two NUL bytes, the standard input after them.
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::size_t split = all.find(std::string(2, '\0'));
    const std::string text = all.substr(0, split);
    const std::string input = split == std::string::npos ? std::string() : all.substr(split + 2);
    std::vector<std::string> arguments{"quorvix", "--batch"};
    std::string current;
    for (char c : text) {
        if (c == '\0') {
            arguments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    arguments.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : arguments) argv.push_back(a.c_str());

    auto parsed = ParseBatchOptions(static_cast<int>(argv.size()), argv.data());
    if (const auto* error = std::get_if<BatchUsageError>(&parsed)) {
        ExpectOneLine(*error);
        return 0;
    }
    BatchOptions options = std::get<BatchOptions>(parsed);
    if (options.readsStandardInput) {
        std::istringstream in(input);
        if (std::optional<BatchUsageError> error = ReadUrlLines(in, options)) {
            ExpectOneLine(*error);
            return 0;
        }
    }
    if (options.urls.empty()) std::abort();
    if (options.jobs < 1 || options.jobs > 64 || options.settleMs < 0 ||
        options.timeoutSeconds < 1 || (options.budgetMs && *options.budgetMs < 1))
        std::abort();
    for (const std::string& url : options.urls) {
        if (!IsLoadableUrl(url)) std::abort();
        BatchPageResult page;
        page.url = url;
        page.reasons = {input};
        FinishPage(page, PageEnd::Settled, options.timeoutSeconds, options.budgetMs);
        const std::string line = StandardOutputLine(page);
        if (line.empty() || line.find('\n') != line.size() - 1) std::abort();
        std::size_t tabs = 0;
        for (char c : line) tabs += c == '\t';
        if (tabs != 5) std::abort();
    }
    return 0;
}
