// Build tool: writes the program icon, as the windows show it, as PNG files for the desktop's icon
// theme: <folder>/<N>x<N>/apps/quorvix.png for each size given.
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>

#include "gui/res/icons.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: quorvix_render_icons FOLDER SIZE...\n", stderr);
        return 2;
    }
    // Drawing needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString sized = QStringLiteral("%1x%1").arg(size);
        const QString apps = folder + QLatin1Char('/') + sized + QStringLiteral("/apps");
        const QPixmap pixmap = ProgramIconPixmap(size);
        if (size <= 0 || pixmap.width() != size || !QDir().mkpath(apps) ||
            !pixmap.save(apps + QStringLiteral("/quorvix.png"), "PNG")) {
            std::fprintf(stderr, "quorvix_render_icons: cannot write the %s icon\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
