// A request's body as the protocol gives it: base64 entries, decoded and joined, checked against
// Qt's own base64 reader (also for a body of megabytes, which is decoded without copies).

#include "chromium/protocol_values.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Builds the smallest request object that RequestBody can read. Without entries the
// postDataEntries key is left out altogether, not set to an empty array, and a false hasPostData
// leaves out its key too. So Request({}) is a request that says it has a body but does not carry
// it.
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

// The reference result for the base64 tests. toLatin1 turns a character beyond Latin-1 into '?',
// which is not in the base64 alphabet, and fromBase64 with its default options skips such
// characters instead of failing.
std::string QtDecoded(const QString& base64) {
    QByteArray b = QByteArray::fromBase64(base64.toLatin1());
    // The size is passed because a decoded body may hold zero bytes: "/+8A" gives FF EF 00, and a
    // string built from the pointer alone would stop before the last byte.
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace

TEST(RequestBody, EntriesAreDecodedAndJoinedAsQtReadsThem) {
    // No body and a body that is not at hand are different answers: without the flag the result is
    // nullopt, with the flag alone it is an empty string.
    EXPECT_EQ(RequestBody(Request({}, false)), std::nullopt);
    EXPECT_EQ(RequestBody(Request({})), std::string());  // too large to come with the event
    const QString cases[] = {
        S(""),     S("YQ=="),   S("YWI="),  S("YWJj"),     S("d29yZD0lQzYlRkM="),
        S("/+8A"), S("YW\nJj"), S("YW*Jj"), S("YQ==YWJj"),  // a stray byte, data after '='
    };
    // The expected bytes come from Qt and are not written out, since the odd inputs have no
    // obvious answer. "YW\nJj" and "YW*Jj" both give "abc", because the stray character is
    // skipped.
    for (const QString& c : cases)
        EXPECT_EQ(RequestBody(Request({c})), QtDecoded(c)) << c.toStdString();
    // Each entry is decoded by itself and then the bytes are joined: "YQ==" is "a" and "YmM=" is
    // "bc". Joining the base64 text first would carry the spare bits of the first entry into the
    // second and shift its bytes.
    EXPECT_EQ(RequestBody(Request({S("YQ=="), S("YmM=")})), "abc");

    std::string big;
    // 131 is odd, so each run of 256 bytes holds every byte value once, zero and those above 127
    // included. The product stays near 412 million at 3 MB, within an int; a much larger body
    // would need a wider type for i.
    for (int i = 0; big.size() < (3u << 20); ++i) big += static_cast<char>(i * 131 % 256);
    const QString encoded =
        QString::fromLatin1(QByteArray(big.data(), static_cast<qsizetype>(big.size())).toBase64());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data, as
    // EXPECT_EQ would.
    EXPECT_TRUE(RequestBody(Request({encoded})) == big);
}

// A body too large for its event comes in a Network.getRequestPostData answer, as text or as
// base64; it is read where the parsed message keeps it (a QString copy was 300 MB for 150 MB), and
// gives the same bytes as the text's UTF-8 or Qt's base64 decoding.
TEST(PostDataOfReply, TextAndBase64AnswersGiveTheBodyAsQtReadsIt) {
    std::string big;
    // The pattern is 14 characters long, so the index never reaches the literal's terminating
    // zero. It mixes base64 letters with '%', '&' and '=', so the same text also exercises the
    // skipping of strays when it is read as base64.
    for (std::size_t i = 0; big.size() < (3u << 20); ++i) big += "%E3%81%82&x=1+"[i % 14];
    // These are pasted into the JSON as they stand, so none may contain a quote or a backslash.
    // They cover plain ASCII, a character within Latin-1, one beyond it, and a raw line break.
    const std::vector<std::string> texts = {
        "", "a=1&b=%E3%81%82", "YW\u00e9Jj", "\u3042\u00e9\n", "YQ==", "YW*Jj", big};
    for (const std::string& text : texts) {
        // Each text is read both ways, whatever it looks like: "YQ==" stays those four characters
        // as text and becomes "a" as base64.
        for (bool base64 : {false, true}) {
            const QByteArray message =
                QByteArray::fromStdString(R"({"postData":")" + text + R"(","base64Encoded":)" +
                                          (base64 ? "true" : "false") + "}");
            const QJsonObject reply = QJsonDocument::fromJson(message).object();
            // A message that fails to parse gives an empty object. Both sides of the comparison
            // below would then be empty and agree, so the test has to stop here.
            ASSERT_FALSE(reply.isEmpty()) << text.substr(0, 40);
            // The expectation starts from the string Qt parsed, not from the source text, so only
            // the reading of the body is compared and not the JSON parsing.
            const QString parsed = reply.value(S("postData")).toString();
            const std::string expected = base64 ? QtDecoded(parsed) : parsed.toUtf8().toStdString();
            EXPECT_TRUE(PostDataOfReply(reply) == expected) << text.substr(0, 40) << " " << base64;
        }
    }
    // An answer without postData gives an empty body, not an error.
    EXPECT_EQ(PostDataOfReply(QJsonObject()), std::string());
}

// As the connection gives it: parsed from the message's text, where the parser keeps the strings
// as ASCII (the body is read from that storage). Lengths across every size of length that the
// reading takes, text that is no base64 and entries after a long one.
TEST(RequestBody, EntriesParsedFromTheMessageText) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // These are JSON source, not final text: the first, third and fourth hold escapes that the
    // parser resolves to an accented letter, a line break and a quote. The second holds one
    // character as three raw UTF-8 bytes.
    std::vector<std::string> texts = {"YW\\u00e9Jj", "YW\xE6\x97\xA5Jj", "YW\\nJj", "YQ=\\\"="};
    // 255 and 65535 are the last lengths that fit in one and in two bytes, and each is followed by
    // the next length up. Several are not multiples of four, so decoding also meets an incomplete
    // last group: a single character is only 6 bits and yields no byte.
    for (std::size_t n : {0u, 1u, 23u, 24u, 255u, 256u, 65535u, 65536u, 300001u}) {
        std::string text;
        // The step of 7 visits all 64 letters in each run of 64, and i / 64 moves each run on by
        // one: index 0 gives 'A', index 64 gives 'B'. Neighbouring runs therefore differ, and a
        // piece read from the wrong run shows up.
        for (std::size_t i = 0; i < n; ++i) text += alphabet[(i * 7 + i / 64) % 64];
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        // The short second entry shows whether reading the first one ended at the right place: a
        // wrong length would damage or lose its "bc".
        const QByteArray message =
            QByteArray::fromStdString(R"({"hasPostData":true,"postDataEntries":[{"bytes":")" +
                                      text + R"("},{"bytes":"YmM="}]})");
        const QJsonObject request = QJsonDocument::fromJson(message).object();
        ASSERT_FALSE(request.isEmpty()) << text.substr(0, 40);
        // The first entry is fetched through Qt's ordinary JSON calls, which gives a reading
        // independent of the one RequestBody makes.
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
    // The expected values are listed in the field order of FrameNavigated, so a field added in the
    // middle shifts them. In the subframe case the expected address is url and urlFragment joined,
    // "l.html" and "#x".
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
        // A null QString equals an empty one, so this accepts either for a top frame, whose
        // message has no parentId.
        EXPECT_EQ(n.parentId, c.expected.parentId);
        EXPECT_EQ(n.name, c.expected.name);
        EXPECT_EQ(n.url, c.expected.url);
        EXPECT_EQ(n.loaderId, c.expected.loaderId);
        // Follows the event's type: true for "BackForwardCacheRestore", false for "Navigation".
        EXPECT_EQ(n.restored, c.expected.restored);
    }
}

}  // namespace

