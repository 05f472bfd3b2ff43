/*
 * Serves canned pages to a browser over loopback sockets. An acceptor thread takes connections
 * from the listener and gives each its own thread, which reads one request head, records it,
 * writes the answer that its path selects and closes. Those threads share the stop flag, which is
 * atomic, and the lists of threads and requests, which the mutex guards. Destruction depends on
 * its order: raise the flag, join the acceptor, join the connection threads, close the listener.
 */
#include "e2e/edge_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// The parts go in unescaped, so callers may pass markup. A script given as head runs before the
// body is parsed.
std::string Page(const std::string& title, const std::string& body,
                 const std::string& head = std::string()) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title>" +
           head + "</head><body>" + body + "</body></html>";
}

// Codes outside the list still make a well-formed status line: /status?code=418 begins with
// "HTTP/1.1 418 Status".
std::string StatusText(int code) {
    switch (code) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// The extra text must be whole header lines, each ending in CRLF, because the Connection line
// follows it directly.
std::string Answer(int code, const std::string& body,
                   const std::string& type = "text/html; charset=utf-8",
                   const std::string& extra = std::string()) {
    std::string head = "HTTP/1.1 " + std::to_string(code) + " " + StatusText(code) + "\r\n";
    // A 204 carries neither a body nor its length, so the page that /status?code=204 passes is
    // dropped here and below.
    if (code != 204) {
        head +=
            "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return head + extra + "Connection: close\r\n\r\n" + (code == 204 ? std::string() : body);
}

void SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    // One send may take only part of the data; the loop goes on from the first byte not yet taken.
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE could end
        // the whole test process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// Returns the first match as it stands in the query, without percent-decoding, or an empty string
// if the name is absent. For "code" in "a=1&code=404", the second item starts at 4, its value at
// 9, and 12 - 4 - 5 = 3 characters are taken: "404".
std::string Param(const std::string& query, const std::string& name) {
    const std::string key = name + "=";
    for (std::size_t at = 0; at < query.size();) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        if (query.compare(at, key.size(), key) == 0)
            return query.substr(at + key.size(), end - at - key.size());
        at = end + 1;
    }
    return {};
}

}  // namespace

struct EdgeServer::Impl {
    int listener = -1;
    int port = 0;
    // Atomic because the destructor sets it while the other threads read it without the mutex.
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    mutable std::mutex mutex;
    // Finished threads stay here until the destructor joins them.
    std::vector<std::thread> connections;
    std::vector<EdgeRequest> requests;

