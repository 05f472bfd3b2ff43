#include "editing/window_break_dlg.h"

#include "framework/qt_text.h"

CWindowBreakDlg::CWindowBreakDlg(QWidget* owner) : CSmallBreakDlg(owner, QLit("ｳｨﾝﾄﾞｳ生成ﾌﾞﾚｲｸ")) {
    // Stopping ends the dialog as Cancel does, so the caller sees one "do not create" result.
    ButtonRow().addWidget(
        AddButton(kIdStopNavigation, QLit("ﾅﾋﾞｹﾞｰﾄ中止"), [this] { EndDialog(kIdCancel); }));
}
