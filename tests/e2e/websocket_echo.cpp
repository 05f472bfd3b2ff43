#include "e2e/websocket_echo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/har/base64.h"

namespace {

// SHA-1 (FIPS 180-4), only for the handshake's accept value.
std::array<unsigned char, 20> Sha1(const std::string& text) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string m = text;
    const std::uint64_t bits = static_cast<std::uint64_t>(text.size()) * 8;
    m += '\x80';
    while (m.size() % 64 != 56) m += '\0';
    for (int i = 7; i >= 0; --i) m += static_cast<char>((bits >> (i * 8)) & 0xFF);
    auto rotl = [](std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); };
    for (std::size_t chunk = 0; chunk < m.size(); chunk += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] =
                static_cast<std::uint32_t>(static_cast<unsigned char>(m[chunk + 4 * i])) << 24 |
                static_cast<std::uint32_t>(static_cast<unsigned char>(m[chunk + 4 * i + 1])) << 16 |
                static_cast<std::uint32_t>(static_cast<unsigned char>(m[chunk + 4 * i + 2])) << 8 |
                static_cast<std::uint32_t>(static_cast<unsigned char>(m[chunk + 4 * i + 3]));
        for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    std::array<unsigned char, 20> digest{};
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<unsigned char>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

bool ReadExactly(int s, char* into, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::recv(s, into, n, 0);
        if (got <= 0) return false;
        into += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAll(int s, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::send(s, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// A server's frame: final, unmasked.
std::string Frame(int opcode, const std::string& payload) {
    std::string f;
    f += static_cast<char>(0x80 | opcode);
    const std::size_t n = payload.size();
    if (n < 126) {
        f += static_cast<char>(n);
    } else if (n < 65536) {
        f += static_cast<char>(126);
        f += static_cast<char>(n >> 8);
        f += static_cast<char>(n & 0xFF);
    } else {
        f += static_cast<char>(127);
        for (int i = 7; i >= 0; --i)
            f += static_cast<char>((static_cast<std::uint64_t>(n) >> (8 * i)) & 0xFF);
    }
    return f + payload;
}

}  // namespace

std::string WebSocketEcho::AcceptOf(const std::string& key) {
    const auto digest = Sha1(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
    return Base64Encoded(
        std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

WebSocketEcho::WebSocketEcho() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::listen(listener_, 16) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] {
        for (;;) {
            const int s = ::accept(listener_, nullptr, nullptr);
            if (s < 0 || stopping_) {
                if (s >= 0) ::close(s);
                return;
            }
            const int one = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard<std::mutex> lock(mutex_);
            sockets_.push_back(s);
            connections_.emplace_back([this, s] { Serve(s); });
        }
    });
}

WebSocketEcho::~WebSocketEcho() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int s : sockets_) ::shutdown(s, SHUT_RDWR);
        connections.swap(connections_);
    }
    for (std::thread& t : connections) t.join();
    for (int s : sockets_) ::close(s);
}

std::string WebSocketEcho::Url(const std::string& path) const {
    return "ws://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<WebSocketEcho::Message> WebSocketEcho::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void WebSocketEcho::Serve(int s) {
    // The opening handshake: the request's head, then the accept.
    std::string head;
    char c;
    while (head.size() < 16384 && head.find("\r\n\r\n") == std::string::npos) {
        if (::recv(s, &c, 1, 0) != 1) return;
        head += c;
    }
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    const std::size_t at = lower.find("sec-websocket-key:");
    if (at == std::string::npos) {
        WriteAll(s, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    std::size_t from = at + 18;
    while (from < head.size() && head[from] == ' ') ++from;
    const std::string key = head.substr(from, head.find("\r\n", from) - from);
    if (!WriteAll(s,
                  "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                  "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                      AcceptOf(key) + "\r\n\r\n"))
        return;
    std::string message;
    int messageOpcode = 0;
    for (;;) {
        unsigned char h[2];
        if (!ReadExactly(s, reinterpret_cast<char*>(h), 2)) return;
        const bool fin = h[0] & 0x80;
        const int opcode = h[0] & 0x0F;
        std::uint64_t n = h[1] & 0x7F;
        if (n == 126 || n == 127) {
            unsigned char ext[8];
            const int size = n == 126 ? 2 : 8;
            if (!ReadExactly(s, reinterpret_cast<char*>(ext), static_cast<std::size_t>(size)))
                return;
            n = 0;
            for (int i = 0; i < size; ++i) n = n << 8 | ext[i];
        }
        if (n > (64u << 20)) return;
        unsigned char mask[4] = {0, 0, 0, 0};
        if ((h[1] & 0x80) && !ReadExactly(s, reinterpret_cast<char*>(mask), 4)) return;
        std::string payload(static_cast<std::size_t>(n), '\0');
        if (n > 0 && !ReadExactly(s, payload.data(), payload.size())) return;
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
        if (opcode == 8) {
            // The closing handshake: its answer, then the server ends the TCP connection first.
            WriteAll(s, Frame(8, payload.substr(0, 2)));
            ::shutdown(s, SHUT_WR);
            return;
        }
        if (opcode == 9) {
            if (!WriteAll(s, Frame(10, payload))) return;
            continue;
        }
        if (opcode == 10) continue;
        if (opcode != 0) messageOpcode = opcode;
        message += payload;
        if (!fin) continue;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back({messageOpcode, message});
        }
        std::string answer;
        if (messageOpcode == 1 && message.rfind("burst ", 0) == 0) {
            const int count = std::atoi(message.c_str() + 6);
            for (int i = 1; i <= count; ++i) answer += Frame(1, "m" + std::to_string(i));
        } else {
            answer = Frame(messageOpcode, message);
        }
        if (!WriteAll(s, answer)) return;
        message.clear();
    }
}
