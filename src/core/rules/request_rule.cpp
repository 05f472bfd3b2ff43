/*
 * Checks request rules and finds the one that applies to a request. The RuleSet constructor runs
 * each enabled rule through RuleProblem and prepares those that pass; disabled or faulty rules
 * keep an empty slot, so rules_ and compiled_ share their indexes. FirstMatch walks both in order
 * and returns the first rule whose conditions all hold. The word tables turn the enums into fixed
 * words and back for whoever stores or reads rules.
 */
#include "core/rules/request_rule.h"

#include <re2/re2.h>

#include <array>

#include "core/codec/ascii.h"

namespace {

// An HTTP token: letters, digits and !#$%&'*+-.^_`|~.
bool IsHeaderName(std::string_view name) {
    // An empty name is refused here, as the loop below would let it through.
    if (name.empty()) return false;
    for (char c : name) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

// The word must match exactly, case included; an unknown one gives nullopt, so the caller decides
// what to do with it.
template <typename E, std::size_t N>
std::optional<E> FromWord(const std::array<std::pair<E, std::string_view>, N>& table,
                          std::string_view word) {
    for (const auto& [value, name] : table)
        if (name == word) return value;
    return std::nullopt;
}

// Gives an empty view for a value the table lacks, so a new enum value needs a row in its table
// and a larger array size.
template <typename E, std::size_t N>
std::string_view ToWord(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
    for (const auto& [v, name] : table)
        if (v == value) return name;
    return {};
}

constexpr std::array<std::pair<RuleActionKind, std::string_view>, 5> kActions{{
    {RuleActionKind::BreakAtRequest, "breakAtRequest"},
    {RuleActionKind::BreakAtResponse, "breakAtResponse"},
    {RuleActionKind::Respond, "respond"},
    {RuleActionKind::Block, "block"},
    {RuleActionKind::Delay, "delay"},
}};

// The order here is also the order in which AllRuleBlockReasons lists them.
constexpr std::array<std::pair<RuleBlockReason, std::string_view>, 14> kReasons{{
    {RuleBlockReason::Failed, "failed"},
    {RuleBlockReason::Aborted, "aborted"},
    {RuleBlockReason::TimedOut, "timedOut"},
    {RuleBlockReason::AccessDenied, "accessDenied"},
    {RuleBlockReason::ConnectionClosed, "connectionClosed"},
    {RuleBlockReason::ConnectionReset, "connectionReset"},
    {RuleBlockReason::ConnectionRefused, "connectionRefused"},
    {RuleBlockReason::ConnectionAborted, "connectionAborted"},
    {RuleBlockReason::ConnectionFailed, "connectionFailed"},
    {RuleBlockReason::NameNotResolved, "nameNotResolved"},
    {RuleBlockReason::InternetDisconnected, "internetDisconnected"},
    {RuleBlockReason::AddressUnreachable, "addressUnreachable"},
    {RuleBlockReason::BlockedByClient, "blockedByClient"},
    {RuleBlockReason::BlockedByResponse, "blockedByResponse"},
}};

constexpr std::array<std::pair<RuleFrameScope, std::string_view>, 3> kScopes{{
    {RuleFrameScope::Any, "any"},
    {RuleFrameScope::TopLevel, "topLevel"},
    {RuleFrameScope::Frame, "frame"},
}};

constexpr std::array<std::pair<RuleAnswerSource, std::string_view>, 3> kSources{{
    {RuleAnswerSource::Given, "given"},
    {RuleAnswerSource::File, "file"},
    {RuleAnswerSource::Archive, "archive"},
}};

// A delay longer than this is a mistake in the rule, not a slow network.
constexpr int kMaxDelayMs = 10 * 60 * 1000;

// Always returns an object, even for a bad pattern: the caller has to ask ok() before using it.
// RE2's own error log is off because RuleProblem hands the error text on.
std::unique_ptr<re2::RE2> CompileRegex(const std::string& pattern) {
    re2::RE2::Options options;
    options.set_log_errors(false);
    // A pattern that a user typed stays small; this bounds what a pathological one may cost.
    options.set_max_mem(8 << 20);
    auto re = std::make_unique<re2::RE2>(pattern, options);
    return re;
}

// Commas and spaces both part the names, in any number: "GET, POST" gives "GET" and then "POST",
// compared without regard to case.
bool MethodListed(std::string_view list, std::string_view method) {
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && (list[i] == ',' || list[i] == ' ')) ++i;
        std::size_t end = i;
        while (end < list.size() && list[end] != ',' && list[end] != ' ') ++end;
        // After a trailing separator the piece is empty; without end > i it would match an empty
        // method.
        if (end > i && EqualsNoCase(list.substr(i, end - i), method)) return true;
        i = end;
    }
    return false;
}

}  // namespace

