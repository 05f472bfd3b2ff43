#pragma once
// CClickBreakDlg: the break on a click in a page. It only holds the event; the caller ignores the
// result, and Escape continues like "続行". UI thread only.

#include "framework/dialog.h"

class CClickBreakDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr int kIdd = 139;
    static constexpr int kIdChangeBreakPoints = 1036;

    explicit CClickBreakDlg(QWidget* owner = nullptr);

    void OnChangeBreakPoints();

protected:
    void OnCancel() override;
};
