#include "core/rules/run_rules.h"

#include "core/codec/cp932.h"
#include "core/rules/rules_file.h"
#include "core/platform/os.h"
#include "core/platform/prompt.h"

std::string RulesFileOfStart(const std::optional<std::string>& optionUtf8,
                             const std::string& settingsPath) {
    if (optionUtf8 && !optionUtf8->empty()) {
        const std::string given = Utf8ToCp932(*optionUtf8);
        std::string full = CurrentOs().FullPath(given);
        return full.empty() ? given : full;
    }
    return RulesPathBeside(settingsPath);
}

RunRules LoadRunRules(const std::string& path) {
    RunRules out;
    out.path = path;
    RulesRead read = ReadRulesFile(path);
    if (read.status == RulesRead::Status::Broken) {
        out.broken = true;
        ShowMessage(Sjis("ﾙｰﾙﾌｧｲﾙ [") + path + Sjis("] を読み込めません. ") +
                        Utf8ToCp932(read.problem) + Sjis(". ﾙｰﾙは使われません."),
                    PromptIcon::Warning);
        return out;
    }
    out.rules = std::move(read.rules);
    return out;
}

std::shared_ptr<const RuleSet> CompiledRules(const RunRules& rules) {
    if (rules.broken) return std::make_shared<RuleSet>();
    return std::make_shared<RuleSet>(rules.rules);
}
