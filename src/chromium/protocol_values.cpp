#include "chromium/protocol_values.h"

#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QIODevice>
#include <QJsonArray>
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/har/base64.h"

// QJsonObject iterates sorted by key, so the lines come in name order, not in the order of the
// message.
std::string HeadersAsLines(const QJsonObject& headers) {
    std::string lines;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        lines += it.key().toStdString() + ": " + it.value().toString().toStdString() + "\r\n";
    }
    return lines;
}

std::vector<std::pair<std::string, std::string>> ParseHeaderLines(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t pos = 0;
    // With <= a text ending in a line feed gets one more, empty pass, which the colon test drops;
    // end + 1 then passes the size and stops the loop.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        // A line without a colon, or starting with one, is skipped. "X-A : 1" gives the pair "X-A"
        // and "1"; "X-A:" is kept with an empty value.
        if (colon != std::string::npos && colon > 0) {
            std::string name = line.substr(0, colon);
            std::string value = line.substr(colon + 1);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
            size_t v = value.find_first_not_of(" \t");
            value = v == std::string::npos ? std::string() : value.substr(v);
            if (!name.empty()) out.emplace_back(name, value);
        }
        pos = end + 1;
    }
    return out;
}

bool SameHeaderName(const QString& a, const std::string& b) {
    return a.compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// With details the result reads like "secure: TLS 1.3, AES_128_GCM, X25519"; without them it is
// the bare state.
std::string SecurityText(const QJsonObject& response) {
    std::string text = response.value(S("securityState")).toString().toStdString();
    QJsonObject details = response.value(S("securityDetails")).toObject();
    if (!details.isEmpty()) {
        text += ": " + details.value(S("protocol")).toString().toStdString() + ", " +
                details.value(S("cipher")).toString().toStdString();
        QString group = details.value(S("keyExchangeGroup")).toString();
        if (!group.isEmpty()) text += ", " + group.toStdString();
    }
    return text;
}

// The first match wins. An empty optional means that the header is absent, while an empty string
// means that it is there without text.
std::optional<std::string> HeaderValue(const QJsonObject& headers, const char* name) {
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return it.value().toString().toStdString();
    }
    return std::nullopt;
}

QString NameAttribute(const QJsonObject& described) {
    QJsonArray attrs = described.value(S("node")).toObject().value(S("attributes")).toArray();
    // The attributes are one flat list of names and values in turn: in ["id", "a", "name", "main"]
    // the match at 2 returns "main". The bound keeps i + 1 inside a list of odd length.
    for (qsizetype i = 0; i + 1 < attrs.size(); i += 2) {
        if (attrs[i].toString().compare(S("name"), Qt::CaseInsensitive) == 0)
            return attrs[i + 1].toString();
    }
    return {};
}

std::string RequestUrl(const QJsonObject& request) {
    return (request.value(S("url")).toString() + request.value(S("urlFragment")).toString())
        .toStdString();
}

namespace {

// Takes the CBOR encoding of one text string (its head, then its UTF-8 bytes; chunks of an
// indefinite-length string each with their own head) and hands the bytes to feed, piece by piece.
// Anything that is no text string is ignored.
template <class Feed>
class CborTextBytes final : public QIODevice {
public:
    explicit CborTextBytes(Feed feed) : feed_(std::move(feed)) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        std::string_view bytes(data, static_cast<std::size_t>(size));
        while (!bytes.empty() && !ignoring_) {
            if (remaining_ > 0) {  // the bytes of a string or chunk
                const std::size_t n = std::min<std::uint64_t>(remaining_, bytes.size());
                feed_(bytes.substr(0, n));
                bytes.remove_prefix(n);
                remaining_ -= n;
            } else if (headBytes_ > 0) {  // the length that follows a head, high byte first
                length_ = length_ << 8 | static_cast<unsigned char>(bytes[0]);
                bytes.remove_prefix(1);
                if (--headBytes_ == 0) remaining_ = std::exchange(length_, 0);
            } else {  // a head
                const auto head = static_cast<unsigned char>(bytes[0]);
                bytes.remove_prefix(1);
                const unsigned info = head & 0x1F;
                if (indefinite_ && head == 0xFF) {
                    ignoring_ = true;  // the end of the chunks: nothing more belongs to it
                } else if (head >> 5 != 3 || (info > 27 && !(info == 31 && !indefinite_))) {
                    ignoring_ = true;  // no text string
                } else if (info == 31) {
                    indefinite_ = true;
                } else if (info < 24) {
                    remaining_ = info;
                } else {
                    headBytes_ = 1u << (info - 24);
                }
            }
        }
        return size;
    }

private:
    Feed feed_;
    std::uint64_t remaining_ = 0;
    std::uint64_t length_ = 0;
    unsigned headBytes_ = 0;
    bool indefinite_ = false;
    bool ignoring_ = false;
};

