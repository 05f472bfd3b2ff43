#pragma once
// Rules on any request of a window: what a rule matches (a URL by wildcard or regular
// expression, the method, the resource type, the frame) and the one thing it does (hold the
// request or its response for editing, answer it here, block it, delay it). Texts are UTF-8, as
// the rules file and the browser speak them; only the trace line converts the name. Plain values,
// copied freely; any thread. A RuleSet compiles the rules once and is then read-only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class RuleUrlKind { Wildcard, Regex };
// Which documents' requests: those of the top-level page, those of its frames, or any.
enum class RuleFrameScope { Any, TopLevel, Frame };
enum class RuleActionKind { BreakAtRequest, BreakAtResponse, Respond, Block, Delay };
enum class RuleAnswerSource { Given, File, Archive };
// Why a blocked request failed, as the page sees it (the browser's own network errors).
enum class RuleBlockReason {
    Failed,
    Aborted,
    TimedOut,
    AccessDenied,
    ConnectionClosed,
    ConnectionReset,
    ConnectionRefused,
    ConnectionAborted,
    ConnectionFailed,
    NameNotResolved,
    InternetDisconnected,
    AddressUnreachable,
    BlockedByClient,
    BlockedByResponse,
};

struct RuleHeader {
    std::string name;
    std::string value;
    bool operator==(const RuleHeader&) const = default;
};

struct RuleMatch {
    // Empty: any URL. A wildcard matches the whole URL ('*' any run, '?' one character, letters
    // of either case); a regular expression matches anywhere in it unless anchored.
    std::string url;
    RuleUrlKind urlKind = RuleUrlKind::Wildcard;
    // Empty: any method. Else methods separated by commas or spaces, of either case.
    std::string methods;
    // Empty: any type. Else the resource types as the browser names them ("Document", "XHR",
    // "Fetch", "Script", "Image", ...), of either case.
    std::vector<std::string> resourceTypes;
    // Empty: any frame. Else a wildcard on the frame's name as the trace names frames.
    std::string frameName;
    RuleFrameScope scope = RuleFrameScope::Any;
    bool operator==(const RuleMatch&) const = default;
};

struct RuleAnswer {
    RuleAnswerSource source = RuleAnswerSource::Given;
    int status = 200;
    std::vector<RuleHeader> headers;  // added to (or, by name, put in place of) the answer's own
    std::string body;                 // Given: the bytes
    std::string path;                 // File, Archive: UTF-8 path of the file or the archive
    // Archive: query parameters whose values (or presence) do not matter when an entry is
    // looked up.
    std::vector<std::string> ignoredQuery;
    bool operator==(const RuleAnswer&) const = default;
};

struct RuleAction {
    RuleActionKind kind = RuleActionKind::BreakAtRequest;
    // Break actions: the held request goes on unchanged after this many seconds; 0 never.
    int autoContinueSeconds = 0;
    RuleAnswer answer;  // Respond
    RuleBlockReason blockReason = RuleBlockReason::BlockedByClient;
    int delayMs = 0;  // Delay
    bool operator==(const RuleAction&) const = default;
};

struct RequestRule {
    std::string name;
    bool enabled = true;
    RuleMatch match;
    RuleAction action;
    bool operator==(const RequestRule&) const = default;
};

// A request as the rules see it.
struct RuleRequest {
    std::string_view url;
    std::string_view method;
    std::string_view resourceType;
    std::string_view frameName;
    bool topLevel = true;  // a request of the top-level page's document (not of a frame's)
};

// The file names of the enumerations (also the rules file's words); From* give nullopt for a
// word that is none of them.
std::string_view RuleActionWord(RuleActionKind kind);
std::optional<RuleActionKind> RuleActionFromWord(std::string_view word);
std::string_view RuleBlockReasonWord(RuleBlockReason reason);
std::optional<RuleBlockReason> RuleBlockReasonFromWord(std::string_view word);
std::string_view RuleScopeWord(RuleFrameScope scope);
std::optional<RuleFrameScope> RuleScopeFromWord(std::string_view word);
std::string_view RuleAnswerSourceWord(RuleAnswerSource source);
std::optional<RuleAnswerSource> RuleAnswerSourceFromWord(std::string_view word);
// Every block reason, in the order the dialog lists them.
const std::vector<RuleBlockReason>& AllRuleBlockReasons();

// Whether text matches a wildcard as rules use them: the whole text, '*' any run (also empty),
// '?' one byte, ASCII letters of either case. Linear in the text for each star-free stretch;
// never recursive, whatever the length.
bool WildcardMatches(std::string_view pattern, std::string_view text);

// Why a rule cannot be used (an empty string when it can): a regular expression that does not
// compile, a delay or a status out of range. In UTF-8, for the dialog and the rules file's
// message.
std::string RuleProblem(const RequestRule& rule);

// The rules in their order, compiled. The first enabled rule that matches a request decides it.
// Immutable after construction; shared by the windows of a run.
class RuleSet {
public:
    RuleSet();
    explicit RuleSet(std::vector<RequestRule> rules);
    ~RuleSet();
    RuleSet(RuleSet&&) noexcept;
    RuleSet& operator=(RuleSet&&) noexcept;

    const std::vector<RequestRule>& Rules() const { return rules_; }
    // Whether any enabled, usable rule exists: only then is anything of a request paused.
    bool Armed() const;
    // Whether an armed rule acts at the response (a break at response): only then are
    // responses paused.
    bool ArmedAtResponse() const;
    // The first enabled, usable rule that matches; nullptr when none does. Its index in Rules()
    // through index when given.
    const RequestRule* FirstMatch(const RuleRequest& request, std::size_t* index = nullptr) const;

private:
    struct Compiled;
    std::vector<RequestRule> rules_;
    std::vector<std::unique_ptr<Compiled>> compiled_;  // per rule; nullptr when unusable
};
