// The popups of a ChromiumBrowser: a window that its page opens is offered to the receivers in
// NewWindow2 and handed to the browser they give, which adopts the popup's target in place of
// its own blank window; a cancelled popup is discarded without letting it send a request.
#include "chromium/chromium_browser.h"
#include "chromium/chromium_host.h"
#include "chromium/completion_cookies.h"
#include "chromium/protocol_values.h"

void ChromiumBrowser::OnPopupAttached(const QString& session, const QJsonObject& targetInfo) {
    if (line_.Full()) {
        // The trace cannot follow: the window is left out and runs on untraced.
        line_.LeaveOut();
        HandOver(session, targetInfo, false, nullptr);
        return;
    }
    // The popup waits at its start until its NewWindow2 has been answered.
    auto e = line_.Add(NewWindow2Event{}, QString(), ArrivalTime());
    std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
    e->then = [weak, session, targetInfo](EventLine::Entry& entry, bool dropped) {
        auto self = weak.lock();
        if (!self) return;
        self->HandOver(session, targetInfo, dropped || entry.answer.cancel, entry.answer.window);
    };
}

void ChromiumBrowser::HandOver(const QString& session, const QJsonObject& targetInfo, bool cancel,
                               const std::shared_ptr<Browser>& newWindow) {
    const QString popupTarget = targetInfo.value(S("targetId")).toString();
    DevToolsConnection* c = host_.Connection();
    auto keep = shared_from_this();
    auto adopter = std::dynamic_pointer_cast<ChromiumBrowser>(newWindow);
    if (cancel || !host_.Running()) {
        if (adopter && adopter.get() != this) adopter->Quit();
        host_.Discard(session, targetInfo);
        return;
    }
    if (adopter && !adopter->HasQuit() && adopter.get() != this) {
        adopter->Adopt(popupTarget, session);
        return;
    }
    // Nobody takes the window: it runs on untraced.
    if (!c) return;
    c->Send(S("Runtime.runIfWaitingForDebugger"), {}, session);
    c->Send(S("Target.detachFromTarget"), {{S("sessionId"), session}});
}

void ChromiumBrowser::Adopt(const QString& targetId, const QString& session) {
    DevToolsConnection* c = host_.Connection();
    // Our own blank window goes; its end must not look like ours.
    adopting_ = true;
    const QString oldTarget = targetId_;
    const QString oldSession = session_;
    host_.UnbindSession(oldSession);
    c->Send(S("Target.closeTarget"), {{S("targetId"), oldTarget}});
    targetId_ = targetId;
    session_ = session;
    line_.Clear();
    frames_.Reset(targetId_, session_);
    requests_.Reset();
    listener_.Reset();
    completionCookies_->Reset();
    adopting_ = false;
    host_.BindSession(session_, this);
    host_.SetUpSession(session_, ChromiumHost::SetUp::AfterInterception, requests_.Intercepting(),
                       Network());
}
