/*
 * Edits a list of rules through a list widget and one form that holds a single rule at a time, the
 * one at shown_. ShowRule fills the form from a rule and StoreRule writes it back, so most edits
 * reach rules only when StoreRule runs: before another rule is shown, added or moved, and on OK.
 * The list's rows and rules must match in order and number; code that changes them blocks the
 * list's signals and sets shown_ to -1, so that the form is not stored into the wrong rule.
 * EditRules runs the dialog on a copy and takes the result over after a successful save.
 */
#include "gui/rules/rules_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>

#include "core/codec/cp932.h"
#include "core/platform/browser.h"
#include "core/platform/prompt.h"
#include "core/rules/rules_file.h"
#include "core/rules/run_rules.h"
#include "gui/framework/qt_text.h"

namespace {

// The action list's order is RuleActionKind's.
constexpr const char* kActionLabels[] = {"要求で停止", "応答で停止", "ここで応答", "遮断", "遅延"};
// The chosen index is cast straight to RuleFrameScope, so the order must be that of its
// enumerators.
constexpr const char* kScopeLabels[] = {"すべて", "最上位のみ", "ﾌﾚｰﾑのみ"};
// Likewise cast to RuleAnswerSource; keep the order.
constexpr const char* kSourceLabels[] = {"指定した内容", "ﾌｧｲﾙ", "HARﾌｧｲﾙ"};

// The length is passed along, so text with a NUL inside is not cut short.
QString U(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}
std::string U(const QString& text) { return text.toUtf8().toStdString(); }

// "a, b c" -> {"a", "b", "c"}; and back with ", ".
std::vector<std::string> Words(const QString& text) {
    // Runs of commas and spaces count as one separator and empty parts are dropped, so blank text
    // gives an empty list.
    std::vector<std::string> out;
    for (const QString& w :
         text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts))
        out.push_back(U(w));
    return out;
}
QString Joined(const std::vector<std::string>& words) {
    QStringList list;
    for (const std::string& w : words) list << U(w);
    return list.join(QStringLiteral(", "));
}

QString HeaderLines(const std::vector<RuleHeader>& headers) {
    QString text;
    for (const RuleHeader& h : headers)
        text += U(h.name) + QStringLiteral(": ") + U(h.value) + u'\n';
    return text;
}
// Reverses HeaderLines. The line is cut at its first colon, so a value may hold more of them:
// "X-Time: 10:30" gives "X-Time" and "10:30".
std::vector<RuleHeader> ParseHeaders(const QString& text) {
    std::vector<RuleHeader> out;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(u':');
        // Covers both no colon (-1) and a colon in first place (0), which leaves no name. Such a
        // line is dropped from the rule.
        if (colon <= 0) continue;
        out.push_back({U(line.left(colon).trimmed()), U(line.mid(colon + 1).trimmed())});
    }
    return out;
}

// Empty text, "12a" or a number too large for int gives the fallback. toInt itself returns 0 for
// these, which could not be told from a typed 0.
int Number(const QLineEdit* box, int fallback) {
    bool ok = false;
    const int n = box->text().trimmed().toInt(&ok);
    return ok ? n : fallback;
}

}  // namespace

