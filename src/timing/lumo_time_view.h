#pragma once
// CLumoTimeView: the timing-results view, an editable edit view that scrolls horizontally; after
// each batch the caret stands at the beginning of the first new line. Owned by its child frame.

#include "framework/edit_view.h"

class CLumoTimeView : public EditView {
    Q_OBJECT
public:
    CLumoTimeView();
    void OnUpdate(EditView* sender) override;
};
