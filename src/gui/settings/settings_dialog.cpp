/*
 * Builds the environment settings window, checks what the user enters and carries the values to
 * and from the application. They travel in two stages: CopyIn and CopyOut move them between the
 * application and the dialog's public fields, and DoDataExchange moves them between those fields
 * and the widgets. The mode tests and most checks look at the fields, so a handler calls
 * UpdateData(true) before it relies on them and UpdateData(false) after it changes one.
 * EditSettings drives the whole and repeats it until the save succeeds or the user cancels.
 */
#include "gui/settings/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/app/app_core.h"
#include "core/app/file_name_rule.h"
#include "core/app/process_flags.h"
#include "core/codec/cp932.h"
#include "core/platform/os_path.h"
#include "core/platform/prompt.h"
#include "gui/framework/modal.h"
#include "gui/framework/path_dialog.h"
#include "gui/framework/qt_text.h"
#include "gui/settings/folder_select_dialog.h"

namespace {

// The setting is the position in this list, not a number of days: 4 stands for １週間 and 10 for １年.
// Inserting or reordering items would change the meaning of values already saved.
constexpr const char* kDayItems[] = {"－－",   "１日",   "２日",   "３日", "１週間", "２週間",
                                     "１ヶ月", "２ヶ月", "３ヶ月", "半年", "１年"};
// Positions 1 to 6 happen to equal the hours, but 7 stands for １２時間.
constexpr const char* kHourItems[] = {"－－－",   "　１時間", "　２時間", "　３時間",
                                      "　４時間", "　５時間", "　６時間", "１２時間"};
// Positions 0 to 5 equal the minutes; after that 6 stands for １０分 and 10 for ４５分.
constexpr const char* kMinuteItems[] = {"　０分", "　１分", "　２分", "　３分", "　４分", "　５分",
                                        "１０分", "１５分", "２０分", "３０分", "４５分"};

// N is deduced from the array, so a longer or shorter list needs no count to be kept in step.
template <size_t N>
QComboBox* DropDownList(QWidget* parent, int id, const char* const (&items)[N]) {
    auto* combo = WithId(new QComboBox(parent), id);
    for (const char* item : items) combo->addItem(QLit(item));
    return combo;
}

}  // namespace

