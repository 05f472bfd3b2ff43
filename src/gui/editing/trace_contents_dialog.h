#pragma once
// TraceContentsDialog: which items the trace records, one check box per bit of TraceDescriptions.
// The caller sets items, runs the dialog and reads items after OK. UI thread only.

#include <array>
#include <cstdint>

#include "gui/framework/dialog.h"

class AppCore;
class QCheckBox;

class TraceContentsDialog : public Dialog {
    Q_OBJECT
public:
    static constexpr int kIdd = 132;
    // The check box of flag i (bit i of TraceDescriptions).
    static constexpr std::array<int, 17> kItemIds = {1016, 1017, 1018, 1019, 1020, 1021,
                                                     1022, 1024, 1025, 1023, 1026, 1032,
                                                     1033, 1028, 1029, 1030, 1034};
    static constexpr int kIdSendDataOnly = 1027;
    static constexpr int kIdSelectAll = 1031;
    // Click tracing (flag 14) has no visible box; its flag still goes through the exchange.
    static constexpr int kHiddenItem = 14;

    explicit TraceContentsDialog(QWidget* owner = nullptr);

    std::array<int, kItemIds.size()> items{};

    void OnSendDataOnly();
    void OnSelectAll();

protected:
    void DoDataExchange(bool saveAndValidate) override;

private:
    std::array<QCheckBox*, kItemIds.size()> itemBoxes_{};  // the box of flag i
};

// Runs TraceContentsDialog on the TraceDescriptions setting and saves a confirmed change, opening
// the dialog again with the values just entered while the save fails. Bit 14 also becomes
// clickTraceEnabled.
void EditTraceDescriptions(AppCore& app, QWidget* owner);
