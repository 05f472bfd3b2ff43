// The frame tree, the request gate and the page listener without a browser: protocol events
// recorded in Chromium's shapes and orders (replay/*.json) go in, the port's events come out of
// the event line (a click as its document's receivers see it), and the commands that decide a
// held request or let a held click go back to Chromium. The harness stands in for the browser
// through the interfaces the pieces take, routes each event as the browser does
// (RouteProtocolEvent), answers the commands the pieces send (a frame's name, a left-out body,
// our world) from the fixture, and reads the store's cookies and a document's properties from
// it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chromium/browser_parts.h"
#include "chromium/chromium_document.h"
#include "chromium/event_line.h"
#include "chromium/event_routing.h"
#include "chromium/frame_tree.h"
#include "chromium/page_listener.h"
#include "chromium/protocol_values.h"
#include "chromium/request_gate.h"

namespace {

const QString kTop = S("TOP");
const QString kMain = S("S-main");

// A subframe's dispatch: only its identity matters here.
class TestDispatch final : public Dispatch {
public:
    std::shared_ptr<HtmlDocument> Document() override { return nullptr; }
};

std::string Text(const std::optional<std::string>& text) { return text ? *text : "?"; }
std::string Lines(const std::optional<std::string>& text) {
    if (!text) return "?";
    std::string out;
    for (char c : *text) {
        if (c == '\r') continue;
        out += c == '\n' ? '|' : c;
    }
    return out;
}

// The browser as the pieces see it, with what the fixture says of the world outside.
class ReplayBrowser final : private EventLine::Delivery,
                            private SessionSender,
                            private BrowserScope,
                            private FrameTree::Neighbours,
                            private PageListener::Neighbours {
public:
    explicit ReplayBrowser(const QJsonObject& fixture)
        : fixture_(fixture),
          line_(*this),
          frames_(line_, *this, *this, *this),
          gate_(line_, *this, *this, frames_, fixture.value(S("holding")).toBool()),
          listener_(line_, *this, *this, frames_, *this,
                    fixture.value(S("clickHolding")).toBool()) {
        frames_.Reset(kTop, kMain);
        for (const QJsonValue& url : fixture.value(S("cancel")).toArray())
            cancel_.insert(url.toString().toStdString());
    }

    // Each event as the browser routes it to its pieces; then the commands they sent are
    // answered, as Chromium answers them after the event.
    void Feed(const QString& method, const QJsonObject& params, const QString& session) {
        RouteProtocolEvent({line_, frames_, gate_, listener_, *this}, method, params, session);
        AnswerCommands();
    }

    // A frame's document moves to a renderer of its own, reached over a session of its own (an
    // attached target of type "iframe").
    void AttachFrameSession(const QJsonObject& attached) {
        frames_.AddFrameSession(attached.value(S("sessionId")).toString(),
                                attached.value(S("frameId")).toString(),
                                attached.value(S("parentFrameId")).toString());
        AnswerCommands();
    }

    // Navigate2 of a request with its own body and headers: the next document request of the
    // frame goes out so.
    void Rewrite(const QJsonObject& rewrite) {
        PendingRewrite r{rewrite.value(S("frameId")).toString(), std::nullopt,
                         rewrite.value(S("headers")).toString().toStdString()};
        if (rewrite.contains(S("postData")))
            r.postData = rewrite.value(S("postData")).toString().toStdString();
        gate_.Rewrite(std::move(r), [this] { delivered_.push_back("(rewrite in force)"); });
        AnswerCommands();
    }

    // Until every event has left the line (the reads it waits for answered, its reports come).
    void RunUntilDelivered() {
        QElapsedTimer clock;
        clock.start();
        while ((!line_.Empty() || !pending_.empty()) && clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            AnswerCommands();
        }
        EXPECT_TRUE(line_.Empty()) << "events still wait after 20 s";
    }

    const std::vector<std::string>& Delivered() const { return delivered_; }
    // The commands that decide what becomes of a request.
    std::vector<std::string> Decisions() const {
        static const std::set<QString> kDeciding = {
            S("Fetch.continueRequest"),   S("Fetch.failRequest"),
            S("Page.stopLoading"),        S("Fetch.enable"),
            S("Fetch.disable"),           S("Debugger.resume"),
            S("Page.createIsolatedWorld")};
        std::vector<std::string> out;
        for (const auto& [method, params, session] : sent_) {
            if (!kDeciding.count(method)) continue;
            std::string line = method.toStdString() + " " + session.toStdString();
            if (params.contains(S("requestId")))
                line += " " + params.value(S("requestId")).toString().toStdString();
            if (params.contains(S("method")))
                line += " " + params.value(S("method")).toString().toStdString();
            if (params.contains(S("postData"))) {
                line += " body=" +
                        QByteArray::fromBase64(params.value(S("postData")).toString().toLatin1())
                            .toStdString();
            }
            if (params.contains(S("headers"))) {
                line += " headers=";
                for (const QJsonValue& h : params.value(S("headers")).toArray())
                    line += h.toObject().value(S("name")).toString().toStdString() + ": " +
                            h.toObject().value(S("value")).toString().toStdString() + "|";
            }
            out.push_back(line);
        }
        return out;
    }

private:
    struct Sent {
        QString method;
        QJsonObject params;
        QString session;
    };

    void AnswerCommands() {
        while (!pending_.empty()) {
            auto [sent, onReply] = std::move(pending_.front());
            pending_.pop_front();
            onReply(Answer(sent));
        }
    }

    DevToolsConnection::Reply Answer(const Sent& sent) const {
        const QJsonObject names = fixture_.value(S("frameNames")).toObject();
        if (sent.method == S("DOM.getFrameOwner")) {
            const QString frameId = sent.params.value(S("frameId")).toString();
            if (!names.contains(frameId)) return {{}, S("No frame owner")};
            // The frame's element, numbered by the frame's place among the names.
            return {{{S("backendNodeId"), static_cast<int>(names.keys().indexOf(frameId)) + 1}},
                    std::nullopt};
        }
        if (sent.method == S("DOM.describeNode")) {
            const QString frameId =
                names.keys().value(sent.params.value(S("backendNodeId")).toInt() - 1);
            return {{{S("node"),
                      QJsonObject{{S("attributes"), QJsonArray{S("id"), S("x"), S("name"),
                                                               names.value(frameId).toString()}}}}},
                    std::nullopt};
        }
        if (sent.method == S("Page.createIsolatedWorld"))
            return {{{S("executionContextId"), 100}}, std::nullopt};
        if (sent.method == S("Network.getRequestPostData")) {
            const QJsonValue body = fixture_.value(S("postData"))
                                        .toObject()
                                        .value(sent.params.value(S("requestId")).toString());
            if (!body.isString()) return {{}, S("No post data available for the request")};
            return {{{S("postData"), body}, {S("base64Encoded"), false}}, std::nullopt};
        }
        return {};
    }

    // EventLine::Delivery: the event as a line of text; a BeforeNavigate2 of a URL the fixture
    // names is cancelled.
    void Deliver(EventLine::Entry& entry) override {
        const std::string frame = entry.frameId.toStdString();
        if (entry.deliver) {
            // A click: what its document's receivers read of it while they have it.
            ClickReader reader(listener_, entry.frameId, delivered_);
            const std::uint32_t cookie = entry.document->Advise(reader);
            entry.deliver(entry);
            entry.document->Unadvise(cookie);
            return;
        }
        std::string line;
        std::visit(
            [&](auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, BeforeNavigate2Event>) {
                    line = "BeforeNavigate2 " + frame + " " + Text(e.url) +
                           " name=" + Text(e.targetFrameName) + " cookies=" + Text(e.cookies) +
                           " body=" + (e.postData ? *e.postData : "-") +
                           (e.postDataUnavailable ? " (unavailable)" : "") +
                           " headers=" + Lines(e.headers);
                    if (e.url && cancel_.count(*e.url)) entry.answer.cancel = true;
                } else if constexpr (std::is_same_v<E, NavigateComplete2Event>) {
                    line = "NavigateComplete2 " + frame + " " + Text(e.url) + " " +
                           std::to_string(e.httpStatus) + " " + e.statusText;
                } else if constexpr (std::is_same_v<E, NavigateErrorEvent>) {
                    line = "NavigateError " + frame + " " + Text(e.url) + " " +
                           std::to_string(e.httpStatus) + " " + e.reason +
                           " name=" + Text(e.targetFrameName);
                } else if constexpr (std::is_same_v<E, NavigationEndedEvent>) {
                    line = "NavigationEnded " + frame + " " + Text(e.url) + " " +
                           std::to_string(e.httpStatus) + " " + e.statusText +
                           " why=" + std::to_string(static_cast<int>(e.why));
                } else if constexpr (std::is_same_v<E, DocumentCompleteEvent>) {
                    line = "DocumentComplete " + frame + " " + Text(e.url) +
                           " cookies=" + Text(e.cookies);
                    if (entry.document) {
                        line += " title=" + Text(entry.document->Title()) +
                                " mime=" + Text(entry.document->MimeType()) +
                                " security=" + Text(entry.document->Security());
                    }
                } else if constexpr (std::is_same_v<E, TitleChangeEvent>) {
                    line = "TitleChange " + e.text;
                } else if constexpr (std::is_same_v<E, NavigationsLeftOutEvent>) {
                    line = "NavigationsLeftOut " + std::to_string(e.count);
                } else {
                    line = "other";
                }
            },
            *entry.event);
        delivered_.push_back(line);
    }
    bool Ended() const override { return false; }
    std::shared_ptr<const void> KeepAlive() override { return life_; }

