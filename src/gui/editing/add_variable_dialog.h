#pragma once
// AddVariableDialog: asks for the name of a variable to add to the break dialog's list.

#include <string>

#include "gui/framework/dialog.h"

class QLineEdit;

class AddVariableDialog : public Dialog {
    Q_OBJECT
public:
    static constexpr int kIdd = 142;
    static constexpr int kIdName = 1061;

    explicit AddVariableDialog(QWidget* parent = nullptr);

    std::string name;

protected:
    void DoDataExchange(bool saveAndValidate) override;

private:
    QLineEdit* nameBox_ = nullptr;
};
