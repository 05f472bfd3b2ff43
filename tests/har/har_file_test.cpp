// Saving an archive: owner-only, and whole or not at all.

#include "core/har/har_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fakes/fake_os.h"
#include "fakes/own_tmpfs.h"

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// The names in the folder: nothing but the archive may be left beside it.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(HarFile, WritesOwnerOnlyAndReplacesAnOlderFile) {
    FakeOs os;
    const std::string path = os.PathIn("Mirelo00.har");
    std::string error;
    ASSERT_TRUE(SaveHarFile(path, "{\"old\":1}\n", &error)) << error;
    EXPECT_EQ(ModeOf(path), 0600u);
    ::chmod(path.c_str(), 0644);
    ASSERT_TRUE(SaveHarFile(path, "{\"log\":{}}\n", &error)) << error;
    EXPECT_EQ(os.ReadFile(path), "{\"log\":{}}\n");  // the bytes as given: no CR before the LF
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(NamesIn(os.Root()), std::vector<std::string>{"Mirelo00.har"});
}

TEST(HarFile, AFailureLeavesTheOlderFileAsItWas) {
    struct Case {
        const char* what;
        void (*stage)(FakeOs&, const std::string& path);
        const char* reason;  // what the user is told
    } cases[] = {
        {"cannot open", [](FakeOs& os, const std::string& p) { os.FailOpenOutput(p); },
         "Permission denied"},
        {"disk full", [](FakeOs& os, const std::string& p) { os.FailWritesAfter(p, 5); },
         "No space left on device"},
        {"cannot sync", [](FakeOs& os, const std::string& p) { os.FailSync(p); },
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
        EXPECT_EQ(NamesIn(os.Root()), std::vector<std::string>{"Mirelo01.har"}) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
    }
}

// The same on a real full file system: the system's own reason, the older archive whole, nothing
// beside it; with room again the save succeeds.
TEST(HarFile, ARealFullDiskKeepsTheOlderArchive) {
    FakeOs os;
    const std::string mount = os.PathIn("small");
    std::filesystem::create_directory(mount);
    const std::optional<int> result = RunOnOwnTmpfs(mount, 16 * 1024, [&]() -> int {
        const std::string path = mount + "/Mirelo02.har";
        const std::string old = "{\"log\":\"old\"}\n";
        if (!SaveHarFile(path, old, nullptr)) return 1;
        // Fills what is left (the file system refuses the rest of the filler).
        std::ofstream(mount + "/filler") << std::string(64 * 1024, 'f');
        std::string error;
        if (SaveHarFile(path, std::string(32 * 1024, 'x'), &error)) return 2;
        if (error != "No space left on device") return 3;
        std::ifstream in(path);
        if (std::string(std::istreambuf_iterator<char>(in), {}) != old) return 4;
        if (NamesIn(mount) != std::vector<std::string>{"Mirelo02.har", "filler"}) return 5;
        std::filesystem::remove(mount + "/filler");
        if (!SaveHarFile(path, std::string(8 * 1024, 'y'), &error)) return 6;
        return 0;
    });
    if (!result) GTEST_SKIP() << "this system does not let the test mount a tmpfs of its own";
    EXPECT_EQ(*result, 0);
}

}  // namespace
