// The files of an earlier run that a new run in the same output folder removes first: those its
// summary.json names, and only plain names in that folder, whatever the summary says.
#include "core/batch/earlier_run.h"

#include <gtest/gtest.h>

#include "core/codec/cp932.h"

namespace {

TEST(EarlierRun, ASummaryNamesOnlyPlainFilesOfItsFolder) {
    struct Case {
        const char* what;
        std::string summary;
        std::vector<std::string> names;  // UTF-8
    } cases[] = {
        {"a run's own names",
         R"({"results":"時間計測結果.txt","har":"run.har",)"
         R"("pages":[{"trace":"Mirelo00.txt"},{"trace":"Mirelo01.txt"}]})",
         {"時間計測結果.txt", "run.har", "Mirelo00.txt", "Mirelo01.txt"}},
        {"no archive", R"({"results":"r.txt","har":null,"pages":[]})", {"r.txt"}},
        {"names that leave the folder",
         R"({"results":"../victim.txt","har":"/etc/passwd",)"
         R"("pages":[{"trace":"a/b"},{"trace":".."},{"trace":"."},{"trace":"x\\y"}]})",
         {}},
        {"control bytes and no name",
         R"({"results":"a\u0000b","har":"c\nd","pages":[{"trace":""},{"trace":"Mirelo02.txt"}]})",
         {"Mirelo02.txt"}},
        {"what is no name",
         R"({"results":7,"har":["run.har"],"pages":[3,null,{"trace":{"x":1}},{}]})",
         {}},
        {"pages that are no list",
         R"({"results":"r.txt","pages":{"trace":"Mirelo00.txt"}})",
         {"r.txt"}},
        {"no summary at all", "[\"r.txt\"]", {}},
        {"no JSON", "{\"results\":\"r.txt\",", {}},
        {"bytes that are no UTF-8", "{\"results\":\"\xFF\xFE.txt\"}", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> expected;
        for (const std::string& name : c.names) expected.push_back(Utf8ToCp932(name));
        EXPECT_EQ(FilesNamedBySummary(c.summary), expected);
    }
}

}  // namespace
