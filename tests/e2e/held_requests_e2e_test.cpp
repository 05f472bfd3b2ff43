// Requests that break rules hold in a real Chromium, decided through the port, against a local
// server that counts what it received: a changed request reaches the server only as changed (an
// XHR and a frame's form post), an edited response is what the page gets, a failed one never
// goes out, 500 held at once all go out once when continued, an automatic continue sends the
// request on by itself, and a held request of a browser that went away is dropped.
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <map>

#include "e2e/e2e_support.h"
#include "e2e/page_server.h"

namespace {

// The held requests as the receivers got them.
class HeldEvents final : public BrowserEvents {
public:
    void RequestHeld(const RequestHeldEvent& event) override { held.push_back(event); }
    std::vector<RequestHeldEvent> held;
};

// Fetches as the query says, then goes to /done.html with the outcome in its query.
const char kFetchPage[] = R"(<!doctype html><title>wait</title><script>
async function go() {
  const what = location.search.slice(1);
  try {
    if (what === 'post') {
      const r = await fetch('/original.json', {method: 'POST', body: 'a=1',
                                              headers: {'X-Mine': 'one'}});
      document.title = 'R' + r.status + '=' + await r.text();
    } else if (what === 'response') {
      const r = await fetch('/data.json');
      document.title = 'R' + r.status + '=' + await r.text() + '/' + r.headers.get('x-edit');
    } else if (what === 'many') {
      const all = [];
      for (let i = 0; i < 500; ++i) all.push(fetch('/many.json?i=' + i).then(r => r.text()));
      const texts = await Promise.all(all);
      document.title = 'M' + texts.filter(t => t === 'many').length;
    } else {
      const r = await fetch('/data.json');
      document.title = 'R' + r.status + '=' + await r.text();
    }
  } catch (e) { document.title = 'failed'; }
  location.href = '/done.html?' + encodeURIComponent(document.title);
}
go();
</script>)";

// A frame whose form posts itself as soon as it is loaded.
const char kFramePage[] =
    R"(<!doctype html><title>frames</title><iframe name="inner" src="/form.html"></iframe>)";
const char kFormPage[] = R"(<!doctype html><form method="post" action="/form.cgi">
<input name="who" value="page"></form><script>document.forms[0].submit();</script>)";

class HeldRequestsE2e : public ::testing::Test {
protected:
    PageServer server{{{"/fetch.html", ServedPage(kFetchPage)},
                       {"/original.json", ServedPage("original", {}, "text/plain")},
                       {"/edited.json", ServedPage("edited", {}, "text/plain")},
                       {"/data.json", ServedPage("server", {}, "text/plain")},
                       {"/many.json", ServedPage("many", {}, "text/plain")},
                       {"/frames.html", ServedPage(kFramePage)},
                       {"/form.html", ServedPage(kFormPage)},
                       {"/form.cgi", ServedPage("<title>original form</title>")},
                       {"/form-edited.cgi", ServedPage("<title>edited form</title>")},
                       {"/done.html", ServedPage("done")}}};
    ChromiumSession chromium;
    RecordingEvents events;
    HeldEvents heldEvents;
    std::shared_ptr<ChromiumBrowser> browser;

    static RequestRule Rule(const std::string& url, RuleActionKind kind) {
        RequestRule r;
        r.name = "rule " + url;
        r.match.url = url;
        r.action.kind = kind;
        return r;
    }

    void Start(std::vector<RequestRule> rules, bool breaksHeld = true) {
        chromium.Host().SetRequestHolding(false);
        chromium.Host().SetBreaksHeld(breaksHeld);
        chromium.Host().SetRules(std::make_shared<RuleSet>(std::move(rules)));
        browser = chromium.NewBrowser(events);
        ASSERT_TRUE(browser) << "Chromium did not open a window";
        browser->Advise(heldEvents);
    }

    // What the page put in the query of /done.html, decoded.
    std::string Title() {
        auto doc = browser->Document();
        std::optional<std::string> shown = doc ? doc->Url() : std::nullopt;
        if (!shown) return {};
        const QUrl url(QString::fromStdString(*shown));
        if (url.path() != QStringLiteral("/done.html")) return {};
        return QUrl::fromPercentEncoding(url.query(QUrl::FullyEncoded).toUtf8()).toStdString();
    }

    bool TitleBecomes(const std::string& title, int ms = 15000) {
        return PumpUntil([&] { return Title() == title; }, ms);
    }

    bool HeldCount(std::size_t n, int ms = 15000) {
        return PumpUntil([&] { return heldEvents.held.size() >= n; }, ms);
    }
};

