#pragma once
// The rules of a run applied to the requests of one browser, at the Fetch domain's request
// stage: a request that a rule blocks fails with the rule's reason, one that it answers is
// fulfilled here (the server sees nothing), one that it delays goes on after the delay by a
// timer (nothing waits), one that a break rule stops is held (at the request stage, or asked
// back at the response stage with its body) until it is decided, and every other request is
// passed on as it would have gone without rules. Owned by its ChromiumBrowser; UI thread only.

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "chromium/browser_parts.h"
#include "chromium/protocol_values.h"
#include "core/rules/archive_answers.h"
#include "core/rules/request_rule.h"

// What the interceptor needs of its browser besides sending on its sessions.
class RuleInterceptorHost {
public:
    // The frame's name (UTF-8) as the trace names it, and whether it is the top frame.
    virtual std::string FrameNameOf(const QString& frameId) = 0;
    virtual bool IsTopFrame(const QString& frameId) = 0;
    // The paused request goes on as it would have without rules (to the request gate, or sent).
    virtual void PassOn(const RequestPaused& paused, const QString& session) = 0;
    // A rule acted on the request.
    virtual void RuleActed(const RequestPaused& paused, const RequestRule& rule) = 0;
    // Whether a break rule's request is held (someone decides it) rather than passed on.
    virtual bool BreaksHeld() = 0;
    // Whether the request gate holds this request for the break before sending.
    virtual bool Gated(const RequestPaused& paused) = 0;
    // A break rule holds the request: the receivers are told.
    virtual void Held(RequestHeldEvent event, const QString& frameId) = 0;

protected:
    ~RuleInterceptorHost() = default;
};

class RuleInterceptor : public QObject {
public:
    RuleInterceptor(SessionSender& sender, RuleInterceptorHost& host)
        : sender_(sender), host_(host) {}

    // The rules from now on; archives read for the old ones are forgotten.
    void SetRules(std::shared_ptr<const RuleSet> rules);
    bool Armed() const { return rules_ && rules_->Armed(); }
    // The Fetch.enable patterns that every request needs while rules are armed.
    static QJsonObject EveryRequestPatterns();

    // Fetch.requestPaused. False when the rules are not armed: the caller handles it as before.
    bool OnRequestPaused(const RequestPaused& paused, const QString& session);
    // Requests waiting for a delay to end, for the tests and the bound.
    std::size_t Delayed() const { return delayed_; }
    // Sends a held request on as decided; false when it is not held (any more).
    bool Decide(std::uint64_t heldId, const HeldRequestDecision& decision);
    // The window closes: every held request fails as aborted first, since the browser would
    // send it on unchanged once its session ends.
    void AbortHeld();
    // The browser went away: every held request is forgotten (its Chromium requests end with it).
    void DropHeld();
    std::size_t HeldCount() const { return held_.size(); }

private:
    void Answer(const RequestRule& rule, std::size_t index, const RequestPaused& paused,
                const QString& session);

    void Hold(const RequestPaused& paused, const QString& session, const std::string& ruleName,
              int autoContinueSeconds, std::optional<std::string> responseBody);

    struct HeldRequest {
        QString fetchId;
        QString session;
        bool atResponse = false;
    };
    // A rule that breaks at the response: what the response stage of the request needs.
    struct AwaitedResponse {
        std::string ruleName;
        int autoContinueSeconds = 0;
    };

    SessionSender& sender_;
    RuleInterceptorHost& host_;
    std::shared_ptr<const RuleSet> rules_;
    // Archives of Respond rules, read at their first use: by rule index.
    std::map<std::size_t, std::optional<ArchiveAnswers>> archives_;
    std::size_t delayed_ = 0;
    std::map<std::uint64_t, HeldRequest> held_;
    std::uint64_t nextHeld_ = 1;
    // Requests continued to their response stage by a break rule, by Fetch request id.
    std::map<QString, AwaitedResponse> awaited_;
};
