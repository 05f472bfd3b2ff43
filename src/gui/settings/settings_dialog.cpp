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

constexpr const char* kDayItems[] = {"－－",   "１日",   "２日",   "３日", "１週間", "２週間",
                                     "１ヶ月", "２ヶ月", "３ヶ月", "半年", "１年"};
constexpr const char* kHourItems[] = {"－－－",   "　１時間", "　２時間", "　３時間",
                                      "　４時間", "　５時間", "　６時間", "１２時間"};
constexpr const char* kMinuteItems[] = {"　０分", "　１分", "　２分", "　３分", "　４分", "　５分",
                                        "１０分", "１５分", "２０分", "３０分", "４５分"};

template <size_t N>
QComboBox* DropDownList(QWidget* parent, int id, const char* const (&items)[N]) {
    auto* combo = WithId(new QComboBox(parent), id);
    for (const char* item : items) combo->addItem(QLit(item));
    return combo;
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* owner) : Dialog(owner) {
    setWindowTitle(QLit("環境設定"));

    // 全般の設定
    auto* general = new QGroupBox(QLit("全般の設定:"), this);
    auto* generalGrid = new QGridLayout(general);
    generalGrid->addWidget(new QLabel(QLit("設定保存ﾌｧｲﾙ:"), general), 0, 0);
    m_settingsPathBox = WithId(new QLineEdit(general), kIdSettingsPath);
    generalGrid->addWidget(m_settingsPathBox, 0, 1);
    generalGrid->addWidget(
        AddButton(kIdBrowseSettings, QLit("参照(&1)..."), [this] { OnBrowseSettingsFile(); }), 0,
        2);
    m_closeSyncBox = WithId(
        new QCheckBox(QLit("ﾌﾞﾗｳｻﾞとﾛｸﾞｳｨﾝﾄﾞｳとを連動してｸﾛｰｽﾞさせる"), general), kIdCloseSync);
    generalGrid->addWidget(m_closeSyncBox, 1, 0, 1, 3);

    // ﾛｸﾞ保存の設定
    auto* logs = new QGroupBox(QLit("ﾛｸﾞ保存の設定:"), this);
    auto* logGrid = new QGridLayout(logs);
    logGrid->addWidget(new QLabel(QLit("ﾛｸﾞﾃﾞｨﾚｸﾄﾘのﾙｰﾄ:"), logs), 0, 0);
    m_logRootDirBox = WithId(new QLineEdit(logs), kIdLogRootDir);
    logGrid->addWidget(m_logRootDirBox, 0, 1, 1, 2);
    logGrid->addWidget(
        AddButton(kIdBrowseLogRoot, QLit("参照(&2)..."), [this] { OnBrowseLogRoot(); }), 0, 3);
    m_decodeFlagBox = WithId(new QCheckBox(QLit("日本語ﾃﾞｺｰﾄﾞを行う"), logs), kIdDecodeFlag);
    logGrid->addWidget(m_decodeFlagBox, 1, 0, 1, 2);
    m_logSubDirBox =
        WithId(new QCheckBox(QLit("ｻﾌﾞﾃﾞｨﾚｸﾄﾘを年月日_時分秒で自動作成"), logs), kIdLogSubDir);
    logGrid->addWidget(m_logSubDirBox, 2, 0, 1, 4);
    logGrid->addWidget(new QLabel(QLit("ﾛｸﾞの上限ライン数:"), logs), 1, 2);
    m_logLimitBox = WithId(new QLineEdit(logs), kIdLogLimit);
    m_logLimitBox->setAlignment(Qt::AlignRight);
    logGrid->addWidget(m_logLimitBox, 1, 3);

    auto* traceBox = new QGroupBox(QLit("ﾄﾚｰｽﾛｸﾞの保存:"), logs);
    auto* traceLayout = new QVBoxLayout(traceBox);
    m_traceManualRadio = WithId(new QRadioButton(QLit("手動保存する"), traceBox), kIdTraceManual);
    m_traceAutoRadio =
        WithId(new QRadioButton(QLit("ｳｨﾝﾄﾞｳ連番で自動保存する"), traceBox), kIdTraceAuto);
    m_traceCloseNoSaveBox =
        WithId(new QCheckBox(QLit("未保存の確認をしない"), traceBox), kIdTraceCloseNoSave);
    traceLayout->addWidget(m_traceManualRadio);
    traceLayout->addWidget(m_traceCloseNoSaveBox);
    m_traceCloseNoSaveBox->setContentsMargins(20, 0, 0, 0);
    traceLayout->addWidget(m_traceAutoRadio);
    auto* note = new QLabel(QStringLiteral("Mirelo01.txt, Mirelo02.txt, ...."), traceBox);
    note->setContentsMargins(20, 0, 0, 0);
    traceLayout->addWidget(note);

    auto* resultBox = new QGroupBox(QLit("時間測定結果の保存:"), logs);
    auto* resultLayout = new QGridLayout(resultBox);
    m_resultManualRadio =
        WithId(new QRadioButton(QLit("手動保存する"), resultBox), kIdResultManual);
    m_resultCloseNoSaveBox =
        WithId(new QCheckBox(QLit("未保存の確認をしない"), resultBox), kIdResultCloseNoSave);
    m_resultCloseNoSaveBox->setContentsMargins(20, 0, 0, 0);
    m_resultAutoRadio = WithId(new QRadioButton(QLit("自動保存する"), resultBox), kIdResultAuto);
    resultLayout->addWidget(m_resultManualRadio, 0, 0, 1, 2);
    resultLayout->addWidget(m_resultCloseNoSaveBox, 1, 0, 1, 2);
    resultLayout->addWidget(m_resultAutoRadio, 2, 0, 1, 2);
    auto* fileLabel = new QLabel(QLit("ﾌｧｲﾙ名:"), resultBox);
    fileLabel->setContentsMargins(20, 0, 0, 0);
    resultLayout->addWidget(fileLabel, 3, 0);
    m_resultFileNameBox = WithId(new QLineEdit(resultBox), kIdResultFileName);
    resultLayout->addWidget(m_resultFileNameBox, 3, 1);

    logGrid->addWidget(traceBox, 3, 0, 1, 2);
    logGrid->addWidget(resultBox, 3, 2, 1, 2);

    for (QRadioButton* radio :
         {m_traceManualRadio, m_traceAutoRadio, m_resultManualRadio, m_resultAutoRadio})
        connect(radio, &QRadioButton::clicked, this, &SettingsDialog::OnSaveModeClicked);

    // Cookie編集時の有効期限
    auto* cookies = new QGroupBox(QLit("Cookie編集時の有効期限:"), this);
    auto* cookieRow = new QHBoxLayout(cookies);
    cookieRow->addWidget(new QLabel(QLit("ﾘｸｴｽﾄ送信時間から、約"), cookies));
    m_cookieExpireDList = DropDownList(cookies, kIdCookieExpireD, kDayItems);
    m_cookieExpireHList = DropDownList(cookies, kIdCookieExpireH, kHourItems);
    m_cookieExpireMList = DropDownList(cookies, kIdCookieExpireM, kMinuteItems);
    cookieRow->addWidget(m_cookieExpireDList);
    cookieRow->addWidget(m_cookieExpireHList);
    cookieRow->addWidget(m_cookieExpireMList);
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

void SettingsDialog::DoDataExchange(bool save) {
    DdxCheck(save, m_closeSyncBox, m_closeSync);
    DdxCheck(save, m_resultCloseNoSaveBox, m_resultCloseNoSave);
    DdxCheck(save, m_traceCloseNoSaveBox, m_traceCloseNoSave);
    DdxRadio(save, {m_resultManualRadio, m_resultAutoRadio}, m_resultMode);
    DdxRadio(save, {m_traceManualRadio, m_traceAutoRadio}, m_traceMode);
    DdxInt(save, m_logLimitBox, m_logLimit);
    DdxText(save, m_settingsPathBox, m_settingsPath);
    DdxText(save, m_resultFileNameBox, m_resultFileName);
    DdxText(save, m_logRootDirBox, m_logRootDir);
    DdxComboIndex(save, m_cookieExpireDList, m_cookieExpireD);
    DdxComboIndex(save, m_cookieExpireHList, m_cookieExpireH);
    DdxComboIndex(save, m_cookieExpireMList, m_cookieExpireM);
    DdxCheck(save, m_logSubDirBox, m_logSubDir);
    DdxCheck(save, m_decodeFlagBox, m_decodeFlag);
}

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
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    for (QLineEdit* box : {m_settingsPathBox, m_logRootDirBox}) {
        // The text, the box's frame and its margins, and a character to spare.
        const QFontMetrics metrics = box->fontMetrics();
        const int need = metrics.horizontalAdvance(box->text()) + metrics.averageCharWidth() + 16;
        // What the rest of a row takes: its label, the browse button and the margins.
        constexpr int kRestOfRow = 360;
        box->setMinimumWidth(std::min(need, area.width() - kRestOfRow));
        box->setCursorPosition(static_cast<int>(box->text().size()));
    }
    adjustSize();
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect around = owner && owner->isVisible() ? owner->frameGeometry() : area;
    QRect place = frameGeometry();
    place.moveCenter(around.center());
    // Whole on the screen, its title bar first.
    place.moveLeft(std::max(area.left(), std::min(place.left(), area.right() - place.width())));
    place.moveTop(std::max(area.top(), std::min(place.top(), area.bottom() - place.height())));
    move(place.topLeft());
}