    // SessionSender: recorded; answered after the event that sent it.
    void Send(const QString& method, const QJsonObject& params, const QString& session,
              DevToolsConnection::ReplyHandler onReply) override {
        sent_.push_back({method, params, session});
        if (onReply) pending_.emplace_back(sent_.back(), std::move(onReply));
    }
    std::optional<QJsonObject> Call(const QString& method, const QJsonObject&, const QString&,
                                    int) override {
        ADD_FAILURE() << "no piece waits for an answer here: " << method.toStdString();
        return std::nullopt;
    }
    bool Open() const override { return true; }

    // BrowserScope.
    const QString& TopFrameId() const override { return kTop; }
    const QString& TopSession() const override { return kMain; }
    EventLine::Clock::time_point ArrivalTime() override { return EventLine::Clock::now(); }
    std::weak_ptr<const void> Lifetime() override { return life_; }
    void ReadCookies(const std::string& url, const EventLine::Handle& entry) override {
        entry->Cookies() = fixture_.value(S("store"))
                               .toObject()
                               .value(QString::fromStdString(url))
                               .toString()
                               .toStdString();
    }

    // FrameTree::Neighbours.
    std::shared_ptr<Dispatch> MakeDispatch(const QString&) override {
        return std::make_shared<TestDispatch>();
    }
    std::shared_ptr<ChromiumDocument> MakeDocument(
        const QString& frameId, const QString& loaderId,
        const std::optional<ResponseInfo>& response) override {
        // No browser behind it: it has what its completion read and what its response said.
        return std::make_shared<ChromiumDocument>(std::weak_ptr<ChromiumBrowser>(), frameId,
                                                  loaderId, response);
    }
    std::optional<ResponseInfo> TakeResponse(const QString& loaderId) override {
        return gate_.TakeResponse(loaderId);
    }
    void InstallListener(const QString& frameId) override { listener_.Install(frameId); }
    void ReadSnapshot(const QString&, const QString& loaderId,
                      std::function<void(const std::optional<QJsonObject>&)> done) override {
        const QJsonValue snapshot = fixture_.value(S("snapshots")).toObject().value(loaderId);
        done(snapshot.isObject() ? std::optional(snapshot.toObject()) : std::nullopt);
    }
    void DocumentCommitted(const QString&, const QString&, const std::string&) override {}
    void CompletionCookiesInto(const QString&, const QString&, const std::string& url,
                               const EventLine::Handle& entry) override {
        ReadCookies(url, entry);
    }

