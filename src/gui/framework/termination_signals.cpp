/*
 * Turns SIGTERM and SIGINT into a callback run from the Qt event loop. The handler sets a flag and
 * writes one byte to a pipe, and a socket notifier on the read end drains it and calls the stored
 * callback. The pipe, once made, stays open for later watches, while the notifier and callback go
 * when watching stops.
 */
#include "gui/framework/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <memory>

namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_requested = 0;
std::function<void()> g_onSignal;
std::unique_ptr<QSocketNotifier> g_notifier;

// Runs in the middle of any code, so errno is put back: write may change it before the interrupted
// code has read it.
void OnSignal(int number) {
    const int saved = errno;
    g_requested = 1;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] ssize_t written = write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void WatchTerminationSignals(std::function<void()> onSignal) {
    g_onSignal = std::move(onSignal);
    g_requested = 0;
    // The pipe comes before the handlers, which write to it; if it can't be made, the signals keep
    // their present handling. Both ends are non-blocking, so a full pipe can't hang the handler
    // and the drain loop ends once the pipe is empty.
    if (g_pipe[0] < 0) {
        if (pipe(g_pipe) != 0) return;
        for (int fd : g_pipe) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }
    if (!g_notifier) {
        g_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
        QObject::connect(g_notifier.get(), &QSocketNotifier::activated, [] {
            char buffer[16];
            // Takes all bytes waiting, so signals that arrive close together lead to one call.
            while (read(g_pipe[0], buffer, sizeof buffer) > 0) {
            }
            if (g_onSignal) g_onSignal();
        });
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The flag is left as it is, so TerminationRequested still answers true after a signal; the next
// watch clears it.
void StopWatchingTerminationSignals() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    g_notifier.reset();
    g_onSignal = nullptr;
}

bool TerminationRequested() { return g_requested != 0; }
