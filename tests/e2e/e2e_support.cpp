/*
 * Runs the end-to-end tests' private Chromium and turns the events of its browsers into plain
 * records that a test can search. A session installs its host, cookie store and URL cache as the
 * current ports and puts the previous ones back when it ends. A browser made through it is advised
 * with the test's recorder, where the event handlers pack their fields into a LiveEvent and pass
 * it through Record, which stores it and lets the test's callback answer. Tests drive this from
 * the Qt loop: they send a click or a navigation, then pump until the records or the server show
 * the result.
 */
#include "e2e/e2e_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <cstdlib>

#include "chromium/chromium_ports.h"

// Takes the event by value: the callback edits this copy, and the returned copy carries its answer
// (cancel, newWindow) to the handlers that have one to give. A handler without an answer ignores
// the result.
LiveEvent RecordingEvents::Record(int dispid, LiveEvent live, std::int32_t why, bool processEnded) {
    RecordedEvent recorded;
    recorded.dispid = dispid;
    recorded.why = why;
    recorded.processEnded = processEnded;
    // A bare pointer, kept to compare identities; the record does not keep the object alive.
    recorded.dispatch = live.dispatch.get();
    recorded.url = live.url.value_or("");
    recorded.targetFrame = live.targetFrameName.value_or("");
    recorded.postData = live.postData;
    recorded.headers = live.headers.value_or("");
    recorded.text = live.text;
    recorded.status = live.status;
    recorded.count = live.count;
    // Stored before the callback runs, so a callback that pumps the loop finds its own event
    // already listed, ahead of those that arrive meanwhile. Later edits to the live event do not
    // change the record.
    events.push_back(std::move(recorded));
    if (onEvent) onEvent(dispid, live);
    return live;
}

NavigationAnswer RecordingEvents::BeforeNavigate2(const BeforeNavigate2Event& event) {
    LiveEvent live;
    live.dispatch = event.dispatch;
    live.url = event.url;
    live.targetFrameName = event.targetFrameName;
    live.postData = event.postData;
    live.headers = event.headers;
    live.postDataUnavailable = event.postDataUnavailable;
    live.cookies = event.cookies;
    return {Record(kDispBeforeNavigate2, std::move(live)).cancel};
}

void RecordingEvents::NavigateComplete2(const NavigateComplete2Event& event) {
    LiveEvent live;
    live.dispatch = event.dispatch;
    live.url = event.url;
    live.status = event.httpStatus;
    live.text = event.statusText;
    Record(kDispNavigateComplete2, std::move(live));
}

void RecordingEvents::NavigateError(const NavigateErrorEvent& event) {
    LiveEvent live;
    live.dispatch = event.dispatch;
    live.url = event.url;
    live.targetFrameName = event.targetFrameName;
    live.status = event.httpStatus;
    live.text = event.reason;
    Record(kDispNavigateError, std::move(live));
}

void RecordingEvents::NavigationEnded(const NavigationEndedEvent& event) {
    LiveEvent live;
    live.dispatch = event.dispatch;
    live.url = event.url;
    live.status = event.httpStatus;
    live.text = event.statusText;
    Record(kDispNavigationEnded, std::move(live), event.why);
}

void RecordingEvents::DocumentComplete(const DocumentCompleteEvent& event) {
    LiveEvent live;
    live.dispatch = event.dispatch;
    live.url = event.url;
    live.cookies = event.cookies;
    Record(kDispDocumentComplete, std::move(live));
}

NewWindowAnswer RecordingEvents::NewWindow2(const NewWindow2Event&) {
    // The record holds only the kind; the callback fills in cancel or newWindow, and without a
    // callback the answer is no cancel and a null window.
    LiveEvent answered = Record(kDispNewWindow2, LiveEvent{});
    return {answered.cancel, answered.newWindow};
}

void RecordingEvents::TitleChange(const TitleChangeEvent& event) {
    LiveEvent live;
    live.text = event.text;
    Record(kDispTitleChange, std::move(live));
}

void RecordingEvents::BrowserQuit(const BrowserQuitEvent& event) {
    Record(kDispOnQuit, LiveEvent{}, 0, event.processEnded);
}

void RecordingEvents::RendererGone(const RendererGoneEvent&) {
    Record(kDispRendererGone, LiveEvent{});
}

