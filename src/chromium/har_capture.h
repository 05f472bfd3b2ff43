#pragma once
// The traffic of one browser window for its HTTP Archive. The browser feeds it the protocol
// events it receives anyway (the Network domain of each of its sessions, the navigations and
// load events of the Page domain); the capture keeps every request as a HarEntry (a redirect
// hop each) and every top-level navigation as a HarPage. It never holds a request and never asks
// Chromium anything, so a page loads as fast with it as without. Bounded for a long session: at
// most a number of entries and of bytes, the oldest dropped first and counted, and of one request
// body; and response bodies read from the browser once each response has ended, and the messages
// of WebSocket and EventSource connections, within bounds of their own. Watched live through
// HarTraffic: news of its entries goes out at the end of each event that changed them. Owned by its
// browser; UI thread only.

#include <QJsonObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "chromium/chromium_browser.h"
#include "chromium/request_gate.h"
#include "core/har/har_log.h"
#include "core/har/har_traffic.h"
#include "core/platform/browser.h"

class HarCapture final : public ProtocolObserver,
                         public BrowserEvents,
                         public PausedRequestListener,
                         public HarTraffic {
public:
    struct Limits {
        std::size_t entries = 10000;
        std::size_t bytes = 64u << 20;  // headers, URLs and request bodies together
        std::size_t pages = 1000;
        // The most of one request body kept: of a larger one (an upload), its start and the
        // count of the bytes after it. The trace keeps every body whole; this keeps the archive's
        // copy of a huge body from doubling the program's memory.
        std::size_t bodyBytes = 16u << 20;
        // The response bodies and connection messages of the window together, the oldest let go
        // first and counted; one response's body, or one connection's messages, at most
        // responseBytes (a larger body is never read; a connection's oldest messages go), and at
        // most messages messages a connection.
        std::size_t contentBytes = 100u << 20;
        std::size_t responseBytes = 10u << 20;
        std::size_t messages = 10000;
        // Bodies asked of the browser at once, and waiting to be asked; of more waiting, the
        // oldest are let go and counted.
        std::size_t readsAtOnce = 8;
        std::size_t readsWaiting = 1000;
    };
    // The limits of captures made from now on; the previous ones (for tests).
    static Limits SetDefaultLimits(Limits limits);

    // top tells the window's top frame and the session of its renderer, as they are now (they
    // change when the browser adopts a popup's target).
    using TopFrame = std::function<std::pair<QString, QString>()>;
    // Asks the session for a request's body that its event left out (Network.getRequestPostData);
    // done gets the bytes, or nullopt when the browser has none to give. done may never run.
    using BodyReader = std::function<void(const QString& requestId, const QString& session,
                                          std::function<void(std::optional<std::string>)> done)>;
    // The loader of the document that the dispatch of a browser event shows when it is the top
    // frame's; empty for a frame's.
    using TopLoader = std::function<QString(const std::shared_ptr<Dispatch>&)>;
    // What the capture asks of its browser.
    // Asks the session for a response's body (Network.getResponseBody); done gets the command's
    // result, or nullopt when the browser has none to give. done may never run.
    using ResponseReader =
        std::function<void(const QString& requestId, const QString& session,
                           std::function<void(std::optional<QJsonObject>)> done)>;
    struct Hooks {
        TopFrame top;
        TopLoader topLoader;
        BodyReader readBody;
        ResponseReader readResponse;
    };
    explicit HarCapture(Hooks hooks);
    HarCapture(Hooks hooks, Limits limits);

    // A protocol event of one of the browser's sessions; events it does not read cost a compare.
    void OnProtocolEvent(const QString& method, const QJsonObject& params,
                         const QString& session) override;
    // The browser's own events: a page is named by its own document, as it completes and as
    // its title changes while it is the one shown.
    void NavigateComplete2(const NavigateComplete2Event& event) override;
    void DocumentComplete(const DocumentCompleteEvent& event) override;
    void TitleChange(const TitleChangeEvent& event) override;
    // A document request held at its break, and what it went out as: the entry is the request
    // as sent (an edited one with its own method and body), and the time held is no phase.
    // A rule acted on the request (its network id): its name and action word go with its entry,
    // also when the request is announced only after the rule acted.
    void OnRuleActed(const QString& requestId, const std::string& rule, const std::string& action);
    void OnRequestHeld(const QString& requestId, EventLine::Clock::time_point since,
                       const std::string* body) override;
    void OnRequestReleased(const QString& requestId, bool stopped,
                           const SentRewrite* rewritten) override;
    // HarTraffic: everything recorded so far, as the archive's model, and news of it.
    std::uint32_t Watch(HarTrafficObserver& observer) override;
    void Unwatch(std::uint32_t cookie) override;
    std::uint64_t FirstId() const override { return firstSeq_; }
    std::uint64_t NextId() const override { return firstSeq_ + items_.size(); }
    std::optional<HarEntry> Entry(std::uint64_t id) const override;
    std::vector<HarPage> Pages() const override;
    HarLog Snapshot() const override;

private:
    struct Item {
        HarEntry entry;
        QString requestId;
        QString frameId;
        double startMono = 0;        // the hop's start on the protocol's monotonic clock (s)
        double headersEndMono = -1;  // when its response headers were in
        double heldSinceMono = -1;   // held at its break since then; -1 when not held
        std::uint64_t page = 0;      // Page::number of its page; 0: none
        std::uint64_t seq = 0;
        std::int64_t encodedBody = 0;  // body bytes on the wire, as the chunks came
        // Bytes received before its body: its header block, and before it what it took to get
        // there without a hop of its own (an authentication challenge and its body); -1 unknown.
        std::int64_t receivedBeforeBody = -1;
        bool responseExtra = false;       // the headers as received replaced the summary
        bool expectResponseExtra = true;  // Chromium said they would come
        bool responded = false;
        bool bodyAsked = false;  // its body is being read, or could not be
        std::size_t bytes = 0;
        // The messages of its connection, oldest first, and their bytes.
        std::deque<HarMessage> messages;
        std::size_t messageBytes = 0;
        std::size_t contentBytes = 0;  // its response body and messages
        bool contentListed = false;    // in contentOrder_
    };
    struct Page {
        HarPage page;
        std::uint64_t number = 0;  // from 1, in the order they started
        double startMono = 0;
        QString loaderId;  // of its document
    };

    // One request id: its hops and the ExtraInfo events not matched to one yet. Chromium sends
    // the ExtraInfo events of a request in the order of its hops but from another process, so
    // before or after the events they belong to: the n-th one goes to the n-th hop.
    struct Flow {
        std::vector<std::uint64_t> hops;  // sequence numbers, oldest first
        std::size_t requestExtras = 0;    // hops that had their headers as sent
        std::size_t responseExtras = 0;   // answered hops looked at for their headers as received
        std::size_t responses = 0;        // hops answered
        std::deque<QJsonObject> waitingRequest, waitingResponse;
    };

    void HandleEvent(const QString& method, const QJsonObject& params, const QString& session);
    Page* PageOfLoader(const QString& loaderId);
    Item* At(std::uint64_t seq);
    const Item* At(std::uint64_t seq) const;
    // The item as the archive writes it, without the version the log names; nullopt when its
    // page is no longer kept.
    std::optional<HarEntry> EntryOf(const Item& item) const;
    // News of the item for the watchers, given out by Tell at the end of the event.
    void Touch(const Item& item) { touched_.push_back(item.seq); }
    void Tell();
    Item* Live(const QString& requestId);
    void Drain(Flow& flow);
    void OnRequestWillBeSent(const QJsonObject& params, const QString& session);
    void ReadLeftOutBody(Item& item, const QString& session);
    void ApplyResponse(Item& item, const QJsonObject& response, double timestamp,
                       bool hasExtraInfo);
    void ApplyRequestExtra(Item& item, const QJsonObject& params);
    void ApplyResponseExtra(Item& item, const QJsonObject& params);
    void Finish(Item& item, double timestamp);
    void ReadResponseBody(Item& item, const QString& session);
    void ReadWaitingBodies();
    void TakeBody(std::uint64_t seq, const QString& id, std::optional<QJsonObject> result);
    void OnWebSocketEvent(const QString& method, const QJsonObject& params, const QString& session);
    void AddMessage(Item& item, HarMessage message, double timestamp);
    // Content (a body, messages) of the item, counted against the window's bound.
    void AddContent(Item& item, std::size_t bytes);
    void LetContentGo(Item& item);
    void EnforceContent();
    void Account(Item& item);
    void Enforce();

    TopFrame top_;
    TopLoader topLoader_;
    Limits limits_;
    BodyReader readBody_;
    ResponseReader readResponse_;
    std::map<std::uint32_t, HarTrafficObserver*> watchers_;
    std::uint32_t nextWatch_ = 1;
    std::vector<std::uint64_t> touched_;  // items changed by the event being handled
    std::uint64_t toldNext_ = 0;          // NextId() as the watchers last heard it
    std::uint64_t toldFirst_ = 0;         // FirstId() as the watchers last heard it
    // Answers of body reads that come after the capture has gone find this expired.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QString topFrame_;            // as top_ told at the last event
    bool topShowsError_ = false;  // the top frame shows Chromium's error page
    // The document the top frame shows as the browser's events tell it: they come later than
    // the protocol's, so a title event may belong to a page before the last one started.
    QString shownLoader_;
    std::deque<Item> items_;
    std::uint64_t firstSeq_ = 0;        // sequence number of items_.front()
    std::map<QString, Flow> flows_;     // by request id, while one of its hops is kept
    std::deque<QString> waitingFlows_;  // flows made by an ExtraInfo event, to bound them
    // Rules that acted on requests not announced yet: request id -> rule name and action.
    RecentMap<std::pair<std::string, std::string>> pendingRules_{1024};
    std::map<QString, QString> frameNames_;         // frame id -> window name
    std::map<QString, std::string> frameCharsets_;  // frame id -> its document's charset
    std::deque<Page> pages_;
    std::uint64_t nextPage_ = 1;
    std::size_t bytes_ = 0;
    std::size_t contentBytes_ = 0;
    std::deque<std::uint64_t> contentOrder_;  // items holding content, the oldest holder first
    std::uint64_t droppedBodies_ = 0;
    std::deque<std::pair<std::uint64_t, QString>> toRead_;  // bodies to ask for: item, session
    std::size_t reading_ = 0;                               // asked, not answered yet
    std::uint64_t droppedEntries_ = 0;
    std::uint64_t droppedPages_ = 0;
};
