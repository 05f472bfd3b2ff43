#pragma once
// WindowBreakDialog: the break before a new browser window is created. kIdOk continues; any other
// result ("ﾅﾋﾞｹﾞｰﾄ中止" or Escape) cancels the creation. UI thread only.

#include "gui/editing/small_break_dialog.h"

class WindowBreakDialog : public SmallBreakDialog {
    Q_OBJECT
public:
    static constexpr int kIdd = 138;
    static constexpr int kIdStopNavigation = kIdAbort;

    explicit WindowBreakDialog(QWidget* owner = nullptr);
};