// The server sees only the edit: another URL, another body and header; the page gets the
// edited URL's answer.
TEST_F(HeldRequestsE2e, XhrChangedReachesTheServerOnlyAsChanged) {
    Start({Rule("*/original.json", RuleActionKind::BreakAtRequest)});
    chromium.Navigate(*browser, server.Url("/fetch.html?post"));
    ASSERT_TRUE(HeldCount(1));
    const RequestHeldEvent held = heldEvents.held[0];
    EXPECT_FALSE(held.atResponse);
    EXPECT_EQ(held.ruleName, "rule */original.json");
    EXPECT_EQ(held.method, "POST");
    EXPECT_EQ(held.body, std::optional<std::string>("a=1"));
    EXPECT_EQ(held.resourceType, "XHR");  // the browser's word for a fetch() here
    EXPECT_TRUE(held.topFrame);
    bool mine = false;
    for (const auto& [name, value] : held.headers) mine |= name == "X-Mine" && value == "one";
    EXPECT_TRUE(mine);
    PumpFor(300);
    EXPECT_EQ(server.Count("/original.json"), 0) << "a held request went out";

    HeldRequestDecision change;
    change.kind = HeldRequestDecision::Kind::Change;
    change.url = server.Url("/edited.json");
    change.method = "PUT";
    change.headers = {{"X-Mine", "two"}, {"Content-Type", "text/plain"}};
    change.body = "b=2";
    ASSERT_TRUE(browser->DecideHeld(held.heldId, change));
    EXPECT_TRUE(TitleBecomes("R200=edited")) << Title();
    EXPECT_EQ(server.Count("/original.json"), 0);
    EXPECT_EQ(server.Received("/edited.json"), std::vector<std::string>{"PUT b=2"});
    // Decided once: a second decision finds nothing.
    EXPECT_FALSE(browser->DecideHeld(held.heldId, {}));
}

TEST_F(HeldRequestsE2e, FramesFormPostChangedReachesTheServerOnlyAsChanged) {
    Start({Rule("*/form.cgi", RuleActionKind::BreakAtRequest)});
    chromium.Navigate(*browser, server.Url("/frames.html"));
    ASSERT_TRUE(HeldCount(1));
    const RequestHeldEvent held = heldEvents.held[0];
    EXPECT_EQ(held.method, "POST");
    EXPECT_EQ(held.body, std::optional<std::string>("who=page"));
    EXPECT_EQ(held.resourceType, "Document");
    EXPECT_EQ(held.frameName, "inner");
    EXPECT_FALSE(held.topFrame);
    HeldRequestDecision change;
    change.kind = HeldRequestDecision::Kind::Change;
    change.url = server.Url("/form-edited.cgi");
    change.method = "POST";
    change.headers = held.headers;
    change.body = "who=edit";
    ASSERT_TRUE(browser->DecideHeld(held.heldId, change));
    EXPECT_TRUE(PumpUntil([&] { return server.Count("/form-edited.cgi") == 1; }));
    PumpFor(300);
    EXPECT_EQ(server.Count("/form.cgi"), 0);
    EXPECT_EQ(server.Received("/form-edited.cgi"), std::vector<std::string>{"POST who=edit"});
}

// At the response stage the server's answer is held with its body; the page gets the edit.
TEST_F(HeldRequestsE2e, ResponseEditedIsWhatThePageGets) {
    Start({Rule("*/data.json", RuleActionKind::BreakAtResponse)});
    chromium.Navigate(*browser, server.Url("/fetch.html?response"));
    ASSERT_TRUE(HeldCount(1));
    const RequestHeldEvent held = heldEvents.held[0];
    EXPECT_TRUE(held.atResponse);
    EXPECT_EQ(server.Count("/data.json"), 1);
    EXPECT_EQ(held.status, 200);
    EXPECT_TRUE(held.responseBodyRead);
    EXPECT_EQ(held.responseBody, "server");
    HeldRequestDecision answer;
    answer.kind = HeldRequestDecision::Kind::Answer;
    answer.status = 201;
    answer.responseHeaders = {{"Content-Type", "text/plain"}, {"X-Edit", "yes"}};
    answer.responseBody = "edited";
    ASSERT_TRUE(browser->DecideHeld(held.heldId, answer));
    EXPECT_TRUE(TitleBecomes("R201=edited/yes")) << Title();
}

