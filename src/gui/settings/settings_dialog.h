#pragma once
// SettingsDialog: the environment settings (every setting but the two bit sets, and the path of the
// settings file). EditSettings copies the settings in, runs it, copies them back and saves them.
// UI thread only.

#include <functional>
#include <string>

#include "gui/framework/dialog.h"

class AppCore;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

class SettingsDialog : public Dialog {
    Q_OBJECT
public:
    static constexpr int kIdd = 140;
    static constexpr int kIdCloseSync = 1040;
    static constexpr int kIdResultCloseNoSave = 1045;
    static constexpr int kIdTraceCloseNoSave = 1038;
    static constexpr int kIdResultManual = 1047;
    static constexpr int kIdResultAuto = 1046;
    static constexpr int kIdTraceManual = 1044;
    static constexpr int kIdTraceAuto = 1043;
    static constexpr int kIdLogLimit = 1051;
    static constexpr int kIdSettingsPath = 1052;
    static constexpr int kIdBrowseSettings = 1053;
    static constexpr int kIdResultFileName = 1058;
    static constexpr int kIdLogRootDir = 1048;
    static constexpr int kIdBrowseLogRoot = 1049;
    static constexpr int kIdCookieExpireD = 1063;
    static constexpr int kIdCookieExpireH = 1064;
    static constexpr int kIdCookieExpireM = 1065;
    static constexpr int kIdLogSubDir = 1066;
    static constexpr int kIdDecodeFlag = 1067;

    explicit SettingsDialog(QWidget* owner = nullptr);

    int closeSync = 0;
    int resultCloseNoSave = 0;
    int traceCloseNoSave = 0;
    std::string traceAutoLog;  // no control: carried through unchanged
    int resultMode = -1;
    int traceMode = -1;
    int logLimit = 0;
    std::string settingsPath;
    std::string resultFileName;
    std::string logRootDir;
    int cookieExpireD = -1;
    int cookieExpireH = -1;
    int cookieExpireM = -1;
    int logSubDir = 0;
    int decodeFlag = 0;

    // "未保存の確認をしない" only while saving is manual, the results file name only while
    // results are saved automatically.
    void UpdateSaveControls();
    void OnSaveModeClicked();
    void OnBrowseSettingsFile();
    void OnBrowseLogRoot();

protected:
    bool OnInitDialog() override;
    // Sizes the path boxes to their paths and centres the dialog (on the screen at a first run).
    void FitToPaths();
    void OnOK() override;
    void DoDataExchange(bool saveAndValidate) override;

private:
    QLineEdit* settingsPathBox_ = nullptr;
    QCheckBox* closeSyncBox_ = nullptr;
    QLineEdit* logRootDirBox_ = nullptr;
    QCheckBox* decodeFlagBox_ = nullptr;
    QCheckBox* logSubDirBox_ = nullptr;
    QLineEdit* logLimitBox_ = nullptr;
    QRadioButton* traceManualRadio_ = nullptr;
    QRadioButton* traceAutoRadio_ = nullptr;
    QCheckBox* traceCloseNoSaveBox_ = nullptr;
    QRadioButton* resultManualRadio_ = nullptr;
    QRadioButton* resultAutoRadio_ = nullptr;
    QCheckBox* resultCloseNoSaveBox_ = nullptr;
    QLineEdit* resultFileNameBox_ = nullptr;
    QComboBox* cookieExpireDList_ = nullptr;
    QComboBox* cookieExpireHList_ = nullptr;
    QComboBox* cookieExpireMList_ = nullptr;
};

// Runs the settings dialog on the application's settings. After OK the values are settings at
// once and are saved; while the save fails (WriteSettings has shown why), the dialog opens again
// with the values just entered. applySaveModes runs after a successful save, to hand the new save
// modes to the open documents. Returns 1 when the settings were changed and saved, 0 on cancel.
int EditSettings(AppCore& app, QWidget* owner, const std::function<void()>& applySaveModes);
