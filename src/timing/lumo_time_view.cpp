/*
 * Appends each batch of timing results to the text and passes its tables to the waterfall beside
 * it. OnInitialUpdate makes that pane once, and OnUpdate works without it when there is none.
 */
#include "timing/lumo_time_view.h"

#include "app/mirelo_app.h"
#include "framework/document.h"
#include "framework/mdi_frame.h"
#include "timing/lumo_time_doc.h"
#include "timing/waterfall_view.h"
#include "trace/view_append.h"

CLumoTimeView::CLumoTimeView() { setLineWrapMode(QPlainTextEdit::NoWrap); }

WaterfallView* CLumoTimeView::Waterfall() const { return waterfall_; }

void CLumoTimeView::OnInitialUpdate() {
    MdiChild* frame = GetParentFrame();
    if (!frame || waterfall_) return;
    waterfall_ = new WaterfallView(this);
    frame->SetSidePane(waterfall_);
    if (auto* first =
            qobject_cast<CLumoTimeView*>(GetDocument() ? GetDocument()->FirstView() : nullptr);
        first && first != this && first->waterfall_) {
        waterfall_->CopyFrom(*first->waterfall_);
    }
}

void CLumoTimeView::OnUpdate(EditView*) {
    auto* doc = qobject_cast<CLumoTimeDoc*>(GetDocument());
    if (!doc) return;
    // While the view follows, the caret goes to the beginning of the new table, in view.
    int firstNew =
        AppendWithLineLimit(*this, doc->pendingText, doc->pendingLines,
                            MireloAppCore::Current().LogLimit, AppendCaret::kAtFirstNewLine);
    // The text has to be in the widget before this, as the tables are tied to its lines from
    // firstNew on. The document empties its batch right after updating its views, so both are
    // taken now.
    if (waterfall_) waterfall_->AttachTables(firstNew, doc->pendingTables);
}
