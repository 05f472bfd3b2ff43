#include "editing/click_break_dlg.h"

#include <QHBoxLayout>

#include "app/mirelo_app_core.h"
#include "editing/break_points_dlg.h"
#include "framework/qt_text.h"

CClickBreakDlg::CClickBreakDlg(QWidget* owner) : CDialog(owner) {
    setWindowTitle(QLit("ｸﾘｯｸｲﾍﾞﾝﾄﾌﾞﾚｲｸ"));
    auto* go = AddButton(kIdOk, QLit("続行"), [this] { OnOK(); });
    go->setDefault(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    setMinimumWidth(360);
    layout->addWidget(go);
    layout->addWidget(AddButton(kIdChangeBreakPoints, QLit("ﾌﾞﾚｲｸﾎﾟｲﾝﾄ変更..."),
                                [this] { OnChangeBreakPoints(); }));
}

void CClickBreakDlg::OnChangeBreakPoints() { EditBreakPoints(MireloAppCore::Current(), this); }

// There is nothing to cancel: Escape and the close box continue.
void CClickBreakDlg::OnCancel() { EndDialog(kIdOk); }
