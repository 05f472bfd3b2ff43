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

QJsonArray HeaderEntries(const std::vector<std::pair<std::string, std::string>>& headers) {
    QJsonArray array;
    for (const auto& [name, value] : headers) {
        array.append(QJsonObject{{S("name"), QString::fromUtf8(name)},
                                 {S("value"), QString::fromUtf8(value)}});
    }
    return array;
}

// The body a paused request carries: its entries' bytes when the browser gave them, else its
// post data as text.
std::optional<std::string> RequestBody(const ProtocolRequest& request) {
    const QJsonArray entries = request.object.value(S("postDataEntries")).toArray();
    if (!entries.isEmpty()) {
        std::string body;
        Base64Decoder decoder(body);
        for (const QJsonValue& e : entries)
            decoder.Feed(e.toObject().value(S("bytes")).toString().toStdString());
        return body;
    }
    const QJsonValue text = request.object.value(S("postData"));
    if (text.isString()) return text.toString().toStdString();
    if (request.hasPostData) return std::string();
    return std::nullopt;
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
    if (paused.AtResponse()) {
        // Only a break at the response asks for this stage; the request is held with its body,
        // which comes later without waiting here.
        const auto awaited = awaited_.find(paused.requestId);
        if (awaited == awaited_.end()) {
            if (!Armed()) return false;
            sender_.Send(S("Fetch.continueRequest"), {{S("requestId"), paused.requestId}}, session);
            return true;
        }
        AwaitedResponse rule = std::move(awaited->second);
        awaited_.erase(awaited);
        if (paused.responseErrorReason) {
            // Nothing came back to edit: the page sees the error as it is.
            sender_.Send(S("Fetch.continueRequest"), {{S("requestId"), paused.requestId}}, session);
            return true;
        }
        QPointer<RuleInterceptor> self(this);
        sender_.Send(S("Fetch.getResponseBody"), {{S("requestId"), paused.requestId}}, session,
                     [self, paused, session, rule](const DevToolsConnection::Reply& reply) {
                         if (!self || !self->sender_.Open()) return;
                         std::optional<std::string> body;
                         if (!reply.error) {
                             const QString text = reply.result.value(S("body")).toString();
                             if (reply.result.value(S("base64Encoded")).toBool()) {
                                 body.emplace();
                                 Base64Decoder(*body).Feed(text.toStdString());
                             } else {
                                 body = text.toStdString();
                             }
                         }
                         self->Hold(paused, session, rule.ruleName, rule.autoContinueSeconds,
                                    std::move(body));
                     });
        return true;
    }
    if (!Armed()) return false;
    const std::string type = paused.resourceType.toStdString();
    const std::string frameName = host_.FrameNameOf(paused.frameId);
    std::size_t index = 0;
    const RequestRule* rule = rules_->FirstMatch({paused.request.url, paused.request.method, type,
                                                  frameName, host_.IsTopFrame(paused.frameId)},
                                                 &index);
    if (!rule) {
        host_.PassOn(paused, session);
        return true;
    }
    const bool breaks = rule->action.kind == RuleActionKind::BreakAtRequest ||
                        rule->action.kind == RuleActionKind::BreakAtResponse;
    // A document the request gate holds for the break before sending stays its own.
    if (breaks && (!host_.BreaksHeld() || host_.Gated(paused))) {
        host_.PassOn(paused, session);
        return true;
    }
    if (rule->action.kind == RuleActionKind::BreakAtRequest) {
        Hold(paused, session, rule->name, rule->action.autoContinueSeconds, std::nullopt);
        return true;
    }
    if (rule->action.kind == RuleActionKind::BreakAtResponse) {
        awaited_[paused.requestId] = {rule->name, rule->action.autoContinueSeconds};
        sender_.Send(S("Fetch.continueRequest"),
                     {{S("requestId"), paused.requestId}, {S("interceptResponse"), true}}, session);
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

void RuleInterceptor::Hold(const RequestPaused& paused, const QString& session,
                           const std::string& ruleName, int autoContinueSeconds,
                           std::optional<std::string> responseBody) {
    const std::uint64_t id = nextHeld_++;
    held_[id] = {paused.requestId, session, paused.AtResponse()};
    RequestHeldEvent event;
    event.heldId = id;
    event.ruleName = ruleName;
    event.atResponse = paused.AtResponse();
    event.autoContinueSeconds = autoContinueSeconds;
    event.url = paused.request.url;
    event.method = paused.request.method;
    for (auto it = paused.request.headers.begin(); it != paused.request.headers.end(); ++it)
        event.headers.emplace_back(it.key().toStdString(), it.value().toString().toStdString());
    event.body = RequestBody(paused.request);
    event.resourceType = paused.resourceType.toStdString();
    event.frameName = host_.FrameNameOf(paused.frameId);
    event.topFrame = host_.IsTopFrame(paused.frameId);
    if (event.atResponse) {
        event.status = paused.responseStatusCode.value_or(0);
        event.statusText = paused.responseStatusText;
        event.responseHeaders = paused.responseHeaders;
        event.responseBodyRead = responseBody.has_value();
        event.responseBody = std::move(responseBody).value_or(std::string());
    }
    if (autoContinueSeconds > 0) {
        // Decided or dropped before then: Decide finds nothing and the timer does nothing.
        QTimer::singleShot(std::chrono::seconds(autoContinueSeconds), this,
                           [this, id] { Decide(id, {}); });
    }
    host_.Held(std::move(event), paused.frameId);
}

bool RuleInterceptor::Decide(std::uint64_t heldId, const HeldRequestDecision& decision) {
    const auto it = held_.find(heldId);
    if (it == held_.end()) return false;
    const HeldRequest held = it->second;
    held_.erase(it);
    if (!sender_.Open()) return false;
    QJsonObject params{{S("requestId"), held.fetchId}};
    using Kind = HeldRequestDecision::Kind;
    switch (decision.kind) {
        case Kind::Continue:
            sender_.Send(S("Fetch.continueRequest"), params, held.session);
            break;
        case Kind::Change:
            if (held.atResponse) {
                // The request has gone out already: only its answer can change now.
                sender_.Send(S("Fetch.continueRequest"), params, held.session);
                break;
            }
            if (!decision.url.empty())
                params.insert(S("url"), QString::fromStdString(decision.url));
            if (!decision.method.empty())
                params.insert(S("method"), QString::fromStdString(decision.method));
            params.insert(S("headers"), HeaderEntries(decision.headers));
            if (decision.body)
                params.insert(S("postData"), QString::fromLatin1(Base64Encoded(*decision.body)));
            sender_.Send(S("Fetch.continueRequest"), params, held.session);
            break;
        case Kind::Fail:
            params.insert(S("errorReason"), S(ProtocolReason(decision.failReason)));
            sender_.Send(S("Fetch.failRequest"), params, held.session);
            break;
        case Kind::Answer:
            params.insert(S("responseCode"), decision.status);
            params.insert(S("responseHeaders"), HeaderEntries(decision.responseHeaders));
            params.insert(S("body"), QString::fromLatin1(Base64Encoded(decision.responseBody)));
            sender_.Send(S("Fetch.fulfillRequest"), params, held.session);
            break;
    }
    return true;
}

void RuleInterceptor::AbortHeld() {
    if (sender_.Open()) {
        for (const auto& [id, held] : held_) {
            sender_.Send(S("Fetch.failRequest"),
                         {{S("requestId"), held.fetchId}, {S("errorReason"), S("Aborted")}},
                         held.session);
        }
    }
    DropHeld();
}

void RuleInterceptor::DropHeld() {
    held_.clear();
    awaited_.clear();
}