// Creates the widgets and their layout only; the values come later, in OnInitDialog. Every control
// that DoDataExchange uses has to exist when this returns. The widgets belong to their Qt parents,
// so the member pointers own nothing.
SettingsDialog::SettingsDialog(QWidget* owner) : Dialog(owner) {
    setWindowTitle(QLit("環境設定"));

    // 全般の設定
    auto* general = new QGroupBox(QLit("全般の設定:"), this);
    auto* generalGrid = new QGridLayout(general);
    generalGrid->addWidget(new QLabel(QLit("設定保存ﾌｧｲﾙ:"), general), 0, 0);
    settingsPathBox_ = WithId(new QLineEdit(general), kIdSettingsPath);
    generalGrid->addWidget(settingsPathBox_, 0, 1);
    // Adding the button to the grid makes the group box its Qt parent, whatever parent it had
    // before.
    generalGrid->addWidget(
        AddButton(kIdBrowseSettings, QLit("参照(&1)..."), [this] { OnBrowseSettingsFile(); }), 0,
        2);
    closeSyncBox_ = WithId(new QCheckBox(QLit("ﾌﾞﾗｳｻﾞとﾛｸﾞｳｨﾝﾄﾞｳとを連動してｸﾛｰｽﾞさせる"), general),
                           kIdCloseSync);
    generalGrid->addWidget(closeSyncBox_, 1, 0, 1, 3);

    // ﾛｸﾞ保存の設定
    auto* logs = new QGroupBox(QLit("ﾛｸﾞ保存の設定:"), this);
    auto* logGrid = new QGridLayout(logs);
    logGrid->addWidget(new QLabel(QLit("ﾛｸﾞﾃﾞｨﾚｸﾄﾘのﾙｰﾄ:"), logs), 0, 0);
    logRootDirBox_ = WithId(new QLineEdit(logs), kIdLogRootDir);
    logGrid->addWidget(logRootDirBox_, 0, 1, 1, 2);
    logGrid->addWidget(
        AddButton(kIdBrowseLogRoot, QLit("参照(&2)..."), [this] { OnBrowseLogRoot(); }), 0, 3);
    decodeFlagBox_ = WithId(new QCheckBox(QLit("日本語ﾃﾞｺｰﾄﾞを行う"), logs), kIdDecodeFlag);
    logGrid->addWidget(decodeFlagBox_, 1, 0, 1, 2);
    logSubDirBox_ =
        WithId(new QCheckBox(QLit("ｻﾌﾞﾃﾞｨﾚｸﾄﾘを年月日_時分秒で自動作成"), logs), kIdLogSubDir);
    logGrid->addWidget(logSubDirBox_, 2, 0, 1, 4);
    logGrid->addWidget(new QLabel(QLit("ﾛｸﾞの上限ライン数:"), logs), 1, 2);
    logLimitBox_ = WithId(new QLineEdit(logs), kIdLogLimit);
    logLimitBox_->setAlignment(Qt::AlignRight);
    logGrid->addWidget(logLimitBox_, 1, 3);

    auto* traceBox = new QGroupBox(QLit("ﾄﾚｰｽﾛｸﾞの保存:"), logs);
    auto* traceLayout = new QVBoxLayout(traceBox);
    // Qt makes radio buttons exclusive among those with the same parent. The trace pair and the
    // result pair each have their own group box, so a choice in one leaves the other alone.
    traceManualRadio_ = WithId(new QRadioButton(QLit("手動保存する"), traceBox), kIdTraceManual);
    traceAutoRadio_ =
        WithId(new QRadioButton(QLit("ｳｨﾝﾄﾞｳ連番で自動保存する"), traceBox), kIdTraceAuto);
    traceCloseNoSaveBox_ =
        WithId(new QCheckBox(QLit("未保存の確認をしない"), traceBox), kIdTraceCloseNoSave);
    traceLayout->addWidget(traceManualRadio_);
    traceLayout->addWidget(traceCloseNoSaveBox_);
    traceCloseNoSaveBox_->setContentsMargins(20, 0, 0, 0);
    traceLayout->addWidget(traceAutoRadio_);
    auto* note = new QLabel(QStringLiteral("Mirelo01.txt, Mirelo02.txt, ...."), traceBox);
    note->setContentsMargins(20, 0, 0, 0);
    traceLayout->addWidget(note);

    auto* resultBox = new QGroupBox(QLit("時間測定結果の保存:"), logs);
    auto* resultLayout = new QGridLayout(resultBox);
    resultManualRadio_ = WithId(new QRadioButton(QLit("手動保存する"), resultBox), kIdResultManual);
    resultCloseNoSaveBox_ =
        WithId(new QCheckBox(QLit("未保存の確認をしない"), resultBox), kIdResultCloseNoSave);
    resultCloseNoSaveBox_->setContentsMargins(20, 0, 0, 0);
    resultAutoRadio_ = WithId(new QRadioButton(QLit("自動保存する"), resultBox), kIdResultAuto);
    resultLayout->addWidget(resultManualRadio_, 0, 0, 1, 2);
    resultLayout->addWidget(resultCloseNoSaveBox_, 1, 0, 1, 2);
    resultLayout->addWidget(resultAutoRadio_, 2, 0, 1, 2);
    auto* fileLabel = new QLabel(QLit("ﾌｧｲﾙ名:"), resultBox);
    fileLabel->setContentsMargins(20, 0, 0, 0);
    resultLayout->addWidget(fileLabel, 3, 0);
    resultFileNameBox_ = WithId(new QLineEdit(resultBox), kIdResultFileName);
    resultLayout->addWidget(resultFileNameBox_, 3, 1);

    logGrid->addWidget(traceBox, 3, 0, 1, 2);
    logGrid->addWidget(resultBox, 3, 2, 1, 2);

    // The clicked signal comes from the user's action and not from setChecked, so showing the
    // fields with UpdateData(false) does not run the handler again.
    for (QRadioButton* radio :
         {traceManualRadio_, traceAutoRadio_, resultManualRadio_, resultAutoRadio_})
        connect(radio, &QRadioButton::clicked, this, &SettingsDialog::OnSaveModeClicked);

    // Cookie編集時の有効期限
    auto* cookies = new QGroupBox(QLit("Cookie編集時の有効期限:"), this);
    auto* cookieRow = new QHBoxLayout(cookies);
    cookieRow->addWidget(new QLabel(QLit("ﾘｸｴｽﾄ送信時間から、約"), cookies));
    cookieExpireDList_ = DropDownList(cookies, kIdCookieExpireD, kDayItems);
    cookieExpireHList_ = DropDownList(cookies, kIdCookieExpireH, kHourItems);
    cookieExpireMList_ = DropDownList(cookies, kIdCookieExpireM, kMinuteItems);
    cookieRow->addWidget(cookieExpireDList_);
    cookieRow->addWidget(cookieExpireHList_);
    cookieRow->addWidget(cookieExpireMList_);
    cookieRow->addWidget(new QLabel(QLit("の間、有効とする"), cookies));
    cookieRow->addStretch();

    auto* ok = AddButton(kIdOk, QStringLiteral("OK"), [this] { OnOK(); });
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(AddButton(kIdCancel, QLit("ｷｬﾝｾﾙ"), [this] { OnCancel(); }));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(general);
    layout->addWidget(logs);
    layout->addWidget(cookies);
    layout->addLayout(buttons);
}

