#pragma once
// The rules of a run applied to the requests of one browser, at the Fetch domain's request
// stage: a request that a rule blocks fails with the rule's reason, one that it answers is
// fulfilled here (the server sees nothing), one that it delays goes on after the delay by a
// timer (nothing waits), and every other request is passed on as it would have gone without
// rules. Break rules are not acted on here (their requests are passed on). Owned by its
// ChromiumBrowser; UI thread only.

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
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

private:
    void Answer(const RequestRule& rule, std::size_t index, const RequestPaused& paused,
                const QString& session);

    SessionSender& sender_;
    RuleInterceptorHost& host_;
    std::shared_ptr<const RuleSet> rules_;
    // Archives of Respond rules, read at their first use: by rule index.
    std::map<std::size_t, std::optional<ArchiveAnswers>> archives_;
    std::size_t delayed_ = 0;
};
