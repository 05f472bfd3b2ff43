#pragma once
// FolderSelectDialog and ChooseFolder: choosing a folder for an edit box. The chooser is Qt's
// folder-selection dialog (run through RunModal, so tests answer it), starting in the box's
// folder; a folder whose path CP932 cannot hold is refused and the chooser opens again. UI thread
// only.

#include <QFileDialog>

class QLineEdit;

class FolderSelectDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit FolderSelectDialog(QWidget* owner, QFileDialog::Options options);
};

// Lets the user choose a folder, starting in the one the box holds. On OK the box holds the
// chosen folder without a trailing separator ("/" stays for the root) and 1 is returned; else 0.
// The process's current folder is the same before and after.
int ChooseFolder(QLineEdit* box, QFileDialog::Options options, QWidget* owner = nullptr);
