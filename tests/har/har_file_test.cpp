// Saving an archive: owner-only, and whole or not at all.

#include "har/har_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fakes/fake_os.h"

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

TEST(HarFile, WritesOwnerOnlyAndReplacesAnOlderFile) {
    FakeOs os;
    const std::string path = os.PathIn("Mirelo00.har");
    std::string error;
    ASSERT_TRUE(SaveHarFile(path, "{\"old\":1}\n", &error)) << error;
    ::chmod(path.c_str(), 0644);
    ASSERT_TRUE(SaveHarFile(path, "{\"log\":{}}\n", &error)) << error;
    EXPECT_EQ(os.ReadFile(path), "{\"log\":{}}\n");
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(os.Stat(path + ".tmp").kind, PathKind::Missing);
}

TEST(HarFile, AFailureLeavesTheOlderFileAsItWas) {
    struct Case {
        const char* what;
        void (*stage)(FakeOs&, const std::string& path);
        const char* reason;  // what the user is told
    } cases[] = {
        {"cannot open", [](FakeOs& os, const std::string& p) { os.FailOpenOutput(p + ".tmp"); },
         "Permission denied"},
        {"disk full", [](FakeOs& os, const std::string& p) { os.FailWritesAfter(p + ".tmp", 5); },
         "No space left on device"},
        {"cannot sync", [](FakeOs& os, const std::string& p) { os.FailSync(p + ".tmp"); },
         "Input/output error"},
        {"cannot rename", [](FakeOs& os, const std::string& p) { os.FailRename(p); },
         "Input/output error"},
    };
    for (const Case& c : cases) {
        FakeOs os;
        const std::string path = os.PathIn("Mirelo01.har");
        ASSERT_TRUE(SaveHarFile(path, "before", nullptr));
        c.stage(os, path);
        std::string error;
        EXPECT_FALSE(SaveHarFile(path, "after, and longer than five bytes", &error)) << c.what;
        EXPECT_EQ(os.ReadFile(path), "before") << c.what;
        EXPECT_EQ(os.Stat(path + ".tmp").kind, PathKind::Missing) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
    }
}

}  // namespace
