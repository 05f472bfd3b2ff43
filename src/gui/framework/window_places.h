#pragma once
// Where the windows stand at start, so that nothing hides anything on a screen of 1366×768 and
// up: the main window on the left of the screen's free area, the browser's windows on the right,
// side by side. The main window's own place of the last run (kept in a file of its own, the
// owner's alone) comes back instead, where the screen still shows it. UI thread only.

#include <QByteArray>
#include <QRect>
#include <optional>
#include <string>

struct FirstPlaces {
    QRect main;     // the main window's frame, its title bar included
    QRect browser;  // the outer bounds of a browser window
};

// The two places on a screen whose free area (without panels) is available.
FirstPlaces SplitScreen(const QRect& available);

// The file that keeps the main window's place: $XDG_STATE_HOME/quorvix/main_window_place
// (~/.local/state/...); empty when there is no home.
std::string DefaultWindowPlaceFile();
// The place as QWidget::saveGeometry gave it; nullopt when the file is missing or unreadable.
std::optional<QByteArray> ReadWindowPlace(const std::string& path);
// Writes it (the folders made 0700, the file 0600, replaced whole); false on failure.
bool WriteWindowPlace(const std::string& path, const QByteArray& geometry);
