#pragma once
// A local HTTP server of pages that the test gives, on 127.0.0.1 at a free port: each path
// answers GET, POST and PUT with its body and headers (a header may be given more than once), and
// every request is counted by its path. Runs its own thread; the accessors are thread-safe.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct ServedPage {
    ServedPage(std::string bodyText = {},
               std::vector<std::pair<std::string, std::string>> headerLines = {},
               std::string type = "text/html; charset=utf-8")
        : body(std::move(bodyText)),
          headers(std::move(headerLines)),
          contentType(std::move(type)) {}
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // in this order, repeats allowed
    std::string contentType;
};

class PageServer {
public:
    // The pages by path (without the query, which every page ignores).
    explicit PageServer(std::map<std::string, ServedPage> pages);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    std::string Url(const std::string& path) const;
    // Requests received for the path so far.
    int Count(const std::string& path) const;
    // What each request for the path brought, in order: its method, a space and its body.
    std::vector<std::string> Received(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A frameset of three frames at /frames.html (/a.html, /b.html, /c.html) whose middle frame loads
// itself again every 30 ms, for as long as the page is open.
std::map<std::string, ServedPage> SelfNavigatingFrameset();
