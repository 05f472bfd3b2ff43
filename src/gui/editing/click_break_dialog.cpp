#include "gui/editing/click_break_dialog.h"

#include "gui/framework/qt_text.h"

ClickBreakDialog::ClickBreakDialog(QWidget* owner)
    : SmallBreakDialog(owner, QLit("ｸﾘｯｸｲﾍﾞﾝﾄﾌﾞﾚｲｸ")) {}

// There is nothing to cancel: Escape and the close box continue.
void ClickBreakDialog::OnCancel() { EndDialog(kIdOk); }