namespace {

// Turns a message literal into the object the parsers take. It uses EXPECT because the ASSERT
// macros need a function returning void; after a malformed literal the test is marked failed but
// goes on with an empty object.
QJsonObject Params(const char* message) {
    QJsonParseError error{};
    const QJsonObject o = QJsonDocument::fromJson(QByteArray(message), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << message;
    return o;
}

// Fetch.requestPaused at its two stages: a document request as it leaves (with a body that came
// with it), the restart of a redirected one, and one held at its response, headers in order.
TEST(ParseRequestPaused, TheRequestAndAtTheResponseStageItsStatusAndHeaders) {
    // In the string columns "" stands for a key that the message leaves out, such as networkId in
    // the last case. Status and error reason are optional, so that absence differs from a value.
    const struct {
        const char* what;
        const char* message;
        const char* requestId;
        const char* networkId;
        const char* frameId;
        const char* resourceType;
        const char* redirected;
        const char* url;
        const char* method;
        bool hasPostData, hasPostDataEntries, atResponse;
        std::optional<std::int32_t> status;
        std::optional<std::string> errorReason;
        std::vector<std::pair<std::string, std::string>> headers;
    } cases[] = {
        {"request stage",
         R"({"requestId":"interception-job-1.0","networkId":"L1","frameId":"TOP",
             "resourceType":"Document","request":{"url":"http://a/f","urlFragment":"#x",
             "method":"POST","headers":{"Content-Type":"text/plain"},"hasPostData":true,
             "postDataEntries":[{"bytes":"YQ=="}]}})",
         "interception-job-1.0",
         "L1",
         "TOP",
         "Document",
         "",
         "http://a/f#x",
         "POST",
         true,
         true,
         false,
         std::nullopt,
         std::nullopt,
         {}},
        {"restart after a redirect",
         R"({"requestId":"interception-job-2.0","networkId":"L2","frameId":"F1",
             "resourceType":"Document","redirectedRequestId":"interception-job-1.0",
             "request":{"url":"http://a/next","method":"GET","headers":{}}})",
         "interception-job-2.0",
         "L2",
         "F1",
         "Document",
         "interception-job-1.0",
         "http://a/next",
         "GET",
         false,
         false,
         false,
         std::nullopt,
         std::nullopt,
         {}},
        {"response stage",
         R"({"requestId":"interception-job-3.0","networkId":"L3","frameId":"TOP",
             "resourceType":"Document","request":{"url":"http://a/","method":"GET","headers":{}},
             "responseStatusCode":302,"responseStatusText":"Found",
             "responseHeaders":[{"name":"Set-Cookie","value":"a=1"},
                                {"name":"Location","value":"/x"},
                                {"name":"Set-Cookie","value":"b=2"}]})",
         "interception-job-3.0",
         "L3",
         "TOP",
         "Document",
         "",
         "http://a/",
         "GET",
         false,
         false,
         true,
         302,
         std::nullopt,
         {{"Set-Cookie", "a=1"}, {"Location", "/x"}, {"Set-Cookie", "b=2"}}},
        {"response stage, failed",
         R"({"requestId":"interception-job-4.0","frameId":"TOP","resourceType":"Image",
             "request":{"url":"http://a/i.png","method":"GET","headers":{}},
             "responseErrorReason":"ConnectionRefused"})",
         "interception-job-4.0",
         "",
         "TOP",
         "Image",
         "",
         "http://a/i.png",
         "GET",
         false,
         false,
         true,
         std::nullopt,
         "ConnectionRefused",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RequestPaused p = ParseRequestPaused(Params(c.message));
        EXPECT_EQ(p.requestId, S(c.requestId));
        EXPECT_EQ(p.networkId, S(c.networkId));
        EXPECT_EQ(p.frameId, S(c.frameId));
        EXPECT_EQ(p.resourceType, S(c.resourceType));
        EXPECT_EQ(p.redirectedRequestId, S(c.redirected));
        EXPECT_EQ(p.request.url, c.url);
        EXPECT_EQ(p.request.method, c.method);
        EXPECT_EQ(p.request.hasPostData, c.hasPostData);
        EXPECT_EQ(p.request.hasPostDataEntries, c.hasPostDataEntries);
        // Either response field is enough: the third case has a status code, the fourth only an
        // error reason, and both count as held at the response.
        EXPECT_EQ(p.AtResponse(), c.atResponse);
        EXPECT_EQ(p.responseStatusCode, c.status);
        EXPECT_EQ(p.responseErrorReason, c.errorReason);
        // Compared as a list of pairs, so order and repeats matter: both Set-Cookie headers must
        // survive with Location between them. A map keyed by name would lose one.
        EXPECT_EQ(p.responseHeaders, c.headers);
    }
    // The body is read from the request as it came.
    EXPECT_EQ(RequestBody(ParseRequestPaused(Params(cases[0].message)).request.object), "a");
}

