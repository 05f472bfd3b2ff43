#pragma once
// A fresh application object per test, on the offscreen platform, with the fake browser factory
// and the fake prompt installed and a temporary log folder; the main frame exists but start-up
// (InitInstance) has not run unless the test runs it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/codec/cp932.h"
#include "fakes/fake_browser.h"
#include "fakes/fake_prompt.h"
#include "gui/app/quorvix_app.h"
#include "gui/framework/doc_template.h"
#include "gui/framework/edit_view.h"
#include "gui/trace/trace_document.h"
#include "gui/windows/main_window.h"

// Runs the event loop until the condition holds or the time is over; the condition's value.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Lets posted events and deferred deletions run.
inline void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "quorvix_tests";
        static char* argv[] = {name, nullptr};
        folder_ = std::filesystem::temp_directory_path() /
                  ("quorvix-gui-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        app = std::make_unique<QuorvixApp>(argc, argv);
        app->useChromium = false;
        app->useQtPrompt = false;
        app->watchSignals = false;
        app->LogRootDir = folder_.string();
        app->LogSubDir = 0;
        app->windowPlaceFile = (folder_ / "main_window_place").string();
        app->RegisterTemplates();
        ASSERT_TRUE(app->CreateMainFrame());
    }

    void TearDown() override {
        app.reset();
        std::filesystem::remove_all(folder_);
    }

    MainWindow& Frame() { return *app->MainFrame(); }
    // The trace documents in creation order.
    std::vector<TraceDocument*> TraceDocs() {
        std::vector<TraceDocument*> docs;
        for (Document* d : app->Template(0)->Documents()) {
            if (auto* doc = qobject_cast<TraceDocument*>(d); doc && !doc->IsClosing()) {
                docs.push_back(doc);
            }
        }
        return docs;
    }
    // A new trace window through command 57600; its document, or nullptr.
    TraceDocument* OpenTraceWindow() {
        size_t before = TraceDocs().size();
        Frame().ExecuteCommand(57600);
        auto docs = TraceDocs();
        return docs.size() > before ? docs.back() : nullptr;
    }
    std::string LogFolder() const { return folder_.string(); }
    std::filesystem::path LogPath(const std::string& name) const { return folder_ / name; }

    // Declared before the application, so that they outlive it.
    FakePrompt prompt;
    FakeBrowserFactory browsers;
    std::unique_ptr<QuorvixApp> app;

private:
    std::filesystem::path folder_;
    static inline int serial_ = 0;
};

// The bytes of a file, or "<missing>".
std::string ReadBytes(const std::filesystem::path& path);
// The lines of a CP932 text with CR LF line ends, in UTF-8; the empty last line left out.
std::vector<std::string> SplitLines(const std::string& cp932);
