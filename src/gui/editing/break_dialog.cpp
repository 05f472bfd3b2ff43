/*
 * Turns a navigation record's POST data, URL arguments or cookies into editable name/value rows,
 * one tab at a time, and joins them back into text. LoadRequest copies the record into the
 * dialog's members, SplitCurrentTab fills names, values and the list from the text of rowsTab_,
 * and the edit handlers change those rows and mark the tab kEdited. Since the tabs share names and
 * values, edited rows must be joined before another tab is split: OnTabChanged does so on a
 * switch, OnOK for the tab still showing. List row i stands for names[i] and values[i], so the
 * three must change together.
 */
#include "gui/editing/break_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/app/app_core.h"
#include "core/codec/cp932.h"
#include "core/editing/variable_lists.h"
#include "core/platform/prompt.h"
#include "core/trace/navigation_record.h"
#include "gui/editing/add_variable_dialog.h"
#include "gui/editing/break_points_dialog.h"
#include "gui/editing/encode_edit_dialog.h"
#include "gui/framework/qt_text.h"
#include "gui/framework/shown_lines.h"

namespace {

// Indexed by kPostTab, kArgumentTab and kCookieTab, so the order must match those constants;
// kCaptions is indexed by breakKind in the same way.
constexpr const char* kTabNames[3] = {"Postﾃﾞｰﾀ", "Getﾃﾞｰﾀ", "Cookieﾃﾞｰﾀ"};
constexpr const char* kCaptions[3] = {"ｻｰﾊﾞ送信前ﾌﾞﾚｲｸ", "ｻｰﾊﾞ受信直後ﾌﾞﾚｲｸ", "ｺﾝﾃﾝﾂ展開直後"};

// The list's two 16 x 16 images: 141, a variable as it came with the request (a blue tag with
// "="), and 142, the same tag in red.
QIcon VariableIcon(int resource) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor fill = resource == 141 ? QColor(0x3a, 0x6e, 0xc8) : QColor(0xc8, 0x3a, 0x3a);
    painter.setPen(fill.darker(150));
    painter.setBrush(fill);
    const QPoint tag[] = {{1, 3}, {11, 3}, {15, 8}, {11, 13}, {1, 13}};
    painter.drawPolygon(tag, 5);
    painter.setPen(Qt::white);
    painter.drawLine(4, 6, 9, 6);
    painter.drawLine(4, 10, 9, 10);
    painter.setBrush(Qt::white);
    painter.drawPoint(12, 8);
    return QIcon(pixmap);
}

// Puts the state's mark before the name: tab 0 with kHasData gives "○ Postﾃﾞｰﾀ". A tab without
// data gets a full-width space instead, which keeps the names roughly aligned.
QString TabLabel(int tab, std::uint16_t state) {
    const char* mark = state == BreakDialog::kHasData  ? "○"
                       : state == BreakDialog::kEdited ? "■"
                                                       : "　";
    return QLit(mark) + QLatin1Char(' ') + QLit(kTabNames[tab]);
}

// A row's name or value as the list shows it: a value of megabytes is shortened (the list would
// lay all of it out at every repaint), while names and values keep it whole for the editor
// and for joining the rows again.
QString ShownText(const std::string& text) { return ToQString(ShownLine(text)); }

}  // namespace

