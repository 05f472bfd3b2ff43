#pragma once
// The application that the window benchmarks run in: the program's main frame over the tests'
// fake browser and prompt, without Chromium or signal handlers, the trace logs in a temporary
// folder of their own (no run subfolder, no question when a window closes). One place, so that
// every benchmark of the windows measures the same program.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <functional>
#include <string>

#include "fakes/fake_browser.h"
#include "fakes/fake_prompt.h"
#include "gui/app/quorvix_app.h"
#include "gui/windows/main_window.h"

struct WindowBench {
    QuorvixApp& app;
    FakeBrowserFactory& browsers;
    QTemporaryDir& logFolder;
};

// Makes the application under the program name given, shows its main frame when asked, hands it
// to ready and runs the registered benchmarks in it. main's exit status.
inline int RunWindowBenchmarks(int argc, char** argv, const char* name, bool showMainFrame,
                               const std::function<void(const WindowBench&)>& ready) {
    benchmark::Initialize(&argc, argv);
    static std::string program;
    program = name;
    static char* args[] = {program.data(), nullptr};
    static int count = 1;
    QTemporaryDir folder;
    FakePrompt prompt;
    FakeBrowserFactory factory;
    QuorvixApp application(count, args);
    application.useChromium = false;
    application.useQtPrompt = false;
    application.watchSignals = false;
    application.LogRootDir = folder.path().toStdString();
    application.LogSubDir = 0;
    application.TraceCloseNoSave = 1;
    application.RegisterTemplates();
    if (!application.CreateMainFrame()) return 1;
    if (showMainFrame) application.MainFrame()->show();
    ready(WindowBench{application, factory, folder});
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
