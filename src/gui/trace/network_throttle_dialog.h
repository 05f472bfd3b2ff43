#pragma once
// "通信速度の制限": the network of one trace window's browser. The caller copies the window's
// network into `throttle`, runs the dialog and reads it back after OK: none (制限なし), one of the
// presets of the core's table, or the user's latency and speeds (ｶｽﾀﾑ), whose boxes are open
// only while ｶｽﾀﾑ is chosen. UI thread only.

#include <QRadioButton>
#include <optional>
#include <vector>

#include "core/platform/network_throttle.h"
#include "gui/framework/dialog.h"

class QSpinBox;

class NetworkThrottleDialog : public Dialog {
    Q_OBJECT
public:
    // Control numbers: 制限なし, each preset from kIdFirstPreset in the table's order, ｶｽﾀﾑ and
    // its three figures.
    static constexpr int kIdNone = 1200;
    static constexpr int kIdFirstPreset = 1201;
    static constexpr int kIdCustom = 1220;
    static constexpr int kIdLatency = 1221;
    static constexpr int kIdDownKbit = 1222;
    static constexpr int kIdUpKbit = 1223;

    explicit NetworkThrottleDialog(QWidget* parent = nullptr);

    std::optional<NetworkThrottle> throttle;

protected:
    void DoDataExchange(bool saveAndValidate) override;

private:
    void EnableFigures();

    QRadioButton* none_ = nullptr;
    std::vector<QRadioButton*> presets_;
    QRadioButton* custom_ = nullptr;
    QSpinBox* latency_ = nullptr;
    QSpinBox* down_ = nullptr;
    QSpinBox* up_ = nullptr;
};