    // PageListener::Neighbours.
    void DocumentCookie(const QString&, const QString&, const std::optional<QString>&) override {}

    // A receiver of a document's clicks that writes down the click being delivered.
    class ClickReader final : public DocumentEvents {
    public:
        ClickReader(const PageListener& listener, const QString& frameId,
                    std::vector<std::string>& out)
            : listener_(listener), frameId_(frameId), out_(out) {}
        std::int32_t DocumentClicked() override {
            const ClickInfo* click = listener_.CurrentClick(frameId_);
            if (!click) {
                out_.push_back("Click " + frameId_.toStdString() + " without its click");
                return 0;
            }
            std::string line = "Click " + frameId_.toStdString() + " " +
                               std::to_string(click->offsetX) + "," +
                               std::to_string(click->offsetY) + (click->shift ? " shift" : "");
            for (const ClickElementInfo& el : click->chain) {
                line += " " + Text(el.tag);
                if (el.id && !el.id->empty()) line += "#" + *el.id;
                if (el.anchor) line += "(" + Text(el.anchor->href) + ")";
                if (el.form) line += "(" + Text(el.form->action) + ")";
            }
            out_.push_back(line);
            return 0;
        }

    private:
        const PageListener& listener_;
        QString frameId_;
        std::vector<std::string>& out_;
    };

