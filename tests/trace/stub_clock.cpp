// Fallbacks for the OS port's process-wide instance, for a core library that does not define it
// yet; the library's own definitions win wherever they exist.
#include "trace/stub_clock.h"

namespace {
Os* g_testOs = nullptr;
}

__attribute__((weak)) Os& CurrentOs() {
    if (!g_testOs) {
        static StubClock fallback;  // installs itself
        if (!g_testOs) SetOs(&fallback);
    }
    return *g_testOs;
}

__attribute__((weak)) Os* SetOs(Os* os) {
    Os* previous = g_testOs;
    g_testOs = os;
    return previous;
}
