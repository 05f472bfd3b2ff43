/*
 * Gives receivers the document, window, frame, event and element objects of a page. A document's
 * page properties live in one kept Snapshot, which arrives through Report or SetSnapshot or is
 * fetched by Read on first demand; callbacks queued by WhenSnapshot run once it is there. Values
 * from the network response are kept apart from it. The objects hold the browser weakly, so they
 * may outlive it and then answer from what they kept or with nothing. Clicks go from DeliverClick
 * to the advised receivers, and the event and element objects read from a shared copy of the
 * click.
 */
#include "chromium/chromium_document.h"

#include <QJsonArray>
#include <QJsonObject>

#include "chromium/chromium_browser.h"
#include "chromium/page_listener.h"

namespace {

// Run in our world of every new document: the document's properties go to the binding when it
// is parsed, when its load event begins (before the page's own load handlers: a page that leaves
// from one may be gone before the event ends) and once the page's load handlers have run (ours,
// set up when the document is parsed, comes after theirs). Only the browser's own events count:
// a page may dispatch a load event of its own long before it has loaded.
const char kReportingScript[] = R"JS((() => {
  if (globalThis.__quorvixReporting) return;
  globalThis.__quorvixReporting = true;
  const report = (phase) => {
    const binding = globalThis.__quorvixEvent;
    if (typeof binding !== 'function') return;
    const v = %1;
    v.kind = 'snapshot';
    v.phase = phase;
    binding(JSON.stringify(v));
  };
  const trusted = (then) => (e) => { if (e.isTrusted) then(); };
  const parsed = () => {
    report('parsed');
    window.addEventListener('load', trusted(() => report('loaded')));
  };
  // The document's cookies once every load listener of the page has run (pageshow comes right
  // after them): what scripts made of them, for the cookies of the document's completion.
  const cookie = () => {
    const binding = globalThis.__quorvixEvent;
    if (typeof binding !== 'function') return;
    let c = null;
    try { c = document.cookie; } catch (e) {}
    binding(JSON.stringify({kind: 'cookie', cookie: c}));
  };
  if (document.readyState === 'complete') {
    report('loaded');
    cookie();
  } else {
    window.addEventListener('pageshow', trusted(cookie));
    window.addEventListener('load', trusted(() => report('load')));
    if (document.readyState === 'interactive') parsed();
    else document.addEventListener('DOMContentLoaded', trusted(parsed));
  }
})();)JS";

// Must stay a single expression without a closing semicolon, because it is evaluated by itself and
// also pasted into the reporting script as the value of v. A size of -1 means that the page has no
// navigation entry to measure.
const char kSnapshotScript[] = R"JS((() => {
  const d = document;
  let size = -1;
  try {
    const n = performance.getEntriesByType('navigation')[0];
    if (n) size = n.decodedBodySize;
  } catch (e) {}
  return {title: d.title, charset: d.characterSet, mime: d.contentType, url: d.URL,
          name: window.name, size};
})())JS";

// A missing key, null or a value of another type gives nullopt; an empty string is kept as a
// value, so an untitled page has the title "".
std::optional<std::string> Text(const QJsonObject& o, const char* key) {
    QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) return std::nullopt;
    return v.toString().toStdString();
}

// One step of the clicked element's ancestor chain: index 0 is the clicked element and each next
// index its parent. The index must lie within the chain, since Item does not check it; SrcElement
// and Parent check before they create one.
class ChromiumElement final : public HtmlElement {
public:
    ChromiumElement(std::shared_ptr<const ClickInfo> click, size_t index)
        : click_(std::move(click)), index_(index) {}
    std::optional<std::string> TagName() override { return Item().tag; }
    std::optional<std::string> Id() override { return Item().id; }
    std::optional<std::string> ClassName() override { return Item().className; }
    std::optional<std::string> Title() override { return Item().title; }
    std::shared_ptr<HtmlElement> Parent() override {
        // In a chain of three, the element at index 2 has no parent, which ends a receiver's walk
        // upwards.
        if (index_ + 1 >= click_->chain.size()) return nullptr;
        return std::make_shared<ChromiumElement>(click_, index_ + 1);
    }
    std::optional<InputProperties> AsInput() override { return Item().input; }
    std::optional<AnchorProperties> AsAnchor() override { return Item().anchor; }
    std::optional<FormProperties> AsForm() override { return Item().form; }

private:
    const ClickElementInfo& Item() const { return click_->chain[index_]; }
    std::shared_ptr<const ClickInfo> click_;
    size_t index_;
};