void SettingsDialog::UpdateSaveControls() {
    if (m_traceMode == 0) {
        m_traceCloseNoSaveBox->setEnabled(true);
    } else if (m_traceMode == 1 || m_traceMode == 2) {
        m_traceCloseNoSaveBox->setEnabled(false);
    }
    if (m_resultMode == 0) {
        m_resultCloseNoSaveBox->setEnabled(true);
        m_resultFileNameBox->setEnabled(false);
    } else if (m_resultMode == 1) {
        m_resultCloseNoSaveBox->setEnabled(false);
        m_resultFileNameBox->setEnabled(true);
    }
}

void SettingsDialog::OnSaveModeClicked() {
    UpdateData(true);
    UpdateSaveControls();
}

void SettingsDialog::OnBrowseSettingsFile() {
    UpdateData(true);
    QFileDialog dlg(this);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // Linux names are case-sensitive: the text filter takes both spellings, "all" takes names
    // without a dot too.
    dlg.setNameFilters({QLit("ﾃｷｽﾄ(*.TXT) (*.txt *.TXT)"), QLit("すべて(*.*) (*)")});
    if (!m_settingsPath.empty()) {
        const QFileInfo initial(ToQString(m_settingsPath));
        dlg.setDirectory(initial.absolutePath());
        dlg.selectFile(initial.fileName());
    }
    std::optional<std::string> chosen = RunPathDialog(dlg);
    if (!chosen) return;
    m_settingsPath = std::move(*chosen);
    UpdateData(false);
    UpdateSaveControls();
}

