#include "editing/window_break_dlg.h"

#include <QHBoxLayout>

#include "app/mirelo_app_core.h"
#include "editing/break_points_dlg.h"
#include "framework/qt_text.h"

CWindowBreakDlg::CWindowBreakDlg(QWidget* owner) : CDialog(owner) {
    setWindowTitle(QLit("ｳｨﾝﾄﾞｳ生成ﾌﾞﾚｲｸ"));
    auto* go = AddButton(kIdOk, QLit("続行"), [this] { OnOK(); });
    go->setDefault(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    setMinimumWidth(360);
    layout->addWidget(go);
    layout->addWidget(AddButton(kIdChangeBreakPoints, QLit("ﾌﾞﾚｲｸﾎﾟｲﾝﾄ変更..."),
                                [this] { OnChangeBreakPoints(); }));
    // Stopping ends the dialog as Cancel does, so the caller sees one "do not create" result.
    layout->addWidget(
        AddButton(kIdStopNavigation, QLit("ﾅﾋﾞｹﾞｰﾄ中止"), [this] { EndDialog(kIdCancel); }));
}

void CWindowBreakDlg::OnChangeBreakPoints() { EditBreakPoints(MireloAppCore::Current(), this); }
