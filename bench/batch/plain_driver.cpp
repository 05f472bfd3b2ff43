// The plain driver on its own, to be timed as a whole process beside `quorvix --batch` on the
// same URLs: plain_driver [--jobs N] [--windows-per-browser G] < URLS (one URL a line). Exit
// status 0 when every page loaded.

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "plain_chromium.h"

int main(int argc, char** argv) {
    // Headless like the batch run's Chromium.
    setenv("QUORVIX_BROWSER_ARGS", "--headless", 0);
    QCoreApplication app(argc, argv);
    PlainRun run;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--jobs") {
            run.jobs = std::atoi(argv[i + 1]);
        } else if (name == "--windows-per-browser") {
            run.windowsPerBrowser = std::atoi(argv[i + 1]);
        } else {
            std::cerr << "usage: plain_driver [--jobs N] [--windows-per-browser G] < URLS\n";
            return 2;
        }
    }
    std::vector<std::string> urls;
    for (std::string line; std::getline(std::cin, line);)
        if (!line.empty()) urls.push_back(line);
    QTemporaryDir profiles;
    run.profileRoot = profiles.path().toStdString();
    return !urls.empty() && LoadInPlainChromium(urls, run) ? 0 : 1;
}
