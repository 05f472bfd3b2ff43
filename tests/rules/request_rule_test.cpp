// Which rule decides a request: the match's parts, the order of the rules, switched-off and
// unusable rules, and wildcards against hostile lengths.
#include "core/rules/request_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sets only the name, the match and the action's kind. The other fields stay at the defaults of
// RequestRule, and the tests count on those defaults giving an enabled, usable rule: a rule made
// here is expected to take requests at once.
RequestRule Rule(std::string name, RuleMatch match, RuleActionKind kind = RuleActionKind::Block) {
    RequestRule r;
    r.name = std::move(name);
    r.match = std::move(match);
    r.action.kind = kind;
    return r;
}

RuleMatch Url(std::string url, RuleUrlKind kind = RuleUrlKind::Wildcard) {
    RuleMatch m;
    m.url = std::move(url);
    m.urlKind = kind;
    return m;
}

// One row of the table in the next test. The text in what appears only when the row fails, so it
// has to tell the rows apart.
struct MatchCase {
    const char* what;
    RuleMatch match;
    RuleRequest request;
    bool matches;
};

// The request in a row differs from the plain one only in the parts under test, so a failure
// points at one condition. Where a RuleMatch field is not set, it must let the request through;
// the first row checks that for an empty match.
TEST(RuleMatching, EachPartOfTheMatch) {
    // The defaults describe a top-level XHR GET. A row about frames has to pass all five
    // arguments, since top comes last.
    auto req = [](const char* url, const char* method = "GET", const char* type = "XHR",
                  const char* frame = "", bool top = true) {
        return RuleRequest{url, method, type, frame, top};
    };
    RuleMatch post;
    // The mixed case and the space after the comma are part of the test: "post" must be found in
    // this list, while "POS", only the beginning of a name in it, must not.
    post.methods = "put, POST";
    RuleMatch types;
    types.resourceTypes = {"xhr", "Fetch"};
    RuleMatch frame;
    frame.frameName = "main*";
    RuleMatch topOnly;
    topOnly.scope = RuleFrameScope::TopLevel;
    RuleMatch framesOnly;
    framesOnly.scope = RuleFrameScope::Frame;
    // In "xaxxbxab" the pattern *a*b can first pair its b with the one at index 4, but text is
    // left after it, so the second star has to stretch on to the b at index 7. "xaxxbxa" ends in
    // a, so no stretching helps and the row expects no match.
    const MatchCase cases[] = {
        {"empty match takes all", RuleMatch{}, req("http://a/"), true},
        {"wildcard whole url", Url("http://127.0.0.1:*/api/*"),
         req("http://127.0.0.1:8080/api/x?q=1"), true},
        {"wildcard is anchored at the end", Url("http://a/api"), req("http://a/api/x"), false},
        {"wildcard is anchored at the start", Url("api/*"), req("http://a/api/x"), false},
        {"wildcard letters of either case", Url("HTTP://A/*.JS"), req("http://a/x.js"), true},
        {"question mark one byte", Url("http://a/?.js"), req("http://a/ab.js"), false},
        {"question mark exactly one", Url("http://a/??.js"), req("http://a/ab.js"), true},
        {"star backtracks", Url("*a*b"), req("xaxxbxab"), true},
        {"star needs all of the rest", Url("*a*b"), req("xaxxbxa"), false},
        {"regex anywhere", Url("/api/(users|items)", RuleUrlKind::Regex),
         req("http://a/api/items?x"), true},
        {"regex anchored", Url("^https:", RuleUrlKind::Regex), req("http://a/"), false},
        {"regex is case sensitive", Url("API", RuleUrlKind::Regex), req("http://a/api"), false},
        {"method in list", post, req("http://a/", "post"), true},
        {"method not in list", post, req("http://a/", "GET"), false},
        {"method not a prefix", post, req("http://a/", "POS"), false},
        {"type either case", types, req("http://a/", "GET", "XHR"), true},
        {"type not listed", types, req("http://a/", "GET", "Document"), false},
        {"frame name wildcard", frame, req("http://a/", "GET", "Document", "main_left", false),
         true},
        {"frame name other", frame, req("http://a/", "GET", "Document", "menu", false), false},
        {"top-level only, frame request", topOnly, req("http://a/", "GET", "XHR", "f", false),
         false},
        {"top-level only, top request", topOnly, req("http://a/"), true},
        {"frames only, top request", framesOnly, req("http://a/"), false},
        {"frames only, frame request", framesOnly, req("http://a/", "GET", "XHR", "f", false),
         true},
    };
    for (const MatchCase& c : cases) {
        // A fresh set with a single rule for each row, so that no other rule can take the request
        // and hide a wrong result.
        RuleSet set({Rule("r", c.match)});
        EXPECT_EQ(set.FirstMatch(c.request) != nullptr, c.matches) << c.what;
    }
}

// The first two rules would come before the hit but are skipped, one switched off and one with a
// regex that does not compile. The third is usable but is for another host. Of the last two, which
// both fit the URL, the earlier one wins.
TEST(RuleMatching, FirstEnabledUsableRuleDecides) {
    RequestRule off = Rule("off", Url("*"));
    off.enabled = false;
    RequestRule badRegex = Rule("bad", Url("(", RuleUrlKind::Regex));
    RequestRule other = Rule("other", Url("http://b/*"));
    RequestRule first = Rule("first", Url("http://a/*"), RuleActionKind::Delay);
    RequestRule second = Rule("second", Url("*"));
    RuleSet set({off, badRegex, other, first, second});
    // 99 is no position in a list of five, so the check below fails if FirstMatch leaves the index
    // alone.
    std::size_t index = 99;
    const RequestRule* hit = set.FirstMatch({"http://a/x", "GET", "XHR", "", true}, &index);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name, "first");
    // The index counts places in the list as it was given, skipped rules included: off 0, bad 1,
    // other 2, first 3.
    EXPECT_EQ(index, 3u);
    EXPECT_TRUE(set.Armed());
    // The usable rules here block or delay, so nothing has to be held when the response comes.
    EXPECT_FALSE(set.ArmedAtResponse());
}

