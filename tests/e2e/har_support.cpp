/*
 * Checks a HAR file by running a Node script through the shell and judging it by its exit status.
 */
#include "e2e/har_support.h"

#include <cstdio>
#include <filesystem>

bool ValidHar(const std::string& path, std::string& output) {
    const std::string folder = std::string(QUORVIX_SOURCE_DIR) + "/tests/e2e/har_validator";
    if (!std::filesystem::exists(folder + "/node_modules/har-validator")) {
        output = "the validator is not installed: run scripts/setup.sh";
        return false;
    }
    const std::string command = "node '" + folder + "/validate.js' '" + path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        output = "cannot run node";
        return false;
    }
    output.clear();
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // Zero only when the command exited normally with code 0; reading to the end first keeps it
    // from blocking on a full pipe.
    return ::pclose(pipe) == 0;
}
