/*
 * Checks how the cookie entries that belong to a URL are found, copied into a list and deleted.
 * SplitUrlForCookies cuts the URL into a host and a rest, EntryMatches compares an entry's site
 * with both, and SiteCacheList enumerates the cache and keeps the matches together with the
 * records of their files. A list is handed neither cache nor prompt but reaches the fakes alive at
 * the time, so these have to exist first. Creating a list also sets the global cacheTimesInGmt to
 * 1, which the fixture undoes.
 */
#include "core/store/site_cache.h"

#include <gtest/gtest.h>

#include "core/codec/cp932.h"
#include "fakes/fake_os.h"
#include "fakes/fake_prompt.h"
#include "fakes/fake_url_cache.h"

namespace {

// One complete record of nine lines that expires on 2004-12-19 06:12:00 UTC, used as the content
// of an entry's file.
const std::string kRecord = "id\n42\nbb.cc/\n1536\n2793764864\n29681041\n1226805760\n29623190\n*\n";

TEST(SplitUrlForCookies, HostIsTheFirstLabel) {
    struct Case {
        const char* url;
        const char* host;
        const char* rest;
    } cases[] = {
        {"http://aa.bb.cc/dir/a.htm", "aa", "bb.cc/dir/a.htm"},
        {"http://bb.cc/a.htm", "bb", "cc/a.htm"},
        {"scheme:aa.bb", "aa", "bb"},
        {"file:///x.y/z", "x", "y/z"},
        {"http://localhost/a", "localhost/a", ""},  // no '.' after the host: all of it
        {"http://localhost/a.htm", "localhost/a", "htm"},
        {"aa.bb.cc/dir/", "", ""},  // no ':'
        {"", "", ""},
        {"about:blank", "blank", ""},
        // Port and user information do not choose cookies.
        {"http://aa.bb.cc:8080/dir/a.htm", "aa", "bb.cc/dir/a.htm"},
        {"http://127.0.0.1:8080/", "127", "0.0.1/"},
        {"http://localhost:8080/a", "localhost/a", ""},
        {"http://user:pw@aa.bb.cc/d", "aa", "bb.cc/d"},
        {"http://aa.bb.cc:8080?q=1", "aa", "bb.cc?q=1"},
        {"http://aa.bb.cc/p:8080/x", "aa", "bb.cc/p:8080/x"},  // a colon in the path stays
        {"http://[::1]:8080/a", "[::1]/a", ""},
    };
    for (const Case& c : cases) {
        const CookieUrlParts parts = SplitUrlForCookies(c.url);
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.rest, c.rest) << c.url;
    }
}

TEST(EntryMatches, SitesOfAUrl) {
    struct Case {
        const char* entry;
        const char* url;
        bool matches;
    } cases[] = {
        {"cookie:user@bb.cc/", "http://aa.bb.cc/dir/a.htm", true},
        {"cookie:user@aa.bb.cc/", "http://aa.bb.cc/dir/a.htm", true},
        {"cookie:user@bb.cc/dir/", "http://aa.bb.cc/dir/a.htm", true},
        {"cookie:user@bb.cc/other/", "http://aa.bb.cc/dir/a.htm", false},
        {"cookie:user@dd.cc/", "http://aa.bb.cc/dir/a.htm", false},
        {"cookie:user@bb.cc/", "http://aa.bb.cc/", true},
        {"cookie:user@aa.bb.cc/", "http://aa.bb.cc/", true},
        {"cookie:user@bb.cc/", "http://bb.cc/a.htm", true},
        {"cookie:user@dd.cc/", "http://bb.cc/a.htm", false},
        {"cookie:user@cc/", "http://bb.cc/a.htm", true},
        {"cookie:user@localhost/", "http://localhost/a.htm", true},
        {"cookie:user@127.0.0.1/", "http://127.0.0.1:8080/form", true},
        {"cookie:user@localhost/", "http://localhost:8080/", true},
        {"cookie:user@127.0.0.1/", "http://localhost:8080/", false},
        // A URL without ':' has an empty host and rest: only the sites "" and "." match.
        {"cookie:user@bb.cc/", "bb.cc/a.htm", false},
        {"cookie:user@.", "bb.cc/a.htm", true},
        {"", "bb.cc/a.htm", true},
        // Without '@', or with '@' last, the site is the whole name.
        {"bb.cc/", "http://aa.bb.cc/", true},
        {"cookie:user@", "http://aa.bb.cc/", false},
        {"@", "nocolon", false},
    };
    for (const Case& c : cases) {
        const CookieUrlParts parts = SplitUrlForCookies(c.url);
        EXPECT_EQ(EntryMatches(c.entry, parts.host, parts.rest), c.matches)
            << c.entry << " for " << c.url;
    }
}