BreakDialog::BreakDialog(QWidget* parent) : Dialog(parent) {
    // Topmost, so that the held navigation is not lost behind the browser window. Set before the
    // window exists, which neither moves nor activates it.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    urlBox_ = WithId(new QLineEdit(this), kIdUrlPath);
    targetBox_ = WithId(new QLineEdit(this), kIdTargetFrame);
    headersBox_ = WithId(new QPlainTextEdit(this), kIdHeaders);
    headersBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    headersBox_->setFixedHeight(headersBox_->fontMetrics().lineSpacing() * 4 + 10);

    tabs_ = WithId(new QTabBar(this), kIdTabs);
    // The texts come later, from UpdateTabLabels. Adding the first tab makes it current and emits
    // currentChanged; that signal is connected further down, so OnTabChanged does not run while
    // list_ and editButton_ are still null.
    for (int i = 0; i < 3; ++i) tabs_->addTab(QString());
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);

    list_ = WithId(new QTreeWidget(this), kIdList);
    list_->setColumnCount(2);
    list_->setHeaderLabels({QLit("変数名"), QLit("値")});
    list_->header()->setStretchLastSection(true);
    list_->setColumnWidth(0, 140);
    list_->setColumnWidth(1, 380);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setAllColumnsShowFocus(true);
    list_->setIconSize(QSize(16, 16));
    list_->setMinimumSize(540, 180);

    connect(tabs_, &QTabBar::currentChanged, this, &BreakDialog::OnTabChanged);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &BreakDialog::UpdateEditButton);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnEditValue(); });

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QLit("URL(Path):"), this), 0, 0);
    form->addWidget(urlBox_, 0, 1);
    form->addWidget(new QLabel(QLit("ﾀｰｹﾞｯﾄﾌﾚｰﾑ:"), this), 1, 0);
    form->addWidget(targetBox_, 1, 1);
    form->addWidget(new QLabel(QLit("ﾍｯﾀﾞｰ:"), this), 2, 0, Qt::AlignTop);
    form->addWidget(headersBox_, 2, 1);

    auto* tabbed = new QVBoxLayout;
    tabbed->setSpacing(0);
    tabbed->addWidget(tabs_);
    tabbed->addWidget(list_, 1);

    auto* listButtons = new QHBoxLayout;
    editButton_ = AddButton(kIdEditValue, QLit("更新(&M)..."), [this] { OnEditValue(); });
    listButtons->addWidget(editButton_);
    listButtons->addWidget(
        AddButton(kIdAddVariable, QLit("追加(&A)..."), [this] { OnAddVariable(); }));
    listButtons->addWidget(
        AddButton(kIdDeleteVariable, QLit("削除(&D)"), [this] { OnDeleteVariable(); }));
    listButtons->addStretch();
    restoreButton_ = AddButton(kIdRestore, QLit("最初に戻す(&U)"), [this] { OnRestore(); });
    listButtons->addWidget(restoreButton_);

    auto* go = AddButton(kIdOk, QLit("続行(&G)"), [this] { OnOK(); });
    go->setDefault(true);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(go);
    cancelButton_ = AddButton(kIdCancel, QLit("ﾅﾋﾞｹﾞｰﾄ中止(&C)"), [this] { OnCancel(); });
    buttons->addWidget(cancelButton_);
    buttons->addSpacing(16);
    buttons->addWidget(AddButton(kIdChangeBreakPoints, QLit("ﾌﾞﾚｲｸﾎﾟｲﾝﾄ変更(&B)..."),
                                 [this] { OnChangeBreakPoints(); }));
    buttons->addStretch();

    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addLayout(tabbed, 1);
    left->addLayout(listButtons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    // OnInitDialog starts this timer for each run, and hideEvent stops it when the dialog closes
    // before the delay is over.
    focusTimer_ = WithId(new QTimer(this), kFocusTimerId);
    focusTimer_->setSingleShot(true);
    focusTimer_->setInterval(kFocusDelayMs);
    connect(focusTimer_, &QTimer::timeout, this, [this] {
        focusTimer_->stop();
        // A dialog opened from this one (the editor, the break points) keeps the focus.
        if (QApplication::activeModalWidget() != this) return;
        raise();
        activateWindow();
    });
}

BreakDialog::~BreakDialog() = default;

void BreakDialog::DoDataExchange(bool save) {
    DdxText(save, urlBox_, urlPath);
    DdxText(save, targetBox_, targetFrame);
    DdxText(save, headersBox_, headers);
}

bool BreakDialog::OnInitDialog() {
    Dialog::OnInitDialog();
    // Clears what an earlier run of the same object may have left; OnOK sets cookiesModified but
    // does not reset it.
    modified = 0;
    cookiesModified = 0;
    tabStates = {kNoData, kNoData, kNoData};
    for (int i = 0; i < 3; ++i) tabs_->setTabText(i, QString());

    LoadRequest(true);

    const bool viewOnly = breakKind == kAfterReceiving || breakKind == kAfterLayout;
    // breakKind is a public member and serves as an array index here, so a value outside 0 to 2
    // leaves the title as it was.
    if (breakKind >= 0 && breakKind < 3) setWindowTitle(QLit(kCaptions[breakKind]));
    // Only the request before sending can be changed; the list buttons stay for looking.
    for (QWidget* control : std::initializer_list<QWidget*>{urlBox_, targetBox_, headersBox_,
                                                            cancelButton_, restoreButton_})
        control->setEnabled(!viewOnly);
    editButton_->setEnabled(false);

    focusTimer_->start();
    return true;
}

