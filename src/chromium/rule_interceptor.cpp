#include "chromium/rule_interceptor.h"

#include <QJsonArray>
#include <QPointer>
#include <QTimer>

#include "chromium/protocol_values.h"
#include "core/codec/ascii.h"
#include "core/codec/cp932.h"
#include "core/har/base64.h"
#include "core/platform/os.h"

namespace {

// A file or archive entry larger than this is not answered (the browser takes the body in one
// message).
constexpr std::size_t kMaxAnswerBytes = 64u << 20;

const char* ProtocolReason(RuleBlockReason reason) {
    switch (reason) {
        case RuleBlockReason::Failed:
            return "Failed";
        case RuleBlockReason::Aborted:
            return "Aborted";
        case RuleBlockReason::TimedOut:
            return "TimedOut";
        case RuleBlockReason::AccessDenied:
            return "AccessDenied";
        case RuleBlockReason::ConnectionClosed:
            return "ConnectionClosed";
        case RuleBlockReason::ConnectionReset:
            return "ConnectionReset";
        case RuleBlockReason::ConnectionRefused:
            return "ConnectionRefused";
        case RuleBlockReason::ConnectionAborted:
            return "ConnectionAborted";
        case RuleBlockReason::ConnectionFailed:
            return "ConnectionFailed";
        case RuleBlockReason::NameNotResolved:
            return "NameNotResolved";
        case RuleBlockReason::InternetDisconnected:
            return "InternetDisconnected";
        case RuleBlockReason::AddressUnreachable:
            return "AddressUnreachable";
        case RuleBlockReason::BlockedByClient:
            return "BlockedByClient";
        case RuleBlockReason::BlockedByResponse:
            return "BlockedByResponse";
    }
    return "Failed";
}

// The type of a file by its name, for an answer whose rule gives none.
std::string TypeOfFile(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    for (char& c : ext) c = AsciiLower(c);
    static const std::pair<const char*, const char*> kTypes[] = {
        {"html", "text/html"},      {"htm", "text/html"},       {"js", "text/javascript"},
        {"mjs", "text/javascript"}, {"css", "text/css"},        {"json", "application/json"},
        {"txt", "text/plain"},      {"xml", "application/xml"}, {"svg", "image/svg+xml"},
        {"png", "image/png"},       {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},       {"webp", "image/webp"},     {"ico", "image/x-icon"},
        {"woff2", "font/woff2"},    {"woff", "font/woff"},      {"wasm", "application/wasm"},
    };
    for (const auto& [e, type] : kTypes)
        if (ext == e) return type;
    return "application/octet-stream";
}

void PutHeader(std::vector<RuleHeader>& headers, const RuleHeader& h) {
    for (RuleHeader& existing : headers) {
        if (EqualsNoCase(existing.name, h.name)) {
            existing.value = h.value;
            return;
        }
    }
    headers.push_back(h);
}

}  // namespace

void RuleInterceptor::SetRules(std::shared_ptr<const RuleSet> rules) {
    rules_ = std::move(rules);
    archives_.clear();
}

QJsonObject RuleInterceptor::EveryRequestPatterns() {
    QJsonArray patterns{QJsonObject{{S("urlPattern"), S("*")}, {S("requestStage"), S("Request")}}};
    return {{S("patterns"), patterns}};
}

