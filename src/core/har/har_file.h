#pragma once
// Saves an HTTP Archive the way every file with cookies and POST bodies is saved: readable and
// writable by its owner only, and whole or not at all (OpenMode::Replace: written beside the
// target, synced to the disk and renamed over it at Commit, so that a full disk or a crash never
// leaves half a file under the name). Goes through the OS port; UI thread.

#include <string>

// path is CP932 as the program keeps paths; json the archive's text. On failure, false with the
// system's reason (CP932) in errorText, and nothing left behind but what was at path before.
bool SaveHarFile(const std::string& path, const std::string& json, std::string* errorText);
