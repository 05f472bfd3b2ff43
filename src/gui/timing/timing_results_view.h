#pragma once
// TimingResultsView: the timing-results view, an editable edit view that scrolls horizontally;
// after each batch the caret stands at the beginning of the first new line, unless the user has
// moved away from the newest lines (gui/trace/view_append.h). Beside it in its window stands the
// waterfall of the same tables. Owned by its child frame.

#include <QPointer>

#include "gui/framework/edit_view.h"

class WaterfallView;

class TimingResultsView : public EditView {
    Q_OBJECT
public:
    TimingResultsView();
    // Puts the waterfall beside the table (with the bars of the first window on a second one).
    void OnInitialUpdate() override;
    void OnUpdate(EditView* sender) override;
    WaterfallView* Waterfall() const;

private:
    QPointer<WaterfallView> waterfall_;  // owned by the window's splitter
};