bool RuleInterceptor::OnRequestPaused(const RequestPaused& paused, const QString& session) {
    if (!Armed()) return false;
    // Only the request stage is asked for; a response would come only from elsewhere.
    if (paused.AtResponse()) {
        sender_.Send(S("Fetch.continueRequest"), {{S("requestId"), paused.requestId}}, session);
        return true;
    }
    const std::string type = paused.resourceType.toStdString();
    const std::string frameName = host_.FrameNameOf(paused.frameId);
    std::size_t index = 0;
    const RequestRule* rule = rules_->FirstMatch({paused.request.url, paused.request.method, type,
                                                  frameName, host_.IsTopFrame(paused.frameId)},
                                                 &index);
    if (!rule || rule->action.kind == RuleActionKind::BreakAtRequest ||
        rule->action.kind == RuleActionKind::BreakAtResponse) {
        host_.PassOn(paused, session);
        return true;
    }
    switch (rule->action.kind) {
        case RuleActionKind::Block:
            host_.RuleActed(paused, *rule);
            sender_.Send(S("Fetch.failRequest"),
                         {{S("requestId"), paused.requestId},
                          {S("errorReason"), S(ProtocolReason(rule->action.blockReason))}},
                         session);
            break;
        case RuleActionKind::Respond:
            Answer(*rule, index, paused, session);
            break;
        case RuleActionKind::Delay: {
            host_.RuleActed(paused, *rule);
            ++delayed_;
            // The rule may be replaced while the request waits; the request goes on regardless.
            QTimer::singleShot(rule->action.delayMs, this, [this, paused, session] {
                --delayed_;
                host_.PassOn(paused, session);
            });
            break;
        }
        default:
            host_.PassOn(paused, session);
            break;
    }
    return true;
}

void RuleInterceptor::Answer(const RequestRule& rule, std::size_t index,
                             const RequestPaused& paused, const QString& session) {
    const QString& fetchId = paused.requestId;
    const RuleAnswer& given = rule.action.answer;
    int status = given.status;
    std::string phrase;
    std::vector<RuleHeader> headers;
    std::string body;
    bool answered = true;
    switch (given.source) {
        case RuleAnswerSource::Given:
            body = given.body;
            break;
        case RuleAnswerSource::File: {
            FileContents file =
                CurrentOs().ReadRegularFile(Utf8ToCp932(given.path), kMaxAnswerBytes);
            answered = file.status == ReadStatus::Read;
            body = std::move(file.bytes);
            headers.push_back({"Content-Type", TypeOfFile(given.path)});
            break;
        }
        case RuleAnswerSource::Archive: {
            auto it = archives_.find(index);
            if (it == archives_.end()) {
                FileContents file =
                    CurrentOs().ReadRegularFile(Utf8ToCp932(given.path), kMaxAnswerBytes);
                std::optional<ArchiveAnswers> parsed;
                if (file.status == ReadStatus::Read)
                    parsed = ArchiveAnswers::Parse(file.bytes, given.ignoredQuery, nullptr);
                it = archives_.emplace(index, std::move(parsed)).first;
            }
            const ArchivedAnswer* a =
                it->second ? it->second->Next(paused.request.method, paused.request.url) : nullptr;
            answered = a != nullptr;
            if (a) {
                status = a->status;
                phrase = a->statusText;
                headers = a->headers;
                body = a->body;
            }
            break;
        }
    }
    host_.RuleActed(paused, rule);
    if (!answered) {
        // The file or the entry is not there: the page sees a request that failed, never the
        // server's answer in its place.
        sender_.Send(S("Fetch.failRequest"),
                     {{S("requestId"), fetchId}, {S("errorReason"), S("Failed")}}, session);
        return;
    }
    for (const RuleHeader& h : given.headers) PutHeader(headers, h);
    QJsonArray headerArray;
    for (const RuleHeader& h : headers) {
        headerArray.append(QJsonObject{{S("name"), QString::fromUtf8(h.name)},
                                       {S("value"), QString::fromUtf8(h.value)}});
    }
    QJsonObject fulfil{{S("requestId"), fetchId},
                       {S("responseCode"), status},
                       {S("responseHeaders"), headerArray},
                       {S("body"), QString::fromLatin1(Base64Encoded(body))}};
    if (!phrase.empty()) fulfil.insert(S("responsePhrase"), QString::fromUtf8(phrase));
    // Chromium refuses an answer it cannot parse (a line break in a header value or in the
    // phrase, a space in a name: archives and rules files are written by hand); the request
    // would stay paused and its page wait for ever, so it fails as a missing answer does.
    sender_.Send(S("Fetch.fulfillRequest"), fulfil, session,
                 [self = QPointer<RuleInterceptor>(this), fetchId,
                  session](const DevToolsConnection::Reply& reply) {
                     if (!reply.error || !self || !self->sender_.Open()) return;
                     self->sender_.Send(
                         S("Fetch.failRequest"),
                         {{S("requestId"), fetchId}, {S("errorReason"), S("Failed")}}, session);
                 });
}
