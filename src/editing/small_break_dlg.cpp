/*
 * Builds a one-row dialog whose row stays open for a derived constructor to append its buttons,
 * and runs the break-point editor on the current application core.
 */
#include "editing/small_break_dlg.h"

#include "app/mirelo_app_core.h"
#include "editing/break_points_dlg.h"
#include "framework/qt_text.h"

// Constructing the row with this installs it as the dialog's layout, so Qt deletes it with the
// dialog.
CSmallBreakDlg::CSmallBreakDlg(QWidget* owner, const QString& caption)
    : CDialog(owner), row_(new QHBoxLayout(this)) {
    setWindowTitle(caption);
    auto* go = AddButton(kIdOk, QLit("続行"), [this] { OnOK(); });
    go->setDefault(true);
    row_->setContentsMargins(16, 16, 16, 16);
    setMinimumWidth(360);
    row_->addWidget(go);
    row_->addWidget(AddButton(kIdChangeBreakPoints, QLit("ﾌﾞﾚｲｸﾎﾟｲﾝﾄ変更..."),
                              [this] { OnChangeBreakPoints(); }));
}

void CSmallBreakDlg::OnChangeBreakPoints() { EditBreakPoints(MireloAppCore::Current(), this); }
