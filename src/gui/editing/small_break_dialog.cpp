#include "gui/editing/small_break_dialog.h"

#include "core/app/app_core.h"
#include "gui/editing/break_points_dialog.h"
#include "gui/framework/qt_text.h"

SmallBreakDialog::SmallBreakDialog(QWidget* owner, const QString& caption)
    : Dialog(owner), row_(new QHBoxLayout(this)) {
    setWindowTitle(caption);
    auto* go = AddButton(kIdOk, QLit("続行"), [this] { OnOK(); });
    go->setDefault(true);
    row_->setContentsMargins(16, 16, 16, 16);
    setMinimumWidth(360);
    row_->addWidget(go);
    row_->addWidget(AddButton(kIdChangeBreakPoints, QLit("ﾌﾞﾚｲｸﾎﾟｲﾝﾄ変更..."),
                              [this] { OnChangeBreakPoints(); }));
}

void SmallBreakDialog::OnChangeBreakPoints() { EditBreakPoints(AppCore::Current(), this); }
