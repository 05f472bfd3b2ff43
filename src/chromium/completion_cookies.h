#pragma once
// The cookies of a document's DocumentComplete: the store's cookies of its URL as they are when
// the document completes. Reading the store right after a load waits for the browser's own work
// after it (a few milliseconds), so the store is read early, when the document commits, and that
// answer is used at completion only when it is provably still the store's:
//   - no Set-Cookie arrived on any response of any traced window since the read was sent (but
//     on the response of a document that had committed before, which set its cookies before
//     the commit), and the program wrote no cookie;
//   - every request of this browser seen so far has told its response's headers (or did not go
//     out), so no Set-Cookie can be on its way to us;
//   - none of the cookies read has expired since;
//   - its cookies that scripts can see equal, as a set, document.cookie that our world reads
//     after the page's last load listener (at pageshow): whatever scripts did is seen there.
// Otherwise, and when the early read is not answered by the completion (the browser is busy,
// and a read then is answered as soon), the store is read at completion, as before. Only documents
// whose document.cookie is the store's view of their URL take the early read: the top document and
// frames that are same-origin with it all the way up (a cross-site frame's document.cookie leaves
// out what the store gives for its URL). Owned by its ChromiumBrowser; sees the browser's protocol
// events as a ProtocolObserver. UI thread only.

#include <QJsonArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "chromium/chromium_browser.h"
#include "chromium/event_line.h"
#include "chromium/request_gate.h"

class ChromiumHost;

class CompletionCookies final : public ProtocolObserver {
public:
    // readNow: the event carries the store's cookies of the URL, read now (the browser's read).
    // The browser tells its frames and its session.
    CompletionCookies(ChromiumBrowser& browser, ChromiumHost& host, EventLine& line,
                      std::function<void(const std::string&, const EventLine::Handle&)> readNow);

    // A document committed in the frame, whose completion will carry the cookies of url (its
    // request's URL). Sends the early read when the document's document.cookie is the store's
    // view of url.
    void OnCommitted(const QString& frameId, const QString& loaderId, const std::string& url);
    // The document's document.cookie after its last load listener; nullopt when it has none
    // (an opaque origin).
    void OnDocumentCookie(const QString& frameId, const QString& loaderId,
                          const std::optional<QString>& cookie);
    // The completion event of the frame's document carries the store's cookies of url.
    void Into(const QString& frameId, const QString& loaderId, const std::string& url,
              const EventLine::Handle& entry);
    // A session went: its requests will not say anything more.
    void OnSessionGone(const QString& session);
    // A new target is taken over: nothing of the old one is kept.
    void Reset();

    // ProtocolObserver: which requests may still bring a Set-Cookie.
    void OnProtocolEvent(const QString& method, const QJsonObject& params,
                         const QString& session) override;

    // How often a completion took the early read, and how often it read the store then.
    std::uint64_t EarlyUsed() const { return earlyUsed_; }
    std::uint64_t ReadAtCompletion() const { return readAtCompletion_; }

private:
    struct Early {
        QString loaderId;
        std::string url;
        std::uint64_t writes = 0;  // the host's cookie writes when the read was sent
        std::uint64_t lost = 0;    // requests lost track of when the read was sent
        bool answered = false;
        std::optional<QJsonArray> cookies;  // the answer; nullopt: failed
        bool cookieKnown = false;           // the document's own report came
        std::optional<QString> documentCookie;
        // The completion waiting for the two: it decides once both are in.
        std::weak_ptr<EventLine::Entry> entry;
        std::function<void()> done;
    };
    // Decides a waiting completion: the early answer if it is provably the store's, else a read
    // now. give up: the document's report did not come in time.
    void Decide(const QString& frameId, bool giveUp);
    bool StillTheStores(const Early& early) const;
    // Whether the frame's document.cookie is the store's view of url: the document is at url
    // (same origin and path) and it and every frame above it are same-origin with the top.
    bool Vouches(const QString& frameId, const std::string& url);
    void Settle(const QString& requestId);
    // Whether a request announced may still tell its response's headers.
    bool AnyPending() const;

    ChromiumBrowser& browser_;
    ChromiumHost& host_;
    EventLine& line_;
    std::function<void(const std::string&, const EventLine::Handle&)> readNow_;
    std::map<QString, Early> early_;  // by frame
    // Requests that may still tell a response's headers: by id, the hops announced less the
    // headers told, and the session.
    struct Pending {
        int hops = 0;
        QString session;
    };
    std::map<QString, Pending> pending_;
    // The document requests (request id = loader id) that committed.
    RecentMap<bool> committedDocuments_{256};
    std::uint64_t lost_ = 0;  // bumped when pending_ overflows or a session goes
    std::uint64_t earlyUsed_ = 0;
    std::uint64_t readAtCompletion_ = 0;
    // Answers and timers that come after this object went find it gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
