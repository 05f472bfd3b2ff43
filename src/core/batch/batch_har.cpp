/*
 * Merges the archives of a run's windows into one, copying pages and entries under prefixed ids
 * and then sorting both by start time.
 */
#include "core/batch/batch_har.h"

#include <algorithm>

HarLog RunHarLog(const std::vector<std::pair<std::string, HarLog>>& windows) {
    HarLog run;
    for (const auto& [name, log] : windows) {
        // The first window that knows the browser's name supplies it.
        if (run.browserName.empty()) run.browserName = log.browserName;
        if (run.browserVersion.empty()) run.browserVersion = log.browserVersion;
        for (HarPage page : log.pages) {
            page.id = name + "/" + page.id;
            run.pages.push_back(std::move(page));
        }
        for (HarEntry entry : log.entries) {
            // An entry without a page stays so; a prefix alone would refer to no page.
            if (!entry.pageRef.empty()) entry.pageRef = name + "/" + entry.pageRef;
            run.entries.push_back(std::move(entry));
        }
        run.droppedEntries += log.droppedEntries;
        run.droppedPages += log.droppedPages;
    }
    // Stable, so equal start times keep window order.
    std::stable_sort(run.pages.begin(), run.pages.end(), [](const HarPage& a, const HarPage& b) {
        return a.startedEpochMs < b.startedEpochMs;
    });
    std::stable_sort(
        run.entries.begin(), run.entries.end(),
        [](const HarEntry& a, const HarEntry& b) { return a.startedEpochMs < b.startedEpochMs; });
    return run;
}
