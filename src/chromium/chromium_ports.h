#pragma once
// Start-up and shut-down of the Chromium adapter: installs the browser factory, the cookie store
// and the URL cache over Chromium's DevTools protocol as the current ports, and removes them
// again. Chromium itself starts at the first browser creation. UI thread only; needs a running
// QCoreApplication (the pipe is read on its event loop).

#include <optional>
#include <string>
#include <vector>

#include "core/platform/network_throttle.h"

struct ChromiumHostOptions;

// Where a browser window goes on the screen, in device-independent pixels: its outer bounds.
struct BrowserWindowBounds {
    int left = 0, top = 0, width = 0, height = 0;
};

// Texts are UTF-8. Empty fields take their defaults from the environment.
struct ChromiumOptions {
    // Empty: $QUORVIX_BROWSER, else "chromium" on PATH.
    std::string browserBinary;
    // Flags after ours and after those of $QUORVIX_BROWSER_ARGS.
    std::vector<std::string> extraArgs;
    // Empty: $QUORVIX_PROFILE, else $XDG_DATA_HOME/quorvix/profile (~/.local/share/...).
    std::string profileDir;
    // The "-home" URL of the command line. Empty: $QUORVIX_HOME_PAGE, else about:blank.
    std::string homePage;
    // No HTTP cache in any page (each load of a URL goes to the server).
    bool disableCache = false;
    // The network every page of the run sees, unless a window is given one of its own.
    std::optional<NetworkThrottle> network;
    // Every browser window's place; none: where Chromium puts it.
    std::optional<BrowserWindowBounds> windowBounds;
    // 0: every window in the one Chromium. N: the first N windows in one Chromium, the next N in
    // another, each further one with a profile of its own below profileDir ("browser-1", ...):
    // one browser process serves every window of its Chromium and runs out of time before the
    // machine runs out of cores. The cookie store and URL cache are the first Chromium's.
    int windowsPerBrowser = 0;
    // With windowsPerBrowser: how many windows are open at once at most. The Chromiums they need
    // start together when the ports are installed.
    int windowsAtOnce = 0;
    // Not empty: the DevTools address (ws://HOST:PORT/devtools/browser/ID or http://HOST:PORT) of
    // a browser that runs already, used instead of starting Chromium. Whoever reaches that port
    // controls that browser; the profile, flags and binary above do not apply to it.
    std::string browserUrl;
};

// Installs the adapter's ports; a second call replaces the options for a browser not yet started.
void InstallChromiumPorts(const ChromiumOptions& options = {});
// Starts Chromium, or reaches the browser of browserUrl, now rather than at the first browser
// creation: false with a reason when it cannot. Needs InstallChromiumPorts.
bool ConnectChromium(std::string* errorText);
// Closes every browser and Chromium (Browser.close, a bounded wait, then kill) and puts the
// previous ports back. Safe to call when nothing was installed.
void ShutdownChromiumPorts();

// The command line and home page that the options give (for the tests and the benchmark).
ChromiumHostOptions ResolveChromiumOptions(const ChromiumOptions& options);
