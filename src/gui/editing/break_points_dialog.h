#pragma once
// BreakPointsDialog: where tracing stops, six flags for bits 0-4 and 12 of BreakPoints. The caller
// sets points, runs the dialog and reads points after OK. UI thread only.

#include <array>
#include <cstdint>

#include "gui/framework/dialog.h"

class AppCore;
class QCheckBox;

class BreakPointsDialog : public Dialog {
    Q_OBJECT
public:
    static constexpr int kIdd = 133;
    static constexpr std::array<int, 6> kPointIds = {1028, 1029, 1030, 1031, 1032, 1035};
    // The bit of BreakPoints that flag i stands for.
    static constexpr std::array<int, 6> kPointBits = {0, 1, 2, 3, 4, 12};
    // The click break (flag 4) has no visible box; its flag still goes through the exchange.
    static constexpr int kHiddenPoint = 4;

    explicit BreakPointsDialog(QWidget* owner = nullptr);

    std::array<int, 6> points{};

protected:
    void DoDataExchange(bool saveAndValidate) override;

private:
    std::array<QCheckBox*, 6> pointBoxes_{};  // the box of flag i
};

// The flags of a BreakPoints value, and the value of the flags (every other bit 0).
std::array<int, 6> BreakPointFlags(std::uint32_t breakPoints);
std::uint32_t BreakPointBits(const std::array<int, 6>& flags);

// Runs BreakPointsDialog on the BreakPoints setting and saves a confirmed change, opening the
// dialog again with the values just entered while the save fails.
void EditBreakPoints(AppCore& app, QWidget* owner);
