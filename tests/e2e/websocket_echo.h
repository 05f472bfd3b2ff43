#pragma once
// A minimal WebSocket server (RFC 6455) on 127.0.0.1 for the end-to-end tests and benchmarks:
// it answers the opening handshake, echoes every text and binary message as it came, answers a
// ping and a close, and on the text "burst N" sends N text messages "m1" ... "mN" at once.
// Records the messages it received, in order. Runs its own threads; thread-safe accessors.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class WebSocketEcho {
public:
    struct Message {
        int opcode = 1;  // 1 text, 2 binary
        std::string data;
        bool operator==(const Message&) const = default;
    };

    WebSocketEcho();
    ~WebSocketEcho();
    WebSocketEcho(const WebSocketEcho&) = delete;
    WebSocketEcho& operator=(const WebSocketEcho&) = delete;

    // ws://127.0.0.1:PORT + path.
    std::string Url(const std::string& path) const;
    int Port() const { return port_; }
    // What the clients sent, in the order it came.
    std::vector<Message> Received() const;

    // The Sec-WebSocket-Accept value of a key (SHA-1 of it and the protocol's GUID, in base64).
    static std::string AcceptOf(const std::string& key);

private:
    void Serve(int socket);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::vector<int> sockets_;
    std::vector<Message> received_;
};
