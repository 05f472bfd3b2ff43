#pragma once
// RulesDialog ("ﾙｰﾙの設定"): the ordered rules of every request, each with its name, on/off,
// match and one action. The caller copies rules in, runs the dialog and reads rules after OK; a
// rule that cannot be used (a regular expression that does not compile, a delay out of range)
// keeps the dialog open with its reason. The dialog owns its controls; UI thread only.

#include <vector>

#include "core/rules/request_rule.h"
#include "gui/framework/dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
struct RunRules;

class RulesDialog : public Dialog {
    Q_OBJECT
public:
    static constexpr int kIdd = 150;
    // Controls, by resource number (tests name them so).
    static constexpr int kIdList = 1500, kIdAdd = 1501, kIdDelete = 1502, kIdUp = 1503,
                         kIdDown = 1504;
    static constexpr int kIdName = 1510, kIdEnabled = 1511, kIdUrl = 1512, kIdRegex = 1513,
                         kIdMethods = 1514, kIdTypes = 1515, kIdFrameName = 1516, kIdScope = 1517;
    static constexpr int kIdAction = 1520, kIdStatus = 1521, kIdHeaders = 1522, kIdBody = 1523,
                         kIdSource = 1524, kIdPath = 1525, kIdIgnoredQuery = 1526,
                         kIdBlockReason = 1527, kIdDelay = 1528, kIdAutoContinue = 1529,
                         kIdProblem = 1530;

    explicit RulesDialog(QWidget* owner = nullptr);

    std::vector<RequestRule> rules;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    // The form from the rule at index, and back; -1: no rule (the form is off).
    void ShowRule(int index);
    void StoreRule(int index);
    void RefreshRow(int index);
    void Select(int index);
    void Add();
    void Remove();
    void Move(int by);
    // Only the fields of the chosen action are on.
    void UpdateActionFields();

    QListWidget* list_ = nullptr;
    QLineEdit* name_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    QLineEdit* url_ = nullptr;
    QCheckBox* regex_ = nullptr;
    QLineEdit* methods_ = nullptr;
    QLineEdit* types_ = nullptr;
    QLineEdit* frameName_ = nullptr;
    QComboBox* scope_ = nullptr;
    QComboBox* action_ = nullptr;
    QLineEdit* status_ = nullptr;
    QPlainTextEdit* headers_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    QComboBox* source_ = nullptr;
    QLineEdit* path_ = nullptr;
    QLineEdit* ignoredQuery_ = nullptr;
    QComboBox* blockReason_ = nullptr;
    QLineEdit* delay_ = nullptr;
    QLineEdit* autoContinue_ = nullptr;
    QLabel* problem_ = nullptr;
    int shown_ = -1;  // the rule in the form
};

// Runs RulesDialog on the run's rules; after OK saves them to their file (a save that fails says
// why and opens the dialog again with the rules just entered) and hands them to the browsers.
void EditRules(RunRules& run, QWidget* owner);
