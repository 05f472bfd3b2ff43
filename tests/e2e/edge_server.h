#pragma once
// A local HTTP server of the pages at the edges of the web, on 127.0.0.1 at a free port: answers
// without content (204) and downloads, any status, a body cut off by a reset or by the end of the
// connection, a connection closed without any answer, a page kept for the back/forward cache, a
// page that dispatches its own load event while its image still loads, frames written by script.
// Written on plain sockets, so that a connection can be reset; each connection is one request and
// one answer. Records every request it receives. Runs its own threads; the accessors are
// thread-safe.

#include <memory>
#include <string>
#include <vector>

struct EdgeRequest {
    std::string method;
    std::string path;   // without the query
    std::string query;  // after '?'
};

class EdgeServer {
public:
    EdgeServer();
    ~EdgeServer();
    EdgeServer(const EdgeServer&) = delete;
    EdgeServer& operator=(const EdgeServer&) = delete;

    // http://127.0.0.1:port + path.
    std::string Url(const std::string& path) const;
    std::vector<EdgeRequest> Requests() const;
    std::size_t CountOf(const std::string& path) const;

    // The pages:
    //   /start.html                a plain page titled "Start"
    //   /no-content                204 No Content
    //   /download                  200 with Content-Disposition: attachment (2000 bytes)
    //   /frame-no-content.html     a page whose frame "nc" is /no-content
    //   /status?code=N             that status with its text and a small page
    //   /reset.html                kCutBodyBytes of its body, then the connection is reset
    //   /cut.html                  the same, then the connection ends (short of its length)
    //   /empty                     the connection closes without an answer
    //   /then-no-content.html      goes on to /no-content 100 ms after its load
    //   /kept.html                 a plain page titled "Kept" that the browser may keep
    //   /leave-and-back.html       goes back in the history 300 ms after its load
    //   /forged-load.html          dispatches load and DOMContentLoaded events of its own at
    //                              once, while its image /slow-image?ms=kSlowImageMs loads
    //   /hanging.html              a page whose image answers only after a minute
    //   /written-frames.html       kWrittenFrames frames: about:blank ones that a script
    //                              writes, and srcdoc ones
    static constexpr int kCutBodyBytes = 3000;
    static constexpr int kSlowImageMs = 3000;
    static constexpr int kWrittenFrames = 40;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
