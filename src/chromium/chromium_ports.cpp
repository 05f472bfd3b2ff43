#include "chromium/chromium_ports.h"

#include <memory>

namespace {

ChromiumOptions g_options;
bool g_installed = false;

}  // namespace

void InstallChromiumPorts(const ChromiumOptions& options) {
    g_options = options;
    g_installed = true;
}

void ShutdownChromiumPorts() { g_installed = false; }