// Holds its own share of the click, so its values stay readable after the click has been handled.
class ChromiumEventObj final : public HtmlEventObj {
public:
    explicit ChromiumEventObj(std::shared_ptr<const ClickInfo> click) : click_(std::move(click)) {}
    std::shared_ptr<HtmlElement> SrcElement() override {
        if (click_->chain.empty()) return nullptr;
        return std::make_shared<ChromiumElement>(click_, 0);
    }
    bool AltKey() override { return click_->alt; }
    bool CtrlKey() override { return click_->ctrl; }
    bool ShiftKey() override { return click_->shift; }
    std::int32_t KeyCode() override { return click_->keyCode; }
    std::int32_t OffsetX() override { return click_->offsetX; }
    std::int32_t OffsetY() override { return click_->offsetY; }

private:
    std::shared_ptr<const ClickInfo> click_;
};

// The name is fixed when the window object is made. Without a document given, Document() asks the
// browser each time and so follows the frame as it navigates.
class ChromiumWindow final : public HtmlWindow {
public:
    // The window of a frame; with a document, the one it showed at the time.
    ChromiumWindow(std::weak_ptr<ChromiumBrowser> browser, QString frameId,
                   std::optional<std::string> name, std::shared_ptr<HtmlDocument> document = {})
        : browser_(std::move(browser)),
          frameId_(std::move(frameId)),
          name_(std::move(name)),
          document_(std::move(document)) {}
    std::optional<std::string> Name() override { return name_; }
    std::shared_ptr<HtmlEventObj> Event() override {
        auto b = browser_.lock();
        if (!b) return nullptr;
        const ClickInfo* click = b->CurrentClick(frameId_);
        if (!click) return nullptr;
        // The click is copied because the browser lends only a pointer to it, while a receiver may
        // keep the event object.
        return std::make_shared<ChromiumEventObj>(std::make_shared<const ClickInfo>(*click));
    }
    std::shared_ptr<HtmlDocument> Document() override {
        if (document_) return document_;
        auto b = browser_.lock();
        return b ? b->DocumentOf(frameId_) : nullptr;
    }

private:
    std::weak_ptr<ChromiumBrowser> browser_;
    QString frameId_;
    std::optional<std::string> name_;
    std::shared_ptr<HtmlDocument> document_;
};

// A fixed list: frames that come or go after its creation do not change Length or Item.
class ChromiumFrames final : public FramesCollection {
public:
    ChromiumFrames(std::weak_ptr<ChromiumBrowser> browser,
                   std::vector<ChromiumDocument::FrameEntry> frames)
        : browser_(std::move(browser)), frames_(std::move(frames)) {}
    std::int32_t Length() override { return static_cast<std::int32_t>(frames_.size()); }
    std::shared_ptr<HtmlWindow> Item(std::int32_t index) override {
        // Checked before the cast to size_t, which would turn a negative index into a huge one.
        if (index < 0 || index >= Length()) return nullptr;
        const ChromiumDocument::FrameEntry& f = frames_[static_cast<size_t>(index)];
        return std::make_shared<ChromiumWindow>(browser_, f.id, f.name, f.document);
    }

private:
    std::weak_ptr<ChromiumBrowser> browser_;
    std::vector<ChromiumDocument::FrameEntry> frames_;
};

}  // namespace

