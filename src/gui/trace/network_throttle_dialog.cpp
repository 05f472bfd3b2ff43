/*
 * Lets the user pick no limit, a preset or three figures of their own for the network. The
 * constructor builds one radio button for each entry of the preset table, in table order, and
 * DoDataExchange moves the choice between the controls and `throttle` in either direction. Button
 * index and table index must stay equal for that, and the figure boxes accept input only while the
 * custom button is checked.
 */
#include "gui/trace/network_throttle_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cctype>
#include <tuple>

#include "gui/framework/qt_text.h"

NetworkThrottleDialog::NetworkThrottleDialog(QWidget* parent) : Dialog(parent) {
    setWindowTitle(QLit("通信速度の制限"));
    auto* choices = new QVBoxLayout;
    none_ = WithId(new QRadioButton(QLit("制限なし(&N)"), this), kIdNone);
    none_->setToolTip(QLit("このｳｨﾝﾄﾞｳの通信をそのままの速度に戻す"));
    choices->addWidget(none_);
    int id = kIdFirstPreset;
    for (const NetworkThrottlePreset& p : NetworkThrottlePresets()) {
        // The mnemonic is the first letter of the preset's name (offline, slow-3g, fast-3g).
        const QString mnemonic = QStringLiteral("(&%1)").arg(QChar(
            static_cast<char16_t>(std::toupper(static_cast<unsigned char>(p.throttle.name[0])))));
        // Ids count up from 1201, so the third preset gets 1203; the custom button's 1220 leaves
        // room for 19 presets before the ids collide.
        auto* radio = WithId(new QRadioButton(QLit(p.label) + mnemonic, this), id++);
        radio->setToolTip(p.throttle.offline
                              ? QLit("このｳｨﾝﾄﾞｳの通信をすべて失敗させる")
                              : QLit("遅延 %1ms、下り %2kbit/s、上り %3kbit/s")
                                    .arg(p.throttle.latencyMs)
                                    .arg(ThrottleKbitPerSecond(p.throttle.downloadBytesPerSecond))
                                    .arg(ThrottleKbitPerSecond(p.throttle.uploadBytesPerSecond)));
        presets_.push_back(radio);
        choices->addWidget(radio);
    }
    custom_ = WithId(new QRadioButton(QLit("ｶｽﾀﾑ(&C)"), this), kIdCustom);
    custom_->setToolTip(QLit("遅延と速度を指定する (0kbit/s は制限なし)"));
    choices->addWidget(custom_);

    auto figure = [this](int controlId, int most) {
        auto* box = WithId(new QSpinBox(this), controlId);
        box->setRange(0, most);
        box->setGroupSeparatorShown(false);
        box->setMinimumWidth(110);
        return box;
    };
    latency_ = figure(kIdLatency, static_cast<int>(kMaxThrottleLatencyMs));
    down_ = figure(kIdDownKbit, static_cast<int>(kMaxThrottleKbitPerSecond));
    up_ = figure(kIdUpKbit, static_cast<int>(kMaxThrottleKbitPerSecond));
    auto* figures = new QGridLayout;
    figures->setContentsMargins(24, 0, 0, 0);
    int row = 0;
    for (auto [label, box, unit] :
         {std::tuple{"遅延(&L):", latency_, "ms"}, std::tuple{"下り(&D):", down_, "kbit/s"},
          std::tuple{"上り(&U):", up_, "kbit/s"}}) {
        auto* text = new QLabel(QLit(label), this);
        // Makes the label's mnemonic, such as Alt+L, move the focus to its box.
        text->setBuddy(box);
        figures->addWidget(text, row, 0);
        figures->addWidget(box, row, 1);
        figures->addWidget(new QLabel(QLit(unit), this), row, 2);
        ++row;
    }
    choices->addLayout(figures);

    QVBoxLayout* buttons = AddOkCancelColumn();
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(choices);
    layout->addLayout(buttons);

    // toggled fires both when the button is checked and when another choice unchecks it, so one
    // connection opens and closes the boxes.
    connect(custom_, &QRadioButton::toggled, this, [this] { EnableFigures(); });
    EnableFigures();
}

void NetworkThrottleDialog::EnableFigures() {
    for (QSpinBox* box : {latency_, down_, up_}) box->setEnabled(custom_->isChecked());
}

void NetworkThrottleDialog::DoDataExchange(bool save) {
    if (save) {
        if (none_->isChecked()) {
            throttle.reset();
            return;
        }
        for (std::size_t i = 0; i < presets_.size(); ++i) {
            if (presets_[i]->isChecked()) {
                // The table entry is taken whole, since the three boxes cannot carry its offline
                // flag or name.
                throttle = NetworkThrottlePresets()[i].throttle;
                return;
            }
        }
        // The boxes hold only figures within the bounds.
        throttle = CustomThrottle(latency_->value(), down_->value(), up_->value());
        return;
    }
    // The figures of the window's network, a preset's too, are where ｶｽﾀﾑ starts from.
    const NetworkThrottle shown = throttle.value_or(NetworkThrottle{});
    // setValue clamps to the box's range, so a figure above the maximum is shown as the maximum.
    latency_->setValue(shown.latencyMs);
    down_->setValue(static_cast<int>(ThrottleKbitPerSecond(shown.downloadBytesPerSecond)));
    up_->setValue(static_cast<int>(ThrottleKbitPerSecond(shown.uploadBytesPerSecond)));
    // A limit that equals no preset is shown as custom, and none at all as no limit.
    QRadioButton* chosen = throttle ? custom_ : none_;
    for (std::size_t i = 0; throttle && i < presets_.size(); ++i) {
        if (*throttle == NetworkThrottlePresets()[i].throttle) chosen = presets_[i];
    }
    chosen->setChecked(true);
    // toggled is not emitted when the custom button's state stays the same, so the boxes are set
    // here too.
    EnableFigures();
}
