#pragma once
// The rules of a run of the program: which file holds them ("-rules", else the one beside the
// settings file), what it held, and handing them to the browser factory. A file that cannot be
// read as rules is said once (through the prompt port) and leaves the rules off, the file as it
// is. UI thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/rules/request_rule.h"

struct RunRules {
    std::string path;  // CP932, absolute where it could be made so
    std::vector<RequestRule> rules;
    bool broken = false;  // the file is there but no rules file: it is kept until saved over
};

// optionUtf8: the value of "-rules" as the OS gave it, if any; settingsPath CP932.
std::string RulesFileOfStart(const std::optional<std::string>& optionUtf8,
                             const std::string& settingsPath);
// Reads the rules at path; a broken file: "ﾙｰﾙﾌｧｲﾙ [%s] を読み込めません. reason.
// ﾙｰﾙは使われません."
RunRules LoadRunRules(const std::string& path);
// The compiled rules for the browsers (none armed when the rules are off).
std::shared_ptr<const RuleSet> CompiledRules(const RunRules& rules);