void BreakDialog::hideEvent(QHideEvent* event) {
    focusTimer_->stop();
    Dialog::hideEvent(event);
}

// While OnTabChanged runs, the tab bar has already moved but names and values still hold the old
// tab's rows, so the answer is rowsTab_ and not the bar's index.
int BreakDialog::CurrentTab() const { return rowsTab_; }

int BreakDialog::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.constFirst());
}

// Returns a reference so that JoinCurrentTab can write the joined text through it. A number other
// than kArgumentTab and kCookieTab gives the POST text.
std::string& BreakDialog::TabText(int tab) {
    if (tab == kArgumentTab) return argumentText;
    if (tab == kCookieTab) return cookieText;
    return postText;
}

// With the signal blocked, OnTabChanged does not set rowsTab_, so it is set here together with the
// bar. The caller must then call SplitCurrentTab, or the list keeps the former tab's rows.
void BreakDialog::SelectTab(int tab) {
    // A selection made here is no user switch: nothing is joined or split on the way.
    const QSignalBlocker blocker(tabs_);
    tabs_->setCurrentIndex(tab);
    rowsTab_ = tab;
}

// Replaces the contents of all three tabs with the record's, dropping edits; without a record
// everything becomes empty. The states are worked out before a tab is chosen by them, and the
// split comes last because it needs both the texts and rowsTab_.
void BreakDialog::LoadRequest(bool chooseTab) {
    const std::string& url = record ? record->url : std::string();
    // "/p?x=1" gives "/p". Without a '?', find returns npos and substr keeps the whole URL.
    urlPath = url.substr(0, url.find('?'));
    targetFrame = record ? record->targetFrame : std::string();
    // headers is read from its box only in OnOK, so this clears the header box.
    UpdateData(false);

    postText = record ? record->postData : std::string();
    argumentText = record ? record->urlArguments : std::string();
    cookieText = record ? record->cookies : std::string();
    for (int tab = 0; tab < 3; ++tab) tabStates[tab] = TabText(tab).empty() ? kNoData : kHasData;
    UpdateTabLabels();

    if (chooseTab) {
        // The first tab with data is shown: with no POST data but arguments and cookies present,
        // that is tab 1. If all are empty it stays the POST tab.
        int first = kPostTab;
        for (int tab = 0; tab < 3; ++tab) {
            if (tabStates[tab] != kNoData) {
                first = tab;
                break;
            }
        }
        SelectTab(first);
    }
    SplitCurrentTab();
}

void BreakDialog::UpdateTabLabels() {
    for (int tab = 0; tab < 3; ++tab) tabs_->setTabText(tab, TabLabel(tab, tabStates[tab]));
}

// Discards the rows in names and values, so changes to them must have gone through JoinCurrentTab
// first. Cookies have their own pair of split and join functions; the other two tabs share the
// form data ones.
void BreakDialog::SplitCurrentTab() {
    const std::string& text = TabText(rowsTab_);
    VariableRows rows = rowsTab_ == kCookieTab ? SplitCookies(text) : SplitFormData(text);
    names = std::move(rows.names);
    values = std::move(rows.values);

    list_->clear();
    const QIcon icon = VariableIcon(141);
    for (size_t i = 0; i < names.size(); ++i) {
        auto* item = new QTreeWidgetItem(list_);
        item->setIcon(0, icon);
        item->setText(0, ShownText(names[i]));
        item->setText(1, ShownText(values[i]));
    }
    UpdateEditButton();
}

// Text of a tab that was not edited is left alone, so it goes on exactly as the record had it and
// not as a split and join would rewrite it. The rows are copied and the state stays kEdited, so
// editing can go on and a later join simply repeats the work.
void BreakDialog::JoinCurrentTab() {
    if (tabStates[rowsTab_] != kEdited) return;
    VariableRows rows{names, values};
    TabText(rowsTab_) = rowsTab_ == kCookieTab ? JoinCookies(rows) : JoinFormData(rows);
}

