// Clicks held in their page while the document's receivers handle them (a break on a click is
// set), over real headless Chromium: a link, a submit button and an element with an onclick
// handler, in the window and in a cross-origin frame of another process, with requests held and
// announced. Nothing of the click happens while its receiver runs; it goes on once afterwards.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <tuple>

#include "e2e/e2e_support.h"

namespace {

// Counts the renderers' pauses, by session.
class PauseCounter final : public ProtocolObserver {
public:
    void OnProtocolEvent(const QString& method, const QJsonObject&,
                         const QString& session) override {
        if (method == QLatin1String("Debugger.paused")) ++pauses[session];
    }
    std::map<QString, int> pauses;
};

// A document's click receiver that runs `during` inside the event, as a break dialog would.
class HoldingReceiver final : public DocumentEvents {
public:
    explicit HoldingReceiver(std::shared_ptr<HtmlDocument> doc) : doc_(std::move(doc)) {}
    std::int32_t DocumentClicked() override {
        auto window = doc_->ParentWindow();
        auto event = window ? window->Event() : nullptr;
        auto element = event ? event->SrcElement() : nullptr;
        tags.push_back(element ? element->TagName().value_or("?") : "none");
        if (during) during();
        return 0;
    }
    std::vector<std::string> tags;
    std::function<void()> during;

private:
    std::shared_ptr<HtmlDocument> doc_;
};

class ClickHoldTest : public OneBrowserTest {
protected:
    void SetUp() override {
        chromium.Host().SetClickHolding(true);
        OneBrowserTest::SetUp();
        browser->AddObserver(&pauses);
    }
    void TearDown() override { browser->RemoveObserver(&pauses); }

    size_t Seen(const std::string& path, const std::string& query) const {
        size_t n = 0;
        for (const ReceivedRequest& r : server.RequestsFor(path)) n += r.query == query;
        return n;
    }
    size_t BeforeNavigates(const std::string& url) const {
        size_t n = 0;
        for (const RecordedEvent& e : events.events)
            n += e.dispid == kDispBeforeNavigate2 && e.url == url;
        return n;
    }
    // Loads the page and advises a receiver on the document that gets the clicks: the window's,
    // or the right (cross-origin) frame's; its frame id goes to frameId.
    std::unique_ptr<HoldingReceiver> Load(const std::string& path, bool inFrame) {
        const std::string url = server.Url(path);
        chromium.Navigate(*browser, url);
        EXPECT_TRUE(PumpUntil([&] {
            for (const RecordedEvent& e : events.events)
                if (e.dispid == kDispDocumentComplete && e.dispatch == browser.get() &&
                    e.url == url)
                    return true;
            return false;
        }));
        std::shared_ptr<HtmlDocument> doc = browser->Document();
        frameId = browser->TargetId();
        if (inFrame) {
            auto frames = doc ? doc->Frames() : nullptr;
            auto right = frames && frames->Length() == 2 ? frames->Item(1) : nullptr;
            doc = right ? right->Document() : nullptr;
            for (const RecordedEvent& e : events.events)
                if (auto* f = dynamic_cast<FrameDispatch*>(e.dispatch);
                    f && e.dispid == kDispDocumentComplete &&
                    e.url == server.OtherOriginUrl("/hold.html"))
                    frameId = f->FrameId();
        }
        if (!doc) return nullptr;
        auto receiver = std::make_unique<HoldingReceiver>(doc);
        doc->Advise(*receiver);
        documents_.push_back(doc);
        EXPECT_TRUE(PumpUntil([&] { return browser->Listening(frameId); }, 5000));
        return receiver;
    }
    // Clicks at a point of the window until the receiver has the click (a busy Chromium may
    // route the first clicks after a load to the frameset rather than to its new frame).
    void Click(int x, int y, const HoldingReceiver& receiver) {
        const size_t before = receiver.tags.size();
        for (int i = 0; i < 10 && receiver.tags.size() == before; ++i) {
            chromium.ClickAt(*browser, x, y);
            PumpUntil([&] { return receiver.tags.size() > before; }, 500);
        }
    }
    // The pauses of the renderer that holds the clicked frame.
    int Pauses() {
        FrameState* f = browser->Frame(frameId);
        return pauses.pauses[f && !f->session.isEmpty() ? f->session : browser->Session()];
    }
    // The frame's document as our world sees it, and how long the question took.
    std::string PageState(qint64* ms = nullptr) {
        QElapsedTimer t;
        t.start();
        auto v = browser->EvaluateInFrame(
            frameId, QStringLiteral("({s: document.title + ' ' + location.pathname})"));
        if (ms) *ms = t.elapsed();
        return v ? v->value(QStringLiteral("s")).toString().toStdString() : "no answer";
    }

