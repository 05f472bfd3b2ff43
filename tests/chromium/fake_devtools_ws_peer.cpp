// The stand-in peer of fake_devtools_peer.cpp behind a DevTools WebSocket, as a browser that runs
// elsewhere serves it: listens on 127.0.0.1 at a free port (printed on standard output), and
// answers each command as that peer does: an event "Peer.before" (params: the command's id), then
// the reply {"id":N,"result":{"echo":<method>}}; "Peer.large" (params: size) sends before its
// reply an event of that many letters and an event "Peer.after"; "Peer.quit" closes the
// WebSocket without an answer. Every message is a WebSocket message of its own.
#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>
#include <QWebSocketServer>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QWebSocketServer server(QStringLiteral("peer"), QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress::LocalHost, 0)) return 1;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&server] {
        QWebSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(
            socket, &QWebSocket::textMessageReceived, socket, [socket](const QString& text) {
                const QJsonObject msg = QJsonDocument::fromJson(text.toUtf8()).object();
                const int id = msg.value(QStringLiteral("id")).toInt();
                const QString method = msg.value(QStringLiteral("method")).toString();
                if (method == QStringLiteral("Peer.quit")) {
                    socket->close();
                    return;
                }
                auto send = [socket](const QJsonObject& out) {
                    socket->sendTextMessage(
                        QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)));
                };
                send({{QStringLiteral("method"), QStringLiteral("Peer.before")},
                      {QStringLiteral("params"), QJsonObject{{QStringLiteral("id"), id}}}});
                if (method == QStringLiteral("Peer.large")) {
                    const int size = msg.value(QStringLiteral("params"))
                                         .toObject()
                                         .value(QStringLiteral("size"))
                                         .toInt();
                    QString letters(size, QLatin1Char('a'));
                    for (int i = 0; i < size; ++i)
                        letters[i] = QLatin1Char(static_cast<char>('a' + i % 26));
                    send({{QStringLiteral("method"), QStringLiteral("Peer.large")},
                          {QStringLiteral("params"),
                           QJsonObject{{QStringLiteral("text"), letters}}}});
                    send({{QStringLiteral("method"), QStringLiteral("Peer.after")},
                          {QStringLiteral("params"), QJsonObject{{QStringLiteral("id"), id}}}});
                }
                send({{QStringLiteral("id"), id},
                      {QStringLiteral("result"), QJsonObject{{QStringLiteral("echo"), method}}}});
            });
    });
    std::printf("%d\n", server.serverPort());
    std::fflush(stdout);
    return app.exec();
}
