#pragma once
// The events of one browser on their way to its receivers, in the order they happened. An event
// is taken down as it happens, with what it knows then; it may still wait for what it must carry
// (its frame's name, the cookies its request carried, its document's properties), read without
// blocking. It reaches the receivers once it and every event before it are complete, from the Qt
// loop in slices, so that the loop stays alive whatever a page does. A page that navigates
// faster than the receivers follow fills the line up to a bound; navigations beyond it are left
// out and counted, and the receivers are told how many before the next navigation they get (or
// once the line is empty). Title changes and clicks beyond the bound are left out too. What
// follows from a navigation already taken down (its error, commit and completion) always joins
// the line, so that no navigation is traced half: the line can hold that much more than its
// bound, at most kFollowUpsPerFrame for each frame of the page. Owned by the browser whose
// events it carries, which it reaches only through Delivery. UI thread only.

#include <QString>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/browser.h"

class ChromiumDocument;

class EventLine {
public:
    using Clock = std::chrono::steady_clock;

    struct Entry {
        // The event for the receivers; none for a click, which `deliver` gives.
        std::optional<BrowserEvent> event;
        QString frameId;
        Clock::time_point happened;
        // What the receivers answered (a cancel, the new window).
        BrowserEventAnswer answer;
        // The document that the event's dispatch answers while the event is delivered.
        std::shared_ptr<ChromiumDocument> document;
        // Delivers the event in place of raising it to the browser's receivers (clicks).
        std::function<void(Entry&)> deliver;
        // Runs once the receivers have the event (or once it is dropped, with dropped set).
        std::function<void(Entry&, bool dropped)> then;
        int waiting = 0;  // reads not yet answered
        // What each read puts in when it is given up (the same as at its timeout).
        std::vector<std::function<void(Entry&)>> giveUp;
        std::size_t bytes = 0;

        // The event, of the kind it was added as.
        template <class E>
        E& As() {
            return std::get<E>(*event);
        }
        // The cookies that a BeforeNavigate2 or DocumentComplete carries.
        std::optional<std::string>& Cookies() {
            if (auto* before = std::get_if<BeforeNavigate2Event>(&*event)) return before->cookies;
            return As<DocumentCompleteEvent>().cookies;
        }
    };
    using Handle = std::shared_ptr<Entry>;

    // Events that the line takes from a page before it leaves new navigations, title changes
    // and clicks out (the notice of those left out counts among them).
    static constexpr std::size_t kMaxEntries = 500;
    // What a frame's navigations already taken down may still bring beyond the bound: an error,
    // the commit and the completion of the navigation under way and of one that was committing
    // when it began, and the completion of the document that they replace.
    static constexpr std::size_t kFollowUpsPerFrame = 7;

    // What the line needs of the browser that owns it.
    class Delivery {
    public:
        // Gives the entry's event to the browser's receivers (they may drop the browser).
        virtual void Deliver(Entry& entry) = 0;
        // Whether the browser is gone (its line only flushes then).
        virtual bool Ended() const = 0;
        // Keeps the browser alive while a delivery runs.
        virtual std::shared_ptr<const void> KeepAlive() = 0;

    protected:
        ~Delivery() = default;
    };

    explicit EventLine(Delivery& delivery) : delivery_(delivery) {}
    ~EventLine();

    // A new event at the end of the line, complete unless reads are added to it; a click
    // without an event, given by the entry's `deliver`.
    Handle Add(BrowserEvent event, const QString& frameId, Clock::time_point happened);
    Handle AddClick(const QString& frameId, Clock::time_point happened);
    // Whether a new navigation (with the notice that may come before it), a title change or a
    // click would exceed the bound; the caller leaves it out (LeaveOut for a navigation).
    bool Full() const;
    // A navigation that was not taken down; the receivers learn the count.
    void LeaveOut() { ++leftOut_; }
    // A read the entry waits for: the returned function is called when it is answered (later
    // calls do nothing). After timeoutMs it counts as answered all the same, onTimeout first
    // (to put in what the event then carries): no event waits for ever.
    // onTimeout gets the entry: it must not hold the entry itself, which would never go.
    std::function<void()> Wait(const Handle& entry, int timeoutMs,
                               std::function<void(Entry&)> onTimeout = {});
    // Every event still waiting is dropped (the browser starts afresh with another target).
    void Clear();
    // Every event still waiting is delivered now, in order, with what it has: the browser is
    // gone, and what happened before its end still reaches the receivers.
    void Flush();
    bool Flushing() const { return flushing_; }
    bool Empty() const { return entries_.empty(); }
    // Events that wait (for their reads or their turn), for the benchmark and tests.
    std::size_t Size() const { return entries_.size(); }

private:
    // Delivers what is complete at the head of the line, in a slice of the loop's time.
    void Schedule();
    void Deliver();
    void Complete(const Handle& entry);
    // After delivery: what the entry's callbacks hold lets go.
    static void Release(Entry& entry);

    Delivery& delivery_;
    std::deque<Handle> entries_;
    int leftOut_ = 0;
    bool scheduled_ = false;
    bool flushing_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
