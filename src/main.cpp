// Quorvix: starts Chromium windows and traces their navigations.
#include "app/mirelo_app.h"

int main(int argc, char** argv) {
    CMireloApp app(argc, argv);
    return app.Run();
}
