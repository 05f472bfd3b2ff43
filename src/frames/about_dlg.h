#pragma once
// The About box (dialog 100): the program icon, the program's name with its version, its maker,
// and OK.

#include "framework/dialog.h"

class CAboutDlg : public CDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* owner = nullptr);
};
