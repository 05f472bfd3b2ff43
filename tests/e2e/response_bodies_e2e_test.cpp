// Response bodies and connection messages of a real window: headless Chromium loads a page of
// the local server that fetches text in each Japanese charset, JSON, an image and other bytes,
// talks to a WebSocket echo and listens to an EventSource stream. The capture, watched live, keeps
// each body readable in its charset and each message in order, and the archive written with the
// bodies passes the independent validator.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "chromium/har_capture.h"
#include "core/har/base64.h"
#include "core/har/har_body.h"
#include "core/har/har_traffic.h"
#include "core/har/har_writer.h"
#include "e2e/body_server.h"
#include "e2e/e2e_support.h"
#include "e2e/har_support.h"

namespace {

using nlohmann::json;

struct AddedIds : HarTrafficObserver {
    std::vector<std::uint64_t> added;
    void EntryAdded(std::uint64_t id) override { added.push_back(id); }
    void EntryChanged(std::uint64_t) override {}
};

class ResponseBodiesE2e : public ::testing::Test {
protected:
    BodyServer server;
    ChromiumSession chromium;
    RecordingEvents events;
    std::shared_ptr<ChromiumBrowser> browser;
    QTemporaryDir folder;

    // The entries of the URL.
    static std::vector<const HarEntry*> Of(const HarLog& log, const std::string& url) {
        std::vector<const HarEntry*> found;
        for (const HarEntry& e : log.entries)
            if (e.request.url == url) found.push_back(&e);
        return found;
    }
    static bool Settled(const HarLog& log, const std::string& url) {
        const auto entries = Of(log, url);
        return !entries.empty() && std::all_of(entries.begin(), entries.end(), [](auto* e) {
            return e->complete && e->response.bodyState != HarBodyState::kReading;
        });
    }
};

TEST_F(ResponseBodiesE2e, BodiesInEveryCharsetAndTheMessagesOfASocketAndAStreamInOrder) {
    browser = chromium.NewBrowser(events);
    ASSERT_TRUE(browser) << "Chromium did not open a window";
    HarTraffic* traffic = browser->Traffic();
    ASSERT_NE(traffic, nullptr);
    AddedIds watcher;
    const std::uint32_t cookie = traffic->Watch(watcher);
    chromium.Navigate(*browser, server.Url("/page.html"));
    const std::string socketUrl = server.Echo().Url("/echo");
    const std::string streamUrl = server.Url("/events");
    const char* const paths[] = {"/page.html", "/sjis.txt",  "/euc.html",  "/jis.txt",
                                 "/utf8.json", "/pixel.png", "/bytes.bin", "/plain.txt"};
    ASSERT_TRUE(PumpUntil(
        [&] {
            const HarLog log = browser->HarSnapshot();
            for (const char* path : paths)
                if (!Settled(log, server.Url(path))) return false;
            const auto socket = Of(log, socketUrl), stream = Of(log, streamUrl);
            return socket.size() == 1 && socket[0]->complete && stream.size() == 1 &&
                   stream[0]->messages.size() == BodyServer::kEvents;
        },
        20000))
        << "the page got as far as " << browser->HarSnapshot().entries.size() << " entries";
    traffic->Unwatch(cookie);
    const HarLog log = browser->HarSnapshot();

    // Every entry was told once, as it came.
    std::vector<std::uint64_t> every;
    for (std::uint64_t id = traffic->FirstId(); id < traffic->NextId(); ++id) every.push_back(id);
    EXPECT_EQ(watcher.added, every);

    // Each text body reads as the text the server sent, whatever its charset.
    const std::string fullWidth = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x82\xAB\xE3\x83\x8A";
    const struct {
        const char* path;
        HarBodyKind kind;
        std::string text;  // contained in the text read
    } bodies[] = {
        {"/sjis.txt", HarBodyKind::kText, BodyServer::Japanese()},
        {"/euc.html", HarBodyKind::kText, BodyServer::Japanese()},  // by its <meta> alone
        {"/jis.txt", HarBodyKind::kText, fullWidth},
        {"/plain.txt", HarBodyKind::kText, BodyServer::Japanese()},  // by its page's charset
        {"/utf8.json", HarBodyKind::kJson, BodyServer::Japanese()},
        {"/pixel.png", HarBodyKind::kImage, ""},
        {"/bytes.bin", HarBodyKind::kBinary, ""},
    };
    for (const auto& b : bodies) {
        for (const HarEntry* e : Of(log, server.Url(b.path))) {
            ASSERT_EQ(e->response.bodyState, HarBodyState::kKept) << b.path;
            const HarBodyText read = ReadHarBody(e->response, e->charset);
            EXPECT_EQ(read.kind, b.kind) << b.path;
            EXPECT_NE(read.text.find(b.text), std::string::npos) << b.path << ": " << read.text;
        }
    }
    EXPECT_EQ(*Of(log, server.Url("/bytes.bin"))[0]->response.body, BodyServer::AllBytes());
    EXPECT_EQ(Of(log, server.Url("/pixel.png"))[0]->response.body->size(), 67u);

    // The socket's messages each way in the order they went, as the server received them.
    const HarEntry& socket = *Of(log, socketUrl)[0];
    EXPECT_EQ(socket.resourceType, "WebSocket");
    EXPECT_EQ(socket.response.status, 101);
    EXPECT_EQ(socket.messagesDropped, 0u);
    const std::vector<WebSocketEcho::Message> sent = {
        {1, "one"},
        {1, "two \xE6\x97\xA5\xE6\x9C\xAC"},
        {2, std::string("\0\1\xFF", 3)},
        {1, "burst " + std::to_string(BodyServer::kBurst)}};
    std::vector<WebSocketEcho::Message> seenSent, seenReceived;
    double last = 0;
    for (const HarMessage& m : socket.messages) {
        (m.sent ? seenSent : seenReceived).push_back({m.opcode, m.data});
        EXPECT_GE(m.epochMs, last);
        EXPECT_GE(m.epochMs, socket.startedEpochMs);
        last = m.epochMs;
    }
    EXPECT_EQ(seenSent, sent);
    EXPECT_EQ(server.Echo().Received(), sent);
    std::vector<WebSocketEcho::Message> echoed(sent.begin(), sent.end() - 1);
    for (int i = 1; i <= BodyServer::kBurst; ++i) echoed.push_back({1, "m" + std::to_string(i)});
    EXPECT_EQ(seenReceived, echoed);

    // The stream's events in order, with their names and ids.
    const HarEntry& stream = *Of(log, streamUrl)[0];
    for (int i = 0; i < BodyServer::kEvents; ++i) {
        const HarMessage& m = stream.messages[static_cast<std::size_t>(i)];
        EXPECT_FALSE(m.sent);
        EXPECT_EQ(m.eventName, "tick");
        EXPECT_EQ(m.eventId, std::to_string(i + 1));
        EXPECT_EQ(m.data, "line " + std::to_string(i + 1) + "\n" + BodyServer::Japanese());
    }

    // The archive with the bodies is valid HAR, and holds them and the messages.
    HarWriteOptions options;
    options.content = true;
    const std::string path = folder.filePath(QStringLiteral("bodies.har")).toStdString();
    std::ofstream(path, std::ios::binary) << HarJson(log, options);
    std::string said;
    EXPECT_TRUE(ValidHar(path, said)) << said;
    std::ifstream in(path, std::ios::binary);
    const json har = json::parse(in);
    std::set<std::string> checked;
    for (const json& e : har["log"]["entries"]) {
        const std::string url = e["request"]["url"];
        const json& content = e["response"]["content"];
        if (url == server.Url("/sjis.txt") || url == server.Url("/plain.txt")) {
            EXPECT_EQ(content["text"], BodyServer::Japanese());
        } else if (url == server.Url("/bytes.bin")) {
            EXPECT_EQ(content["encoding"], "base64");
            EXPECT_EQ(content["text"], Base64Encoded(BodyServer::AllBytes()));
        } else if (url == socketUrl) {
            const json& messages = e["_webSocketMessages"];
            ASSERT_EQ(messages.size(), sent.size() + echoed.size());
            std::size_t sends = 0;
            for (const json& m : messages) {
                if (m["type"] == "send") {
                    EXPECT_EQ(m["opcode"], sent[sends].opcode);
                    if (sent[sends].opcode == 2) {
                        EXPECT_EQ(m["data"], Base64Encoded(sent[sends].data));
                    }
                    ++sends;
                } else {
                    EXPECT_EQ(m["type"], "receive");
                }
            }
        } else {
            continue;
        }
        checked.insert(url);
    }
    EXPECT_EQ(checked.size(), 4u);
}

}  // namespace