std::string_view RuleActionWord(RuleActionKind kind) { return ToWord(kActions, kind); }
std::optional<RuleActionKind> RuleActionFromWord(std::string_view word) {
    return FromWord(kActions, word);
}
std::string_view RuleBlockReasonWord(RuleBlockReason reason) { return ToWord(kReasons, reason); }
std::optional<RuleBlockReason> RuleBlockReasonFromWord(std::string_view word) {
    return FromWord(kReasons, word);
}
std::string_view RuleScopeWord(RuleFrameScope scope) { return ToWord(kScopes, scope); }
std::optional<RuleFrameScope> RuleScopeFromWord(std::string_view word) {
    return FromWord(kScopes, word);
}
std::string_view RuleAnswerSourceWord(RuleAnswerSource source) { return ToWord(kSources, source); }
std::optional<RuleAnswerSource> RuleAnswerSourceFromWord(std::string_view word) {
    return FromWord(kSources, word);
}

// Built once, at the first call, and returned by reference for the life of the program; C++ makes
// the setup of a local static run once even with several threads.
const std::vector<RuleBlockReason>& AllRuleBlockReasons() {
    static const std::vector<RuleBlockReason> all = [] {
        std::vector<RuleBlockReason> v;
        for (const auto& [reason, word] : kReasons) v.push_back(reason);
        return v;
    }();
    return all;
}

// The whole text must match, ASCII letters in either case; '*' takes any run of bytes and '?'
// exactly one byte, which is not always one character. An empty pattern matches only an empty
// text.
bool WildcardMatches(std::string_view pattern, std::string_view text) {
    // Greedy with one way back: to the latest star, which then takes one byte more. A later
    // star never needs an earlier one to take more, so this is exact.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The star first takes nothing; its place and the start of its text are kept for a
            // later retreat.
            star = p++;
            starText = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(text[t]))) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // For "*ab" on "aab" the first 'a' fits, then 'b' fails on the second 'a'. The star
            // now takes one byte, matching resumes at text index 1, and "ab" fits to the end.
            p = star + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The text is used up; anything but stars left in the pattern still wanted a byte, so it is no
    // match.
    return p == pattern.size();
}

