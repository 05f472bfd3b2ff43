#pragma once
// The pages of the tracing end-to-end tests on a local HTTP server at 127.0.0.1 and a free port:
// a cookie page that goes on to an EUC-JP form which posts itself after it has loaded, the
// answer to that form, a GET form that sends itself after it has loaded, a frameset with a
// same-origin and a cross-origin frame (localhost), a page that opens a popup after it has
// loaded, and a page of things to click (a link, a submit button, an element with an onclick
// handler). Records every request. Runs its own thread; the accessors are thread-safe.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TracingRequest {
    std::string method;
    std::string path;
    std::string body;
    std::optional<std::string> cookie;       // the Cookie header
    std::optional<std::string> contentType;  // the Content-Type header
    std::string target;                      // the path with its query, as requested
};

class TracingServer {
public:
    TracingServer();
    ~TracingServer();
    TracingServer(const TracingServer&) = delete;
    TracingServer& operator=(const TracingServer&) = delete;

    // http://127.0.0.1:port + path, and the same path on the other origin (localhost).
    std::string Url(const std::string& path) const;
    std::string OtherOriginUrl(const std::string& path) const;
    // The requests for one path, in arrival order.
    std::vector<TracingRequest> RequestsFor(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
