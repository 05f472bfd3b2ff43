#pragma once
// The filter of a request list: which rows it shows. Its text is words separated by blanks, each
// of which the URL must hold (ASCII letters in either case); a word with a leading '-' is one the
// URL must not hold; a word written /like this/ is a regular expression the URL must match (or,
// after '-', must not). The resource-type buttons, the status classes and the frame narrow it
// further, and "navigations only" keeps what the trace shows. Regular expressions are compiled by
// the caller (the core has no engine fast enough for a keystroke over 100,000 rows); an invalid
// one matches nothing and is reported. Plain values; any thread, one at a time.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/requests/request_row.h"

struct FilterTerm {
    std::string text;  // the word without its '-' and slashes; regex: the expression
    bool exclude = false;
    bool regex = false;
    bool operator==(const FilterTerm&) const = default;
};
// The words of a filter text, in order. A lone '-' or "//" is no word.
std::vector<FilterTerm> ParseFilterText(std::string_view text);

// A compiled regular expression: whether it matches (somewhere in) a URL.
using UrlMatcher = std::function<bool(std::string_view url)>;
// Compiles an expression (case-insensitive); nullopt when it is invalid.
using RegexCompiler = std::function<std::optional<UrlMatcher>(const std::string& expression)>;

class RequestFilter {
public:
    // A text and the compiler of its regular expressions (none given: every regex word is
    // invalid). Returns false when a regex word is invalid.
    bool SetText(std::string_view text, const RegexCompiler& compile);
    bool TextInvalid() const { return invalid_; }
    // Masks of GroupBit and StatusBit; every bit set lets all through.
    void SetGroups(unsigned mask) { groups_ = mask; }
    void SetStatusClasses(unsigned mask) { statuses_ = mask; }
    // Only the requests of the frame of that name; nullopt: of every frame. The top frame is
    // the one with topFrame set, whatever its name.
    struct Frame {
        bool top = false;
        std::string name;  // when not top
        bool operator==(const Frame&) const = default;
    };
    void SetFrame(std::optional<Frame> frame) { frame_ = std::move(frame); }
    void SetNavigationsOnly(bool only) { navigationsOnly_ = only; }

    unsigned Groups() const { return groups_; }
    unsigned StatusClasses() const { return statuses_; }
    bool NavigationsOnly() const { return navigationsOnly_; }
    // Whether it lets every row through.
    bool IsEmpty() const;

    bool Accepts(const RequestRow& row) const;

private:
    struct Compiled {
        FilterTerm term;
        std::string lower;  // plain words: folded as RequestRow::lowerUrl
        std::optional<UrlMatcher> matcher;
    };
    std::vector<Compiled> terms_;
    bool invalid_ = false;
    unsigned groups_ = kAllResourceGroups;
    unsigned statuses_ = kFilterStatusClasses;
    std::optional<Frame> frame_;
    bool navigationsOnly_ = false;
};
