// Quorvix: starts Chromium windows and traces their navigations; with --batch, loads pages without
// a window and writes their traces and times.
#include <cstdio>

#include "core/batch/batch_compare.h"
#include "core/batch/batch_options.h"
#include "gui/app/quorvix_app.h"
#include "gui/batch/batch_run.h"

int main(int argc, char** argv) {
    switch (ClassifyCommandLine(argc, argv)) {
        case BatchRequest::Help:
            std::fputs(HelpText().c_str(), stdout);
            return 0;
        case BatchRequest::Version:
            std::fputs(VersionText().c_str(), stdout);
            return 0;
        case BatchRequest::Run:
            return RunBatch(argc, argv);
        case BatchRequest::Compare:
            return RunCompare(argc, argv);
        case BatchRequest::None:
            break;
    }
    QuorvixApp app(argc, argv);
    return app.Run();
}
