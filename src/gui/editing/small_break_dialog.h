#pragma once
// SmallBreakDialog: what the window-creation and click breaks share: a caption, "続行" as the
// default button and "ﾌﾞﾚｲｸﾎﾟｲﾝﾄ変更..." (1036) running the break-point dialog with this dialog
// as owner, in one row. UI thread only.

#include <QHBoxLayout>

#include "gui/framework/dialog.h"

class SmallBreakDialog : public Dialog {
    Q_OBJECT
public:
    static constexpr int kIdChangeBreakPoints = 1036;

    void OnChangeBreakPoints();

protected:
    SmallBreakDialog(QWidget* owner, const QString& caption);
    // The row of buttons, for a derived dialog's own.
    QHBoxLayout& ButtonRow() { return *row_; }

private:
    QHBoxLayout* row_;
};
