// The pipe's rules, against a stand-in peer: a synchronous call returns its answer and delivers
// nothing meanwhile; what arrived meanwhile comes afterwards from the event loop, in arrival
// order; messages split across reads are put together; the peer's end fails what waits and is
// reported once.

#include "chromium/devtools_connection.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

void PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(DevToolsConnection, SyncCallDeliversNothingAndLeavesTheRestInOrder) {
    DevToolsConnection c;
    std::string error;
    ASSERT_TRUE(c.Start({FAKE_PEER}, &error)) << error;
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

}  // namespace
