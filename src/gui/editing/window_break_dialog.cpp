#include "gui/editing/window_break_dialog.h"

#include "gui/framework/qt_text.h"

WindowBreakDialog::WindowBreakDialog(QWidget* owner)
    : SmallBreakDialog(owner, QLit("ｳｨﾝﾄﾞｳ生成ﾌﾞﾚｲｸ")) {
    // Stopping ends the dialog as Cancel does, so the caller sees one "do not create" result.
    ButtonRow().addWidget(
        AddButton(kIdStopNavigation, QLit("ﾅﾋﾞｹﾞｰﾄ中止"), [this] { EndDialog(kIdCancel); }));
}
