// The run's archive from its windows' archives: page ids that two windows share stay apart (and
// each entry keeps pointing at its own page), pages and entries come in the order they started,
// the dropped counts add up.
#include "core/batch/batch_har.h"

#include <gtest/gtest.h>

namespace {

HarPage Page(std::string id, double started) {
    HarPage page;
    page.id = std::move(id);
    page.startedEpochMs = started;
    return page;
}

HarEntry Entry(std::string pageRef, std::string url, double started) {
    HarEntry entry;
    entry.pageRef = std::move(pageRef);
    entry.request.url = std::move(url);
    entry.startedEpochMs = started;
    return entry;
}

TEST(BatchHar, WindowsArchivesBecomeOneInTheOrderTheyStarted) {
    HarLog first;
    first.browserName = "Chromium";
    first.browserVersion = "156.0.0.0";
    first.pages = {Page("page_1", 1000), Page("page_2", 3000)};
    first.entries = {Entry("page_1", "http://a/1", 1000), Entry("page_2", "http://a/2", 3000),
                     Entry("", "http://a/beacon", 3500)};
    first.droppedEntries = 2;
    HarLog second;
    second.pages = {Page("page_1", 2000)};
    second.entries = {Entry("page_1", "http://b/1", 2000), Entry("page_1", "http://b/1.css", 3000)};
    second.droppedEntries = 1;
    second.droppedPages = 4;

    const HarLog run = RunHarLog({{"Mirelo00", first}, {"Mirelo01", second}});
    EXPECT_EQ(run.browserName, "Chromium");
    EXPECT_EQ(run.browserVersion, "156.0.0.0");
    ASSERT_EQ(run.pages.size(), 3u);
    EXPECT_EQ(run.pages[0].id, "Mirelo00/page_1");
    EXPECT_EQ(run.pages[1].id, "Mirelo01/page_1");
    EXPECT_EQ(run.pages[2].id, "Mirelo00/page_2");
    std::vector<std::string> entries;
    for (const HarEntry& e : run.entries) entries.push_back(e.pageRef + " " + e.request.url);
    EXPECT_EQ(entries, (std::vector<std::string>{
                           "Mirelo00/page_1 http://a/1", "Mirelo01/page_1 http://b/1",
                           // Same start: the window order stays.
                           "Mirelo00/page_2 http://a/2", "Mirelo01/page_1 http://b/1.css",
                           // An entry of no page stays without one.
                           " http://a/beacon"}));
    EXPECT_EQ(run.droppedEntries, 3u);
    EXPECT_EQ(run.droppedPages, 4u);
}

}  // namespace
