#pragma once
// CMireloView: the trace window's view, a read-only edit view wrapped at the window width, that
// appends each flushed batch with the line limit `LogLimit`, and turns its timers 32776 and 57602
// into the commands of the same numbers. Owned by its child frame. UI thread only.

#include "framework/edit_view.h"

class CMireloDoc;

class CMireloView : public EditView {
    Q_OBJECT
public:
    CMireloView();

    CMireloDoc* GetMireloDoc() const;
    void OnInitialUpdate() override;
    void OnUpdate(EditView* sender) override;
    void OnTimer(int id) override;
};