// Builds the controls once and connects them last. Filling a combo box moves its index from -1 to
// 0 and so emits currentIndexChanged; no handler is attached yet at that time.
RulesDialog::RulesDialog(QWidget* owner) : Dialog(owner) {
    setWindowTitle(QLit("ﾙｰﾙの設定"));
    list_ = WithId(new QListWidget(this), kIdList);
    list_->setMinimumWidth(220);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(AddButton(kIdAdd, QLit("追加(&A)"), [this] { Add(); }));
    listButtons->addWidget(AddButton(kIdDelete, QLit("削除(&D)"), [this] { Remove(); }));
    listButtons->addWidget(AddButton(kIdUp, QLit("上へ(&U)"), [this] { Move(-1); }));
    listButtons->addWidget(AddButton(kIdDown, QLit("下へ(&W)"), [this] { Move(1); }));
    auto* left = new QVBoxLayout;
    left->addWidget(list_);
    left->addLayout(listButtons);

    name_ = WithId(new QLineEdit(this), kIdName);
    enabled_ = WithId(new QCheckBox(QLit("有効(&E)"), this), kIdEnabled);
    url_ = WithId(new QLineEdit(this), kIdUrl);
    url_->setToolTip(QLit("URL 全体のﾜｲﾙﾄﾞｶｰﾄﾞ (* と ?)。空ならすべての URL"));
    regex_ = WithId(new QCheckBox(QLit("正規表現(&X)"), this), kIdRegex);
    methods_ = WithId(new QLineEdit(this), kIdMethods);
    types_ = WithId(new QLineEdit(this), kIdTypes);
    types_->setToolTip(QLit("Document, XHR, Fetch, Script, Image ... (空ならすべて)"));
    frameName_ = WithId(new QLineEdit(this), kIdFrameName);
    scope_ = WithId(new QComboBox(this), kIdScope);
    for (const char* label : kScopeLabels) scope_->addItem(QLit(label));
    auto* matchBox = new QGroupBox(QLit("対象"), this);
    auto* match = new QFormLayout(matchBox);
    auto* urlRow = new QHBoxLayout;
    urlRow->addWidget(url_);
    urlRow->addWidget(regex_);
    match->addRow(QLit("URL(&L):"), urlRow);
    match->addRow(QLit("ﾒｿｯﾄﾞ(&M):"), methods_);
    match->addRow(QLit("種類(&T):"), types_);
    match->addRow(QLit("ﾌﾚｰﾑ名(&F):"), frameName_);
    match->addRow(QLit("ﾌﾚｰﾑ(&O):"), scope_);

    action_ = WithId(new QComboBox(this), kIdAction);
    for (const char* label : kActionLabels) action_->addItem(QLit(label));
    status_ = WithId(new QLineEdit(this), kIdStatus);
    headers_ = WithId(new QPlainTextEdit(this), kIdHeaders);
    headers_->setToolTip(QLit("1行に1つ「名前: 値」"));
    body_ = WithId(new QPlainTextEdit(this), kIdBody);
    source_ = WithId(new QComboBox(this), kIdSource);
    for (const char* label : kSourceLabels) source_->addItem(QLit(label));
    path_ = WithId(new QLineEdit(this), kIdPath);
    ignoredQuery_ = WithId(new QLineEdit(this), kIdIgnoredQuery);
    ignoredQuery_->setToolTip(QLit("HARﾌｧｲﾙの項目を探すとき無視する引数の名前"));
    blockReason_ = WithId(new QComboBox(this), kIdBlockReason);
    // The index in this box is a position in AllRuleBlockReasons. StoreRule looks the reason up
    // there, while ShowRule uses the enumerator's number as the index, so the list must be in the
    // enumerators' order.
    for (RuleBlockReason r : AllRuleBlockReasons())
        blockReason_->addItem(QString::fromLatin1(RuleBlockReasonWord(r).data(),
                                                  qsizetype(RuleBlockReasonWord(r).size())));
    delay_ = WithId(new QLineEdit(this), kIdDelay);
    autoContinue_ = WithId(new QLineEdit(this), kIdAutoContinue);
    auto* actionBox = new QGroupBox(QLit("動作"), this);
    auto* action = new QFormLayout(actionBox);
    action->addRow(QLit("動作(&K):"), action_);
    action->addRow(QLit("応答の元(&S):"), source_);
    action->addRow(QLit("ｽﾃｰﾀｽ(&C):"), status_);
    action->addRow(QLit("ﾍｯﾀﾞ(&H):"), headers_);
    action->addRow(QLit("本文(&B):"), body_);
    action->addRow(QLit("ﾌｧｲﾙ(&P):"), path_);
    action->addRow(QLit("無視する引数(&Q):"), ignoredQuery_);
    action->addRow(QLit("遮断の理由(&R):"), blockReason_);
    action->addRow(QLit("遅延ﾐﾘ秒(&Y):"), delay_);
    action->addRow(QLit("自動で続行する秒(&G):"), autoContinue_);

    problem_ = WithId(new QLabel(this), kIdProblem);
    problem_->setStyleSheet(QStringLiteral("color: #c00000"));
    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(QLit("名前(&N):"), this);
    // Makes the label's Alt key reach the name box. QFormLayout does this itself for rows with a
    // single widget, but this row is built by hand.
    nameLabel->setBuddy(name_);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(name_);
    nameRow->addWidget(enabled_);
    auto* form = new QVBoxLayout;
    form->addLayout(nameRow);
    form->addWidget(matchBox);
    form->addWidget(actionBox);
    form->addWidget(problem_);

    QVBoxLayout* buttons = AddOkCancelColumn();
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);

    // The old rule must be stored before the new one is shown, because ShowRule overwrites both
    // the form and shown_.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row == shown_) return;
        StoreRule(shown_);
        ShowRule(row);
    });
    // Handles a click on a row's check box; RefreshRow blocks this signal for its own changes. If
    // the rule is in the form, the form's box has to follow, or the next StoreRule would write the
    // old state back.
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int row = list_->row(item);
        if (row < 0 || row >= int(rules.size())) return;
        rules[size_t(row)].enabled = item->checkState() == Qt::Checked;
        if (row == shown_) enabled_->setChecked(rules[size_t(row)].enabled);
    });
    connect(action_, &QComboBox::currentIndexChanged, this, [this] { UpdateActionFields(); });
    connect(source_, &QComboBox::currentIndexChanged, this, [this] { UpdateActionFields(); });
    // textEdited comes from typing and not from setText, so ShowRule can fill the box without
    // storing a half-filled form.
    connect(name_, &QLineEdit::textEdited, this, [this] {
        StoreRule(shown_);
        RefreshRow(shown_);
    });
    // toggled is also emitted by setChecked in code, which is why ShowRule blocks this box while
    // it fills the form.
    connect(enabled_, &QCheckBox::toggled, this, [this] {
        StoreRule(shown_);
        RefreshRow(shown_);
    });
}