// The bytes of a text string of a parsed message, piece by piece, without a copy of it.
template <class Feed>
void FeedCborText(const QCborValue& text, Feed feed) {
    CborTextBytes device(std::move(feed));
    QCborStreamWriter writer(&device);
    text.toCbor(writer);
}

}  // namespace

std::optional<std::string> RequestBody(const QJsonObject& request, std::size_t keepAtMost,
                                       std::uint64_t* leftOut) {
    if (!request.value(S("hasPostData")).toBool() && !request.contains(S("postDataEntries")))
        return std::nullopt;
    // Each entry's base64 text goes to the decoder as the CBOR writer reads it from the parsed
    // message (the same storage, shared), one byte a character: as a QString it would be a copy
    // twice its size, 134 MB for a 50 MB body.
    std::string bytes;
    std::uint64_t notKept = 0;
    const QCborArray entries =
        QCborArray::fromJsonArray(request.value(S("postDataEntries")).toArray());
    for (QCborValueConstRef entry : entries) {
        const QCborValue text = entry.toMap().value(QLatin1String("bytes"));
        if (!text.isString()) continue;
        Base64Decoder decoder(bytes, keepAtMost);
        FeedCborText(text, [&decoder](std::string_view piece) { decoder.Feed(piece); });
        notKept += decoder.LeftOut();
    }
    if (leftOut) *leftOut = notKept;
    return bytes;
}

std::string PostDataOfReply(const QJsonObject& result) {
    // Read where the parsed message keeps it, as RequestBody reads the entries: as a QString the
    // text of a 150 MB body would be 300 MB of UTF-16, and its UTF-8 form one more copy.
    const QCborMap reply = QCborMap::fromJsonObject(result);
    const QCborValue text = reply.value(QLatin1String("postData"));
    std::string bytes;
    if (!text.isString()) return bytes;
    if (reply.value(QLatin1String("base64Encoded")).toBool()) {
        Base64Decoder decoder(bytes);
        FeedCborText(text, [&decoder](std::string_view piece) { decoder.Feed(piece); });
    } else {
        FeedCborText(text, [&bytes](std::string_view piece) { bytes.append(piece); });
    }
    return bytes;
}

bool BodyEntriesLeaveOut(const QJsonObject& request) {
    for (const QJsonValue& entry : request.value(S("postDataEntries")).toArray())
        if (!entry.toObject().contains(S("bytes"))) return true;
    return false;
}

FrameNavigated ParseFrameNavigated(const QJsonObject& params) {
    const QJsonObject frame = params.value(S("frame")).toObject();
    FrameNavigated n;
    n.frameId = frame.value(S("id")).toString();
    n.parentId = frame.value(S("parentId")).toString();
    n.name = frame.value(S("name")).toString();
    n.url = frame.value(S("url")).toString() + frame.value(S("urlFragment")).toString();
    n.loaderId = frame.value(S("loaderId")).toString();
    n.restored = params.value(S("type")).toString() == QLatin1String("BackForwardCacheRestore");
    return n;
}

