#include "chromium/event_line.h"

#include <QTimer>

namespace {

// One slice of delivery; then Qt's own events and the pipe get their turn.
constexpr auto kDeliverySlice = std::chrono::milliseconds(20);

// The bound of the line's texts (see kMaxEntries for its events). A page that keeps the line
// full for a while is navigating faster than anyone can read its trace.
constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;

// The events that begin a navigation: the notice of navigations left out comes before one of
// them, so that it takes a place only where the bound has room for it.
bool BeginsNavigation(const BrowserEvent& event) {
    return std::holds_alternative<BeforeNavigate2Event>(event) ||
           std::holds_alternative<NewWindow2Event>(event);
}

}  // namespace

EventLine::~EventLine() { *alive_ = false; }

EventLine::Handle EventLine::Add(BrowserEvent event, const QString& frameId,
                                 Clock::time_point happened) {
    if (leftOut_ > 0 && BeginsNavigation(event)) {
        // The receivers learn of the navigations left out before the next navigation they get.
        auto notice = std::make_shared<Entry>();
        notice->event = NavigationsLeftOutEvent{leftOut_};
        notice->happened = happened;
        leftOut_ = 0;
        entries_.push_back(std::move(notice));
    }
    Handle entry = AddClick(frameId, happened);
    entry->event = std::move(event);
    return entry;
}

EventLine::Handle EventLine::AddClick(const QString& frameId, Clock::time_point happened) {
    auto entry = std::make_shared<Entry>();
    entry->frameId = frameId;
    entry->happened = happened;
    entries_.push_back(entry);
    Schedule();
    return entry;
}

bool EventLine::Full() const {
    if (entries_.empty()) return false;
    std::size_t bytes = 0;
    for (const Handle& e : entries_) bytes += e->bytes;
    // Room for the event and the notice before it.
    return entries_.size() + 2 > kMaxEntries || bytes >= kMaxBytes;
}

std::function<void()> EventLine::Wait(const Handle& entry, int timeoutMs,
                                      std::function<void(Entry&)> onTimeout) {
    ++entry->waiting;
    if (onTimeout) entry->giveUp.push_back(onTimeout);
    auto answered = std::make_shared<bool>(false);
    std::weak_ptr<Entry> weak = entry;
    std::weak_ptr<bool> alive = alive_;
    auto answer = [this, weak, answered, alive] {
        if (*answered) return;
        *answered = true;
        Handle e = weak.lock();
        if (!e || alive.expired()) return;
        if (--e->waiting == 0) Complete(e);
    };
    QTimer::singleShot(timeoutMs, [answer, answered, weak, onTimeout = std::move(onTimeout)] {
        if (*answered) return;
        if (Handle e = weak.lock(); e && onTimeout) onTimeout(*e);
        answer();
    });
    return answer;
}

void EventLine::Release(Entry& entry) {
    entry.then = nullptr;
    entry.deliver = nullptr;
    entry.giveUp.clear();
    entry.document.reset();
    // The event's dispatch and the window answered let go too; a late read may still write into
    // the event.
    if (entry.event) {
        std::visit(
            [](auto& e) {
                if constexpr (requires { e.dispatch; }) e.dispatch.reset();
            },
            *entry.event);
    }
    entry.answer.window.reset();
}

void EventLine::Complete(const Handle& entry) {
    if (!entries_.empty() && entries_.front() == entry) Schedule();
}

void EventLine::Clear() {
    auto dropped = std::move(entries_);
    entries_.clear();
    leftOut_ = 0;
    for (const Handle& e : dropped) {
        if (e->then) e->then(*e, true);
        Release(*e);
    }
}

void EventLine::Flush() {
    if (flushing_) return;
    flushing_ = true;
    std::weak_ptr<bool> alive = alive_;
    auto keep = delivery_.KeepAlive();
    while (!entries_.empty()) {
        Handle e = std::move(entries_.front());
        entries_.pop_front();
        for (auto& g : e->giveUp) g(*e);
        delivery_.Deliver(*e);
        if (alive.expired()) return;
        if (e->then) e->then(*e, false);
        Release(*e);
        if (alive.expired()) return;
    }
    leftOut_ = 0;
    flushing_ = false;
}

void EventLine::Schedule() {
    if (scheduled_ || entries_.empty() || entries_.front()->waiting > 0) return;
    scheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, [this, alive] {
        if (alive.expired()) return;
        scheduled_ = false;
        Deliver();
    });
}

void EventLine::Deliver() {
    std::weak_ptr<bool> alive = alive_;
    auto keep = delivery_.KeepAlive();
    const auto end = Clock::now() + kDeliverySlice;
    while (!entries_.empty() && entries_.front()->waiting == 0) {
        if (Clock::now() >= end) {
            Schedule();
            return;
        }
        Handle e = std::move(entries_.front());
        entries_.pop_front();
        // A receiver may run a dialog whose loop delivers the next events meanwhile.
        delivery_.Deliver(*e);
        if (alive.expired()) return;
        if (e->then) e->then(*e, false);
        Release(*e);
        if (alive.expired()) return;
    }
    if (entries_.empty() && leftOut_ > 0 && !delivery_.Ended()) {
        Entry notice;
        notice.event = NavigationsLeftOutEvent{leftOut_};
        notice.happened = Clock::now();
        leftOut_ = 0;
        delivery_.Deliver(notice);
    }
}
