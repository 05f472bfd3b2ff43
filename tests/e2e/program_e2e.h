#pragma once
// The program end to end, as a user starts it: the real application object with a settings file
// and a home page, real headless Chromium with a fresh profile per test, its log folder in a
// folder of the test's own. A test derives from ProgramE2eTest and calls Start.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_prompt.h"
#include "gui/app/quorvix_app.h"
#include "gui/app_fixture.h"
#include "gui/framework/doc_template.h"
#include "gui/framework/modal.h"
#include "gui/trace/trace_document.h"

class ProgramE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() /
            ("quorvix-program-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "profile");
        // A fresh profile per test; headless, and popups that the pages open are let through.
        setenv("QUORVIX_PROFILE", (folder_ / "profile").c_str(), 1);
        // The main window's place is kept here, not in the user's own state folder.
        setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
        setenv("QUORVIX_BROWSER_ARGS", "--headless --disable-popup-blocking", 1);
    }
    void TearDown() override {
        EXPECT_EQ(PendingModalActions(), 0) << "a dialog that the test answered did not run";
        ClearModalActions();
        if (app) {
            app->CloseAllDocuments();
            app->ExitInstance();
            app.reset();
        }
        std::filesystem::remove_all(folder_);
    }

    // Starts the program with a settings file (the log folder without a run subfolder, trace and
    // results logging on, then `extra`) and the page as its home page. Messages go to the fake
    // prompt, or with realPrompt to the program's own message boxes (the modal hook answers them).
    void Start(const std::string& home, const std::string& extra, bool realPrompt = false) {
        const std::string ini = (folder_ / "Quorvix.ini").string();
        std::ofstream(ini, std::ios::binary)
            << "LogRootDir=" << folder_.string() << "\r\nLogSubDir=0\r\nTraceMode=1\r\n"
            << "ResultMode=1\r\n"
            << extra;
        args_ = {"quorvix", "-p", ini, "-home", home};
        for (std::string& a : args_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        argc_ = static_cast<int>(args_.size());
        app = std::make_unique<QuorvixApp>(argc_, argv_.data());
        app->useQtPrompt = realPrompt;
        app->watchSignals = false;
        ASSERT_TRUE(app->InitInstance());
    }

    std::vector<TraceDocument*> TraceDocs() const {
        std::vector<TraceDocument*> docs;
        for (Document* d : app->Template(0)->Documents())
            if (auto* doc = qobject_cast<TraceDocument*>(d); doc && !doc->IsClosing())
                docs.push_back(doc);
        return docs;
    }
    // The bytes of a trace window's log file "Mirelo%02d.txt".
    std::string LogBytes(int window) const {
        char name[32];
        std::snprintf(name, sizeof name, "Mirelo%02d.txt", window);
        return ReadBytes(folder_ / name);
    }

    // The test's own folder: the log folder of the settings file, and the profile.
    const std::filesystem::path& Folder() const { return folder_; }

    FakePrompt prompt;
    std::unique_ptr<QuorvixApp> app;

private:
    std::filesystem::path folder_;
    std::vector<std::string> args_;
    std::vector<char*> argv_;
    int argc_ = 0;
    static inline int serial_ = 0;
};
