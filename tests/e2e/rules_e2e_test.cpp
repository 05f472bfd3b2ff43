// Rules on the requests of a real Chromium against a local server that counts what it received:
// blocked and answered requests never reach it, a delayed one reaches it after the delay, a
// Shift_JIS file answers a document and is decoded by its charset, and an archive answers
// repeated calls in its order.
#include <QTemporaryDir>
#include <QUrl>
#include <fstream>
#include <map>

#include "core/codec/cp932.h"
#include "core/rules/request_rule.h"
#include "e2e/e2e_support.h"
#include "e2e/page_server.h"

namespace {

// Runs each rule's case: fetches in turn, then goes to /done.html with the outcome of each in
// its query.
const char kFetchPage[] = R"(<!doctype html><title>wait</title><script>
async function go() {
  const out = [];
  try { const r = await fetch('/blocked.json'); out.push('B' + r.status); }
  catch (e) { out.push('Bfailed'); }
  document.title = out.join(' ');
  const t0 = performance.now();
  const d = await fetch('/delayed.json'); await d.text();
  out.push('D' + Math.round(performance.now() - t0));
  document.title = out.join(' ');
  const a = await fetch('/answered.json', {method: 'POST', body: 'x'});
  out.push('A' + a.status + '=' + await a.text() + '/' + a.headers.get('x-rule'));
  for (const n of [1, 2, 3]) {
    const h = await fetch('/archived.json?id=7&_=' + n);
    out.push('H' + await h.text());
    document.title = out.join(' ');
  }
  const passed = await fetch('/passed.json'); out.push('P' + await passed.text());
  location.href = '/done.html?' + encodeURIComponent(out.join(' '));
}
go();
</script>)";

class RulesE2e : public ::testing::Test {
protected:
    PageServer server{{{"/fetch.html", ServedPage(kFetchPage)},
                       {"/blocked.json", ServedPage("server", {}, "application/json")},
                       {"/delayed.json", ServedPage("late", {}, "application/json")},
                       {"/answered.json", ServedPage("server", {}, "application/json")},
                       {"/archived.json", ServedPage("server", {}, "application/json")},
                       {"/passed.json", ServedPage("server", {}, "application/json")},
                       {"/sjis.html", ServedPage("server")},
                       {"/done.html", ServedPage("done")}}};
    ChromiumSession chromium;
    RecordingEvents events;
    std::shared_ptr<ChromiumBrowser> browser;
    QTemporaryDir files;

    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = files.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static RequestRule Rule(const std::string& url, RuleActionKind kind) {
        RequestRule r;
        r.name = url;
        r.match.url = url;
        r.action.kind = kind;
        return r;
    }

    std::optional<std::string> Title() {
        auto doc = browser->Document();
        return doc ? doc->Title() : std::nullopt;
    }

    void Start(std::vector<RequestRule> rules, bool holding) {
        chromium.Host().SetRequestHolding(holding);
        chromium.Host().SetRules(std::make_shared<RuleSet>(std::move(rules)));
        browser = chromium.NewBrowser(events);
        ASSERT_TRUE(browser) << "Chromium did not open a window";
    }