// One list serves both directions: with save true the widgets are read into the fields, with false
// the fields are shown in the widgets. A control added to the dialog needs its line here, and its
// field needs one in both CopyIn and CopyOut.
void SettingsDialog::DoDataExchange(bool save) {
    DdxCheck(save, closeSyncBox_, closeSync);
    DdxCheck(save, resultCloseNoSaveBox_, resultCloseNoSave);
    DdxCheck(save, traceCloseNoSaveBox_, traceCloseNoSave);
    // The order gives the value: the manual button is 0 and the automatic one 1, as
    // UpdateSaveControls and OnOK expect. The trace pair below follows the same order.
    DdxRadio(save, {resultManualRadio_, resultAutoRadio_}, resultMode);
    DdxRadio(save, {traceManualRadio_, traceAutoRadio_}, traceMode);
    DdxInt(save, logLimitBox_, logLimit);
    DdxText(save, settingsPathBox_, settingsPath);
    DdxText(save, resultFileNameBox_, resultFileName);
    DdxText(save, logRootDirBox_, logRootDir);
    DdxComboIndex(save, cookieExpireDList_, cookieExpireD);
    DdxComboIndex(save, cookieExpireHList_, cookieExpireH);
    DdxComboIndex(save, cookieExpireMList_, cookieExpireM);
    DdxCheck(save, logSubDirBox_, logSubDir);
    DdxCheck(save, decodeFlagBox_, decodeFlag);
}

// The order matters: the fields have to be in the boxes before FitToPaths measures their text, and
// the enabled states follow the modes just shown.
bool SettingsDialog::OnInitDialog() {
    Dialog::OnInitDialog();
    UpdateData(false);
    UpdateSaveControls();
    FitToPaths();
    return true;
}

void SettingsDialog::FitToPaths() {
    // The path boxes as wide as their paths, as far as the dialog stays within the screen (beyond
    // that they show the path's end); then the dialog centred on its owner, or on the screen when
    // the owner is not shown yet (the first run's dialog comes before the main window).
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Without any screen a 1024 by 768 area is assumed, so the arithmetic below still has bounds.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    for (QLineEdit* box : {settingsPathBox_, logRootDirBox_}) {
        // The text, the box's frame and its margins, and a character to spare.
        const QFontMetrics metrics = box->fontMetrics();
        const int need = metrics.horizontalAdvance(box->text()) + metrics.averageCharWidth() + 16;
        // What the rest of a row takes: its label, the browse button and the margins.
        constexpr int kRestOfRow = 360;
        // On an area 1024 wide the limit is 1024 - 360 = 664: a path needing 500 pixels gets 500,
        // one needing 900 gets 664.
        box->setMinimumWidth(std::min(need, area.width() - kRestOfRow));
        box->setCursorPosition(static_cast<int>(box->text().size()));
    }
    // Has to follow the new minimum widths and precede frameGeometry below, or the dialog would be
    // centred by its old size.
    adjustSize();
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect around = owner && owner->isVisible() ? owner->frameGeometry() : area;
    QRect place = frameGeometry();
    place.moveCenter(around.center());
    // Whole on the screen, its title bar first.
    place.moveLeft(std::max(area.left(), std::min(place.left(), area.right() - place.width())));
    // The outer max decides when the dialog is taller than the area: with top 0, bottom 767 and
    // height 900 the inner min gives at most -133, and the max brings it back to 0. The left edge
    // is handled the same way.
    place.moveTop(std::max(area.top(), std::min(place.top(), area.bottom() - place.height())));
    move(place.topLeft());
}

