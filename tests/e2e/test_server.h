#pragma once
// The local HTTP server of the end-to-end tests: listens on 127.0.0.1 at a free port, serves the
// test pages, and records every request it receives (method, path, headers, body bytes). Pages
// that name the other origin use "localhost" with the same port, so 127.0.0.1 and localhost are
// two origins of one server. Runs its own thread; the accessors are thread-safe.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct ReceivedRequest {
    std::string method;
    std::string path;                                 // without the query
    std::string query;                                // after '?', empty when none
    std::multimap<std::string, std::string> headers;  // names as sent
    std::string body;
    std::chrono::steady_clock::time_point arrived;  // when the server had read it
    std::optional<std::string> Header(const std::string& name) const;
};

class TestServer {
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int Port() const { return port_; }
    // http://127.0.0.1:port + path, and the same on the other origin.
    std::string Url(const std::string& path) const;
    std::string OtherOriginUrl(const std::string& path) const;

    std::vector<ReceivedRequest> Requests() const;
    // The requests for one path, in arrival order.
    std::vector<ReceivedRequest> RequestsFor(const std::string& path) const;
    void ClearRequests();

    // The body of /plain.html.
    static std::string PlainPage();

    // The page /chain?n=N&last=L: titled "Chain N", N bytes longer than the first, and going on
    // to page N+1 at its load event until it is the last.
    static std::string ChainPage(int n, int last);
    // The data: URL of the second frame of /requestless-frames.html (its title is "Data").
    static std::string RequestlessDataUrl();

    // How long /slow waits before it answers.
    void SetSlowDelay(std::chrono::milliseconds delay);

    // A port of 127.0.0.1 on which nothing listens: connections to it are refused.
    static int RefusingPort();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

// An HTTPS server on 127.0.0.1 with a certificate of its own made at start (self-signed, for
// 127.0.0.1): serves /secure.html. Browsers that talk to it must ignore certificate errors.
class TlsTestServer {
public:
    TlsTestServer();
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;
    bool Ok() const { return port_ > 0; }
    std::string Url(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

namespace httplib {
class Server;
}

// POSTs to the path of the server are read through a content reader (the server refuses form
// bodies above 8 KB otherwise) and only counted: `received` is told the body's size, and the
// browser gets a page titled "done".
void ServeCountedUploads(httplib::Server& server, const std::string& path,
                         std::function<void(std::size_t)> received);
