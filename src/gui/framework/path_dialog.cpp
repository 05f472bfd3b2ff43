/*
 * Each round runs the dialog, converts its first selected path from UTF-8 through PathFromOs, and
 * either returns the result or warns and loops.
 */
#include "gui/framework/path_dialog.h"

#include "core/codec/cp932.h"
#include "core/platform/os_path.h"
#include "core/platform/prompt.h"
#include "gui/framework/modal.h"

std::optional<std::string> RunPathDialog(QFileDialog& dialog) {
    const bool folder = dialog.fileMode() == QFileDialog::Directory;
    for (;;) {
        // Acceptance with nothing selected counts as a cancel, which also keeps constFirst below
        // off an empty list.
        if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        const QByteArray utf8 = dialog.selectedFiles().constFirst().toUtf8();
        const std::string_view path(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        if (std::optional<std::string> held = PathFromOs(path)) return held;
        ShowMessage(UnheldPathMessage(Sjis(folder ? "ﾌｫﾙﾀﾞ" : "ﾌｧｲﾙ"), path) + "\n" +
                        Sjis(folder ? "別のﾌｫﾙﾀﾞを選んで下さい." : "別のﾌｧｲﾙを選んで下さい."),
                    PromptIcon::Warning);
    }
}
