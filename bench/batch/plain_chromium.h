#pragma once
// The yardstick of the batch benchmarks: plain headless Chromium driven only by Page.navigate and
// its load event, in as many windows as jobs, each window taking the next page when its last one
// has loaded, the windows spread over Chromium processes of windowsPerBrowser windows each (all
// started at once, each with a fresh profile below profileRoot). Needs a QCoreApplication.

#include <string>
#include <vector>

struct PlainRun {
    int jobs = 1;
    int windowsPerBrowser = 64;
    std::string profileRoot;  // a folder of the caller's, one profile below it per Chromium
};

// false when a Chromium did not start or a page did not load within ten minutes.
bool LoadInPlainChromium(const std::vector<std::string>& urls, const PlainRun& run);
