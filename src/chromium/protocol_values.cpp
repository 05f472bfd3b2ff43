#include "chromium/protocol_values.h"

#include <QByteArray>
#include <QJsonArray>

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
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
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

std::optional<std::string> HeaderValue(const QJsonObject& headers, const char* name) {
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return it.value().toString().toStdString();
    }
    return std::nullopt;
}

QString NameAttribute(const QJsonObject& described) {
    QJsonArray attrs = described.value(S("node")).toObject().value(S("attributes")).toArray();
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

// Base64 text decoded straight into out, as QByteArray::fromBase64 reads it (characters outside
// the alphabet, '=' among them, are skipped): a body of many megabytes is not copied on the way.
void AppendBase64(QStringView text, std::string& out) {
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(text.size()) / 4 * 3 + 3);
    char* w = out.data() + start;
    unsigned bits = 0;
    int count = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        int v;
        if (u >= 'A' && u <= 'Z')
            v = u - 'A';
        else if (u >= 'a' && u <= 'z')
            v = u - 'a' + 26;
        else if (u >= '0' && u <= '9')
            v = u - '0' + 52;
        else if (u == '+')
            v = 62;
        else if (u == '/')
            v = 63;
        else
            continue;
        bits = bits << 6 | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            *w++ = static_cast<char>((bits >> count) & 0xFF);
        }
    }
    out.resize(static_cast<size_t>(w - out.data()));
}

}  // namespace

std::optional<std::string> RequestBody(const QJsonObject& request) {
    if (!request.value(S("hasPostData")).toBool() && !request.contains(S("postDataEntries")))
        return std::nullopt;
    std::string bytes;
    for (const QJsonValue& e : request.value(S("postDataEntries")).toArray())
        AppendBase64(e.toObject().value(S("bytes")).toString(), bytes);
    return bytes;
}
