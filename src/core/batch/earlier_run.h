#pragma once
// What an earlier batch run left in an output folder that a new run takes over: the files its
// summary.json names. Plain, no Qt.

#include <string>
#include <string_view>
#include <vector>

// The files that the text of an earlier run's summary.json (UTF-8) names: its results, its
// archive and each page's trace log, in CP932. Only plain file names (core/app/file_name_rule.h),
// so that a summary that was edited or forged names nothing outside its folder; nothing for a text
// that is no summary.
std::vector<std::string> FilesNamedBySummary(std::string_view summaryText);
