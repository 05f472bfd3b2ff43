// A request's body as the protocol gives it: base64 entries, decoded and joined, checked against
// Qt's own base64 reader (also for a body of megabytes, which is decoded without copies).

#include "chromium/protocol_values.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

QJsonObject Request(const std::vector<QString>& entries, bool hasPostData = true) {
    QJsonObject request{{S("url"), S("http://a/")}};
    if (hasPostData) request.insert(S("hasPostData"), true);
    if (!entries.empty()) {
        QJsonArray array;
        for (const QString& e : entries) array.append(QJsonObject{{S("bytes"), e}});
        request.insert(S("postDataEntries"), array);
    }
    return request;
}

std::string QtDecoded(const QString& base64) {
    QByteArray b = QByteArray::fromBase64(base64.toLatin1());
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace

TEST(RequestBody, EntriesAreDecodedAndJoinedAsQtReadsThem) {
    EXPECT_EQ(RequestBody(Request({}, false)), std::nullopt);
    EXPECT_EQ(RequestBody(Request({})), std::string());  // too large to come with the event
    const QString cases[] = {
        S(""),     S("YQ=="),   S("YWI="),  S("YWJj"),     S("d29yZD0lQzYlRkM="),
        S("/+8A"), S("YW\nJj"), S("YW*Jj"), S("YQ==YWJj"),  // a stray byte, data after '='
    };
    for (const QString& c : cases)
        EXPECT_EQ(RequestBody(Request({c})), QtDecoded(c)) << c.toStdString();
    EXPECT_EQ(RequestBody(Request({S("YQ=="), S("YmM=")})), "abc");

    std::string big;
    for (int i = 0; big.size() < (3u << 20); ++i) big += static_cast<char>(i * 131 % 256);
    const QString encoded =
        QString::fromLatin1(QByteArray(big.data(), static_cast<qsizetype>(big.size())).toBase64());
    EXPECT_TRUE(RequestBody(Request({encoded})) == big);
}
