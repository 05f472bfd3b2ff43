#pragma once
// ClickBreakDialog: the break on a click in a page. It only holds the event; the caller ignores the
// result, and Escape continues like "続行". UI thread only.

#include "gui/editing/small_break_dialog.h"

class ClickBreakDialog : public SmallBreakDialog {
    Q_OBJECT
public:
    static constexpr int kIdd = 139;

    explicit ClickBreakDialog(QWidget* owner = nullptr);

protected:
    void OnCancel() override;
};
