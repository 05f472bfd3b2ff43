/*
 * Turns a prompt request into a message box and the pressed button back into an answer. The
 * helpers map the port's enumerators to Qt's, Show builds the box and runs it modally, and the
 * answer is read from the clicked button afterwards.
 */
#include "gui/framework/qt_prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"

namespace {

// Ok leaves the switch and shares the final return, so every path yields a real button.
QMessageBox::StandardButton ButtonOf(PromptAnswer answer) {
    switch (answer) {
        case PromptAnswer::Yes:
            return QMessageBox::Yes;
        case PromptAnswer::No:
            return QMessageBox::No;
        case PromptAnswer::Cancel:
            return QMessageBox::Cancel;
        case PromptAnswer::Ok:
            break;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon IconOf(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information:
            return QMessageBox::Information;
        case PromptIcon::Question:
            return QMessageBox::Question;
        case PromptIcon::Warning:
            return QMessageBox::Warning;
        case PromptIcon::Error:
            return QMessageBox::Critical;
        case PromptIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

PromptAnswer QtPrompt::Show(const PromptRequest& request) {
    // Starts without buttons; the switch below adds the requested set. The parent is null when no
    // window of the application is active, and the box then stands alone.
    QMessageBox box(IconOf(request.icon), ToQString(request.caption), ToQString(request.text),
                    QMessageBox::NoButton, QApplication::activeWindow());
    switch (request.buttons) {
        case PromptButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case PromptButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case PromptButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
    }
    QMessageBox::StandardButton defaultButton = ButtonOf(request.defaultAnswer);
    // The default must be one of the box's own buttons: with YesNo and a default answer of Ok,
    // button() returns null and Qt's own choice of default stays.
    if (box.button(defaultButton)) box.setDefaultButton(defaultButton);
    // Japanese button texts, as the system's own message boxes give them.
    if (auto* b = box.button(QMessageBox::Yes)) b->setText(QLit("はい(&Y)"));
    // The lookup gives null for a button outside the requested set, hence the test before each
    // text.
    if (auto* b = box.button(QMessageBox::No)) b->setText(QLit("いいえ(&N)"));
    if (auto* b = box.button(QMessageBox::Cancel)) b->setText(QLit("キャンセル"));
    RunModal(box);
    // The result code of the run is not used; the clicked button decides. With none clicked,
    // standardButton gives NoButton, which takes the default branch to the fallbacks below.
    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Yes:
            return PromptAnswer::Yes;
        case QMessageBox::No:
            return PromptAnswer::No;
        case QMessageBox::Cancel:
            return PromptAnswer::Cancel;
        case QMessageBox::Ok:
            return PromptAnswer::Ok;
        default:
            break;
    }
    // Closed without a button (Escape, the close box): the box's escape answer.
    if (request.buttons == PromptButtons::YesNo) return PromptAnswer::No;
    if (request.buttons == PromptButtons::YesNoCancel) return PromptAnswer::Cancel;
    return PromptAnswer::Ok;
}