bool RulesDialog::OnInitDialog() {
    // The same dialog object can be run again, with the form still holding a rule of the last run;
    // -1 keeps that from being stored.
    shown_ = -1;
    const QSignalBlocker block(list_);
    list_->clear();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        list_->addItem(QString());
        RefreshRow(int(i));
    }
    // The list's signals are still blocked here, so the rule is shown by the direct call in
    // Select.
    Select(rules.empty() ? -1 : 0);
    return true;
}

void RulesDialog::RefreshRow(int index) {
    if (index < 0 || index >= list_->count()) return;
    // Setting the text or the check state emits itemChanged, whose handler would write to rules in
    // the middle of the refresh. A blocker restores the state it found, so nesting it in
    // OnInitDialog's is harmless.
    const QSignalBlocker block(list_);
    const RequestRule& r = rules[size_t(index)];
    QListWidgetItem* item = list_->item(index);
    item->setText(r.name.empty() ? QLit("(名前なし)") : U(r.name));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(r.enabled ? Qt::Checked : Qt::Unchecked);
}

void RulesDialog::Select(int index) {
    if (index >= 0) {
        list_->setCurrentRow(index);  // shows it through currentRowChanged
        // No signal comes if the row is already current or the signals are blocked. After row 0 of
        // three is removed, for example, the list may stand on row 0 already, yet the form still
        // has to be filled.
        if (shown_ != index) ShowRule(index);
    } else {
        ShowRule(-1);
    }
}