class SiteCacheListTest : public ::testing::Test {
protected:
    void TearDown() override { cacheTimesInGmt = 0; }

    // The order matters: a list keeps the order of the cache, and the tests compare whole vectors
    // of sites.
    void AddSites() {
        for (const char* site : {"bb.cc/", "aa.bb.cc/", "bb.cc/dir/", "bb.cc/other/", "dd.cc/"})
            cache.AddCookieEntry(std::string("cookie:user@") + site, kRecord);
    }
    std::vector<std::string> Sites(const SiteCacheList& list) {
        std::vector<std::string> sites;
        for (const auto& entry : list.Entries()) sites.push_back(entry->site);
        return sites;
    }

    FakePrompt prompt;
    FakeUrlCache cache;
};

TEST_F(SiteCacheListTest, CreatingAListSwitchesToUtcAndTakesTheCookieFolder) {
    cache.SetCookieFolder("/home/\xE5\xA4\xAA\xE9\x83\x8E/profile");
    cacheTimesInGmt = 0;
    SiteCacheList list;
    EXPECT_EQ(cacheTimesInGmt, 1);
    EXPECT_EQ(list.CookieFolder(), Sjis("/home/太郎/profile"));
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(SiteCacheListTest, AnEmptyCacheGivesAnEmptyListWithoutMessages) {
    SiteCacheList list;
    const std::string url = "http://aa.bb.cc/";
    EXPECT_EQ(list.FindSiteEntries(url), 0);
    EXPECT_EQ(list.FindSiteEntries(nullptr), 0);
    EXPECT_TRUE(prompt.Shown().empty());
    ASSERT_FALSE(cache.Patterns().empty());
    // The cache is asked for names that begin with "cookie:", which keeps page entries like the
    // one in the next test out.
    EXPECT_EQ(cache.Patterns()[0], "cookie:");
}

TEST_F(SiteCacheListTest, FindsTheSitesOfTheUrl) {
    AddSites();
    UrlCacheEntry other;
    other.urlName = "http://aa.bb.cc/page.htm";  // not a cookie entry: not enumerated
    cache.AddEntry(other, "<html>");
    SiteCacheList list;

    // "bb.cc/" and "bb.cc/dir/" begin the rest "bb.cc/dir/a.htm", and "aa.bb.cc/" begins the
    // joined address; "bb.cc/other/" and "dd.cc/" begin neither.
    EXPECT_EQ(list.FindSiteEntries(std::string("http://aa.bb.cc/dir/a.htm")), 3);
    EXPECT_EQ(Sites(list), (std::vector<std::string>{"bb.cc/", "aa.bb.cc/", "bb.cc/dir/"}));
    // The list is replaced, not added to.
    EXPECT_EQ(list.FindSiteEntries(std::string("http://bb.cc/a.htm")), 1);
    EXPECT_EQ(Sites(list), (std::vector<std::string>{"bb.cc/"}));
    // Without a URL: every cookie entry.
    EXPECT_EQ(list.FindSiteEntries(nullptr), 5);
    // Without ':' host and rest are empty and no site fits. Taking such a text for no URL at all
    // would give five entries, and a delete based on it would reach too far.
    EXPECT_EQ(list.FindSiteEntries(std::string("noColon")), 0);
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(SiteCacheListTest, EntryFieldsAndRecordsAreCopied) {
    UrlCacheEntry entry;
    // A second bit beside the cookie flag shows that the file is read when the flag's bit is set,
    // and that the type is copied whole.
    entry.cacheType = kUrlCacheCookieEntry | 0x1;
    entry.urlName = "cookie:user@bb.cc/";
    entry.localFile = "/profile/\xE5\xA4\xAA.txt";
    entry.useCount = 3;
    entry.hitRate = 4;
    entry.lastModifiedTime = 127230633480000000;  // 2004-03-06 16:15:48 UTC
    entry.expireTime = 127479103200000000;        // 2004-12-19 06:12:00 UTC
    // The length is given because of the zero byte; a copy that stopped there would keep just "H".
    entry.headerInfo = std::string("H\0D", 3);
    entry.exemptDelta = 77;
    cache.AddEntry(entry, kRecord + kRecord);
    FakeOs os;
    os.SetLocalOffset(3600);  // the list shows UTC whatever the local offset
    SiteCacheList list;
    ASSERT_EQ(list.FindSiteEntries(std::string("http://bb.cc/")), 1);

    const SiteCache& site = list.At(0);
    EXPECT_EQ(site.CacheType, kUrlCacheCookieEntry | 0x1);
    EXPECT_EQ(site.URLName, "cookie:user@bb.cc/");
    EXPECT_EQ(site.site, "bb.cc/");
    EXPECT_EQ(site.LocalFile, Sjis("/profile/太.txt"));
    EXPECT_EQ(site.UseCount, 3u);
    EXPECT_EQ(site.HitRate, 4u);
    EXPECT_EQ(site.SizeLow, 2 * kRecord.size());
    EXPECT_EQ(site.SizeHigh, 0u);
    EXPECT_EQ(site.ModifiedTime, "2004-03-06 16:15:48");
    EXPECT_EQ(site.ExpireTime, "2004-12-19 06:12:00");
    // The access time was left unset and counts as file time 0.
    EXPECT_EQ(site.AccessTime, "1601-01-01 00:00:00");
    EXPECT_EQ(site.header, std::string("H\0D", 3));
    EXPECT_EQ(site.ExemptDelta, 77u);
    ASSERT_EQ(site.records.size(), 2u);
    EXPECT_EQ(site.records[1].Name, "id");
    EXPECT_EQ(site.records[1].Expire, "2004-12-19 06:12:00");
}

TEST_F(SiteCacheListTest, EntriesWhoseFileCannotBeReadAreKeptWithoutRecords) {
    UrlCacheEntry plain;
    plain.urlName = "cookie:user@aa.bb.cc/";  // lacks the cookie type flag: its file is not read
    plain.localFile = "/p/plain.txt";
    cache.AddEntry(plain, kRecord);
    cache.AddCookieEntry("cookie:user@bb.cc/", kRecord);
    cache.AddCookieEntry("cookie:user@bb.cc/dir/", kRecord);
    cache.AddCookieEntry("cookie:user@bb.cc/gone/", kRecord);
    cache.StageOpenFailure("cookie:user@bb.cc/", UrlCacheStatus::Error, "locked");
    cache.StageOpenFailure("cookie:user@bb.cc/dir/", UrlCacheStatus::NotFound);
    cache.StageOpenFailure("cookie:user@bb.cc/gone/", UrlCacheStatus::OutOfMemory);
    SiteCacheList list;

    // Failing to open a file costs an entry its records, not its place in the list.
    ASSERT_EQ(list.FindSiteEntries(nullptr), 4);
    for (const auto& entry : list.Entries()) EXPECT_TRUE(entry->records.empty()) << entry->site;
    // The entry without the cookie flag does not appear here, so its records are empty because its
    // file was not opened, not because opening failed.
    EXPECT_EQ(cache.Opened(),
              (std::vector<std::string>{"cookie:user@bb.cc/", "cookie:user@bb.cc/dir/",
                                        "cookie:user@bb.cc/gone/"}));
    // Only the memory shortage is told.
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].text, Sjis("ﾒﾓﾘが足りません"));
    EXPECT_EQ(prompt.Shown()[0].caption, "Quorvix");
}

