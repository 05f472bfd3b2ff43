#pragma once
// What the archive's end-to-end tests share: the independent validator (the npm package that
// scripts/setup.sh installs into tests/e2e/har_validator), run on a file.

#include <string>

// Runs the validator on the file; true when it finds the file a valid HAR 1.2, with what it
// said in output.
bool ValidHar(const std::string& path, std::string& output);
