#pragma once
// TimingResultsDocument: the timing-results document, one for all browsers (at most one exists; the
// application holds it in `timingDocument`). It shows the load-time tables in batches, keeps its
// view below `LogLimit` lines and, while `ResultMode` is 1, appends every line to the results
// file `ResultFileName` in the log folder. Owns its results file; owned by the timing template.
// UI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app/log_file.h"
#include "core/trace/trace_writing.h"
#include "gui/framework/document.h"

class TimingResultsDocument : public Document {
    Q_OBJECT
public:
    TimingResultsDocument();
    ~TimingResultsDocument() override;

    void AppendResultLine(const std::string& text);
    // The table whose lines were just appended, in values: shown as bars at the next flush.
    void AppendResultTable(const TimingTable& table);
    void FlushResults();
    // Closes the results file; mode 1 arms it to be opened again at the next line.
    void SetResultFileMode(std::int32_t mode);

    void OnCloseDocument() override;
    bool SaveModified() override;
    bool HasResultFile() const { return resultFile.IsOpen(); }

    std::string pendingText;        // lines since the last flush, each with CR LF
    std::int32_t pendingLines = 0;  // AppendResultLine calls since the last flush
    LogFile resultFile;
    std::int32_t resultFileReopen = 1;

    // A table since the last flush and the page group it is drawn in: a page table starts a
    // group, a late frame's entry joins the group of its page's last table.
    struct PendingTable {
        TimingTable table;
        std::int64_t group = 0;
    };
    std::vector<PendingTable> pendingTables;

private:
    std::int64_t groups_ = 0;
    std::map<std::uintptr_t, std::int64_t> pageGroups_;  // a page's last table: its group
};