    QJsonObject fixture_;
    std::set<std::string> cancel_;
    std::vector<std::string> delivered_;
    std::vector<Sent> sent_;
    std::deque<std::pair<Sent, DevToolsConnection::ReplyHandler>> pending_;
    EventLine line_;
    FrameTree frames_;
    RequestGate gate_;
    PageListener listener_;
    // Last, so that it goes first: what is still pending then finds the browser gone.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

std::vector<std::string> Strings(const QJsonValue& array) {
    std::vector<std::string> out;
    for (const QJsonValue& v : array.toArray()) out.push_back(v.toString().toStdString());
    return out;
}

std::vector<std::string> Fixtures() {
    std::vector<std::string> names;
    for (const QString& name :
         QDir(S(REPLAY_DIR)).entryList({S("*.json")}, QDir::Files, QDir::Name))
        names.push_back(name.chopped(5).toStdString());
    return names;
}

class AdapterReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(AdapterReplay, ThePortEventsAndDecisionsOfTheRecordedEvents) {
    QFile file(S(REPLAY_DIR) + S("/") + QString::fromStdString(GetParam()) + S(".json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QJsonParseError error{};
    const QJsonObject fixture = QJsonDocument::fromJson(file.readAll(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    SCOPED_TRACE(fixture.value(S("what")).toString().toStdString());

    ReplayBrowser browser(fixture);
    for (const QJsonValue& v : fixture.value(S("events")).toArray()) {
        const QJsonArray event = v.toArray();
        // What comes after the receivers have answered (a held request's restart).
        if (event[0].toString() == S("deliver")) {
            browser.RunUntilDelivered();
            continue;
        }
        if (event[0].toString() == S("frameSessionAttached")) {
            browser.AttachFrameSession(event[1].toObject());
            continue;
        }
        if (event[0].toString() == S("rewrite")) {
            browser.Rewrite(event[1].toObject());
            continue;
        }
        browser.Feed(event[0].toString(), event[1].toObject(),
                     event.size() > 2 ? event[2].toString() : kMain);
    }
    browser.RunUntilDelivered();
    EXPECT_EQ(browser.Delivered(), Strings(fixture.value(S("delivered"))));
    if (fixture.contains(S("decisions"))) {
        EXPECT_EQ(browser.Decisions(), Strings(fixture.value(S("decisions"))));
    }
}

// A page that navigates faster than the receivers take its events fills the line: each
// navigation beyond its bound is left out with what follows from it, each one taken down comes
// whole (its commit and completion join the line past the bound), and the receivers learn how
// many were left out before the next navigation they get.
TEST(AdapterReplayBound, NavigationsBeyondTheLineAreLeftOutWholeAndCounted) {
    ReplayBrowser browser(QJsonObject{});
    auto navigate = [&](int i) {
        const QString id = S("L") + QString::number(i);
        const QString url = S("http://a/") + QString::number(i);
        browser.Feed(S("Network.requestWillBeSentExtraInfo"),
                     {{S("requestId"), id}, {S("headers"), QJsonObject{}}}, kMain);
        browser.Feed(S("Network.requestWillBeSent"),
                     {{S("requestId"), id},
                      {S("loaderId"), id},
                      {S("frameId"), kTop},
                      {S("type"), S("Document")},
                      {S("request"), QJsonObject{{S("url"), url}, {S("method"), S("GET")}}}},
                     kMain);
        browser.Feed(S("Network.responseReceived"),
                     {{S("requestId"), id},
                      {S("loaderId"), id},
                      {S("type"), S("Document")},
                      {S("response"), QJsonObject{{S("status"), 200}, {S("statusText"), S("OK")}}}},
                     kMain);
        browser.Feed(
            S("Page.frameNavigated"),
            {{S("frame"), QJsonObject{{S("id"), kTop}, {S("loaderId"), id}, {S("url"), url}}},
             {S("type"), S("Navigation")}},
            kMain);
        browser.Feed(S("Page.loadEventFired"), {}, kMain);
    };
    constexpr int kNavigations = 400;
    for (int i = 0; i < kNavigations; ++i) navigate(i);
    browser.RunUntilDelivered();
    navigate(kNavigations);
    browser.RunUntilDelivered();

    const std::vector<std::string>& lines = browser.Delivered();
    int whole = 0;
    int leftOut = -1;
    std::size_t i = 0;
    for (; i + 2 < lines.size() && lines[i].rfind("BeforeNavigate2 ", 0) == 0; i += 3) {
        const std::string url = "http://a/" + std::to_string(whole);
        EXPECT_EQ(lines[i].rfind("BeforeNavigate2 TOP " + url + " ", 0), 0u) << lines[i];
        EXPECT_EQ(lines[i + 1], "NavigateComplete2 TOP " + url + " 200 OK");
        EXPECT_EQ(lines[i + 2].rfind("DocumentComplete TOP " + url + " ", 0), 0u) << lines[i + 2];
        ++whole;
    }
    ASSERT_LT(i, lines.size());
    ASSERT_EQ(lines[i].rfind("NavigationsLeftOut ", 0), 0u) << lines[i];
    leftOut = std::stoi(lines[i].substr(19));
    EXPECT_EQ(whole + leftOut, kNavigations) << "every navigation is traced whole or counted";
    // Three events a navigation: the line took as many as its bound holds, and past it only the
    // follow-ups of one frame.
    EXPECT_LE(whole * 3, static_cast<int>(EventLine::kMaxEntries + EventLine::kFollowUpsPerFrame));
    EXPECT_GT(whole * 3, static_cast<int>(EventLine::kMaxEntries) - 6);
    EXPECT_GT(leftOut, 0);
    // The line has room again: the next navigation comes whole.
    ASSERT_EQ(lines.size(), i + 4);
    const std::string next = "http://a/" + std::to_string(kNavigations);
    EXPECT_EQ(lines[i + 1].rfind("BeforeNavigate2 TOP " + next + " ", 0), 0u) << lines[i + 1];
    EXPECT_EQ(lines[i + 2], "NavigateComplete2 TOP " + next + " 200 OK");
    EXPECT_EQ(lines[i + 3].rfind("DocumentComplete TOP " + next + " ", 0), 0u) << lines[i + 3];
}

INSTANTIATE_TEST_SUITE_P(Recorded, AdapterReplay, ::testing::ValuesIn(Fixtures()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             std::string name;
                             for (char c : param.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
