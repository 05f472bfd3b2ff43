/*
 * Builds a one-field form whose text DoDataExchange carries between nameBox_ and name. No test for
 * an empty name is made here; BreakDialog::OnAddVariable makes it after the dialog closes.
 */
#include "gui/editing/add_variable_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "gui/framework/qt_text.h"

AddVariableDialog::AddVariableDialog(QWidget* parent) : Dialog(parent) {
    setWindowTitle(QLit("変数名の追加"));
    nameBox_ = WithId(new QLineEdit(this), kIdName);
    nameBox_->setMinimumWidth(240);
    auto* label = new QLabel(QLit("変数名:"), this);
    label->setBuddy(nameBox_);
    auto* ok = AddButton(kIdOk, QStringLiteral("OK"), [this] { OnOK(); });
    // Enter in the name box confirms the dialog.
    ok->setDefault(true);
    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(nameBox_, 0, 1);
    layout->addWidget(ok, 0, 2);
    layout->addWidget(AddButton(kIdCancel, QLit("ｷｬﾝｾﾙ"), [this] { OnCancel(); }), 1, 2);
}

void AddVariableDialog::DoDataExchange(bool save) { DdxText(save, nameBox_, name); }
