// A rules file up to the first NUL byte, an archive of answers after it. A file read as rules
// writes back to the same rules; a broken one gives no rules and a reason. The rules, compiled,
// match the archive's text as a URL (of any length and bytes) without failing, and the archive
// answers repeated requests without failing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/rules/archive_answers.h"
#include "core/rules/rules_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::size_t split = all.find('\0');
    const std::string rulesText = all.substr(0, split);
    const std::string archiveText =
        split == std::string::npos ? std::string() : all.substr(split + 1);

    const RulesRead read = ParseRules(rulesText);
    if (read.status == RulesRead::Status::Broken) {
        if (read.problem.empty() || !read.rules.empty()) std::abort();
    } else {
        const RulesRead again = ParseRules(RulesJson(read.rules));
        if (again.status != RulesRead::Status::Read || again.rules != read.rules) std::abort();
    }
    const RuleSet set(read.rules);
    for (const char* method : {"GET", "POST"}) {
        set.FirstMatch({archiveText, method, "XHR", rulesText.substr(0, 64), true});
        set.FirstMatch({archiveText, method, "Document", archiveText, false});
    }

    std::vector<std::string> ignored;
    if (!read.rules.empty()) ignored = read.rules.front().action.answer.ignoredQuery;
    std::string problem;
    std::optional<ArchiveAnswers> answers = ArchiveAnswers::Parse(archiveText, ignored, &problem);
    if (!answers) {
        if (problem.empty()) std::abort();
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        answers->Next("GET", "http://127.0.0.1/a?x=1&_=2");
        answers->Next("POST", archiveText.substr(0, 200));
    }
    return 0;
}
