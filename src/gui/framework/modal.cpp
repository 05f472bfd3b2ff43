/*
 * Hands queued actions out one per modal run, oldest first; with an empty queue the dialog simply
 * waits for the user.
 */
#include "gui/framework/modal.h"

#include <QPointer>
#include <QTimer>
#include <deque>

namespace {
std::deque<ModalAction>& Queue() {
    static std::deque<ModalAction> queue;
    return queue;
}
}  // namespace

void QueueModalAction(ModalAction action) { Queue().push_back(std::move(action)); }

int PendingModalActions() { return static_cast<int>(Queue().size()); }

void ClearModalActions() { Queue().clear(); }

int RunModal(QDialog& dialog) {
    if (!Queue().empty()) {
        ModalAction action = std::move(Queue().front());
        // Popped before the dialog runs, so a dialog that the action opens takes the next entry.
        Queue().pop_front();
        QPointer<QDialog> live(&dialog);
        QTimer::singleShot(0, &dialog, [live, action = std::move(action)]() {
            if (live) action(*live);
        });
    }
    return dialog.exec();
}