ProtocolRequest ParseProtocolRequest(const QJsonObject& request) {
    ProtocolRequest r;
    r.url = RequestUrl(request);
    r.method = request.value(S("method")).toString().toStdString();
    r.headers = request.value(S("headers")).toObject();
    r.hasPostData = request.value(S("hasPostData")).toBool();
    r.hasPostDataEntries = request.contains(S("postDataEntries"));
    r.object = request;
    return r;
}

RequestPaused ParseRequestPaused(const QJsonObject& params) {
    RequestPaused p;
    p.requestId = params.value(S("requestId")).toString();
    p.networkId = params.value(S("networkId")).toString();
    p.frameId = params.value(S("frameId")).toString();
    p.resourceType = params.value(S("resourceType")).toString();
    p.redirectedRequestId = params.value(S("redirectedRequestId")).toString();
    p.request = ParseProtocolRequest(params.value(S("request")).toObject());
    if (const QJsonValue code = params.value(S("responseStatusCode")); code.isDouble())
        p.responseStatusCode = code.toInt();
    p.responseStatusText = params.value(S("responseStatusText")).toString().toStdString();
    if (const QJsonValue reason = params.value(S("responseErrorReason")); reason.isString())
        p.responseErrorReason = reason.toString().toStdString();
    for (const QJsonValue& header : params.value(S("responseHeaders")).toArray()) {
        const QJsonObject h = header.toObject();
        p.responseHeaders.emplace_back(h.value(S("name")).toString().toStdString(),
                                       h.value(S("value")).toString().toStdString());
    }
    return p;
}

RequestWillBeSent ParseRequestWillBeSent(const QJsonObject& params) {
    RequestWillBeSent r;
    r.requestId = params.value(S("requestId")).toString();
    r.loaderId = params.value(S("loaderId")).toString();
    r.frameId = params.value(S("frameId")).toString();
    r.type = params.value(S("type")).toString();
    r.request = ParseProtocolRequest(params.value(S("request")).toObject());
    r.redirect = params.contains(S("redirectResponse"));
    if (const QJsonValue stamp = params.value(S("timestamp")); stamp.isDouble())
        r.timestamp = stamp.toDouble();
    return r;
}

RequestExtraInfo ParseRequestExtraInfo(const QJsonObject& params) {
    return {params.value(S("requestId")).toString(),
            HeaderValue(params.value(S("headers")).toObject(), "Cookie").value_or(std::string())};
}

ResponseReceived ParseResponseReceived(const QJsonObject& params) {
    const QJsonObject response = params.value(S("response")).toObject();
    ResponseReceived r;
    r.requestId = params.value(S("requestId")).toString();
    r.loaderId = params.value(S("loaderId")).toString();
    r.type = params.value(S("type")).toString();
    r.response = {SecurityText(response), response.value(S("mimeType")).toString().toStdString(),
                  HeaderValue(response.value(S("headers")).toObject(), "Last-Modified"),
                  response.value(S("status")).toInt(),
                  response.value(S("statusText")).toString().toStdString()};
    r.notSent = response.value(S("fromDiskCache")).toBool() ||
                response.value(S("fromServiceWorker")).toBool() ||
                response.value(S("fromPrefetchCache")).toBool();
    return r;
}

LoadingEnded ParseLoadingEnded(const QJsonObject& params, bool failed) {
    return {params.value(S("requestId")).toString(), failed,
            params.value(S("errorText")).toString(), params.value(S("canceled")).toBool()};
}

DataReceived ParseDataReceived(const QJsonObject& params) {
    return {params.value(S("requestId")).toString(),
            static_cast<std::int64_t>(params.value(S("dataLength")).toDouble())};
}

BindingCalled ParseBindingCalled(const QJsonObject& params) {
    return {params.value(S("name")).toString(), params.value(S("payload")).toString(),
            params.value(S("executionContextId")).toInt()};
}

ContextCreated ParseContextCreated(const QJsonObject& params) {
    const QJsonObject context = params.value(S("context")).toObject();
    return {context.value(S("id")).toInt(), context.value(S("name")).toString(),
            context.value(S("auxData")).toObject().value(S("frameId")).toString()};
}