void SettingsDialog::OnBrowseLogRoot() {
    ChooseFolder(m_logRootDirBox, QFileDialog::DontResolveSymlinks, this);
}

void SettingsDialog::OnOK() {
    // The boxes that name files and folders: a path that CP932 cannot hold would be saved with
    // '?' in place of its characters, so it is refused before the boxes are read.
    const std::pair<QLineEdit*, const char*> pathBoxes[] = {{m_settingsPathBox, "設定保存ﾌｧｲﾙ"},
                                                            {m_logRootDirBox, "ﾛｸﾞﾃﾞｨﾚｸﾄﾘのﾙｰﾄ"},
                                                            {m_resultFileNameBox, "ﾌｧｲﾙ名"}};
    for (const auto& [box, what] : pathBoxes) {
        const QByteArray utf8 = box->text().toUtf8();
        const std::string_view path(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        if (PathFromOs(path)) continue;
        ShowMessage(UnheldPathMessage(Sjis(what), path), PromptIcon::Warning);
        box->setFocus();
        return;
    }
    if (!UpdateData(true)) return;
    // A start whose "-p" file could not be taken leaves the box empty for the user to fill.
    if (m_settingsPath.empty()) {
        ShowMessage(Sjis("設定保存ﾌｧｲﾙを入力して下さい."), PromptIcon::Warning);
        m_settingsPathBox->setFocus();
        return;
    }
    if (AppCore::CheckFolder(m_logRootDir) != 1) {
        std::string text = Sjis("ﾛｸﾞﾃﾞｨﾚｸﾄﾘ[%s]が存在しません.");
        text.replace(text.find("%s"), 2, m_logRootDir);
        ShowMessage(text, PromptIcon::Warning);
        return;
    }
    if (m_resultMode == 1 && m_resultFileName.empty()) {
        ShowMessage(Sjis("時間計測結果を自動出力する場合には、ﾌｧｲﾙ名を入力して下さい."),
                    PromptIcon::Warning);
        return;
    }
    // The results file is written in the log folder: a path there would write outside it.
    if (m_resultMode == 1) {
        if (std::optional<std::string> refused =
                RefuseUnlessFileName(Sjis("ﾌｧｲﾙ名"), m_resultFileName)) {
            ShowMessage(*refused, PromptIcon::Warning);
            m_resultFileNameBox->setFocus();
            return;
        }
    }
    EndDialog(kIdOk);
}

namespace {

void CopyIn(const AppCore& app, SettingsDialog& dlg) {
    dlg.m_closeSync = CloseSync;
    dlg.m_resultCloseNoSave = app.ResultCloseNoSave;
    dlg.m_traceCloseNoSave = app.TraceCloseNoSave;
    dlg.m_traceAutoLog = app.TraceAutoLog;
    dlg.m_resultMode = app.ResultMode;
    dlg.m_traceMode = app.TraceMode;
    dlg.m_logLimit = app.LogLimit;
    dlg.m_settingsPath = app.settingsPath;
    dlg.m_resultFileName = app.ResultFileName;
    dlg.m_logRootDir = app.LogRootDir;
    dlg.m_cookieExpireD = app.CookieExpireD;
    dlg.m_cookieExpireH = app.CookieExpireH;
    dlg.m_cookieExpireM = app.CookieExpireM;
    dlg.m_logSubDir = app.LogSubDir;
    dlg.m_decodeFlag = app.DecodeFlag;
}

void CopyOut(const SettingsDialog& dlg, AppCore& app) {
    CloseSync = dlg.m_closeSync;
    app.ResultCloseNoSave = dlg.m_resultCloseNoSave;
    app.TraceCloseNoSave = dlg.m_traceCloseNoSave;
    app.TraceAutoLog = dlg.m_traceAutoLog;
    app.ResultMode = dlg.m_resultMode;
    app.TraceMode = dlg.m_traceMode;
    app.LogLimit = dlg.m_logLimit;
    // A new path takes effect at once; the file at the old path is left as it is.
    app.settingsPath = dlg.m_settingsPath;
    app.ResultFileName = dlg.m_resultFileName;
    app.LogRootDir = dlg.m_logRootDir;
    app.CookieExpireD = dlg.m_cookieExpireD;
    app.CookieExpireH = dlg.m_cookieExpireH;
    app.CookieExpireM = dlg.m_cookieExpireM;
    app.LogSubDir = dlg.m_logSubDir;
    app.DecodeFlag = dlg.m_decodeFlag;
}

}  // namespace

int EditSettings(AppCore& app, QWidget* owner, const std::function<void()>& applySaveModes) {
    SettingsDialog dlg(owner);
    CopyIn(app, dlg);
    for (;;) {
        if (dlg.DoModal() != kIdOk) return 0;
        CopyOut(dlg, app);
        if (app.WriteSettings() == 0) break;
        // WriteSettings has said why; the dialog opens again with the values just entered.
        CopyIn(app, dlg);
    }
    if (applySaveModes) applySaveModes();
    return 1;
}
