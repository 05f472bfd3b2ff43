#include "editing/click_break_dlg.h"

#include "framework/qt_text.h"

CClickBreakDlg::CClickBreakDlg(QWidget* owner) : CSmallBreakDlg(owner, QLit("ｸﾘｯｸｲﾍﾞﾝﾄﾌﾞﾚｲｸ")) {}

// There is nothing to cancel: Escape and the close box continue.
void CClickBreakDlg::OnCancel() { EndDialog(kIdOk); }