    PauseCounter pauses;
    QString frameId;

private:
    std::vector<std::shared_ptr<HtmlDocument>> documents_;
};

struct HoldCase {
    const char* name;
    bool inFrame;  // the cross-origin frame on the right of /hold-frames.html
    int y;         // of the element in /hold.html (each is 200 by 50 pixels at the left)
    const char* tag;
    const char* path;   // the request the click makes
    const char* query;  // of that request
    bool navigates;     // the request is the frame's next document
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class ClickHoldE2e : public ClickHoldTest,
                     public ::testing::WithParamInterface<std::tuple<HoldCase, bool>> {
protected:
    bool Holding() const override { return std::get<1>(GetParam()); }
};

TEST_P(ClickHoldE2e, NothingOfTheClickHappensWhileItsReceiverRunsAndItGoesOnOnceAfter) {
    const HoldCase& c = std::get<0>(GetParam());
    auto receiver = Load(c.inFrame ? "/hold-frames.html" : "/hold.html", c.inFrame);
    ASSERT_TRUE(receiver);
    int x = 20;
    if (c.inFrame) {
        auto width =
            browser->EvaluateInFrame(browser->TargetId(), QStringLiteral("({w: innerWidth})"));
        ASSERT_TRUE(width);
        x += width->value(QStringLiteral("w")).toInt() / 2;
    }
    const std::string effectUrl =
        (c.inFrame ? server.OtherOriginUrl(c.path) : server.Url(c.path)) + "?" + c.query;
    const std::string before = PageState();
    EXPECT_EQ(before, "Hold /hold.html");
    bool ran = false;
    receiver->during = [&] {
        ran = true;
        // The program's loop runs on, as in a dialog; the page does not.
        PumpFor(800);
        EXPECT_EQ(Seen(c.path, c.query), 0u);
        EXPECT_EQ(BeforeNavigates(effectUrl), 0u);
        // The paused renderer still answers us, at once.
        qint64 ms = 0;
        EXPECT_EQ(PageState(&ms), before);
        EXPECT_LT(ms, 1000);
        EXPECT_EQ(Pauses(), 1);
    };
    Click(x, 20 + c.y, *receiver);
    ASSERT_TRUE(ran);
    EXPECT_EQ(receiver->tags, std::vector<std::string>{c.tag});
    ASSERT_TRUE(PumpUntil([&] { return Seen(c.path, c.query) > 0; }, 5000));
    PumpFor(500);
    EXPECT_EQ(Seen(c.path, c.query), 1u);
    EXPECT_EQ(BeforeNavigates(effectUrl), c.navigates ? 1u : 0u);
    if (!c.navigates) {
        EXPECT_EQ(PageState(), "clicked /hold.html");
    }
    // The page's own debugger statement did not stop it: ours was the only pause. (A click that
    // went to the frameset before the frame was ready paused the frameset's renderer.)
    EXPECT_EQ(Pauses(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, ClickHoldE2e,
    ::testing::Combine(
        ::testing::Values(
            HoldCase{"Link", false, 0, "A", "/echo", "link", true},
            HoldCase{"SubmitButton", false, 60, "INPUT", "/echo", "q=submit", true},
            HoldCase{"OnclickHandler", false, 120, "DIV", "/effect", "onclick", false},
            HoldCase{"LinkInAFrame", true, 0, "A", "/echo", "link", true},
            HoldCase{"OnclickHandlerInAFrame", true, 120, "DIV", "/effect", "onclick", false}),
        ::testing::Bool()),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) ? "Held" : "Announced");
    });

// Holding switched off while a click is held: that click stays held until its receiver returns,
// and the next one goes on at once.
TEST_F(ClickHoldTest, AHeldClickStaysHeldWhenHoldingEndsAndTheNextGoesOnAtOnce) {
    auto receiver = Load("/hold.html", false);
    ASSERT_TRUE(receiver);
    receiver->during = [&] {
        chromium.Host().SetClickHolding(false);
        PumpFor(500);
        EXPECT_EQ(Seen("/effect", "onclick"), 0u);
    };
    Click(20, 140, *receiver);
    ASSERT_TRUE(PumpUntil([&] { return Seen("/effect", "onclick") == 1; }, 5000));
    bool goesOn = false;
    receiver->during = [&] {
        goesOn = PumpUntil([&] { return Seen("/effect", "onclick") == 2; }, 5000);
    };
    Click(20, 140, *receiver);
    EXPECT_EQ(receiver->tags.size(), 2u);
    EXPECT_TRUE(goesOn);
}

// The browser gives a click a few seconds of user activation, in which the page may open a popup;
// a click held longer than that still opens it when it goes on.
TEST_F(ClickHoldTest, AClickHeldLongerThanItsUserActivationStillOpensItsPopup) {
    auto receiver = Load("/hold.html", false);
    ASSERT_TRUE(receiver);
    receiver->during = [&] { PumpFor(5500); };
    Click(20, 200, *receiver);
    ASSERT_EQ(receiver->tags.size(), 1u);
    EXPECT_TRUE(PumpUntil([&] { return Seen("/echo", "popup") == 1; }, 5000));
}

}  // namespace
