#pragma once
// Running dialogs modally, answerable by tests. Every modal dialog and message box of the program
// runs through RunModal. A test queues actions; each modal run takes the oldest one and calls it on
// the live dialog once its nested loop runs (the action may press a button, fill a box, or queue
// actions for dialogs that it opens itself). UI thread only.

#include <QDialog>
#include <functional>

using ModalAction = std::function<void(QDialog& dialog)>;

// Queues an action for the next modal run (first in, first out).
void QueueModalAction(ModalAction action);
// Number of actions still waiting; tests check it to see that each expected dialog ran.
int PendingModalActions();
void ClearModalActions();

// Runs the dialog modally (QDialog::exec) and returns its result code.
int RunModal(QDialog& dialog);
