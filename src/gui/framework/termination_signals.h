#pragma once
// SIGTERM and SIGINT as events of the Qt loop: the handler writes to a pipe (the only thing a
// signal handler may safely do), a socket notifier reads it on the UI thread and calls back.

#include <functional>

// Installs the handlers; onSignal runs on the UI thread, once per signal received. A second call
// replaces the callback.
void WatchTerminationSignals(std::function<void()> onSignal);
// Restores the default handlers.
void StopWatchingTerminationSignals();
// Whether a signal came since the handlers were installed, also before its callback has run (in
// code that runs no event loop, such as start-up between its steps).
bool TerminationRequested();