void RecordingEvents::NavigationsLeftOut(const NavigationsLeftOutEvent& event) {
    LiveEvent live;
    live.count = event.count;
    Record(kDispNavigationsLeftOut, std::move(live));
}

std::vector<RecordedEvent> RecordingEvents::Navigation() const {
    std::vector<RecordedEvent> out;
    for (const auto& e : events) {
        if (e.dispid == kDispBeforeNavigate2 || e.dispid == kDispNavigateComplete2 ||
            e.dispid == kDispDocumentComplete)
            out.push_back(e);
    }
    return out;
}

size_t RecordingEvents::Count(int dispid) const {
    size_t n = 0;
    for (const auto& e : events) n += e.dispid == dispid;
    return n;
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // The condition gets a last look at the deadline, so it may run twice in a row and has to
        // bear repeated calls.
        if (t.elapsed() > timeoutMs) return done();
        // The 20 ms cap brings control back to the deadline check even when events keep coming;
        // one handler that blocks can still overrun it.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

ChromiumSession::ChromiumSession(std::vector<std::string> extraArgs) {
    // A value already in the environment wins, even an empty one. The setting is process-wide and
    // outlasts the session.
    if (!std::getenv("QUORVIX_BROWSER_ARGS")) setenv("QUORVIX_BROWSER_ARGS", "--headless", 1);
    ChromiumOptions options;
    options.profileDir = profile_.path().toStdString();
    options.extraArgs = std::move(extraArgs);
    ChromiumHostOptions resolved = ResolveChromiumOptions(options);
    host_ = std::make_unique<ChromiumHost>(resolved);
    cookies_ = std::make_unique<ChromiumCookieStore>(*host_);
    // The setters hand back the port they replace, which the destructor needs; sessions that
    // overlap must therefore end in reverse order.
    previousFactory_ = SetBrowserFactory(host_.get());
    previousCookies_ = SetCookieStore(cookies_.get());
    urlCache_ = std::make_unique<ChromiumUrlCache>(*host_, resolved.profileDir);
    previousUrlCache_ = SetUrlCache(urlCache_.get());
}

ChromiumSession::~ChromiumSession() {
    // The host shuts down while its ports are still installed. They are then replaced before the
    // members die, so no current port is left pointing at a destroyed object. Members go in
    // reverse order of declaration: URL cache and cookie store before the host they refer to, the
    // profile directory last.
    host_->Shutdown();
    SetBrowserFactory(previousFactory_);
    SetCookieStore(previousCookies_);
    SetUrlCache(previousUrlCache_);
}

std::shared_ptr<ChromiumBrowser> ChromiumSession::NewBrowser(RecordingEvents& events) {
    std::string error;
    auto b = std::dynamic_pointer_cast<ChromiumBrowser>(host_->CreateBrowser(&error));
    // Null when no browser was created or it is not a ChromiumBrowser; callers have to check.
    if (b) b->Advise(events);
    return b;
}

void ChromiumSession::ClickAt(ChromiumBrowser& browser, int x, int y, int modifiers) {
    for (const char* type : {"mousePressed", "mouseReleased"}) {
        // Not waited for: the page may wait on us (a popup is held until we let it run).
        host_->Connection()->Send(QStringLiteral("Input.dispatchMouseEvent"),
                                  {{QStringLiteral("type"), QString::fromLatin1(type)},
                                   {QStringLiteral("x"), x},
                                   {QStringLiteral("y"), y},
                                   {QStringLiteral("modifiers"), modifiers},
                                   {QStringLiteral("button"), QStringLiteral("left")},
                                   {QStringLiteral("clickCount"), 1}},
                                  browser.Session());
    }
}

void ChromiumSession::Navigate(ChromiumBrowser& browser, const std::string& url) {
    NavigateRequest r;
    r.url = url;
    browser.Navigate2(r);
}

std::vector<std::string> ChromiumSession::OpenPages() {
    std::vector<std::string> pages;
    auto r = host_->CallBrowser(QStringLiteral("Target.getTargets"), {});
    // A failed call gives an empty list, the same as no open pages.
    if (!r) return pages;
    for (const QJsonValue& v : r->value(QStringLiteral("targetInfos")).toArray()) {
        QJsonObject t = v.toObject();
        // Targets of other types, such as workers, are left out.
        if (t.value(QStringLiteral("type")).toString() == QStringLiteral("page"))
            pages.push_back(t.value(QStringLiteral("url")).toString().toStdString());
    }
    return pages;
}
