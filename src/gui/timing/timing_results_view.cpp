/*
 * Shows the timing document's batches twice over: each update first appends the pending lines to
 * the text, then hands the same tables to the waterfall beside it, which ties its bars to those
 * lines.
 */
#include "gui/timing/timing_results_view.h"

#include "gui/app/quorvix_app.h"
#include "gui/framework/document.h"
#include "gui/framework/mdi_frame.h"
#include "gui/timing/timing_results_document.h"
#include "gui/timing/waterfall_view.h"
#include "gui/trace/view_append.h"

TimingResultsView::TimingResultsView() { setLineWrapMode(QPlainTextEdit::NoWrap); }

WaterfallView* TimingResultsView::Waterfall() const { return waterfall_; }

void TimingResultsView::OnInitialUpdate() {
    MdiChild* frame = GetParentFrame();
    // A repeated call must not put a second waterfall in the frame.
    if (!frame || waterfall_) return;
    waterfall_ = new WaterfallView(this);
    frame->SetSidePane(waterfall_);
    // The document's first view finds itself here and has nothing to copy.
    if (auto* first =
            qobject_cast<TimingResultsView*>(GetDocument() ? GetDocument()->FirstView() : nullptr);
        first && first != this && first->waterfall_) {
        waterfall_->CopyFrom(*first->waterfall_);
    }
}

void TimingResultsView::OnUpdate(EditView*) {
    auto* doc = qobject_cast<TimingResultsDocument*>(GetDocument());
    if (!doc) return;
    // While the view follows, the caret goes to the beginning of the new table, in view.
    int firstNew = AppendWithLineLimit(*this, doc->pendingText, doc->pendingLines,
                                       AppCore::Current().LogLimit, AppendCaret::kAtFirstNewLine);
    // Comes after the append, because the waterfall searches the text for the tables' lines from
    // firstNew on.
    if (waterfall_) waterfall_->AttachTables(firstNew, doc->pendingTables);
}