// The Network events that the request gate reads, as Chromium sends them.
TEST(ParseNetworkEvents, EachEventsFieldsAndWhatIsMissingFromIt) {
    const RequestWillBeSent hop = ParseRequestWillBeSent(Params(
        R"({"requestId":"L1","loaderId":"L1","frameId":"TOP","type":"Document","timestamp":12.5,
            "request":{"url":"http://a/b","method":"GET","headers":{"Accept":"*/*"}},
            "redirectResponse":{"status":302}})"));
    EXPECT_EQ(hop.requestId, S("L1"));
    EXPECT_EQ(hop.loaderId, S("L1"));
    EXPECT_EQ(hop.frameId, S("TOP"));
    EXPECT_EQ(hop.type, S("Document"));
    EXPECT_EQ(hop.request.url, "http://a/b");
    EXPECT_EQ(hop.request.headers.value(S("Accept")).toString(), S("*/*"));
    // The presence of redirectResponse is what marks the request as a redirect's next hop; the
    // plain request below has none.
    EXPECT_TRUE(hop.redirect);
    // 12.5 is exact in binary, so comparing doubles for equality holds here.
    EXPECT_EQ(hop.timestamp, 12.5);
    const RequestWillBeSent plain = ParseRequestWillBeSent(
        Params(R"({"requestId":"7","type":"Image","request":{"url":"http://a/i"}})"));
    EXPECT_FALSE(plain.redirect);
    EXPECT_EQ(plain.timestamp, std::nullopt) << "the time it came stands in";

    // The Cookie header comes back whole and unsplit, found here under its lower-case name. A
    // message without it gives an empty string.
    const struct {
        const char* message;
        std::string cookie;
    } infos[] = {
        {R"({"requestId":"L1","headers":{"cookie":"a=1; b=2","Host":"a"}})", "a=1; b=2"},
        {R"({"requestId":"L1","headers":{"Host":"a"}})", ""},
    };
    for (const auto& c : infos) {
        const RequestExtraInfo info = ParseRequestExtraInfo(Params(c.message));
        EXPECT_EQ(info.requestId, S("L1"));
        EXPECT_EQ(info.cookie, c.cookie) << c.message;
    }

    // The two messages differ only in fromDiskCache, so that flag alone must account for the
    // change in notSent.
    const struct {
        const char* message;
        bool notSent;
    } responses[] = {
        {R"({"requestId":"L1","loaderId":"L1","type":"Document","response":{"status":404,
             "statusText":"Not Found","mimeType":"text/html","securityState":"secure",
             "securityDetails":{"protocol":"TLS 1.3","cipher":"AES_128_GCM"},
             "headers":{"last-modified":"Mon, 04 Jan 2027 10:00:00 GMT"}}})",
         false},
        {R"({"requestId":"L1","loaderId":"L1","type":"Document","response":{"status":404,
             "statusText":"Not Found","mimeType":"text/html","securityState":"secure",
             "securityDetails":{"protocol":"TLS 1.3","cipher":"AES_128_GCM"},
             "headers":{"last-modified":"Mon, 04 Jan 2027 10:00:00 GMT"},"fromDiskCache":true}})",
         true},
    };
    for (const auto& c : responses) {
        const ResponseReceived r = ParseResponseReceived(Params(c.message));
        EXPECT_EQ(r.requestId, S("L1"));
        EXPECT_EQ(r.loaderId, S("L1"));
        EXPECT_EQ(r.type, S("Document"));
        EXPECT_EQ(r.response.status, 404);
        EXPECT_EQ(r.response.statusText, "Not Found");
        EXPECT_EQ(r.response.mimeType, "text/html");
        // Put together from three fields: securityState, then the protocol and the cipher out of
        // securityDetails.
        EXPECT_EQ(r.response.security, "secure: TLS 1.3, AES_128_GCM");
        EXPECT_EQ(r.response.lastModified, "Mon, 04 Jan 2027 10:00:00 GMT");
        EXPECT_EQ(r.notSent, c.notSent);
    }
    // A missing header is nullopt and not an empty string, and an empty response object is still
    // parsed.
    EXPECT_EQ(ParseResponseReceived(Params(R"({"response":{}})")).response.lastModified,
              std::nullopt);

    // The parameters do not name their event, so the caller's second argument says whether loading
    // failed; one parser serves both endings.
    const LoadingEnded failed = ParseLoadingEnded(
        Params(R"({"requestId":"L1","errorText":"net::ERR_ABORTED","canceled":true})"), true);
    EXPECT_EQ(failed.requestId, S("L1"));
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.errorText, S("net::ERR_ABORTED"));
    EXPECT_TRUE(failed.canceled);
    const LoadingEnded finished =
        ParseLoadingEnded(Params(R"({"requestId":"L1","encodedDataLength":10})"), false);
    EXPECT_FALSE(finished.failed);
    // The finished message has no canceled key, which reads as false.
    EXPECT_FALSE(finished.canceled);

    // A count beyond 32 bits stays whole.
    const DataReceived data =
        ParseDataReceived(Params(R"({"requestId":"L1","dataLength":5000000000})"));
    EXPECT_EQ(data.requestId, S("L1"));
    // Cut to 32 bits, this count would come out as 705032704.
    EXPECT_EQ(data.dataLength, 5000000000);
}

