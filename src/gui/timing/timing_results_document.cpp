#include "gui/timing/timing_results_document.h"

#include "gui/app/quorvix_app.h"
#include "gui/framework/line_ends.h"

TimingResultsDocument::TimingResultsDocument() = default;

TimingResultsDocument::~TimingResultsDocument() = default;

void TimingResultsDocument::AppendResultLine(const std::string& text) {
    AppendLineCrLf(pendingText, text);
    pendingLines += 1;

    // A file removed with its folder is made again, in the folder that the log folder gives now.
    if (resultFile.NoticeRemoval()) resultFileReopen = 1;
    if (resultFileReopen == 1) {
        // Cleared first: the folder's message runs a loop that delivers the next events, and
        // they must not ask again.
        resultFileReopen = 0;
        AppCore& app = AppCore::Current();
        // A folder that cannot be prepared switches the mode off, in memory only: no results
        // file until the settings are confirmed again.
        if (app.ResultMode == 1 &&
            !resultFile.OpenInLogFolder(app, app.ResultFileName, "ResultFileName")) {
            app.ResultMode = 0;
        }
    }
    resultFile.WriteLine(text);
}

void TimingResultsDocument::AppendResultTable(const TimingTable& table) {
    // Pages whose late frames may still come are few: the newest ones of each window.
    constexpr std::size_t kPagesKept = 256;
    std::int64_t group = 0;
    const auto known = pageGroups_.find(table.page);
    if (table.maxWaiting || table.page == 0 || known == pageGroups_.end()) {
        group = ++groups_;
        if (table.page != 0) {
            if (pageGroups_.size() >= kPagesKept) {
                // The oldest group goes: groups only grow.
                auto oldest = pageGroups_.begin();
                for (auto it = pageGroups_.begin(); it != pageGroups_.end(); ++it) {
                    if (it->second < oldest->second) oldest = it;
                }
                pageGroups_.erase(oldest);
            }
            pageGroups_[table.page] = group;
        }
    } else {
        group = known->second;
    }
    pendingTables.push_back(PendingTable{table, group});
}

void TimingResultsDocument::FlushResults() {
    UpdateAllViews(nullptr);
    ClearBatch(pendingText);
    pendingLines = 0;
    pendingTables.clear();
    resultFile.Flush();
}

void TimingResultsDocument::SetResultFileMode(std::int32_t mode) {
    resultFile.Close();
    resultFileReopen = mode == 1 ? 1 : 0;
}

void TimingResultsDocument::OnCloseDocument() {
    if (QuorvixApp* app = QuorvixApp::Current(); app && app->timingDocument == this) {
        app->timingDocument = nullptr;
    }
    resultFile.Close();
    Document::OnCloseDocument();
}

bool TimingResultsDocument::SaveModified() {
    if (AppCore::Current().ResultCloseNoSave != 0) return true;
    return Document::SaveModified();
}