// Failed at either stage: the page sees a network error; at the request stage nothing went out.
TEST_F(HeldRequestsE2e, FailedAtEitherStageIsANetworkErrorForThePage) {
    for (const RuleActionKind kind :
         {RuleActionKind::BreakAtRequest, RuleActionKind::BreakAtResponse}) {
        const bool atResponse = kind == RuleActionKind::BreakAtResponse;
        SCOPED_TRACE(atResponse ? "response" : "request");
        heldEvents.held.clear();
        const int served = server.Count("/data.json");
        Start({Rule("*/data.json", kind)});
        chromium.Navigate(*browser, server.Url("/fetch.html?plain"));
        ASSERT_TRUE(HeldCount(1));
        HeldRequestDecision fail;
        fail.kind = HeldRequestDecision::Kind::Fail;
        fail.failReason = RuleBlockReason::AccessDenied;
        ASSERT_TRUE(browser->DecideHeld(heldEvents.held[0].heldId, fail));
        EXPECT_TRUE(TitleBecomes("failed")) << Title();
        EXPECT_EQ(server.Count("/data.json"), served + (atResponse ? 1 : 0));
        browser->Quit();
        PumpFor(200);
    }
}

// 500 requests held at once: the loop keeps running while they come, and continuing all of them
// sends each once.
TEST_F(HeldRequestsE2e, FiveHundredHeldAllGoOutOnceWhenContinued) {
    Start({Rule("*/many.json*", RuleActionKind::BreakAtRequest)});
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestGap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    tick.start(20);
    chromium.Navigate(*browser, server.Url("/fetch.html?many"));
    ASSERT_TRUE(HeldCount(500, 30000)) << heldEvents.held.size() << " held";
    PumpFor(300);
    EXPECT_EQ(heldEvents.held.size(), 500u);
    EXPECT_EQ(server.Count("/many.json"), 0);
    for (const RequestHeldEvent& held : heldEvents.held)
        EXPECT_TRUE(browser->DecideHeld(held.heldId, {}));
    EXPECT_TRUE(TitleBecomes("M500", 30000)) << Title();
    EXPECT_EQ(server.Count("/many.json"), 500);
    // A bound that only a hang of the loop crosses.
    EXPECT_LT(longestGap, 3000);
}

// With an automatic continue the request goes on unchanged by itself, after the rule's time.
TEST_F(HeldRequestsE2e, AutomaticContinueSendsItOnAfterTheRulesTime) {
    RequestRule rule = Rule("*/data.json", RuleActionKind::BreakAtRequest);
    rule.action.autoContinueSeconds = 1;
    Start({rule});
    chromium.Navigate(*browser, server.Url("/fetch.html?plain"));
    ASSERT_TRUE(HeldCount(1));
    EXPECT_EQ(heldEvents.held[0].autoContinueSeconds, 1);
    QElapsedTimer sinceHeld;
    sinceHeld.start();
    ASSERT_TRUE(TitleBecomes("R200=server")) << Title();
    EXPECT_GE(sinceHeld.elapsed(), 800);
    EXPECT_EQ(server.Count("/data.json"), 1);
    EXPECT_FALSE(browser->DecideHeld(heldEvents.held[0].heldId, {}));
}

// A held request of a window closed is dropped: deciding it says so, and it never goes out
// (the browser would send it on unchanged when the window's session ends).
TEST_F(HeldRequestsE2e, HeldRequestOfABrowserGoneIsDropped) {
    Start({Rule("*/data.json", RuleActionKind::BreakAtRequest)});
    chromium.Navigate(*browser, server.Url("/fetch.html?plain"));
    ASSERT_TRUE(HeldCount(1));
    browser->Quit();
    ASSERT_TRUE(PumpUntil([&] { return browser->HasQuit(); }));
    EXPECT_FALSE(browser->DecideHeld(heldEvents.held[0].heldId, {}));
    PumpFor(300);
    EXPECT_EQ(server.Count("/data.json"), 0);
}

// Where nothing decides held requests, a break rule's request goes on unchanged and unheld, at
// either stage.
TEST_F(HeldRequestsE2e, BreakRulesWithNobodyToDecidePassTheirRequestsOn) {
    for (const RuleActionKind kind :
         {RuleActionKind::BreakAtRequest, RuleActionKind::BreakAtResponse}) {
        SCOPED_TRACE(kind == RuleActionKind::BreakAtResponse ? "response" : "request");
        Start({Rule("*/data.json", kind)}, /*breaksHeld=*/false);
        chromium.Navigate(*browser, server.Url("/fetch.html?plain"));
        EXPECT_TRUE(TitleBecomes("R200=server")) << Title();
        EXPECT_TRUE(heldEvents.held.empty());
        browser->Quit();
        PumpFor(200);
    }
}

}  // namespace