    void Accept() {
        while (!stopping) {
            pollfd p{listener, POLLIN, 0};
            // The 100 ms limit lets the loop see the stop flag even when nobody connects.
            if (::poll(&p, 1, 100) <= 0) continue;
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lock(mutex);
            connections.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd) {
        std::string in;
        char buffer[4096];
        // Searches the whole text again after each read, so a blank line split between two reads
        // is still found. A request body is not waited for.
        while (in.find("\r\n\r\n") == std::string::npos && in.size() < 65536) {
            // A connection opened ahead of a request may never bring one.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) == 0) {
                if (stopping) break;
                continue;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            in.append(buffer, static_cast<std::size_t>(n));
        }
        // A connection that brought nothing is not recorded, so it does not show in the request
        // counts.
        if (in.empty()) {
            ::close(fd);
            return;
        }
        EdgeRequest r;
        // For "GET /status?code=503 HTTP/1.1" the spaces are at 3 and 20, which gives the path
        // "/status" and the query "code=503". Without two spaces the fields stay empty, and the
        // request is still recorded and gets the 404 page.
        const std::size_t space = in.find(' ');
        const std::size_t space2 = in.find(' ', space + 1);
        if (space != std::string::npos && space2 != std::string::npos) {
            r.method = in.substr(0, space);
            const std::string target = in.substr(space + 1, space2 - space - 1);
            const std::size_t q = target.find('?');
            r.path = target.substr(0, q);
            if (q != std::string::npos) r.query = target.substr(q + 1);
        }
        {
            // Recorded before the answer goes out, so a client that has its answer can already be
            // found in the list. The lock ends before Respond, which may sleep for a long time.
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(r);
        }
        Respond(fd, r);
    }

    void Respond(int fd, const EdgeRequest& r) {
        bool reset = false;
        if (r.path == "/start.html") {
            SendAll(fd, Answer(200, Page("Start", "<p>start</p>")));
        } else if (r.path == "/no-content") {
            SendAll(fd, Answer(204, {}));
        } else if (r.path == "/download") {
            SendAll(fd, Answer(200, std::string(2000, 'd'), "application/octet-stream",
                               "Content-Disposition: attachment; filename=\"edge.bin\"\r\n"));
        } else if (r.path == "/frame-no-content.html") {
            SendAll(fd, Answer(200, Page("Frame without content",
                                         "<iframe name=\"nc\" src=\"/no-content\"></iframe>")));
        } else if (r.path == "/status") {
            const int code = std::stoi(Param(r.query, "code"));
            SendAll(fd, Answer(code, Page("Status " + std::to_string(code), "<p>status</p>")));
        } else if (r.path == "/reset.html" || r.path == "/cut.html") {
            // Announced longer than what comes.
            const std::string head = "<!DOCTYPE html><html><head><title>Cut</title></head><body>";
            // Pads the body to exactly kCutBodyBytes, so the opening markup must not be longer
            // than that. The client gets 3000 of the 100000 bytes announced.
            const std::string body = head + std::string(kCutBodyBytes - head.size(), 'x');
            SendAll(fd,
                    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                    "Content-Length: 100000\r\nConnection: close\r\n\r\n" +
                        body);
            reset = r.path == "/reset.html";
            // Let the browser take the part in before the end comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } else if (r.path == "/empty") {
            // Nothing at all.
        } else if (r.path == "/then-no-content.html") {
            SendAll(fd, Answer(200, Page("Then", "<p>then</p>",
                                         "<script>addEventListener('load', () => setTimeout("
                                         "() => location.href = '/no-content', 100));</script>")));
        } else if (r.path == "/kept.html") {
            SendAll(fd, Answer(200, Page("Kept", "<p>kept</p>")));
        } else if (r.path == "/leave-and-back.html") {
            SendAll(fd, Answer(200, Page("Leave", "<p>leave</p>",
                                         "<script>addEventListener('load', () => "
                                         "setTimeout(() => history.back(), 300));</script>")));
        } else if (r.path == "/forged-load.html") {
            // The script runs as soon as the parser reaches it, so both events fire while the
            // image is still pending and the browser's own load event has yet to come.
            SendAll(fd,
                    Answer(200, Page("Forged",
                                     "<img src=\"/slow-image?ms=" + std::to_string(kSlowImageMs) +
                                         "\"><script>document.dispatchEvent(new "
                                         "Event('DOMContentLoaded'));window.dispatchEvent("
                                         "new Event('load'));</script>")));
        } else if (r.path == "/hanging.html") {
            SendAll(fd, Answer(200, Page("Hanging", "<img src=\"/slow-image?ms=60000\">")));
        } else if (r.path == "/slow-image") {
            // Cut short when the server stops.
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(std::stoi(Param(r.query, "ms")));
            // Sleeps in 20 ms steps, since the destructor joins this thread and would otherwise
            // wait out the full delay.
            while (!stopping && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            SendAll(fd, Answer(200,
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" "
                               "height=\"1\"></svg>",
                               "image/svg+xml"));
        } else if (r.path == "/written-frames.html") {
            std::string body;
            for (int i = 0; i < kWrittenFrames; ++i) {
                const std::string name = "w" + std::to_string(i);
                // Even frames have neither src nor srcdoc and are filled by the script below; odd
                // ones carry their text in srcdoc. With 40 frames that is 20 of each.
                if (i % 2 == 0) {
                    body += "<iframe name=\"" + name + "\"></iframe>";
                } else {
                    body +=
                        "<iframe name=\"" + name + "\" srcdoc=\"<p>" + name + "</p>\"></iframe>";
                }
            }
            // Placed after the frames, so that they all exist when the script runs.
            body +=
                "<script>for (const f of document.querySelectorAll('iframe:not([srcdoc])')) {"
                "const d = f.contentDocument; d.open(); d.write('<p>' + f.name + '</p>');"
                "d.close(); }</script>";
            SendAll(fd, Answer(200, Page("Written frames", body)));
        } else {
            SendAll(fd, Answer(404, Page("Not here", "<p>404</p>")));
        }
        // The two ways of closing are all that sets /reset.html apart from /cut.html.
        if (reset) {
            // Closed with what is unread dropped: the peer gets a reset, not an end.
            linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        } else {
            ::shutdown(fd, SHUT_WR);
        }
        ::close(fd);
    }
};

EdgeServer::EdgeServer() : impl_(std::make_unique<Impl>()) {
    Impl& s = *impl_;
    s.listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(s.listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The port is left at zero so that the system picks a free one; getsockname then reads it
    // back. If any step fails, port stays 0.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(s.listener, 64) == 0 &&
        ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        s.port = ntohs(address.sin_port);
    // Started last, once the listener and port are set, so the thread can read the listener
    // without a lock.
    s.acceptor = std::thread([&s] { s.Accept(); });
}

EdgeServer::~EdgeServer() {
    impl_->stopping = true;
    impl_->acceptor.join();
    // The acceptor has ended by now, so no thread can be added after the swap. The joins run
    // without the mutex because a connection thread may still need it to record its request;
    // holding it would deadlock.
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        connections.swap(impl_->connections);
    }
    for (std::thread& t : connections) t.join();
    ::close(impl_->listener);
}

std::string EdgeServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

// Returns a copy made under the lock, so the caller can walk it while new requests arrive.
std::vector<EdgeRequest> EdgeServer::Requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests;
}

// Compares the path without its query: /status?code=404 and /status?code=503 both count for
// "/status".
std::size_t EdgeServer::CountOf(const std::string& path) const {
    std::size_t n = 0;
    for (const EdgeRequest& r : Requests()) n += r.path == path ? 1 : 0;
    return n;
}