    std::vector<RequestRule> FetchRules() {
        RequestRule block = Rule("*/blocked.json", RuleActionKind::Block);
        block.action.blockReason = RuleBlockReason::BlockedByClient;
        RequestRule delay = Rule("*/delayed.json", RuleActionKind::Delay);
        delay.action.delayMs = 700;
        RequestRule answer = Rule("*/answered.json", RuleActionKind::Respond);
        answer.match.methods = "POST";
        answer.action.answer.status = 203;
        answer.action.answer.body = "local";
        answer.action.answer.headers = {{"X-Rule", "yes"}, {"Content-Type", "text/plain"}};
        const std::string har = R"({"log": {"entries": [
          {"request": {"method": "GET", "url": ")" +
                                server.Url("/archived.json?id=7&_=0") + R"("},
           "response": {"status": 200, "content": {"text": "first"}}},
          {"request": {"method": "GET", "url": ")" +
                                server.Url("/archived.json?_=0&id=7") + R"("},
           "response": {"status": 200, "content": {"text": "second"}}}]}})";
        RequestRule archived = Rule("*/archived.json*", RuleActionKind::Respond);
        archived.action.answer.source = RuleAnswerSource::Archive;
        archived.action.answer.path = WriteFile("answers.har", har);
        archived.action.answer.ignoredQuery = {"_"};
        // Armed but never matching: its request goes on as without rules.
        RequestRule other = Rule("*/nothing-here", RuleActionKind::Block);
        return {other, block, delay, answer, archived};
    }

    // What the page put in the query of /done.html, decoded.
    std::optional<std::string> Outcome() {
        auto doc = browser->Document();
        std::optional<std::string> shown = doc ? doc->Url() : std::nullopt;
        if (!shown) return std::nullopt;
        const QUrl url(QString::fromStdString(*shown));
        if (url.path() != QStringLiteral("/done.html")) return std::nullopt;
        return QUrl::fromPercentEncoding(url.query(QUrl::FullyEncoded).toUtf8()).toStdString();
    }

    void RunFetchPage() {
        chromium.Navigate(*browser, server.Url("/fetch.html"));
        ASSERT_TRUE(PumpUntil([&] { return Outcome().has_value(); }, 20000))
            << " fetch.html " << server.Count("/fetch.html") << " delayed "
            << server.Count("/delayed.json") << " passed " << server.Count("/passed.json");
        EXPECT_EQ(server.Count("/blocked.json"), 0);
        EXPECT_EQ(server.Count("/answered.json"), 0);
        EXPECT_EQ(server.Count("/archived.json"), 0);
        EXPECT_EQ(server.Count("/delayed.json"), 1);
        EXPECT_EQ(server.Count("/passed.json"), 1);
        const std::string title = *Outcome();
        EXPECT_NE(title.find("Bfailed"), std::string::npos) << title;
        EXPECT_NE(title.find("A203=local/yes"), std::string::npos) << title;
        EXPECT_NE(title.find("Hfirst Hsecond Hsecond"), std::string::npos) << title;
        EXPECT_NE(title.find("Pserver"), std::string::npos) << title;
        const std::size_t d = title.find(" D");
        ASSERT_NE(d, std::string::npos) << title;
        EXPECT_GE(std::stoi(title.substr(d + 2)), 700) << title;
        // The window's archive says which rule acted and how; the rest carry no rule.
        std::map<std::string, std::string> actions;
        for (const HarEntry& e : browser->HarSnapshot().entries) {
            const std::string path =
                QUrl(QString::fromStdString(e.request.url)).path().toStdString();
            if (!e.ruleAction.empty()) {
                EXPECT_EQ(e.rule.rfind("*" + path, 0), 0u) << e.rule;  // rules are named by URL
            }
            if (actions.count(path) == 0 || !e.ruleAction.empty()) actions[path] = e.ruleAction;
        }
        EXPECT_EQ(actions["/blocked.json"], "block");
        EXPECT_EQ(actions["/delayed.json"], "delay");
        EXPECT_EQ(actions["/answered.json"], "respond");
        EXPECT_EQ(actions["/passed.json"], "");
        EXPECT_EQ(actions["/fetch.html"], "");
    }
};

TEST_F(RulesE2e, BlockDelayAnswerAndArchiveWhileAnnouncing) {
    Start(FetchRules(), /*holding=*/false);
    RunFetchPage();
}

// With a break before sending, documents are paused for it too: the rules still act on every
// other request, and the page's own document is traced as before.
TEST_F(RulesE2e, BlockDelayAnswerAndArchiveWhileHolding) {
    Start(FetchRules(), /*holding=*/true);
    RunFetchPage();
    EXPECT_EQ(events.Count(kDispBeforeNavigate2), 2u);  // the page, then /done.html
}

// Rules set on an open window (the dialog's OK) act from the next request on, and taken away,
// leave the requests as without rules; with the break's holding on and off.
TEST_F(RulesE2e, RulesChangedOnAnOpenWindowActFromTheNextRequest) {
    for (const bool holding : {false, true}) {
        SCOPED_TRACE(holding ? "holding" : "announcing");
        chromium.Host().SetRules(nullptr);
        Start({}, holding);
        const auto load = [&](const char* name) {
            const std::size_t before = events.Count(kDispDocumentComplete);
            chromium.Navigate(*browser, server.Url("/sjis.html?") + name);
            return PumpUntil([&] { return events.Count(kDispDocumentComplete) > before; });
        };
        const int served = server.Count("/sjis.html");
        ASSERT_TRUE(load("before"));
        EXPECT_EQ(server.Count("/sjis.html"), served + 1);
        RequestRule answer = Rule("*/sjis.html*", RuleActionKind::Respond);
        answer.action.answer.body = "<title>here</title>";
        answer.action.answer.headers = {{"Content-Type", "text/html"}};
        chromium.Host().SetRules(std::make_shared<RuleSet>(std::vector<RequestRule>{answer}));
        ASSERT_TRUE(load("armed"));
        EXPECT_EQ(server.Count("/sjis.html"), served + 1)
            << "an answered request reached the server";
        EXPECT_TRUE(PumpUntil([&] { return Title() == std::string("here"); }, 5000));
        chromium.Host().SetRules(std::make_shared<RuleSet>());
        ASSERT_TRUE(load("disarmed"));
        EXPECT_EQ(server.Count("/sjis.html"), served + 2);
        browser->Quit();
        PumpFor(200);
    }
}

