// The benchmark's pages served on their own, for runs timed from outside: page_server COUNT FILE
// writes COUNT URLs (plain pages and framesets with a same-origin and a cross-origin frame in
// turn) to FILE, one a line, and serves them until standard input ends or a signal comes.

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "e2e/test_server.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[1]) <= 0) {
        std::cerr << "usage: page_server COUNT FILE\n";
        return 2;
    }
    // Blocked in every thread, the server's too: the signal is taken by sigwait below.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    TestServer server;
    {
        std::ofstream list(argv[2]);
        for (int i = 0; i < std::atoi(argv[1]); ++i)
            list << server.Url((i % 2 ? "/frameset.html?" : "/plain.html?") + std::to_string(i))
                 << "\n";
    }
    std::cout << "serving on " << server.Port() << std::endl;
    // A signal or the end of standard input ends it.
    std::thread([] {
        for (std::string line; std::getline(std::cin, line);) {
        }
        kill(getpid(), SIGTERM);
    }).detach();
    int signal = 0;
    sigwait(&set, &signal);
    return 0;
}
