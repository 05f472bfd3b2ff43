// A request's body as the protocol gives it: base64 entries, decoded and joined, checked against
// Qt's own base64 reader (also for a body of megabytes, which is decoded without copies).

#include "chromium/protocol_values.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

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

// A body too large for its event comes in a Network.getRequestPostData answer, as text or as
// base64; it is read where the parsed message keeps it (a QString copy was 300 MB for 150 MB), and
// gives the same bytes as the text's UTF-8 or Qt's base64 decoding.
TEST(PostDataOfReply, TextAndBase64AnswersGiveTheBodyAsQtReadsIt) {
    std::string big;
    for (std::size_t i = 0; big.size() < (3u << 20); ++i) big += "%E3%81%82&x=1+"[i % 14];
    const std::vector<std::string> texts = {
        "", "a=1&b=%E3%81%82", "YW\u00e9Jj", "\u3042\u00e9\n", "YQ==", "YW*Jj", big};
    for (const std::string& text : texts) {
        for (bool base64 : {false, true}) {
            const QByteArray message =
                QByteArray::fromStdString(R"({"postData":")" + text + R"(","base64Encoded":)" +
                                          (base64 ? "true" : "false") + "}");
            const QJsonObject reply = QJsonDocument::fromJson(message).object();
            ASSERT_FALSE(reply.isEmpty()) << text.substr(0, 40);
            const QString parsed = reply.value(S("postData")).toString();
            const std::string expected = base64 ? QtDecoded(parsed) : parsed.toUtf8().toStdString();
            EXPECT_TRUE(PostDataOfReply(reply) == expected) << text.substr(0, 40) << " " << base64;
        }
    }
    EXPECT_EQ(PostDataOfReply(QJsonObject()), std::string());
}

// As the connection gives it: parsed from the message's text, where the parser keeps the strings
// as ASCII (the body is read from that storage). Lengths across every size of length that the
// reading takes, text that is no base64 and entries after a long one.
TEST(RequestBody, EntriesParsedFromTheMessageText) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::string> texts = {"YW\\u00e9Jj", "YW\xE6\x97\xA5Jj", "YW\\nJj", "YQ=\\\"="};
    for (std::size_t n : {0u, 1u, 23u, 24u, 255u, 256u, 65535u, 65536u, 300001u}) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += alphabet[(i * 7 + i / 64) % 64];
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const QByteArray message =
            QByteArray::fromStdString(R"({"hasPostData":true,"postDataEntries":[{"bytes":")" +
                                      text + R"("},{"bytes":"YmM="}]})");
        const QJsonObject request = QJsonDocument::fromJson(message).object();
        ASSERT_FALSE(request.isEmpty()) << text.substr(0, 40);
        const QString parsed = request.value(S("postDataEntries"))
                                   .toArray()[0]
                                   .toObject()
                                   .value(S("bytes"))
                                   .toString();
        EXPECT_TRUE(RequestBody(request) == QtDecoded(parsed) + "bc") << text.substr(0, 40);
    }
}

namespace {

// Page.frameNavigated as Chromium sends it: a subframe with a fragment, a top frame without a
// parent, a page shown again from the back/forward cache.
TEST(ParseFrameNavigated, TheFrameItsDocumentAndWhetherItCameBackFromTheCache) {
    const struct {
        const char* what;
        const char* message;
        FrameNavigated expected;
    } cases[] = {
        {"subframe",
         R"({"frame":{"id":"F1","parentId":"TOP","loaderId":"L1","name":"left",
             "url":"http://a/l.html","urlFragment":"#x","securityOrigin":"http://a"},
             "type":"Navigation"})",
         {S("F1"), S("TOP"), S("left"), S("http://a/l.html#x"), S("L1"), false}},
        {"top frame",
         R"({"frame":{"id":"TOP","loaderId":"L0","url":"http://a/"},"type":"Navigation"})",
         {S("TOP"), QString(), QString(), S("http://a/"), S("L0"), false}},
        {"restored",
         R"({"frame":{"id":"TOP","loaderId":"L9","url":"http://a/back.html"},
             "type":"BackForwardCacheRestore"})",
         {S("TOP"), QString(), QString(), S("http://a/back.html"), S("L9"), true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameNavigated n =
            ParseFrameNavigated(QJsonDocument::fromJson(QByteArray(c.message)).object());
        EXPECT_EQ(n.frameId, c.expected.frameId);
        EXPECT_EQ(n.parentId, c.expected.parentId);
        EXPECT_EQ(n.name, c.expected.name);
        EXPECT_EQ(n.url, c.expected.url);
        EXPECT_EQ(n.loaderId, c.expected.loaderId);
        EXPECT_EQ(n.restored, c.expected.restored);
    }
}

}  // namespace
