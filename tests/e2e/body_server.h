#pragma once
// The local server of the response-body and connection end-to-end tests and benchmarks: text in
// each Japanese charset (named by the header, only by the page's own <meta>, or only by the
// page that fetched it), JSON, an image
// and other bytes, an EventSource stream, and a page that fetches them all and talks to the
// WebSocket echo beside it; and a page that floods its socket at a rate it is given. Runs its own
// threads.

#include <memory>
#include <string>

#include "e2e/websocket_echo.h"

class BodyServer {
public:
    BodyServer();
    ~BodyServer();
    BodyServer(const BodyServer&) = delete;
    BodyServer& operator=(const BodyServer&) = delete;

    std::string Url(const std::string& path) const;  // on 127.0.0.1
    WebSocketEcho& Echo() { return echo_; }

    // "日本語ｶﾅ" (UTF-8), the text of every text body.
    static const std::string& Japanese();
    // The bytes of /bytes.bin: 0 to 255.
    static std::string AllBytes();
    // What /page.html sends on its WebSocket before it asks for a burst of kBurst messages.
    static constexpr int kBurst = 50;
    // Events of /events.
    static constexpr int kEvents = 3;

private:
    struct Impl;
    WebSocketEcho echo_;
    std::unique_ptr<Impl> impl_;
};
