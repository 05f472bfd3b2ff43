#pragma once
// The local server of the archive's end-to-end tests: a frameset whose frames load an image, a
// script, a fetch call and a form in EUC-JP that posts across origins into a redirect, a page of
// many images, and an address where nothing listens. Records every request as it arrives, in
// order, with its headers and body bytes. 127.0.0.1 and localhost are two origins of it. Runs
// its own threads; the accessors are thread-safe.

#include <map>
#include <memory>
#include <string>
#include <vector>

struct HarServerRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // empty for a multipart body, which the server reads as its parts
    std::vector<std::pair<std::string, std::string>> parts;  // multipart: name and contents
    int status = 0;                                          // what the server answered
};

class HarServer {
public:
    HarServer();
    ~HarServer();
    HarServer(const HarServer&) = delete;
    HarServer& operator=(const HarServer&) = delete;

    std::string Url(const std::string& path) const;             // on 127.0.0.1
    std::string OtherOriginUrl(const std::string& path) const;  // on localhost
    // A URL on a port of this machine where nothing listens.
    const std::string& RefusedUrl() const { return refused_; }
    // Every request so far, in the order they came in.
    std::vector<HarServerRequest> Requests() const;

    // The images of /many.html.
    static constexpr int kManyImages = 30;
    // The subresources of /fifty.html: scripts, styles and images.
    static constexpr int kFiftySubresources = 50;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string refused_;
};