TEST_F(SiteCacheListTest, EnumerationFailuresAreShownAndTheEntriesFoundSoFarStay) {
    struct Case {
        const char* name;
        // Counted from 0. Each call before the failing one delivers an entry, so found equals
        // call: a failure at call 2 leaves two of the four entries.
        int call;
        UrlCacheStatus status;
        std::string errorText;
        int found;
        std::string text;  // CP932; empty: no message
        std::string caption;
    } cases[] = {
        {"first answer lacks memory", 0, UrlCacheStatus::OutOfMemory, "", 0,
         Sjis("ﾒﾓﾘが足りません"), "Quorvix"},
        {"first answer fails", 0, UrlCacheStatus::Error, "Permission denied", 0,
         "Permission denied", "Error"},
        {"grown answer lacks memory", 2, UrlCacheStatus::OutOfMemory, "", 2,
         Sjis("ﾒﾓﾘが足りません."), "Quorvix"},
        {"grown answer fails", 1, UrlCacheStatus::Error, "\xE6\x8B\x92\xE5\x90\xA6", 1,
         Sjis("拒否"), "Error"},
        {"enumeration ends early", 3, UrlCacheStatus::NotFound, "", 3, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Used in place of the fixture's empty cache while this round runs, so no entry or staged
        // failure carries over to the next.
        FakeUrlCache staged;
        for (const char* site : {"bb.cc/", "aa.bb.cc/", "bb.cc/dir/", "bb.cc/other/"})
            staged.AddCookieEntry(std::string("cookie:user@") + site, kRecord);
        staged.StageFindFailure(c.call, c.status, c.errorText);
        // The prompt belongs to the fixture, so the message of the round before would be counted
        // again.
        prompt.Clear();
        SiteCacheList list;
        EXPECT_EQ(list.FindSiteEntries(nullptr), c.found);
        // NotFound is how an enumeration ends normally, so the user is told nothing.
        if (c.text.empty()) {
            EXPECT_TRUE(prompt.Shown().empty());
            continue;
        }
        ASSERT_EQ(prompt.Shown().size(), 1u);
        const PromptRequest& shown = prompt.Shown()[0];
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.caption, c.caption);
        EXPECT_EQ(shown.buttons, PromptButtons::Ok);
        // An error text from the cache comes under "Error" with an icon; the memory message has
        // the other caption and no icon.
        EXPECT_EQ(shown.icon, c.caption == "Error" ? PromptIcon::Information : PromptIcon::None);
    }
}

