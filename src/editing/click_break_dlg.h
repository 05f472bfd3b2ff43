#pragma once
// CClickBreakDlg: the break on a click in a page. It only holds the event; the caller ignores the
// result, and Escape continues like "続行". UI thread only.

#include "editing/small_break_dlg.h"

class CClickBreakDlg : public CSmallBreakDlg {
    Q_OBJECT
public:
    static constexpr int kIdd = 139;

    explicit CClickBreakDlg(QWidget* owner = nullptr);

protected:
    void OnCancel() override;
};
