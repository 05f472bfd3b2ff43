#pragma once
// The JUnit XML of a batch run, as CI report pages read it: one test suite for the run (its
// options as properties), one test case per URL in the input order, its time the page's
// whole-page time (the median of its runs), a failure with the status and the reasons for a page
// that is not ok, skipped for one never loaded, and the trace and archive names in its
// system-out. UTF-8; text that XML cannot hold (control characters, ill-formed UTF-8) becomes
// '?'. Plain functions.

#include <string>
#include <vector>

#include "core/batch/batch_page.h"
#include "core/batch/batch_summary.h"

std::string JunitXml(const BatchRunInfo& run, const std::vector<BatchPageResult>& pages,
                     const std::string& outFolderUtf8);
