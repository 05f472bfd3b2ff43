#pragma once
// The rules file: the rules of every window in their order, as UTF-8 JSON beside the settings
// file (or where "-rules" names it), readable and writable by its owner alone, since an answer
// or an edit may carry a session cookie. A file that cannot be read as rules is never
// overwritten: it is kept under another name before rules are saved in its place. Goes through
// the OS port; UI thread.

#include <string>
#include <vector>

#include "core/rules/request_rule.h"

// Beside the settings file (both paths CP932).
std::string RulesPathBeside(const std::string& settingsPath);
// Where a broken rules file is kept before rules are saved over its name.
std::string BrokenRulesPath(const std::string& rulesPath);

struct RulesRead {
    enum class Status { Missing, Read, Broken };
    Status status = Status::Missing;
    std::vector<RequestRule> rules;  // empty unless Read
    std::string problem;             // Broken: what is wrong and where (UTF-8)
};

// The rules of a file's text.
RulesRead ParseRules(const std::string& utf8Json);
std::string RulesJson(const std::vector<RequestRule>& rules);

// path CP932. Missing when there is no such file; Broken also when it cannot be read.
RulesRead ReadRulesFile(const std::string& path);
// Saves the rules whole or not at all. A file at path that is not a rules file is first renamed
// to BrokenRulesPath (its earlier copy there replaced). False with the system's reason (CP932)
// in errorText.
bool SaveRulesFile(const std::string& path, const std::vector<RequestRule>& rules,
                   std::string* errorText);
