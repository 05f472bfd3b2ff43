// A save killed halfway leaves its replacement "NAME.tmpPID-N" beside the file; the next save
// into that folder by a later process removes such files of processes that are gone, and nothing
// else.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/platform/posix_os.h"

namespace {

namespace fs = std::filesystem;

// The id of a process that has ended.
pid_t GonePid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(ReplacementLeftovers, TheNextSaveRemovesThoseOfProcessesThatAreGone) {
    char pattern[] = "/tmp/quorvix-leftovers-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    const std::string gone = std::to_string(GonePid());
    const std::string alive = std::to_string(::getppid());
    const std::string self = std::to_string(::getpid());
    const std::string removed[] = {"summary.json.tmp" + gone + "-0", "run.har.tmp" + gone + "-17",
                                   "Mirelo00.txt.tmp" + gone + "-3"};
    const std::string kept[] = {
        "summary.json.tmp" + alive + "-0",  // a save under way in another process
        "summary.json.tmp" + self + "-5",   // this process's own
        "notes.tmp",
        "notes.tmp" + gone,
        "notes.tmp" + gone + "-100",
        "notes.tmp" + gone + "-x",
        ".tmp" + gone + "-0",
        "user.tmp" + gone + "-1.txt",
    };
    for (const std::string& name : removed) std::ofstream(folder / name) << "left";
    for (const std::string& name : kept) std::ofstream(folder / name) << "kept";
    // A folder of the same pattern is no leftover file.
    fs::create_directory(folder / ("dir.tmp" + gone + "-0"));

    auto file = RealOs().OpenOutput((folder / "summary.json").string(), OpenMode::Replace, true);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("{}"));
    ASSERT_TRUE(file->Commit());
    file.reset();

    for (const std::string& name : removed) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(fs::is_directory(folder / ("dir.tmp" + gone + "-0")));
    EXPECT_TRUE(fs::exists(folder / "summary.json"));
    fs::remove_all(folder);
}

}  // namespace
