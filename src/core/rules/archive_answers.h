#pragma once
// Answers from an HTTP Archive the user chose: each request is looked up by its method and its
// URL (without the fragment, and without the query parameters the rule ignores), and repeated
// requests for one key get the archive's entries for it in their order, the last one again once
// they are used up. Plain; owned by whoever answers for one rule; UI thread.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/rules/request_rule.h"

struct ArchivedAnswer {
    int status = 200;
    std::string statusText;
    // As the archive has them, less those that described the body on the wire (its encoding and
    // length): the archive keeps the body decoded.
    std::vector<RuleHeader> headers;
    std::string body;
};

class ArchiveAnswers {
public:
    // The archive's text (UTF-8 JSON); nullopt with a reason (UTF-8) when it is not an archive.
    static std::optional<ArchiveAnswers> Parse(const std::string& harJson,
                                               std::vector<std::string> ignoredQuery,
                                               std::string* problem);

    // The next answer for the request; nullptr when the archive has none for it.
    const ArchivedAnswer* Next(std::string_view method, std::string_view url);
    std::size_t size() const { return answers_.size(); }

    // The key a request is looked up by (exposed for the tests).
    std::string Key(std::string_view method, std::string_view url) const;

private:
    struct Queue {
        std::vector<std::size_t> answers;  // indexes into answers_, in the archive's order
        std::size_t next = 0;
    };
    std::vector<std::string> ignoredQuery_;
    std::vector<ArchivedAnswer> answers_;
    std::map<std::string, Queue> byKey_;
};
