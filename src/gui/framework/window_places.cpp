#include "gui/framework/window_places.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstdlib>

#include "core/platform/posix_os.h"

namespace {

// Room between the two windows, and what a window manager's title bar and frame may add to the
// main window's inner size.
constexpr int kGap = 8;
// The browser's share of the width, and its bounds: a page of about a narrow laptop's width at
// least, and no wider than Chromium makes a window of its own.
constexpr int kBrowserPercent = 42;
constexpr int kBrowserMin = 480;
constexpr int kBrowserMax = 1050;
constexpr int kMainMin = 600;
// A saved place is a few hundred bytes; anything much larger is not one.
constexpr qint64 kMaxPlaceBytes = 4096;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

FirstPlaces SplitScreen(const QRect& available) {
    const int width = available.width();
    int browser = std::clamp(width * kBrowserPercent / 100, kBrowserMin, kBrowserMax);
    // A narrow screen gives the main window its least width first.
    browser = std::max(std::min(browser, width - kGap - kMainMin), width / 3);
    FirstPlaces places;
    places.main =
        QRect(available.left(), available.top(), width - browser - kGap, available.height());
    places.browser =
        QRect(available.left() + width - browser, available.top(), browser, available.height());
    return places;
}

std::string DefaultWindowPlaceFile() {
    std::string state = Env("XDG_STATE_HOME");
    // A relative value is to be ignored, as for every XDG folder.
    if (state.empty() || state[0] != '/') {
        const std::string home = Env("HOME");
        if (home.empty()) return std::string();
        state = home + "/.local/state";
    }
    return state + "/quorvix/main_window_place";
}

std::optional<QByteArray> ReadWindowPlace(const std::string& path) {
    if (path.empty()) return std::nullopt;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPlaceBytes) return std::nullopt;
    const QByteArray geometry = QByteArray::fromBase64(file.readAll().trimmed());
    if (geometry.isEmpty()) return std::nullopt;
    return geometry;
}

bool WriteWindowPlace(const std::string& path, const QByteArray& geometry) {
    if (path.empty()) return false;
    const QString name = QString::fromStdString(path);
    const QString folder = QFileInfo(name).absolutePath();
    // Each folder the program makes is the owner's alone, the missing ones above it too.
    if (!QFileInfo::exists(folder) &&
        !MakeOwnerOnlyFolders(QFile::encodeName(folder).toStdString()))
        return false;
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(geometry.toBase64() + "\n");
    if (!file.commit()) return false;
    return ::chmod(QFile::encodeName(name).constData(), 0600) == 0;
}
