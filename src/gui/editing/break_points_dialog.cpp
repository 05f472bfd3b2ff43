#include "gui/editing/break_points_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/app/app_core.h"
#include "gui/framework/qt_text.h"

namespace {
constexpr const char* kPointLabels[6] = {
    "ｻｰﾊﾞへ送信する直前", "ｻｰﾊﾞから受信した直後", "ｺﾝﾃﾝﾂを展開直後", "ｳｨﾝﾄﾞｳの生成直前", "ｸﾘｯｸ時",
    "親ﾌﾚｰﾑのみ"};
}  // namespace

BreakPointsDialog::BreakPointsDialog(QWidget* owner) : Dialog(owner) {
    setWindowTitle(QLit("ﾌﾞﾚｲｸﾎﾟｲﾝﾄの設定"));

    auto* pointsLayout = new QVBoxLayout;
    for (int i = 0; i < 5; ++i) {
        auto* check = WithId(new QCheckBox(QLit(kPointLabels[i]), this), kPointIds[i]);
        pointBoxes_[static_cast<size_t>(i)] = check;
        pointsLayout->addWidget(check);
        if (i == kHiddenPoint) check->setHidden(true);
    }
    auto* frameBox = new QGroupBox(this);
    auto* frameLayout = new QVBoxLayout(frameBox);
    pointBoxes_[5] = WithId(new QCheckBox(QLit(kPointLabels[5]), frameBox), kPointIds[5]);
    frameLayout->addWidget(pointBoxes_[5]);
    pointsLayout->addWidget(frameBox);
    pointsLayout->addStretch();

    QVBoxLayout* buttons = AddOkCancelColumn();
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(pointsLayout);
    layout->addLayout(buttons);
}

void BreakPointsDialog::DoDataExchange(bool saveAndValidate) {
    for (size_t i = 0; i < points.size(); ++i) DdxCheck(saveAndValidate, pointBoxes_[i], points[i]);
}

std::array<int, 6> BreakPointFlags(std::uint32_t breakPoints) {
    std::array<int, 6> flags{};
    for (size_t i = 0; i < flags.size(); ++i)
        flags[i] = (breakPoints >> BreakPointsDialog::kPointBits[i]) & 1u ? 1 : 0;
    return flags;
}

std::uint32_t BreakPointBits(const std::array<int, 6>& flags) {
    std::uint32_t bits = 0;
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i] != 0) bits |= 1u << BreakPointsDialog::kPointBits[i];
    return bits;
}

void EditBreakPoints(AppCore& app, QWidget* owner) {
    BreakPointsDialog dlg(owner);
    for (;;) {
        dlg.points = BreakPointFlags(app.BreakPoints);
        if (dlg.DoModal() != kIdOk) return;
        app.BreakPoints = BreakPointBits(dlg.points);
        app.ApplyRequestHolding();
        app.ApplyClickHolding();
        // On failure WriteSettings has said why; the dialog opens with the values just entered.
        if (app.WriteSettings() == 0) return;
    }
}