// Goes by the mode fields, not by the radio buttons, so the fields must be current when it is
// called. A mode outside the tested values leaves the enabled states as they were. Disabling a
// control does not clear it; its value is still exchanged and kept.
void SettingsDialog::UpdateSaveControls() {
    if (traceMode == 0) {
        traceCloseNoSaveBox_->setEnabled(true);
    } else if (traceMode == 1 || traceMode == 2) {
        // Mode 2 has no radio button in this dialog but is treated as automatic here.
        traceCloseNoSaveBox_->setEnabled(false);
    }
    if (resultMode == 0) {
        resultCloseNoSaveBox_->setEnabled(true);
        resultFileNameBox_->setEnabled(false);
    } else if (resultMode == 1) {
        resultCloseNoSaveBox_->setEnabled(false);
        resultFileNameBox_->setEnabled(true);
    }
}

// Reads all the controls, not only the radio buttons, to bring the modes up to date for
// UpdateSaveControls.
void SettingsDialog::OnSaveModeClicked() {
    UpdateData(true);
    UpdateSaveControls();
}

void SettingsDialog::OnBrowseSettingsFile() {
    // The UpdateData(false) at the end rewrites every control from the fields. Without this read,
    // whatever the user had typed in the other boxes would be replaced by older values.
    UpdateData(true);
    QFileDialog dlg(this);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // Linux names are case-sensitive: the text filter takes both spellings, "all" takes names
    // without a dot too.
    dlg.setNameFilters({QLit("ﾃｷｽﾄ(*.TXT) (*.txt *.TXT)"), QLit("すべて(*.*) (*)")});
    // The chooser starts at the present file: "/home/u/a.txt" opens "/home/u" with "a.txt"
    // selected. A relative path is taken from the process's current folder.
    if (!settingsPath.empty()) {
        const QFileInfo initial(ToQString(settingsPath));
        dlg.setDirectory(initial.absolutePath());
        dlg.selectFile(initial.fileName());
    }
    std::optional<std::string> chosen = RunPathDialog(dlg);
    if (!chosen) return;
    settingsPath = std::move(*chosen);
    UpdateData(false);
    UpdateSaveControls();
}

// ChooseFolder writes straight into the box, so no exchange is needed around it; logRootDir
// follows at the next UpdateData(true). The result can be ignored because a cancel leaves the box
// alone. The option keeps a symbolic link's own path instead of its target's.
void SettingsDialog::OnBrowseLogRoot() {
    ChooseFolder(logRootDirBox_, QFileDialog::DontResolveSymlinks, this);
}

