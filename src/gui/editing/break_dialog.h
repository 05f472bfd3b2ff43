#pragma once
// BreakDialog: the break dialog. It shows the request of one navigation record (URL path, target
// frame, a box for extra headers, and the POST data, URL arguments and cookies as name/value
// rows) and, at the break before sending, lets the user edit it. The caller sets record and
// breakKind, runs it, and at kind 0 after kIdOk reads modified and the request members. The
// dialog shares ownership of the record, which stays alive while the browser's events go on
// during the modal run. UI thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/framework/dialog.h"

class NavigationRecord;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTimer;
class QTreeWidget;

class BreakDialog : public Dialog {
    Q_OBJECT
public:
    static constexpr int kIdd = 134;
    static constexpr int kIdUrlPath = 1031;
    static constexpr int kIdTargetFrame = 1030;
    static constexpr int kIdHeaders = 1040;
    static constexpr int kIdTabs = 1033;
    static constexpr int kIdList = 1053;
    static constexpr int kIdEditValue = 1054;
    static constexpr int kIdAddVariable = 1055;
    static constexpr int kIdDeleteVariable = 1056;
    static constexpr int kIdRestore = 1064;
    static constexpr int kIdChangeBreakPoints = 1036;
    // Takes the keyboard focus from the browser window once, a second after the dialog opened.
    static constexpr int kFocusTimerId = 32778;
    static constexpr int kFocusDelayMs = 1000;

    // Break kinds.
    static constexpr int kBeforeSending = 0;
    static constexpr int kAfterReceiving = 1;
    static constexpr int kAfterLayout = 2;

    // Tabs and their states.
    static constexpr int kPostTab = 0;
    static constexpr int kArgumentTab = 1;
    static constexpr int kCookieTab = 2;
    static constexpr std::uint16_t kNoData = 0;
    static constexpr std::uint16_t kHasData = 1;
    static constexpr std::uint16_t kEdited = 10;

    explicit BreakDialog(QWidget* parent = nullptr);
    ~BreakDialog() override;

    std::shared_ptr<NavigationRecord> record;
    int breakKind = kBeforeSending;
    std::string urlPath;
    std::string targetFrame;
    std::string headers;
    int modified = 0;
    int cookiesModified = 0;
    std::string postText;
    std::string argumentText;
    std::string cookieText;
    std::array<std::uint16_t, 3> tabStates{};
    std::vector<std::string> names;
    std::vector<std::string> values;

    void LoadRequest(bool chooseTab);
    void SplitCurrentTab();
    void JoinCurrentTab();
    void UpdateTabLabels();
    void UpdateEditButton();

    void OnEditValue();
    void OnAddVariable();
    void OnDeleteVariable();
    void OnRestore();
    void OnChangeBreakPoints();

    // The tab whose rows are in names/values, and the selected row (-1 for none).
    int CurrentTab() const;
    int SelectedRow() const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(bool saveAndValidate) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnTabChanged(int index);
    std::string& TabText(int tab);
    void SelectTab(int tab);

    QLineEdit* urlBox_ = nullptr;
    QLineEdit* targetBox_ = nullptr;
    QPlainTextEdit* headersBox_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* restoreButton_ = nullptr;
    QTimer* focusTimer_ = nullptr;  // carries kFocusTimerId as its object name
    int rowsTab_ = kPostTab;
};