TEST_F(SiteCacheListTest, DeletingEveryEntryFoundRemovesEntriesAndFiles) {
    AddSites();
    SiteCacheList list;
    ASSERT_EQ(list.FindSiteEntries(std::string("http://aa.bb.cc/dir/a.htm")), 3);
    // Copied beforehand, since a deletion takes the entry off the list and its file name with it.
    std::vector<std::string> files;
    for (const auto& entry : list.Entries()) files.push_back(entry->LocalFile);

    while (list.Count() > 0) EXPECT_EQ(list.DeleteSiteEntry(list.At(list.Count() - 1)), 0);

    // The loop above deletes from the back, so this is the reverse of the order in which the
    // entries were found. It ends because each deletion shortens the list.
    EXPECT_EQ(cache.Deleted(),
              (std::vector<std::string>{"cookie:user@bb.cc/dir/", "cookie:user@aa.bb.cc/",
                                        "cookie:user@bb.cc/"}));
    for (const std::string& file : files) EXPECT_FALSE(cache.HasFile(file)) << file;
    EXPECT_EQ(cache.EntryCount(), 2u);
    EXPECT_TRUE(cache.HasEntry("cookie:user@bb.cc/other/"));
    EXPECT_TRUE(cache.HasEntry("cookie:user@dd.cc/"));
    EXPECT_EQ(list.FindSiteEntries(std::string("http://aa.bb.cc/dir/a.htm")), 0);
}

TEST_F(SiteCacheListTest, DeletingAnEntryOutsideTheListLeavesTheListAlone) {
    AddSites();
    SiteCacheList list;
    ASSERT_EQ(list.FindSiteEntries(std::string("http://bb.cc/")), 1);
    // Just the name is filled in: deletion goes by URLName and does not need an entry that came
    // from this list.
    SiteCache stray;
    stray.URLName = "cookie:user@dd.cc/";
    EXPECT_EQ(list.DeleteSiteEntry(stray), 0);
    EXPECT_FALSE(cache.HasEntry("cookie:user@dd.cc/"));
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(SiteCacheListTest, DeleteSiteCookieEntriesClearsTheSite) {
    AddSites();
    // The port is dropped in the split, so the three sites of the URL without it are found; the
    // second call then finds none left.
    EXPECT_EQ(DeleteSiteCookieEntries("http://aa.bb.cc:8080/dir/a.htm"), 3);
    EXPECT_EQ(cache.EntryCount(), 2u);
    EXPECT_EQ(DeleteSiteCookieEntries("http://aa.bb.cc/dir/a.htm"), 0);
}

}  // namespace
