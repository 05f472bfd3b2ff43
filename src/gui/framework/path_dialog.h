#pragma once
// Running a file dialog for a path that the program keeps. The dialog gives the path as Qt's
// string; a path that CP932 cannot hold is refused with a message that names it, and the same
// dialog opens again, where the user was, to choose another. UI thread only.

#include <QFileDialog>
#include <optional>
#include <string>

// Runs the dialog (through RunModal) until the user chooses a path that CP932 can hold, or
// cancels. The first selected path in CP932; nothing when cancelled.
std::optional<std::string> RunPathDialog(QFileDialog& dialog);