// Answers whose headers Chromium will not take (a line break in a value, a space in a name),
// from an archive: each request ends, as a failure, rather than staying paused with its page
// waiting for ever (a rule's own such headers make the rule unusable). A line break in the
// status text adds no header.
TEST_F(RulesE2e, AnswerChromiumRejectsFailsTheRequestInsteadOfHangingIt) {
    const std::string url = server.Url("/odd.json");
    const std::string har = R"({"log": {"entries": [
      {"request": {"method": "GET", "url": ")" +
                            url + R"(?n=1"},
       "response": {"status": 200, "headers": [{"name": "X-Odd", "value": "a\nb"}],
                    "content": {"text": "one"}}},
      {"request": {"method": "GET", "url": ")" +
                            url + R"(?n=2"},
       "response": {"status": 200, "headers": [{"name": "X Odd", "value": "b"}],
                    "content": {"text": "two"}}},
      {"request": {"method": "GET", "url": ")" +
                            url + R"(?n=3"},
       "response": {"status": 200, "statusText": "OK\r\nX-Injected: 1",
                    "content": {"text": "three"}}},
      {"request": {"method": "GET", "url": ")" +
                            url + R"(?n=4"},
       "response": {"status": 200, "content": {"text": "four"}}}]}})";
    RequestRule archived = Rule("*/odd.json*", RuleActionKind::Respond);
    archived.action.answer.source = RuleAnswerSource::Archive;
    archived.action.answer.path = WriteFile("odd.har", har);
    const std::string page = R"(<!doctype html><title>wait</title><script>
async function go() {
  const out = [];
  for (const u of ['/odd.json?n=1', '/odd.json?n=2', '/odd.json?n=3',
                   '/odd.json?n=4']) {
    try {
      const r = await fetch(u);
      out.push(await r.text() + (r.headers.has('x-injected') ? '+injected' : ''));
    } catch (e) { out.push('failed'); }
  }
  location.href = '/done.html?' + encodeURIComponent(out.join(' '));
}
go();
</script>)";
    RequestRule host = Rule("*/odd.html", RuleActionKind::Respond);
    host.action.answer.body = page;
    host.action.answer.headers = {{"Content-Type", "text/html"}};
    Start({host, archived}, /*holding=*/false);
    chromium.Navigate(*browser, server.Url("/odd.html"));
    ASSERT_TRUE(PumpUntil([&] { return Outcome().has_value(); }, 20000))
        << "a request stayed paused";
    EXPECT_EQ(*Outcome(), "failed failed three four");
    EXPECT_EQ(server.Count("/odd.json"), 0);
}

TEST_F(RulesE2e, ShiftJisFileAnswersADocumentDecodedByItsCharset) {
    const std::string sjisTitle = Utf8ToCp932("日本語のﾀｲﾄﾙ");
    const std::string page = "<html><head><meta charset=\"Shift_JIS\"><title>" + sjisTitle +
                             "</title></head><body>" + sjisTitle + "</body></html>";
    RequestRule answer = Rule("*/sjis.html", RuleActionKind::Respond);
    answer.action.answer.source = RuleAnswerSource::File;
    answer.action.answer.path = WriteFile("page.html", page);
    Start({answer}, /*holding=*/false);
    chromium.Navigate(*browser, server.Url("/sjis.html"));
    EXPECT_TRUE(PumpUntil([&] { return Title() == Cp932ToUtf8(sjisTitle); }, 15000))
        << Title().value_or("(no title)");
    EXPECT_EQ(server.Count("/sjis.html"), 0);
}

}  // namespace