// Returns the first problem found as a text for the user, or an empty string for a usable rule.
// The constructor below relies on that to leave faulty rules out.
std::string RuleProblem(const RequestRule& rule) {
    // An empty URL pattern means any URL, whatever its kind, so there is nothing to compile.
    if (rule.match.urlKind == RuleUrlKind::Regex && !rule.match.url.empty()) {
        auto re = CompileRegex(rule.match.url);
        if (!re->ok()) return "正規表現が正しくありません: " + re->error();
    }
    const RuleAction& a = rule.action;
    // Checked for delay rules alone, so a value left in a rule of another kind does no harm. The
    // text names the limit in figures and has to change along with kMaxDelayMs.
    if (a.kind == RuleActionKind::Delay && (a.delayMs < 0 || a.delayMs > kMaxDelayMs))
        return "遅延は 0～600000 ﾐﾘ秒です";
    if (a.kind == RuleActionKind::Respond) {
        if (a.answer.status < 100 || a.answer.status > 999) return "ｽﾃｰﾀｽは 100～999 です";
        if (a.answer.source != RuleAnswerSource::Given && a.answer.path.empty())
            return "ﾌｧｲﾙが指定されていません";
        // The browser refuses such a header in an answer: every request of the rule would fail.
        for (const RuleHeader& h : a.answer.headers) {
            if (!IsHeaderName(h.name)) return "ﾍｯﾀﾞ名が正しくありません: " + h.name;
            // The length 3 is given because the set itself holds a NUL, at which a plain C string
            // would end. CR or LF would end the header line early.
            if (h.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
                return "ﾍｯﾀﾞ値に使えない文字があります: " + h.name;
        }
    }
    // Checked whatever the action is; 24 * 3600 is the 86400 of the text.
    if (a.autoContinueSeconds < 0 || a.autoContinueSeconds > 24 * 3600)
        return "自動継続は 0～86400 秒です";
    return {};
}

// What a usable rule needs at match time. The regex is null for a wildcard rule or an empty URL; a
// null Compiled is something else, a rule that is left out.
struct RuleSet::Compiled {
    std::unique_ptr<re2::RE2> regex;
};

// Defaulted here, after Compiled is defined, because a std::unique_ptr cannot destroy a type that
// is only declared.
RuleSet::RuleSet() = default;
RuleSet::~RuleSet() = default;
RuleSet::RuleSet(RuleSet&&) noexcept = default;
RuleSet& RuleSet::operator=(RuleSet&&) noexcept = default;

RuleSet::RuleSet(std::vector<RequestRule> rules) : rules_(std::move(rules)) {
    for (const RequestRule& rule : rules_) {
        if (!rule.enabled || !RuleProblem(rule).empty()) {
            // Holds the place of a rule left out: with the second of three rules disabled, the
            // third is still at index 2 in both vectors.
            compiled_.push_back(nullptr);
            continue;
        }
        auto c = std::make_unique<Compiled>();
        if (rule.match.urlKind == RuleUrlKind::Regex && !rule.match.url.empty())
            c->regex = CompileRegex(rule.match.url);
        compiled_.push_back(std::move(c));
    }
}

// False for an empty set and for one whose rules are all disabled or faulty.
bool RuleSet::Armed() const {
    for (const auto& c : compiled_)
        if (c) return true;
    return false;
}

bool RuleSet::ArmedAtResponse() const {
    for (std::size_t i = 0; i < rules_.size(); ++i)
        if (compiled_[i] && rules_[i].action.kind == RuleActionKind::BreakAtResponse) return true;
    return false;
}

// Order decides: an earlier rule hides later ones that would match too. On no match the result is
// null and index is left as it was; otherwise the pointer leads into rules_ and lasts no longer
// than the set's rules.
const RequestRule* RuleSet::FirstMatch(const RuleRequest& request, std::size_t* index) const {
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        const Compiled* c = compiled_[i].get();
        if (!c) continue;
        const RuleMatch& m = rules_[i].match;
        if (m.scope == RuleFrameScope::TopLevel && !request.topLevel) continue;
        if (m.scope == RuleFrameScope::Frame && request.topLevel) continue;
        // An empty condition lets every request through, here and in the tests below.
        if (!m.methods.empty() && !MethodListed(m.methods, request.method)) continue;
        if (!m.resourceTypes.empty()) {
            bool listed = false;
            for (const std::string& type : m.resourceTypes)
                listed = listed || EqualsNoCase(type, request.resourceType);
            if (!listed) continue;
        }
        if (!m.frameName.empty() && !WildcardMatches(m.frameName, request.frameName)) continue;
        // Tested last, so the pattern runs only for requests that passed the other conditions.
        if (!m.url.empty()) {
            const bool hit =
                c->regex ? re2::RE2::PartialMatch(
                               re2::StringPiece(request.url.data(), request.url.size()), *c->regex)
                         : WildcardMatches(m.url, request.url);
            if (!hit) continue;
        }
        if (index) *index = i;
        return &rules_[i];
    }
    return nullptr;
}
