/*
 * Builds the whole box in its constructor, as a single row of icon, text column and OK button.
 */
#include "gui/windows/about_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "gui/framework/qt_text.h"
#include "gui/res/icons.h"
#include "gui/res/resource_ids.h"

AboutDialog::AboutDialog(QWidget* owner) : Dialog(owner) {
    setObjectName(QString::number(kIddAboutBox));
    setWindowTitle(QLit("Quorvixのﾊﾞｰｼﾞｮﾝ情報"));
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    auto* version = new QLabel(QLit("Quorvix Version 1.01"), this);
    auto* maker = new QLabel(QLit("Copyright (C) Quorvix developers"), this);
    // The handler captures this, and as the default button OK also answers the Enter key.
    QPushButton* ok = AddButton(kIdOk, QLit("OK"), [this] { OnOK(); });
    ok->setDefault(true);

    auto* texts = new QVBoxLayout;
    texts->addWidget(version);
    texts->addWidget(maker);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(12);
    // Stretch 1 gives the texts any extra width; the icon and button keep theirs, aligned to the
    // top.
    top->addLayout(texts, 1);
    top->addSpacing(12);
    top->addWidget(ok, 0, Qt::AlignTop);
    setLayout(top);
}