// An index without a rule fills the form from a default RequestRule and turns all its fields off.
void RulesDialog::ShowRule(int index) {
    shown_ = index;
    const bool any = index >= 0 && index < int(rules.size());
    for (QWidget* w : std::initializer_list<QWidget*>{
             name_, enabled_, url_, regex_, methods_, types_, frameName_, scope_, action_, status_,
             headers_, body_, source_, path_, ignoredQuery_, blockReason_, delay_, autoContinue_})
        w->setEnabled(any);
    Control<QPushButton>(kIdDelete)->setEnabled(any);
    // The first rule cannot go up and the last cannot go down; with one rule both buttons are off.
    Control<QPushButton>(kIdUp)->setEnabled(any && index > 0);
    Control<QPushButton>(kIdDown)->setEnabled(any && index + 1 < int(rules.size()));
    const RequestRule r = any ? rules[size_t(index)] : RequestRule{};
    // shown_ already names the new rule. If enabled_ emitted toggled now, StoreRule would
    // overwrite that rule with the fields of the previous one still in the form. The two combo
    // boxes are blocked because the fields are switched once, at the end.
    const QSignalBlocker b1(enabled_), b2(action_), b3(source_);
    name_->setText(U(r.name));
    enabled_->setChecked(r.enabled);
    url_->setText(U(r.match.url));
    regex_->setChecked(r.match.urlKind == RuleUrlKind::Regex);
    methods_->setText(U(r.match.methods));
    types_->setText(Joined(r.match.resourceTypes));
    frameName_->setText(U(r.match.frameName));
    scope_->setCurrentIndex(int(r.match.scope));
    action_->setCurrentIndex(int(r.action.kind));
    status_->setText(QString::number(r.action.answer.status));
    headers_->setPlainText(HeaderLines(r.action.answer.headers));
    body_->setPlainText(U(r.action.answer.body));
    source_->setCurrentIndex(int(r.action.answer.source));
    path_->setText(U(r.action.answer.path));
    ignoredQuery_->setText(Joined(r.action.answer.ignoredQuery));
    blockReason_->setCurrentIndex(int(r.action.blockReason));
    delay_->setText(QString::number(r.action.delayMs));
    autoContinue_->setText(QString::number(r.action.autoContinueSeconds));
    // The reason is shown as soon as the rule is selected; it is empty for a rule that can be
    // used.
    problem_->setText(any ? U(RuleProblem(r)) : QString());
    // Has to follow the loop above, which turned all fields on, and the setting of both combo
    // boxes, which it reads.
    if (any) UpdateActionFields();
}

// Writes all fields, including those that are off for the chosen action, so their values survive a
// change of action and back. An index out of range does nothing, so callers may pass shown_ when
// it is -1.
void RulesDialog::StoreRule(int index) {
    if (index < 0 || index >= int(rules.size())) return;
    RequestRule& r = rules[size_t(index)];
    r.name = U(name_->text());
    r.enabled = enabled_->isChecked();
    r.match.url = U(url_->text());
    r.match.urlKind = regex_->isChecked() ? RuleUrlKind::Regex : RuleUrlKind::Wildcard;
    r.match.methods = U(methods_->text());
    r.match.resourceTypes = Words(types_->text());
    r.match.frameName = U(frameName_->text());
    // currentIndex is -1 when nothing is chosen; max turns that into the first entry, here and for
    // the other combo boxes.
    r.match.scope = RuleFrameScope(std::max(0, scope_->currentIndex()));
    r.action.kind = RuleActionKind(std::max(0, action_->currentIndex()));
    // Unreadable text is stored as -1, and appears as -1 when the rule is shown again.
    r.action.answer.status = Number(status_, -1);
    r.action.answer.headers = ParseHeaders(headers_->toPlainText());
    r.action.answer.body = U(body_->toPlainText());
    r.action.answer.source = RuleAnswerSource(std::max(0, source_->currentIndex()));
    r.action.answer.path = U(path_->text());
    r.action.answer.ignoredQuery = Words(ignoredQuery_->text());
    r.action.blockReason = AllRuleBlockReasons()[size_t(std::max(0, blockReason_->currentIndex()))];
    r.action.delayMs = Number(delay_, -1);
    r.action.autoContinueSeconds = Number(autoContinue_, -1);
}

// Switches fields on or off without clearing them. For an answer from an archive, headers, path
// and ignored arguments are on while status and body are off; for a given answer, status, headers
// and body are on and the path is off.
void RulesDialog::UpdateActionFields() {
    if (shown_ < 0) return;
    const auto kind = RuleActionKind(std::max(0, action_->currentIndex()));
    const auto source = RuleAnswerSource(std::max(0, source_->currentIndex()));
    const bool respond = kind == RuleActionKind::Respond;
    source_->setEnabled(respond);
    status_->setEnabled(respond && source != RuleAnswerSource::Archive);
    headers_->setEnabled(respond);
    body_->setEnabled(respond && source == RuleAnswerSource::Given);
    path_->setEnabled(respond && source != RuleAnswerSource::Given);
    ignoredQuery_->setEnabled(respond && source == RuleAnswerSource::Archive);
    blockReason_->setEnabled(kind == RuleActionKind::Block);
    delay_->setEnabled(kind == RuleActionKind::Delay);
    autoContinue_->setEnabled(kind == RuleActionKind::BreakAtRequest ||
                              kind == RuleActionKind::BreakAtResponse);
}