ChromiumDocument::ChromiumDocument(std::weak_ptr<ChromiumBrowser> browser, QString frameId,
                                   QString loaderId, std::optional<ResponseInfo> response)
    : browser_(std::move(browser)),
      frameId_(std::move(frameId)),
      loaderId_(std::move(loaderId)),
      response_(std::move(response)) {}

QString ChromiumDocument::SnapshotExpression() { return QString::fromUtf8(kSnapshotScript); }

QString ChromiumDocument::ReportingScript() {
    // arg() replaces the lowest-numbered place marker, so the reporting script must hold no other
    // percent sign followed by a digit.
    return QString::fromUtf8(kReportingScript).arg(SnapshotExpression());
}

ChromiumDocument::Snapshot ChromiumDocument::ParseSnapshot(const QJsonObject& v) {
    Snapshot s;
    s.title = Text(v, "title");
    s.charset = Text(v, "charset");
    s.mimeType = Text(v, "mime");
    s.url = Text(v, "url");
    s.windowName = Text(v, "name");
    // A missing or non-numeric size becomes -1 and leaves fileSize unset, while 0 is kept as "0".
    // The cast to an integer gives "1536" where to_string of the double would give "1536.000000".
    double size = v.value(QStringLiteral("size")).toDouble(-1);
    if (size >= 0) s.fileSize = std::to_string(static_cast<long long>(size));
    return s;
}

// nullopt is stored as an empty Snapshot: the document then counts as read, the waiters still run,
// and each page property is absent. Only Report can replace it afterwards.
void ChromiumDocument::SetSnapshot(std::optional<Snapshot> snapshot) {
    if (snapshot_) return;
    snapshot_ = snapshot ? std::move(*snapshot) : Snapshot{};
    // The list is taken out before the callbacks run, so one that calls back into this document
    // cannot disturb the loop. Each waiter runs once.
    auto waiters = std::move(snapshotWaiters_);
    snapshotWaiters_.clear();
    for (auto& w : waiters) w();
}

void ChromiumDocument::Report(Snapshot snapshot, bool loaded) {
    snapshot_ = std::move(snapshot);
    // Once set it stays set: a later report with loaded false replaces the properties but not
    // this.
    loaded_ = loaded_ || loaded;
    auto waiters = std::move(snapshotWaiters_);
    snapshotWaiters_.clear();
    for (auto& w : waiters) w();
}

// The callback may run inside this call, before it returns, so the caller must have its own state
// ready first.
void ChromiumDocument::WhenSnapshot(std::function<void()> then) {
    if (snapshot_) {
        then();
        return;
    }
    snapshotWaiters_.push_back(std::move(then));
}

// A navigation gives the frame another loader, so the comparison fails for a document that was
// replaced. It also fails when the frame is gone or the browser has quit or been destroyed.
bool ChromiumDocument::Current() {
    auto b = browser_.lock();
    FrameState* f = b ? b->Frame(frameId_) : nullptr;
    return f && f->loaderId == loaderId_ && !b->HasQuit();
}

// The reference points into snapshot_, which a later Report overwrites, so callers copy what they
// need at once.
const ChromiumDocument::Snapshot& ChromiumDocument::Read() {
    if (snapshot_) return *snapshot_;
    // Asked before its completion: read now, while it is still the frame's document; one that
    // has gone has no properties.
    std::optional<Snapshot> read;
    if (Current()) {
        auto b = browser_.lock();
        // The frame may have moved on while the evaluation was under way, and the answer could
        // then describe its successor; hence the second check of Current().
        if (auto v = b->EvaluateInFrame(frameId_, SnapshotExpression()); v && Current())
            read = ParseSnapshot(*v);
    }
    // A failed read is kept too and is not tried again. If a report came in meanwhile, SetSnapshot
    // leaves it in place and that one is returned.
    SetSnapshot(std::move(read));
    return *snapshot_;
}

