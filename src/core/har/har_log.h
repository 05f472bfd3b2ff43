#pragma once
// The traffic of one browser window as an HTTP Archive keeps it: pages (one per top-level
// navigation) and entries (one per request, redirect hops each their own), with what only this
// program knows (the frame of each request, the charset of the document that sent it). Raw
// facts only: the query string, the cookie lists, the form parameters, the decoded items and the
// sanitizing are derived when the archive is written (har_writer.h). Texts are UTF-8 as the
// browser port speaks; request and response bodies are bytes. Plain values, copied freely (a
// response body is shared, never copied); any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct HarHeader {
    std::string name;
    std::string value;
    bool operator==(const HarHeader&) const = default;
};

// A cookie as the browser's store holds it.
struct HarStoredCookie {
    std::string name, value, domain, path;
    double expiresEpochMs = -1;  // -1: a session cookie
    bool httpOnly = false, secure = false;
    std::string sameSite;
    bool operator==(const HarStoredCookie&) const = default;
};

// The phases of a request in milliseconds; -1 where a phase did not happen or is unknown.
// connect includes ssl, as the format wants.
struct HarTimings {
    double blocked = -1;
    double dns = -1;
    double connect = -1;
    double ssl = -1;
    double send = 0;
    double wait = 0;
    double receive = 0;
};

struct HarRequest {
    std::string method;
    std::string url;  // with its fragment, if it had one
    std::string httpVersion;
    std::vector<HarHeader> headers;   // as sent where the browser told them, else as asked
    std::optional<std::string> body;  // the bytes as sent; nullopt: no body
    std::uint64_t bodyLeftOut = 0;    // bytes of a huge body after those kept in body
    // Bytes that went out but that the browser would not hand over (the files of an upload):
    // the sent Content-Length less the body. -1: the body was not to be had at all.
    std::int64_t bodyUnavailable = 0;
    std::int64_t headersSize = -1;
    // The store's records of the cookies that went with it (name, value, domain, path, expiry,
    // flags), where the browser told them; the Cookie header says only names and values.
    std::vector<HarStoredCookie> storedCookies;
};

// What became of a response's body.
enum class HarBodyState : std::uint8_t {
    kNone,         // no body to read: no response yet, a redirect, a failure, a stream
    kReading,      // asked of the browser, not answered yet
    kKept,         // in HarResponse::body
    kTooLarge,     // over the bound of one response: never read
    kDropped,      // read, then let go to keep the window's bodies within their bound
    kUnavailable,  // the browser had none to give (evicted from its buffer, or never kept)
};

// A message of a WebSocket connection, or an event of an EventSource stream (always received).
struct HarMessage {
    bool sent = false;        // sent by the page; otherwise received
    double epochMs = 0;       // wall-clock time, milliseconds since 1970 UTC
    std::int32_t opcode = 1;  // 1 text, 2 binary (a WebSocket's; an event is text)
    std::string data;         // text as UTF-8; a binary frame's bytes
    std::string eventName;    // an EventSource event's type and id
    std::string eventId;
};

struct HarResponse {
    std::int32_t status = 0;  // 0: no response (failed or still waiting)
    std::string statusText;
    std::string httpVersion;
    std::vector<HarHeader> headers;
    std::string mimeType;
    std::string redirectUrl;
    std::int64_t contentSize = 0;    // decoded body bytes
    std::int64_t bodySize = -1;      // body bytes on the wire; -1 unknown
    std::int64_t headersSize = -1;   // header bytes on the wire; -1 unknown
    std::int64_t transferSize = -1;  // every byte received for this hop; -1 unknown
    std::string error;               // why the request failed; empty when it did not
    bool fromCache = false;
    // The body as the page got it (content codings undone), when it was kept.
    HarBodyState bodyState = HarBodyState::kNone;
    std::shared_ptr<const std::string> body;
    // The browser handed the body over as text it decoded itself (now UTF-8), not as its bytes.
    bool bodyIsText = false;
};

// What made a request, as the browser tells it: "parser", "script", "preflight", "other"...,
// and where the protocol gives one, the script's (or the document's) URL and its line.
struct HarInitiator {
    std::string type;
    std::string url;
    std::int32_t line = -1;  // from 1; -1 when none was given
    bool operator==(const HarInitiator&) const = default;
};

struct HarEntry {
    std::string pageRef;        // HarPage::id of the page it belongs to
    double startedEpochMs = 0;  // wall-clock start, milliseconds since 1970 UTC
    HarRequest request;
    HarResponse response;
    HarTimings timings;
    std::string serverIpAddress;  // without brackets
    std::string connection;
    std::string resourceType;  // Document, Script, Image, Fetch, ...
    std::string frameName;     // the window name of the frame that issued it
    bool topFrame = false;     // issued by the window's top document, not by a frame in it
    std::string charset;       // the charset name of the document that sent it
    bool complete = false;     // finished or failed; false while still under way
    // The time it waited at a break (its BeforeNavigate2) before it went out or was stopped:
    // in none of the phases, since no network was involved.
    double heldMs = 0;
    bool stoppedByUser = false;  // stopped at the break, never sent
    HarInitiator initiator;
    // The messages of a WebSocket or EventSource connection, oldest first, within a bound: the
    // older ones let go are counted.
    std::vector<HarMessage> messages;
    std::uint64_t messagesDropped = 0;
    // The rule that acted on it (its name) and how, in the rules file's words ("block",
    // "respond", "delay"); empty when none did. An answered request never reached the network.
    std::string rule;
    std::string ruleAction;
};

struct HarPage {
    std::string id;
    std::string title;
    std::string url;
    double startedEpochMs = 0;
    double onContentLoadMs = -1;  // from the page's start; -1 unknown
    double onLoadMs = -1;
};

struct HarLog {
    std::string browserName;
    std::string browserVersion;
    std::vector<HarPage> pages;        // oldest first
    std::vector<HarEntry> entries;     // in the order the requests started
    std::uint64_t droppedEntries = 0;  // older entries let go to keep the capture bounded
    std::uint64_t droppedPages = 0;
    std::uint64_t droppedBodies = 0;  // response bodies read, then let go for the window's bound
};