void RulesDialog::Add() {
    // The form is about to be filled with the new rule, so what was typed for the current one is
    // saved first.
    StoreRule(shown_);
    RequestRule r;
    r.name = U(QLit("新しいﾙｰﾙ"));
    r.action.kind = RuleActionKind::Block;
    // The new rule goes right after the one shown: with rule 1 of 4 in the form it gets index 2.
    // With none shown it goes to the end.
    const int at = shown_ < 0 ? int(rules.size()) : shown_ + 1;
    rules.insert(rules.begin() + at, r);
    {
        const QSignalBlocker block(list_);
        list_->insertItem(at, QString());
    }
    // Needs both the new rule and its new row to be in place.
    RefreshRow(at);
    shown_ = -1;
    Select(at);
    // With the text selected, typing replaces the default name at once.
    name_->setFocus();
    name_->selectAll();
}

void RulesDialog::Remove() {
    if (shown_ < 0) return;
    const int at = shown_;
    rules.erase(rules.begin() + at);
    {
        // Taking out the current row makes the list choose another, and the signal would store the
        // form of the deleted rule into a neighbour.
        const QSignalBlocker block(list_);
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete list_->takeItem(at);
    }
    shown_ = -1;
    // Shows the rule that moved into the gap, or the new last one: after index 2 of three is
    // removed, min(2, 1) gives 1.
    Select(rules.empty() ? -1 : std::min(at, int(rules.size()) - 1));
}

void RulesDialog::Move(int by) {
    const int from = shown_, to = shown_ + by;
    // Also catches the case where no rule is shown: from is -1 then, although to may be 0.
    if (from < 0 || to < 0 || to >= int(rules.size())) return;
    StoreRule(from);
    std::swap(rules[size_t(from)], rules[size_t(to)]);
    // The rows stay where they are; their texts and check marks are rewritten from the swapped
    // rules.
    RefreshRow(from);
    RefreshRow(to);
    // If shown_ still held the old place, the change of row would store the form there and
    // overwrite the neighbour just swapped in.
    shown_ = -1;
    Select(to);
}

// Stores the form, then checks the rules in order and stops at the first with a problem. The loop
// does not skip rules that are switched off.
void RulesDialog::OnOK() {
    StoreRule(shown_);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const std::string problem = RuleProblem(rules[i]);
        if (problem.empty()) continue;
        // The rule that cannot be used is shown with its reason; the dialog stays open.
        Select(int(i));
        // Set here as well because Select does not refill the form when this rule is already
        // shown; the label would keep its earlier text after an edit.
        problem_->setText(U(problem));
        // The message is put together in CP932, while the rule's name and the reason are UTF-8 and
        // are converted.
        ShowMessage(Sjis("ﾙｰﾙ \"") + Utf8ToCp932(rules[i].name) + Sjis("\" は使えません. ") +
                        Utf8ToCp932(problem),
                    PromptIcon::Warning);
        return;
    }
    EndDialog(kIdOk);
}

void EditRules(RunRules& run, QWidget* owner) {
    RulesDialog dlg(owner);
    // The dialog works on a copy, so Cancel leaves the run untouched, even after a failed save.
    dlg.rules = run.rules;
    for (;;) {
        if (dlg.DoModal() != kIdOk) return;
        std::string error;
        // Saving comes before the run is changed: if the file cannot be written, the run keeps its
        // former rules, and dlg.rules keeps the new ones for the next round.
        if (SaveRulesFile(run.path, dlg.rules, &error)) break;
        ShowMessage(Sjis("ﾙｰﾙﾌｧｲﾙ [") + run.path + Sjis("] に書き込みできません. ") + error,
                    PromptIcon::Warning);
    }
    run.rules = dlg.rules;
    run.broken = false;
    // CompiledRules reads the run, so this must follow the assignment of the new rules.
    CurrentBrowserFactory().SetRules(CompiledRules(run));
}