TEST(RuleMatching, ArmedOnlyWithAnEnabledUsableRule) {
    RequestRule off = Rule("off", Url("*"), RuleActionKind::BreakAtResponse);
    off.enabled = false;
    RequestRule badDelay = Rule("bad", Url("*"), RuleActionKind::Delay);
    // A negative delay makes the rule unusable although it is enabled. Next to the switched-off
    // rule, that leaves the set with nothing that could act.
    badDelay.action.delayMs = -5;
    EXPECT_FALSE(RuleSet().Armed());
    EXPECT_FALSE(RuleSet({off, badDelay}).Armed());
    EXPECT_FALSE(RuleSet({off}).ArmedAtResponse());
    // The same rule, only switched on. This shows that the flag alone kept the set unarmed above,
    // not the kind of action.
    off.enabled = true;
    EXPECT_TRUE(RuleSet({off}).ArmedAtResponse());
}

TEST(RuleMatching, ProblemsOfARule) {
    struct Case {
        const char* what;
        RequestRule rule;
        bool usable;
    };
    RequestRule delay = Rule("d", {}, RuleActionKind::Delay);
    // The two delays stand on either side of the limit: 600000 ms, which is ten minutes, is still
    // accepted, and one millisecond more is refused.
    delay.action.delayMs = 600000;
    RequestRule tooLong = delay;
    tooLong.action.delayMs = 600001;
    RequestRule status = Rule("s", {}, RuleActionKind::Respond);
    status.action.answer.status = 99;
    RequestRule noFile = Rule("f", {}, RuleActionKind::Respond);
    // Only the source is set and the path is left as it was made, so the rule has no file to
    // answer from.
    noFile.action.answer.source = RuleAnswerSource::File;
    RequestRule regex = Rule("r", Url("a[", RuleUrlKind::Regex));
    // Headers Chromium would refuse in an answer, so that the rule fails every request it takes.
    const auto answering = [](std::string name, std::string value) {
        RequestRule r = Rule("h", {}, RuleActionKind::Respond);
        // A good header stands first, so the check has to go on past it to find the bad one.
        r.action.answer.headers = {{"Content-Type", "text/plain"}, {name, value}};
        return r;
    };
    // The value with the NUL byte is built with its length, 3. Made from the plain literal it
    // would end before the NUL and be the harmless value "a".
    const Case cases[] = {
        {"answer with headers of every token letter", answering("X-a_1.!#$%&'*+^`|~", "v; q=\"1\""),
         true},
        {"header name with a space", answering("X Odd", "v"), false},
        {"header name with a colon", answering("X:Odd", "v"), false},
        {"header without a name", answering("", "v"), false},
        {"header value with a line break", answering("X-Odd", "a\r\nX-Injected: 1"), false},
        {"header value with a NUL byte", answering("X-Odd", std::string("a\0b", 3)), false},
        {"longest delay", delay, true},
        {"delay too long", tooLong, false},
        {"status too small", status, false},
        {"answer from no file", noFile, false},
        {"regex that does not compile", regex, false},
    };
    // RuleProblem gives an empty text for a usable rule. The table checks only whether there is a
    // reason, not its wording.
    for (const Case& c : cases) EXPECT_EQ(RuleProblem(c.rule).empty(), c.usable) << c.what;
}

// A page's URL can be a megabyte long: the wildcard never recurses and the regular expression
// runs in linear time, so neither a crash nor a hang.
TEST(RuleMatching, MegabyteUrlAgainstBacktrackingPatterns) {
    const std::string url = "http://a/" + std::string(1 << 20, 'a');
    RuleSet set({Rule("w", Url("*a*a*a*a*b")), Rule("r", Url("(a+)+b", RuleUrlKind::Regex))});
    // A null result needs both rules to fail, so the wildcard and the regex both run over the
    // whole URL here.
    EXPECT_EQ(set.FirstMatch({url, "GET", "XHR", "", true}), nullptr);
    // With a b at the end the wildcard rule already matches, and as the first rule it decides.
    EXPECT_NE(set.FirstMatch({url + "b", "GET", "XHR", "", true}), nullptr);
}

TEST(RuleMatching, WordsRoundTrip) {
    // Goes through the list that the code itself gives, so a reason added to AllRuleBlockReasons
    // is tested without a change here. The kinds of action below are written out by hand, and a
    // new one has to be added to them.
    for (RuleBlockReason r : AllRuleBlockReasons())
        EXPECT_EQ(RuleBlockReasonFromWord(RuleBlockReasonWord(r)), r);
    for (auto k : {RuleActionKind::BreakAtRequest, RuleActionKind::BreakAtResponse,
                   RuleActionKind::Respond, RuleActionKind::Block, RuleActionKind::Delay})
        EXPECT_EQ(RuleActionFromWord(RuleActionWord(k)), k);
    // The words are compared with their case: "block" is a word of the rules file, "Block" gives
    // no value.
    EXPECT_EQ(RuleActionFromWord("Block"), std::nullopt);
}

}  // namespace
