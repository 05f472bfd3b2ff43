#pragma once
// CWindowBreakDlg: the break before a new browser window is created. kIdOk continues; any other
// result ("ﾅﾋﾞｹﾞｰﾄ中止" or Escape) cancels the creation. UI thread only.

#include "editing/small_break_dlg.h"

class CWindowBreakDlg : public CSmallBreakDlg {
    Q_OBJECT
public:
    static constexpr int kIdd = 138;
    static constexpr int kIdStopNavigation = kIdAbort;

    explicit CWindowBreakDlg(QWidget* owner = nullptr);
};
