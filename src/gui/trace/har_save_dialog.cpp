/*
 * Saves the network capture of a trace window's browser as a HAR file. The dialog supplies the
 * path and two choices; the save function passes the choices on as writer options, turns a
 * snapshot of the capture into JSON and writes it to the path. A browser must be attached both
 * before the dialog opens and after it closes, or nothing is written.
 */
#include "gui/trace/har_save_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <cstdio>

#include "core/app/app_core.h"
#include "core/codec/cp932.h"
#include "core/har/har_file.h"
#include "core/har/har_writer.h"
#include "core/platform/prompt.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"
#include "gui/trace/trace_document.h"
#include "gui/trace/trace_event_sink.h"

HarSaveDialog::HarSaveDialog(const std::string& fileName)
    : QFileDialog(nullptr, QLit("HAR形式で保存")) {
    // The check boxes are put into the dialog's own grid layout below, which only Qt's widget
    // dialog has; a native dialog would not show them.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters({QLit("HAR ﾌｧｲﾙ (*.har)"), QLit("すべてのﾌｧｲﾙ (*)")});
    setDefaultSuffix(QLit("har"));
    selectFile(ToQString(fileName));
    keep_ = new QCheckBox(QLit("Cookieと認証情報をそのまま保存する(&K)"), this);
    keep_->setObjectName(QLit("keepSensitive"));
    keep_->setToolTip(
        QLit("ｵﾌ: Cookie、Set-Cookie、Authorization、Proxy-Authorization の値を"
             "\"(removed)\" に置き換え、URLのﾕｰｻﾞ名とﾊﾟｽﾜｰﾄﾞを除いて保存"));
    keep_->setChecked(false);
    content_ = new QCheckBox(QLit("応答本文を含める(&B)"), this);
    content_->setObjectName(QLit("includeContent"));
    content_->setToolTip(
        QLit("ｵﾝ: 保持している応答本文を content.text に保存 (ﾃｷｽﾄ以外は base64)"));
    content_->setChecked(false);
    // The dialog's own grid: the boxes go below the file type row.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        // rowCount() is read again for the second box, after the first has added a row, so the two
        // land on separate rows, each across all columns.
        grid->addWidget(keep_, grid->rowCount(), 0, 1, grid->columnCount());
        grid->addWidget(content_, grid->rowCount(), 0, 1, grid->columnCount());
    }
}

bool HarSaveDialog::KeepSensitive() const { return keep_->isChecked(); }

bool HarSaveDialog::IncludeContent() const { return content_->isChecked(); }

std::string HarFileName(int windowNumber) {
    char name[32];
    // Pads to at least two digits: window 3 gives Mirelo03.har and window 120 gives Mirelo120.har;
    // 32 bytes hold the name for any int.
    std::snprintf(name, sizeof name, "Mirelo%02d.har", windowNumber);
    return name;
}

bool SaveTraceWindowHar(TraceDocument& document) {
    if (!document.sink || !document.sink->browser) return false;
    HarSaveDialog dialog(HarFileName(document.windowNumber));
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    // The dialog's nested loop may have closed the window.
    if (!document.sink || !document.sink->browser) return false;
    const std::string path = FromQString(dialog.selectedFiles().front());
    HarWriteOptions options;
    options.keepSensitive = dialog.KeepSensitive();
    options.content = dialog.IncludeContent();
    options.decode = AppCore::Current().DecodeFlag != 0;
    options.creatorVersion = QUORVIX_VERSION;
    const std::string json = HarJson(document.sink->browser->HarSnapshot(), options);
    std::string reason;
    if (!SaveHarFile(path, json, &reason)) {
        ShowMessage(Sjis("HAR形式で保存できませんでした.\n") + path + "\n" + reason,
                    PromptIcon::Warning);
        return false;
    }
    return true;
}
