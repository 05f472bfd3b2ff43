// The event line of a browser without a browser: what its owner gets, in which order, and when.
#include "chromium/event_line.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <string>
#include <vector>

namespace {

// The owner of the line: logs each event it gets as "kind detail".
class LoggingDelivery final : public EventLine::Delivery {
public:
    void Deliver(EventLine::Entry& entry) override {
        if (!entry.event) {
            log.push_back("click");
            return;
        }
        std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, BeforeNavigate2Event>) {
                    log.push_back("before " + e.url.value_or("") +
                                  " cookies=" + e.cookies.value_or("(none)"));
                } else if constexpr (std::is_same_v<E, NavigationsLeftOutEvent>) {
                    log.push_back("left out " + std::to_string(e.count));
                } else if constexpr (std::is_same_v<E, TitleChangeEvent>) {
                    log.push_back("title " + e.text);
                } else {
                    log.push_back("other");
                }
            },
            *entry.event);
    }
    bool Ended() const override { return ended; }
    std::shared_ptr<const void> KeepAlive() override { return nullptr; }

    std::vector<std::string> log;
    bool ended = false;
};

using Log = std::vector<std::string>;

BeforeNavigate2Event Before(const std::string& url) {
    BeforeNavigate2Event event;
    event.url = url;
    return event;
}

// Runs the Qt loop until the line has given what it can (or 2 s, for a hang).
void Settle(const EventLine& line, int atLeastMs = 0) {
    QElapsedTimer t;
    t.start();
    while ((!line.Empty() || t.elapsed() < atLeastMs) && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

TEST(EventLineTest, AnEventWaitsForItsReadsAndTheOnesAfterItWaitForIt) {
    LoggingDelivery owner;
    EventLine line(owner);
    auto first = line.Add(Before("http://a/1"), QString(), EventLine::Clock::now());
    auto answer = line.Wait(first, 10000);
    line.Add(TitleChangeEvent{"T"}, QString(), EventLine::Clock::now());
    Settle(line, 50);
    EXPECT_TRUE(owner.log.empty());
    EXPECT_EQ(line.Size(), 2u);

    first->Cookies() = "a=1";
    answer();
    answer();  // a second answer counts for nothing
    Settle(line);
    EXPECT_EQ(owner.log, (Log{"before http://a/1 cookies=a=1", "title T"}));
}

TEST(EventLineTest, AReadGivenUpPutsInWhatItsTimeoutGivesAndLetsTheLineGoOn) {
    LoggingDelivery owner;
    EventLine line(owner);
    auto entry = line.Add(Before("http://a/"), QString(), EventLine::Clock::now());
    auto never = line.Wait(entry, 30, [](EventLine::Entry& e) { e.Cookies() = std::string(); });
    Settle(line);
    EXPECT_EQ(owner.log, (Log{"before http://a/ cookies="}));
    // The late answer finds the entry delivered and changes nothing.
    never();
    EXPECT_EQ(owner.log.size(), 1u);
}

TEST(EventLineTest, NavigationsLeftOutAreCountedBeforeTheNextOneOrOnceTheLineIsEmpty) {
    LoggingDelivery owner;
    EventLine line(owner);
    // A read that holds the line while it fills up.
    auto head = line.Add(TitleChangeEvent{"head"}, QString(), EventLine::Clock::now());
    auto answer = line.Wait(head, 10000);
    while (!line.Full()) line.Add(TitleChangeEvent{"x"}, QString(), EventLine::Clock::now());
    EXPECT_EQ(line.Size() + 2, EventLine::kMaxEntries + 1);
    line.LeaveOut();
    line.LeaveOut();
    // What follows from a navigation already taken down joins all the same; the notice comes
    // before the next navigation.
    line.Add(Before("http://a/next"), QString(), EventLine::Clock::now());
    answer();
    Settle(line);
    ASSERT_GE(owner.log.size(), 3u);
    EXPECT_EQ(owner.log[owner.log.size() - 2], "left out 2");
    EXPECT_EQ(owner.log.back(), "before http://a/next cookies=(none)");

    // Left out with nothing after it: the notice comes once the line is empty, unless the
    // browser has ended.
    owner.log.clear();
    line.LeaveOut();
    line.Add(TitleChangeEvent{"last"}, QString(), EventLine::Clock::now());
    Settle(line);
    EXPECT_EQ(owner.log, (Log{"title last", "left out 1"}));
    owner.log.clear();
    owner.ended = true;
    line.LeaveOut();
    line.Add(TitleChangeEvent{"end"}, QString(), EventLine::Clock::now());
    Settle(line);
    EXPECT_EQ(owner.log, (Log{"title end"}));
}

TEST(EventLineTest, FlushGivesWhatWaitsAtOnceAndClearDropsIt) {
    const struct {
        const char* what;
        bool flush;
        Log delivered;
        int dropped;
    } cases[] = {
        {"flush", true, {"before http://a/ cookies=", "click"}, 0},
        {"clear", false, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoggingDelivery owner;
        EventLine line(owner);
        int dropped = 0;
        auto entry = line.Add(Before("http://a/"), QString(), EventLine::Clock::now());
        line.Wait(entry, 10000, [](EventLine::Entry& e) { e.Cookies() = std::string(); });
        entry->then = [&](EventLine::Entry&, bool wasDropped) { dropped += wasDropped; };
        auto click = line.AddClick(QStringLiteral("F"), EventLine::Clock::now());
        click->then = [&](EventLine::Entry&, bool wasDropped) { dropped += wasDropped; };
        if (c.flush) {
            line.Flush();
        } else {
            line.Clear();
        }
        EXPECT_TRUE(line.Empty());
        EXPECT_EQ(owner.log, c.delivered);
        EXPECT_EQ(dropped, c.dropped);
    }
}

}  // namespace
