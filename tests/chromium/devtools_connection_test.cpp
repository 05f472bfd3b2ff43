// The pipe's rules, against a stand-in peer: a synchronous call returns its answer and delivers
// nothing meanwhile; what arrived meanwhile comes afterwards from the event loop, in arrival
// order; messages split across reads are put together, also messages of megabytes that share
// their reads with the next; the peer's end fails what waits and is reported once. The same rules
// hold over a browser's WebSocket (the same peer behind one), whose address that answers nothing
// fails within its time.

#include "chromium/devtools_connection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <ostream>

namespace {

enum class Transport { Pipe, WebSocket };
void PrintTo(Transport transport, std::ostream* out) {
    *out << (transport == Transport::Pipe ? "the pipe" : "a WebSocket");
}

// A connection to the stand-in peer over the pipe or over a WebSocket.
class DevToolsTransport : public ::testing::TestWithParam<Transport> {
protected:
    void TearDown() override {
        if (peer_.state() != QProcess::NotRunning) {
            peer_.kill();
            peer_.waitForFinished(5000);
        }
    }
    bool Open(DevToolsConnection& c, std::string* error) {
        if (GetParam() == Transport::Pipe) return c.Start({FAKE_PEER}, error);
        peer_.start(QStringLiteral(FAKE_WS_PEER), {});
        if (!peer_.waitForReadyRead(10000)) return false;
        const QByteArray port = peer_.readLine().trimmed();
        return c.Connect("ws://127.0.0.1:" + port.toStdString() + "/devtools/browser/peer", 5000,
                         error);
    }
    QProcess peer_;
};

void PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST_P(DevToolsTransport, SyncCallDeliversNothingAndLeavesTheRestInOrder) {
    DevToolsConnection c;
    std::string error;
    ASSERT_TRUE(Open(c, &error)) << error;
    std::vector<std::string> seen;
    c.onEvent = [&](const QString& method, const QJsonObject& params, const QString&) {
        seen.push_back(method.toStdString() + " " +
                       std::to_string(params.value(QStringLiteral("id")).toInt()));
    };
    // An answer handler queued before the synchronous call.
    c.Send(QStringLiteral("A.first"), {}, {}, [&](const DevToolsConnection::Reply& r) {
        seen.push_back("reply " + r.result.value(QStringLiteral("echo")).toString().toStdString());
    });
    auto r = c.Call(QStringLiteral("B.second"), {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value(QStringLiteral("echo")).toString(), QStringLiteral("B.second"));
    EXPECT_TRUE(seen.empty()) << "nothing is delivered inside the call";
    PumpUntil([&] { return seen.size() >= 3; });
    EXPECT_EQ(seen, (std::vector<std::string>{"Peer.before 1", "reply A.first", "Peer.before 2"}));

    // The peer goes: what waits fails, the end is reported once, calls fail at once.
    int closed = 0;
    std::optional<QString> lateError;
    c.onClosed = [&] { ++closed; };
    c.Send(QStringLiteral("Peer.quit"), {}, {},
           [&](const DevToolsConnection::Reply& reply) { lateError = reply.error; });
    PumpUntil([&] { return closed > 0; });
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(lateError.has_value());
    EXPECT_FALSE(c.IsOpen());
    EXPECT_FALSE(c.Call(QStringLiteral("C.third"), {}, {}, 100, &error));
    std::optional<QString> afterError;
    c.Send(QStringLiteral("D.fourth"), {}, {},
           [&](const DevToolsConnection::Reply& reply) { afterError = reply.error; });
    EXPECT_FALSE(afterError) << "never answered from inside the caller";
    PumpUntil([&] { return afterError.has_value(); });
    EXPECT_TRUE(afterError.has_value());
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(closed, 1);
}

// A message of megabytes comes in many reads and shares the last of them with the next message;
// each arrives whole and in order, also when the buffer grown for the first is used again, and
// by many small messages that arrive a byte at a time (so that most reads end inside one).
TEST_P(DevToolsTransport, MessagesOfMegabytesArriveWholeAndInOrder) {
    DevToolsConnection c;
    std::string error;
    ASSERT_TRUE(Open(c, &error)) << error;
    std::vector<std::string> seen;
    std::vector<std::size_t> wrong;  // the sizes of texts that did not arrive as sent
    c.onEvent = [&](const QString& method, const QJsonObject& params, const QString&) {
        seen.push_back(method.toStdString());
        if (method != QStringLiteral("Peer.large")) return;
        const QString text = params.value(QStringLiteral("text")).toString();
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != QLatin1Char(static_cast<char>('a' + i % 26))) {
                wrong.push_back(static_cast<std::size_t>(text.size()));
                break;
            }
        }
        seen.back() += " " + std::to_string(text.size());
    };
    int replies = 0;
    for (const int size : {3 << 20, 65535, 5 << 20}) {
        c.Send(QStringLiteral("Peer.large"), {{QStringLiteral("size"), size}}, {},
               [&](const DevToolsConnection::Reply& r) {
                   seen.push_back("reply " +
                                  r.result.value(QStringLiteral("echo")).toString().toStdString());
                   ++replies;
               });
    }
    PumpUntil([&] { return replies == 3; }, 20000);
    EXPECT_TRUE(wrong.empty());
    std::vector<std::string> expected;
    for (const char* size : {"3145728", "65535", "5242880"}) {
        expected.insert(expected.end(), {"Peer.before", std::string("Peer.large ") + size,
                                         "Peer.after", "reply Peer.large"});
    }
    EXPECT_EQ(seen, expected);

