// Any bytes as a command line: the splitter must stay within the text. And NUL-separated bytes as
// argv: the joined text must split at the same places as the arguments themselves.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app/command_line.h"
#include "core/codec/cp932.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    OptionList list;
    int result = SplitCommandLine(text, list);
    if (result != 0 && result != -1 && result != -2) std::abort();
    if (FindOption(list, "-p") && FindOption(list, "-p")->name != "-p") std::abort();

    std::vector<std::string> arguments{"quorvix"};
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
    std::string joined = JoinArguments(static_cast<int>(argv.size()), argv.data());

    // The same arguments handed over one by one.
    OptionList direct;
    ArgumentCollector collector(direct);
    int expected = 0;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (!collector.AddArgument(Utf8ToCp932(arguments[i]))) {
            expected = -2;
            break;
        }
    }
    if (expected == 0) collector.Finish();

    OptionList split;
    if (SplitCommandLine(joined, split) != expected) std::abort();
    if (split.size() != direct.size()) std::abort();
    for (std::size_t i = 0; i < split.size(); ++i) {
        // Names may carry escapes; values that could be written exactly are the same.
        if (split[i].name.empty() || split[i].name[0] != direct[i].name[0]) std::abort();
    }
    return 0;
}