std::optional<std::string> ChromiumDocument::Title() { return Read().title; }
std::optional<std::string> ChromiumDocument::Charset() { return Read().charset; }
std::optional<std::string> ChromiumDocument::FileSize() {
    std::optional<std::string> size = Read().fileSize;
    // A response that broke off (the connection reset) leaves the browser's measure of the body
    // at 0, though the document holds what arrived.
    if (!size || *size == "0") {
        auto b = browser_.lock();
        // The count is looked up by loader, not by frame, so it cannot be that of a later
        // document. With no bytes counted, the size from the snapshot stands, be it "0" or absent.
        if (auto bytes = b ? b->BytesReceived(loaderId_) : std::nullopt; bytes && *bytes > 0)
            return std::to_string(*bytes);
    }
    return size;
}
std::optional<std::string> ChromiumDocument::Url() { return Read().url; }

std::optional<std::string> ChromiumDocument::MimeType() {
    // The type in the response wins over the page's own; the snapshot is read only when the
    // response gives none.
    if (response_ && !response_->mimeType.empty()) return response_->mimeType;
    return Read().mimeType;
}

std::optional<std::string> ChromiumDocument::Security() {
    if (!response_) return std::nullopt;
    return response_->security;
}

std::optional<std::string> ChromiumDocument::FileUpdatedDate() {
    if (!response_) return std::nullopt;
    return response_->lastModified;
}

// The name comes from the snapshot, even if empty, and from the frame tree only when the snapshot
// has none. The window gets no fixed document, so its Document() is whatever the frame shows when
// asked.
std::shared_ptr<HtmlWindow> ChromiumDocument::ParentWindow() {
    auto b = browser_.lock();
    if (!b) return nullptr;
    std::optional<std::string> name = Read().windowName;
    if (!name) {
        FrameState* f = b->Frame(frameId_);
        if (f) name = f->name.toStdString();
    }
    return std::make_shared<ChromiumWindow>(browser_, frameId_, name);
}

std::shared_ptr<FramesCollection> ChromiumDocument::Frames() {
    auto b = browser_.lock();
    if (!b) return nullptr;
    // Frames recorded at completion win over the live tree. Before they are set, the current
    // children are listed; a document that was replaced gives an empty collection, and null is
    // returned only without a browser.
    if (frames_) return std::make_shared<ChromiumFrames>(browser_, *frames_);
    std::vector<FrameEntry> frames;
    if (Current()) {
        for (const QString& id : b->ChildFrames(frameId_)) {
            FrameState* f = b->Frame(id);
            // With no document in the entry, the frame's window looks up its current one when
            // asked.
            if (f) frames.push_back({id, f->name.toStdString(), nullptr});
        }
    }
    return std::make_shared<ChromiumFrames>(browser_, std::move(frames));
}

// The receiver is kept as a plain pointer, not owned: it must call Unadvise before it is
// destroyed. Cookies count up from 1 and are not reused after Unadvise.
std::uint32_t ChromiumDocument::Advise(DocumentEvents& events) {
    std::uint32_t cookie = nextCookie_++;
    sinks_[cookie] = &events;
    // Clicks come from our listener in the page, set up once somebody wants them.
    if (auto b = browser_.lock(); b && Current()) b->InstallListener(frameId_);
    return cookie;
}

// False for an unknown cookie, and so for a second call with the same one.
bool ChromiumDocument::Unadvise(std::uint32_t cookie) { return sinks_.erase(cookie) > 0; }

void ChromiumDocument::DeliverClick() {
    // A receiver may unadvise (or advise others) while it handles the click.
    std::vector<std::uint32_t> cookies;
    // The map is ordered by cookie, so receivers are called in the order they advised. One that
    // advises during the delivery is not in this list and first hears of the next click.
    for (const auto& [cookie, sink] : sinks_) cookies.push_back(cookie);
    for (std::uint32_t cookie : cookies) {
        // Looked up again for each call: if receiver 1 of 1, 2 and 3 unadvises 2, only 3 is called
        // after it.
        auto it = sinks_.find(cookie);
        if (it != sinks_.end()) it->second->DocumentClicked();
    }
}