// The Runtime events that the page listener reads: our binding's call, a context of our world
// and of the page's own.
TEST(ParseRuntimeEvents, BindingCallsAndContextsWithTheirFrames) {
    // The payload is JSON inside a JSON string. Parsing the message removes one level of escaping
    // and leaves the inner object as text for the receiver to parse.
    const BindingCalled call = ParseBindingCalled(Params(
        R"({"name":"__quorvixEvent","payload":"{\"kind\":\"title\"}","executionContextId":7})"));
    EXPECT_EQ(call.name, S("__quorvixEvent"));
    EXPECT_EQ(call.payload, S(R"({"kind":"title"})"));
    EXPECT_EQ(call.executionContextId, 7);

    // The frame's id is nested in auxData, not beside the context's own id. The worker context has
    // no auxData, and its frame id is expected to be empty.
    const struct {
        const char* message;
        int id;
        const char* name;
        const char* frameId;
    } contexts[] = {
        {R"({"context":{"id":3,"origin":"http://a","name":"quorvix",
             "auxData":{"isDefault":false,"type":"isolated","frameId":"F1"}}})",
         3, "quorvix", "F1"},
        {R"({"context":{"id":1,"origin":"http://a","name":"",
             "auxData":{"isDefault":true,"type":"default","frameId":"TOP"}}})",
         1, "", "TOP"},
        {R"({"context":{"id":9,"name":"worker"}})", 9, "worker", ""},
    };
    for (const auto& c : contexts) {
        const ContextCreated context = ParseContextCreated(Params(c.message));
        EXPECT_EQ(context.id, c.id) << c.message;
        EXPECT_EQ(context.name, S(c.name)) << c.message;
        EXPECT_EQ(context.frameId, S(c.frameId)) << c.message;
    }
}

}  // namespace
