#pragma once
// A local HTTP/1.1 server on 127.0.0.1 for the request list's end-to-end tests, written on plain
// sockets so that it keeps every request exactly as it came: the request line, the header block
// and the body, byte for byte. It serves the pages it is given by path (the query left out),
// answers 404 for any other path, and keeps connections alive as browsers expect. Runs its own
// threads; the accessors are thread-safe.

#include <map>
#include <memory>
#include <string>
#include <vector>

struct RawRequest {
    std::string requestLine;           // "POST /form HTTP/1.1"
    std::vector<std::string> headers;  // "Name: value", in the order they came
    std::string body;
    int status = 0;                 // what the server answered
    std::size_t answeredBytes = 0;  // the body it answered with
    std::string Path() const;       // the target without its query
};

struct RawPage {
    int status = 200;
    std::string contentType;
    std::string body;
};

class RawServer {
public:
    RawServer();
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    void Serve(const std::string& path, RawPage page);
    int Port() const { return port_; }
    std::string Url(const std::string& path) const;
    std::vector<RawRequest> Requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};