// The join must come before rowsTab_ changes. Going from tab 0 to tab 2, it writes the POST rows
// into postText; after the assignment the same rows would be joined as cookies. A tab bar reports
// -1 when it has no current tab, which counts as the POST tab.
void BreakDialog::OnTabChanged(int index) {
    JoinCurrentTab();
    rowsTab_ = index < 0 ? kPostTab : index;
    SplitCurrentTab();
}

void BreakDialog::UpdateEditButton() { editButton_->setEnabled(SelectedRow() >= 0); }

void BreakDialog::OnEditValue() {
    const int row = SelectedRow();
    if (row < 0 || row >= static_cast<int>(values.size())) return;
    // The charset is handed over as a reference to the record's own member; without a record a
    // local char takes its place.
    char unused = ' ';
    char& charset = record ? record->charset : unused;
    // A result other than 1 leaves the tab's state and the shown value unchanged.
    if (EditEncodedValue(values[row], charset, rowsTab_ == kCookieTab, this) != 1) return;
    tabStates[rowsTab_] = kEdited;
    UpdateTabLabels();
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) item->setText(1, ShownText(values[row]));
}

void BreakDialog::OnAddVariable() {
    // Owned by this topmost dialog so that it is not opened behind it.
    AddVariableDialog dlg(this);
    if (dlg.DoModal() != kIdOk) return;
    if (dlg.name.empty()) {
        ShowMessage(Sjis("変数名の長さが０バイトです."));
        return;
    }
    // The new variable goes before the selected row, or to the end when none is selected. With
    // three rows and row 1 selected it becomes row 1 and the old row 1 becomes row 2; with no
    // selection it becomes row 3.
    const int selected = SelectedRow();
    const int row = selected >= 0 ? selected : static_cast<int>(names.size());
    names.insert(names.begin() + row, dlg.name);
    values.insert(values.begin() + row, std::string());

    auto* item = new QTreeWidgetItem;
    item->setText(0, ShownText(dlg.name));
    list_->insertTopLevelItem(row, item);
    // OnEditValue works on the selected row, so the new row must be selected before the call
    // below. If that editor is cancelled, the variable stays with an empty value.
    list_->setCurrentItem(item);

    tabStates[rowsTab_] = kEdited;
    UpdateTabLabels();
    OnEditValue();
}

void BreakDialog::OnDeleteVariable() {
    const int row = SelectedRow();
    if (row < 0 || row >= static_cast<int>(names.size())) return;
    names.erase(names.begin() + row);
    values.erase(values.begin() + row);
    // takeTopLevelItem hands the item's ownership to the caller, hence the delete.
    delete list_->takeTopLevelItem(row);
    // No row stays selected, so that a second press deletes nothing by surprise.
    list_->clearSelection();
    // The tab counts as edited even when its last row is gone, so OnOK still joins the empty rows
    // and reports the change.
    tabStates[rowsTab_] = kEdited;
    UpdateTabLabels();
    UpdateEditButton();
}

// Passing false keeps the user on the current tab, though the edits of the other tabs are dropped
// too.
void BreakDialog::OnRestore() { LoadRequest(false); }

void BreakDialog::OnChangeBreakPoints() { EditBreakPoints(AppCore::Current(), this); }

// Collects the result at the break before sending; at the other kinds the dialog just closes and
// both flags keep the 0 from OnInitDialog. When UpdateData fails, the dialog stays open.
void BreakDialog::OnOK() {
    if (breakKind == kBeforeSending) {
        modified = 0;
        if (!UpdateData(true)) return;
        if (IsModified(urlBox_) || IsModified(targetBox_) || IsModified(headersBox_)) modified |= 1;
        // Tabs left earlier were joined in OnTabChanged, so just the one on show is outstanding.
        // Without this its last edits would be missing from the text the caller reads.
        JoinCurrentTab();
        if (tabStates[kPostTab] == kEdited || tabStates[kArgumentTab] == kEdited) modified |= 1;
        // Edited cookies set both flags, so a caller can tell them from changes to the rest of the
        // request.
        if (tabStates[kCookieTab] == kEdited) {
            cookiesModified = 1;
            modified |= 1;
        }
    }
    Dialog::OnOK();
}