    seen.clear();
    replies = 0;
    for (int i = 0; i < 300; ++i) {
        c.Send(QStringLiteral("Peer.small"), {}, {}, [&](const DevToolsConnection::Reply& r) {
            if (r.result.value(QStringLiteral("echo")).toString() == QStringLiteral("Peer.small"))
                ++replies;
        });
    }
    PumpUntil([&] { return replies == 300; }, 20000);
    EXPECT_EQ(replies, 300);
    EXPECT_EQ(seen, std::vector<std::string>(300, "Peer.before"));
}

INSTANTIATE_TEST_SUITE_P(PipeAndWebSocket, DevToolsTransport,
                         ::testing::Values(Transport::Pipe, Transport::WebSocket),
                         [](const ::testing::TestParamInfo<Transport>& param) {
                             return param.param == Transport::Pipe ? "Pipe" : "WebSocket";
                         });

// An address where nothing answers fails with its reason, within the time given: a refused
// port, a server that takes the connection and never answers, an address of no such kind.
TEST(DevToolsConnection, AnAddressThatAnswersNothingFailsWithinItsTime) {
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string silentPort = std::to_string(ntohs(address.sin_port));
    // A port that was free a moment ago: nothing listens there.
    const int gone = socket(AF_INET, SOCK_STREAM, 0);
    address.sin_port = 0;
    ASSERT_EQ(bind(gone, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(gone, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string refusedPort = std::to_string(ntohs(address.sin_port));
    close(gone);
    for (const std::string& url :
         {"ws://127.0.0.1:" + refusedPort + "/devtools/browser/x",
          "http://127.0.0.1:" + refusedPort, "ws://127.0.0.1:" + silentPort + "/devtools/browser/x",
          "http://127.0.0.1:" + silentPort, std::string("ftp://127.0.0.1:1")}) {
        SCOPED_TRACE(url);
        DevToolsConnection c;
        std::string error;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(c.Connect(url, 400, &error));
        EXPECT_LT(t.elapsed(), 400 + 1500);
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(c.IsOpen());
        EXPECT_FALSE(c.Call(QStringLiteral("A.any"), {}, {}, 100));
    }
    close(silent);
}

// A 50 MB POST's event held its body twice, as text and as base64 entries, and both were parsed
// beside the message's own text. The text is taken out of a message that also has the entries,
// and nothing else: a name in a string, escaped quotes in the text, a reply that has only the text.
TEST(DropRequestPostDataText, TakesOutTheBodyTextOfAnEventThatHasTheEntries) {
    const struct {
        const char* name;
        std::string message;
        std::string after;  // the message as parsed then; empty: unchanged
    } cases[] = {
        {"an event with both",
         R"({"method":"Fetch.requestPaused","params":{"request":{"url":"u","postData":"a=%E3%81","hasPostData":true,"postDataEntries":[{"bytes":"YT0="}]}}})",
         R"({"method":"Fetch.requestPaused","params":{"request":{"url":"u","postData":"","hasPostData":true,"postDataEntries":[{"bytes":"YT0="}]}}})"},
        {"escaped quotes and backslashes in the text",
         R"({"request":{"postData":"x\"y\\\\","postDataEntries":[]}})",
         R"({"request":{"postData":"","postDataEntries":[]}})"},
        {"the name inside a string first",
         R"({"url":"\"postData\":\"no","request":{"postData":"yes","postDataEntries":[]}})",
         R"({"url":"\"postData\":\"no","request":{"postData":"","postDataEntries":[]}})"},
        {"a reply with the text only", R"({"id":3,"result":{"postData":"a=1"}})", ""},
        {"a name after an escaped backslash", R"({"k":"\\","postData":"t","postDataEntries":[]})",
         R"({"k":"\\","postData":"","postDataEntries":[]})"},
        {"an empty text", R"({"postData":"","postDataEntries":[]})", ""},
        {"a text not ended", R"({"postDataEntries":[],"postData":"abc)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.message;
        const qsizetype from =
            DropRequestPostDataText(bytes.data(), static_cast<qsizetype>(bytes.size()));
        EXPECT_EQ(bytes.substr(static_cast<std::size_t>(from)),
                  c.after.empty() ? c.message : c.after);
    }
}

}  // namespace
