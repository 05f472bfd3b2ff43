// The browser's side of the rules: what the rule interceptor needs of it, and the interception
// of its sessions when the rules change.
#include "chromium/chromium_browser.h"
#include "chromium/chromium_host.h"
#include "chromium/har_capture.h"
#include "chromium/protocol_values.h"
#include "core/rules/request_rule.h"

void ChromiumBrowser::SetRules(std::shared_ptr<const RuleSet> rules) {
    const bool was = rules_.Armed();
    rules_.SetRules(std::move(rules));
    const bool armed = rules_.Armed();
    requests_.SetRulesArmed(armed);
    if (was == armed || !Open()) return;
    // Every session of the window: all requests paused while rules are armed; else as the
    // request gate wants them.
    std::vector<QString> sessions{session_};
    const auto& frameSessions = frames_.FrameSessions();
    sessions.insert(sessions.end(), frameSessions.begin(), frameSessions.end());
    for (const QString& s : sessions) {
        if (armed || requests_.Intercepting())
            Send(S("Fetch.enable"), host_.Interception(), s, {});
        else
            Send(S("Fetch.disable"), {}, s, {});
    }
}

std::string ChromiumBrowser::FrameNameOf(const QString& frameId) {
    const FrameState* f = frames_.Frame(frameId);
    return f ? f->name.toStdString() : std::string();
}

bool ChromiumBrowser::IsTopFrame(const QString& frameId) {
    const FrameState* f = frames_.Frame(frameId);
    return !f || f->parentId.isEmpty();
}

bool ChromiumBrowser::BreaksHeld() { return host_.BreaksHeld(); }

bool ChromiumBrowser::Gated(const RequestPaused& paused) {
    return requests_.Intercepting() && paused.resourceType == S("Document");
}

void ChromiumBrowser::Held(RequestHeldEvent event, const QString& frameId) {
    if (quit_) return;
    line_.Add(std::move(event), frameId, ArrivalTime());
}

bool ChromiumBrowser::DecideHeld(std::uint64_t heldId, const HeldRequestDecision& decision) {
    if (quit_) return false;
    return rules_.Decide(heldId, decision);
}

void ChromiumBrowser::PassOn(const RequestPaused& paused, const QString& session) {
    if (quit_) return;
    // A document request is the gate's while it pauses them for BeforeNavigate2.
    if (Gated(paused)) {
        requests_.OnRequestPaused(paused, session);
        return;
    }
    Send(S("Fetch.continueRequest"), {{S("requestId"), paused.requestId}}, session, {});
}

void ChromiumBrowser::RuleActed(const RequestPaused& paused, const RequestRule& rule) {
    if (har_)
        har_->OnRuleActed(paused.networkId, rule.name,
                          std::string(RuleActionWord(rule.action.kind)));
    // Only a navigation's request says so in the trace; the other requests are the request
    // list's.
    if (paused.resourceType != S("Document")) return;
    RuleActedEvent event;
    event.ruleName = rule.name;
    event.action = std::string(RuleActionWord(rule.action.kind));
    if (rule.action.kind == RuleActionKind::Block)
        event.detail = std::string(RuleBlockReasonWord(rule.action.blockReason));
    else if (rule.action.kind == RuleActionKind::Delay)
        event.detail = std::to_string(rule.action.delayMs);
    event.url = paused.request.url;
    line_.Add(std::move(event), paused.frameId, ArrivalTime());
}
