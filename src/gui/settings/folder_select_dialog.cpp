#include "gui/settings/folder_select_dialog.h"

#include <QLineEdit>

#include "core/platform/os.h"
#include "gui/framework/path_dialog.h"
#include "gui/framework/qt_text.h"

FolderSelectDialog::FolderSelectDialog(QWidget* owner, QFileDialog::Options options)
    : QFileDialog(owner) {
    setWindowTitle(QLit("パスの選択"));
    // Qt's own dialog, so that it behaves the same on every desktop and under the offscreen
    // platform of the tests.
    setOptions(options | QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
}

namespace {
// The folder without a trailing separator; the root stays "/".
QString WithoutTrailingSeparator(QString folder) {
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder;
}
}  // namespace

int ChooseFolder(QLineEdit* box, QFileDialog::Options options, QWidget* owner) {
    // The chooser may move the process's current folder while it browses; nothing else may rely
    // on it meanwhile, and it is put back afterwards.
    Os& os = CurrentOs();
    const std::string savedFolder = os.CurrentDirectory();

    FolderSelectDialog dlg(owner, options);
    if (!box->text().isEmpty()) dlg.setDirectory(box->text());

    int chosen = 0;
    if (std::optional<std::string> folder = RunPathDialog(dlg)) {
        box->setText(WithoutTrailingSeparator(ToQString(*folder)));
        chosen = 1;
    }
    if (!savedFolder.empty()) os.ChangeDirectory(savedFolder);
    return chosen;
}
