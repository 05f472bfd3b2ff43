/*
 * Takes a page of a batch run from the events of its window to its line of output. A
 * BatchPageWatch is fed the events with the caller's clock and tells through Check when the page
 * is over. FinishPage then settles the final URL and the status, and has to run before the line
 * and the exit status are made from them.
 */
#include "core/batch/batch_page.h"

#include <algorithm>

#include "core/codec/cp932.h"

namespace {

// The pointer leads into the page's own table, so it is good only until that table is replaced.
const TimingRow* PageRow(const BatchPageResult& page) {
    if (!page.table) return nullptr;
    for (const TimingRow& row : page.table->rows)
        if (row.place == TimingRow::Place::Page) return &row;
    return nullptr;
}

std::string Number(const std::optional<std::int32_t>& value) {
    return value ? std::to_string(*value) : std::string("-");
}

}  // namespace

const char* PageStatusWord(PageStatus status) {
    // Without a default, compilers can warn about an enumerator that has no word; "?" is left for
    // a value outside the enum.
    switch (status) {
        case PageStatus::NotRun:
            return "not-run";
        case PageStatus::Ok:
            return "ok";
        case PageStatus::Failed:
            return "failed";
        case PageStatus::TimedOut:
            return "timeout";
        case PageStatus::OverBudget:
            return "over-budget";
        case PageStatus::Interrupted:
            return "interrupted";
        case PageStatus::Regressed:
            return "regressed";
    }
    return "?";
}

std::optional<std::int32_t> BatchPageResult::TotalMs() const {
    // The optional is tested, not its number, so a median of 0 ms still takes precedence over the
    // page row.
    if (medianTotalMs) return medianTotalMs;
    const TimingRow* row = PageRow(*this);
    return row ? std::optional<std::int32_t>(row->totalMs) : std::nullopt;
}

std::optional<std::int32_t> BatchPageResult::TransferMs() const {
    if (medianTransferMs) return medianTransferMs;
    const TimingRow* row = PageRow(*this);
    return row ? std::optional<std::int32_t>(row->transferMs) : std::nullopt;
}

std::int32_t BatchPageResult::FrameCount() const {
    std::int32_t frames = static_cast<std::int32_t>(lateFrames.size());
    if (table) {
        frames += static_cast<std::int32_t>(std::count_if(
            table->rows.begin(), table->rows.end(),
            [](const TimingRow& row) { return row.place == TimingRow::Place::Frame; }));
    }
    return frames;
}

BatchPageWatch::BatchPageWatch(std::int64_t startMs, std::int32_t settleMs, std::int32_t timeoutMs)
    : startMs_(startMs), settleMs_(settleMs), timeoutMs_(timeoutMs), lastActivityMs_(startMs) {}

void BatchPageWatch::OnRequest(bool topLevel, std::int64_t nowMs) {
    // Done and TimedOut are final: an event that comes late changes neither the state nor the
    // time.
    if (state_ == State::Done || state_ == State::TimedOut) return;
    lastActivityMs_ = nowMs;
    // This also leads back from Settling to Loading, while a frame's request only restarts the
    // quiet time.
    if (topLevel) state_ = State::Loading;
}

void BatchPageWatch::OnActivity(std::int64_t nowMs) {
    if (state_ == State::Done || state_ == State::TimedOut) return;
    lastActivityMs_ = nowMs;
}

void BatchPageWatch::OnTopComplete(bool failed, std::int64_t nowMs) {
    if (state_ == State::Done || state_ == State::TimedOut) return;
    lastActivityMs_ = nowMs;
    state_ = failed ? State::Done : State::Settling;
}

BatchPageWatch::State BatchPageWatch::Check(std::int64_t nowMs) {
    // Settling is tested before the limit, so a late call does not fail a page that was quiet in
    // time. With start 0, settle 500, limit 30000 and the last activity at 29400, a call at 30100
    // gives Done.
    if (state_ == State::Settling && nowMs - lastActivityMs_ >= settleMs_) state_ = State::Done;
    if ((state_ == State::Loading || state_ == State::Settling) && nowMs - startMs_ >= timeoutMs_)
        state_ = State::TimedOut;
    return state_;
}

std::int64_t BatchPageWatch::NextCheckMs() const {
    const std::int64_t limit = startMs_ + timeoutMs_;
    if (state_ == State::Done || state_ == State::TimedOut) return lastActivityMs_;
    // Whichever comes first: after activity at 29800 with settle 500 and a limit of 30000, that is
    // 30000, not 30300. While loading, only the limit can change the state.
    if (state_ == State::Settling) return std::min(limit, lastActivityMs_ + settleMs_);
    return limit;
}

void FinishPage(BatchPageResult& page, PageEnd end, std::int32_t timeoutSeconds,
                std::optional<std::int32_t> budgetMs) {
    // This stands before the early returns so that an interrupted or timed-out page gets a final
    // URL too. The row's texts are CP932 and need converting; without a page row the given URL is
    // used.
    if (page.finalUrl.empty()) {
        if (const TimingRow* row = PageRow(page)) {
            const std::string& last = !row->completedUrl.empty()  ? row->completedUrl
                                      : !row->receivedUrl.empty() ? row->receivedUrl
                                                                  : row->url;
            page.finalUrl = Cp932ToUtf8(last);
        } else {
            page.finalUrl = page.url;
        }
    }
    // How the watch ended outranks the reasons gathered so far: a page with an earlier reason that
    // then times out is TimedOut and keeps both.
    if (end == PageEnd::Interrupted) {
        page.reasons.push_back("interrupted");
        page.status = PageStatus::Interrupted;
        return;
    }
    if (end == PageEnd::TimedOut) {
        page.reasons.push_back("timeout " + std::to_string(timeoutSeconds) + " s");
        page.status = PageStatus::TimedOut;
        return;
    }
    // Any reason present makes the page failed, so reasons have to be added before this call.
    if (!page.reasons.empty()) {
        page.status = PageStatus::Failed;
        return;
    }
    const std::optional<std::int32_t> total = page.TotalMs();
    // Only a time above the budget counts: 1000 ms against a budget of 1000 is ok. A page without
    // a time is not measured.
    if (budgetMs && total && *total > *budgetMs) {
        page.reasons.push_back("budget " + std::to_string(*total) + " ms > " +
                               std::to_string(*budgetMs) + " ms");
        page.status = PageStatus::OverBudget;
        return;
    }
    page.status = PageStatus::Ok;
}

std::string TabField(std::string_view text) {
    std::string field(text);
    // One byte replaces one byte, and the cast keeps UTF-8 bytes from 0x80 up out of the test.
    for (char& c : field)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return field;
}

std::string JoinedReasons(const BatchPageResult& page) {
    std::string reasons;
    for (const std::string& reason : page.reasons) {
        if (!reasons.empty()) reasons += "; ";
        reasons += reason;
    }
    return reasons;
}

// The line has six fields even when there are no reasons; the last one is then empty. Only the URL
// and the reasons are free text and need TabField.
std::string StandardOutputLine(const BatchPageResult& page) {
    return TabField(page.url) + '\t' + PageStatusWord(page.status) + '\t' + Number(page.TotalMs()) +
           '\t' + Number(page.TransferMs()) + '\t' + std::to_string(page.FrameCount()) + '\t' +
           TabField(JoinedReasons(page)) + '\n';
}

// A page that was not run counts as not ok, while an empty list gives 0.
int BatchExitStatus(const std::vector<BatchPageResult>& pages) {
    for (const BatchPageResult& page : pages)
        if (page.status != PageStatus::Ok) return 1;
    return 0;
}
