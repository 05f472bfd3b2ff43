#pragma once
// What every local HTTP server of the tests and benchmarks sets before it listens, so that the
// server adds nothing of its own to what a browser measures. Call before bind and listen.

#include <httplib.h>

#include <cstddef>

// - TCP_NODELAY: the library writes a response's headers and its body apart, and with Nagle's
//   algorithm the body waits for the browser's delayed ACK of the headers (40 ms on Linux) on a
//   keep-alive connection: a page of 50 subresources took 250 to 420 ms instead of about 50.
// - A pool of 64 threads: the library's default (one a core but one) serves that many
//   connections at once, and each idle keep-alive connection of a browser holds its thread for up
//   to 5 s; a few browsers in turn (the arms of a benchmark) would wait seconds for a thread.
// - 100 requests a connection instead of 5, as common servers allow, so that a page of many
//   subresources does not open a new connection every fifth request.
// The library is a shared object in Debian: its compile-time defaults are not ours to change.
inline void ServeLikeAPlainServer(httplib::Server& server) {
    constexpr std::size_t kThreads = 64;
    constexpr std::size_t kRequestsPerConnection = 100;
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(kRequestsPerConnection);
    server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
}
