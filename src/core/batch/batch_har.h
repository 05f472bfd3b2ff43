#pragma once
// The HTTP Archive of a batch run: the archives of its windows in one, each window's pages named
// after it so that the page ids of two windows never meet, pages and entries in the order they
// started. Plain; UTF-8 as the archive model keeps it.

#include <string>
#include <utility>
#include <vector>

#include "core/har/har_log.h"

// windows: each window's name ("Mirelo00") and its archive, in window order.
HarLog RunHarLog(const std::vector<std::pair<std::string, HarLog>>& windows);