// Runs the checks in order and stops at the first that fails, with the dialog still open and the
// entries in place. Only when all have passed does it end the dialog.
void SettingsDialog::OnOK() {
    // The boxes that name files and folders: a path that CP932 cannot hold would be saved with
    // '?' in place of its characters, so it is refused before the boxes are read.
    const std::pair<QLineEdit*, const char*> pathBoxes[] = {{settingsPathBox_, "設定保存ﾌｧｲﾙ"},
                                                            {logRootDirBox_, "ﾛｸﾞﾃﾞｨﾚｸﾄﾘのﾙｰﾄ"},
                                                            {resultFileNameBox_, "ﾌｧｲﾙ名"}};
    // All three boxes are checked, the results file name even while its box is disabled, since its
    // text is saved in either mode.
    for (const auto& [box, what] : pathBoxes) {
        // The bytes need a variable of their own: path only points into them and is still used for
        // the message.
        const QByteArray utf8 = box->text().toUtf8();
        const std::string_view path(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        if (PathFromOs(path)) continue;
        ShowMessage(UnheldPathMessage(Sjis(what), path), PromptIcon::Warning);
        box->setFocus();
        return;
    }
    // From here on the checks read the fields, which this call fills from the boxes.
    if (!UpdateData(true)) return;
    // A start whose "-p" file could not be taken leaves the box empty for the user to fill.
    if (settingsPath.empty()) {
        ShowMessage(Sjis("設定保存ﾌｧｲﾙを入力して下さい."), PromptIcon::Warning);
        settingsPathBox_->setFocus();
        return;
    }
    // The folder has to exist already; it is not created here.
    if (AppCore::CheckFolder(logRootDir) != 1) {
        std::string text = Sjis("ﾛｸﾞﾃﾞｨﾚｸﾄﾘ[%s]が存在しません.");
        // The search works on CP932 bytes, where '%' cannot be the second byte of a character, so
        // it finds the real marker. Only that one is replaced, so a "%s" within the folder's own
        // name stays as it is.
        text.replace(text.find("%s"), 2, logRootDir);
        ShowMessage(text, PromptIcon::Warning);
        return;
    }
    // An empty name is accepted while results are saved manually, as no file name is needed then.
    if (resultMode == 1 && resultFileName.empty()) {
        ShowMessage(Sjis("時間計測結果を自動出力する場合には、ﾌｧｲﾙ名を入力して下さい."),
                    PromptIcon::Warning);
        return;
    }
    // The results file is written in the log folder: a path there would write outside it.
    if (resultMode == 1) {
        // The value returned is the message for a refused name; an empty optional means the name
        // is accepted.
        if (std::optional<std::string> refused =
                RefuseUnlessFileName(Sjis("ﾌｧｲﾙ名"), resultFileName)) {
            ShowMessage(*refused, PromptIcon::Warning);
            resultFileNameBox_->setFocus();
            return;
        }
    }
    EndDialog(kIdOk);
}

namespace {

// CloseSync is a global and not a member of the application, so it is easily overlooked when
// settings are added.
void CopyIn(const AppCore& app, SettingsDialog& dlg) {
    dlg.closeSync = CloseSync;
    dlg.resultCloseNoSave = app.ResultCloseNoSave;
    dlg.traceCloseNoSave = app.TraceCloseNoSave;
    // Has no control, but must be copied in all the same: CopyOut writes it back, and would
    // otherwise overwrite the setting with an empty string.
    dlg.traceAutoLog = app.TraceAutoLog;
    dlg.resultMode = app.ResultMode;
    dlg.traceMode = app.TraceMode;
    dlg.logLimit = app.LogLimit;
    dlg.settingsPath = app.settingsPath;
    dlg.resultFileName = app.ResultFileName;
    dlg.logRootDir = app.LogRootDir;
    dlg.cookieExpireD = app.CookieExpireD;
    dlg.cookieExpireH = app.CookieExpireH;
    dlg.cookieExpireM = app.CookieExpireM;
    dlg.logSubDir = app.LogSubDir;
    dlg.decodeFlag = app.DecodeFlag;
}

// The counterpart of CopyIn, field for field. It changes the running application's settings before
// anything is written to disk.
void CopyOut(const SettingsDialog& dlg, AppCore& app) {
    CloseSync = dlg.closeSync;
    app.ResultCloseNoSave = dlg.resultCloseNoSave;
    app.TraceCloseNoSave = dlg.traceCloseNoSave;
    app.TraceAutoLog = dlg.traceAutoLog;
    app.ResultMode = dlg.resultMode;
    app.TraceMode = dlg.traceMode;
    app.LogLimit = dlg.logLimit;
    // A new path takes effect at once; the file at the old path is left as it is.
    app.settingsPath = dlg.settingsPath;
    app.ResultFileName = dlg.resultFileName;
    app.LogRootDir = dlg.logRootDir;
    app.CookieExpireD = dlg.cookieExpireD;
    app.CookieExpireH = dlg.cookieExpireH;
    app.CookieExpireM = dlg.cookieExpireM;
    app.LogSubDir = dlg.logSubDir;
    app.DecodeFlag = dlg.decodeFlag;
}

}  // namespace

// The same dialog object serves every round of the loop, and app is both the source and the target
// of the values.
int EditSettings(AppCore& app, QWidget* owner, const std::function<void()>& applySaveModes) {
    SettingsDialog dlg(owner);
    CopyIn(app, dlg);
    for (;;) {
        // Any result but OK counts as a cancel; on the first round the application's settings have
        // not been touched by then.
        if (dlg.DoModal() != kIdOk) return 0;
        CopyOut(dlg, app);
        // Zero means that the file was written.
        if (app.WriteSettings() == 0) break;
        // WriteSettings has said why; the dialog opens again with the values just entered.
        CopyIn(app, dlg);
    }
    // The caller may pass an empty function, and calling one would throw. It runs after the loop,
    // so it sees the settings as saved.
    if (applySaveModes) applySaveModes();
    return 1;
}
