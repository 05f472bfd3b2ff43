/*
 * Answers HTTP requests from a map of pages and records each one before answering it. The
 * constructor binds a loopback port and starts the acceptor thread; Accept gives every connection
 * a thread of its own, where Talk reads, looks up, records and answers requests until the peer
 * ends or the server stops. One mutex guards the pages, the requests and the list of threads.
 */
#include "requests/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

// In "POST /form?a=1 HTTP/1.1" the spaces are at 4 and 14, so the target is the 9 characters from
// 5, cut to "/form". With no query, find gives npos and the whole target stays.
std::string RawRequest::Path() const {
    const std::size_t from = requestLine.find(' ');
    const std::size_t to = requestLine.find(' ', from + 1);
    std::string target = requestLine.substr(from + 1, to - from - 1);
    return target.substr(0, target.find('?'));
}

struct RawServer::Impl {
    int listener = -1;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::vector<std::thread> connections;
    mutable std::mutex mutex;
    std::map<std::string, RawPage> pages;
    std::vector<RawRequest> requests;

    void Accept() {
        while (!stopping) {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0) continue;
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard<std::mutex> lock(mutex);
            connections.emplace_back([this, fd] { Talk(fd); });
        }
    }

    // Reads until the buffer holds n bytes, or the peer ends; false at the end or on stopping.
    bool Fill(int fd, std::string& buffer, std::size_t n) {
        char chunk[16384];
        while (buffer.size() < n) {
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, 100);
            // Looked at after each wait of at most 100 ms; otherwise an idle keep-alive connection
            // would hold up the destructor's join.
            if (stopping) return false;
            if (ready <= 0) continue;
            const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            buffer.append(chunk, static_cast<std::size_t>(got));
        }
        return true;
    }

    void Talk(int fd) {
        std::string buffer;
        for (;;) {
            std::size_t end;
            // Asking for one byte more than is held makes Fill return after the next arrival, so
            // the search for the blank line runs again each time.
            while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
                if (!Fill(fd, buffer, buffer.size() + 1)) return Close(fd);
            RawRequest request;
            const std::string block = buffer.substr(0, end);
            std::size_t at = block.find("\r\n");
            request.requestLine = block.substr(0, at);
            std::size_t length = 0;
            while (at != std::string::npos && at < block.size()) {
                const std::size_t next = block.find("\r\n", at + 2);
                // Here at stands on the CRLF before the line. On the last line next is npos, so
                // the length is huge, substr stops at the block's end and the loop is over.
                const std::string line = block.substr(at + 2, next - at - 2);
                request.headers.push_back(line);
                if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0)
                    length = std::stoul(line.substr(15));
                at = next;
            }
            if (!Fill(fd, buffer, end + 4 + length)) return Close(fd);
            request.body = buffer.substr(end + 4, length);
            // Bytes past this body begin the next request on the connection and must stay.
            buffer.erase(0, end + 4 + length);
            RawPage page{404, "text/plain", "missing"};
            {
                // Recorded before the answer goes out, so a client that has its answer finds its
                // request in Requests(). The page is copied, so sending needs no lock.
                std::lock_guard<std::mutex> lock(mutex);
                auto it = pages.find(request.Path());
                if (it != pages.end()) page = it->second;
                request.status = page.status;
                request.answeredBytes = page.body.size();
                requests.push_back(request);
            }
            std::string answer = "HTTP/1.1 " + std::to_string(page.status) +
                                 (page.status == 200 ? " OK" : " Not Found") +
                                 "\r\nContent-Type: " + page.contentType +
                                 "\r\nContent-Length: " + std::to_string(page.body.size()) +
                                 "\r\nCache-Control: no-store\r\nConnection: keep-alive\r\n\r\n" +
                                 page.body;
            const char* data = answer.data();
            std::size_t left = answer.size();
            while (left > 0) {
                // MSG_NOSIGNAL turns a closed peer into an error here instead of a SIGPIPE, which
                // would end the process.
                const ssize_t sent = send(fd, data, left, MSG_NOSIGNAL);
                if (sent <= 0) return Close(fd);
                data += sent;
                left -= static_cast<std::size_t>(sent);
            }
        }
    }

    void Close(int fd) { close(fd); }
};

RawServer::RawServer() : impl_(std::make_unique<Impl>()) {
    impl_->listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(impl_->listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Port 0 lets the system choose a free port, which getsockname reads back. On failure port_
    // stays 0 and no acceptor starts.
    if (bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(impl_->listener, 64) != 0 ||
        getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    port_ = ntohs(address.sin_port);
    impl_->acceptor = std::thread([this] { impl_->Accept(); });
}

RawServer::~RawServer() {
    impl_->stopping = true;
    if (impl_->acceptor.joinable()) impl_->acceptor.join();
    std::vector<std::thread> threads;
    {
        // The acceptor has ended, so no thread can be added now. The joins come after the lock is
        // released, because Talk takes the same mutex and could otherwise never finish.
        std::lock_guard<std::mutex> lock(impl_->mutex);
        threads.swap(impl_->connections);
    }
    for (std::thread& t : threads) t.join();
    if (impl_->listener >= 0) close(impl_->listener);
}

void RawServer::Serve(const std::string& path, RawPage page) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->pages[path] = std::move(page);
}

std::string RawServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RawRequest> RawServer::Requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests;
}
