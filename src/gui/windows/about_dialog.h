#pragma once
// The About box (dialog 100): the program icon, the program's name with its version, its maker,
// and OK.

#include "gui/framework/dialog.h"

class AboutDialog : public Dialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* owner = nullptr);
};
