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

QString TabLabel(int tab, std::uint16_t state) {
    const char* mark = state == BreakDialog::kHasData  ? "○"
                       : state == BreakDialog::kEdited ? "■"
                                                       : "　";
    return QLit(mark) + QLatin1Char(' ') + QLit(kTabNames[tab]);
}

// A row's name or value as the list shows it: a value of megabytes is shortened (the list would
// lay all of it out at every repaint), while m_names and m_values keep it whole for the editor
// and for joining the rows again.
QString ShownText(const std::string& text) { return ToQString(ShownLine(text)); }

}  // namespace

BreakDialog::BreakDialog(QWidget* parent) : Dialog(parent) {
    // Topmost, so that the held navigation is not lost behind the browser window. Set before the
    // window exists, which neither moves nor activates it.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    m_urlBox = WithId(new QLineEdit(this), kIdUrlPath);
    m_targetBox = WithId(new QLineEdit(this), kIdTargetFrame);
    m_headersBox = WithId(new QPlainTextEdit(this), kIdHeaders);
    m_headersBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_headersBox->setFixedHeight(m_headersBox->fontMetrics().lineSpacing() * 4 + 10);

    m_tabs = WithId(new QTabBar(this), kIdTabs);
    for (int i = 0; i < 3; ++i) m_tabs->addTab(QString());
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);

    m_list = WithId(new QTreeWidget(this), kIdList);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QLit("変数名"), QLit("値")});
    m_list->header()->setStretchLastSection(true);
    m_list->setColumnWidth(0, 140);
    m_list->setColumnWidth(1, 380);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setIconSize(QSize(16, 16));
    m_list->setMinimumSize(540, 180);

    connect(m_tabs, &QTabBar::currentChanged, this, &BreakDialog::OnTabChanged);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &BreakDialog::UpdateEditButton);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnEditValue(); });

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QLit("URL(Path):"), this), 0, 0);
    form->addWidget(m_urlBox, 0, 1);
    form->addWidget(new QLabel(QLit("ﾀｰｹﾞｯﾄﾌﾚｰﾑ:"), this), 1, 0);
    form->addWidget(m_targetBox, 1, 1);
    form->addWidget(new QLabel(QLit("ﾍｯﾀﾞｰ:"), this), 2, 0, Qt::AlignTop);
    form->addWidget(m_headersBox, 2, 1);

    auto* tabbed = new QVBoxLayout;
    tabbed->setSpacing(0);
    tabbed->addWidget(m_tabs);
    tabbed->addWidget(m_list, 1);

    auto* listButtons = new QHBoxLayout;
    m_editButton = AddButton(kIdEditValue, QLit("更新(&M)..."), [this] { OnEditValue(); });
    listButtons->addWidget(m_editButton);
    listButtons->addWidget(
        AddButton(kIdAddVariable, QLit("追加(&A)..."), [this] { OnAddVariable(); }));
    listButtons->addWidget(
        AddButton(kIdDeleteVariable, QLit("削除(&D)"), [this] { OnDeleteVariable(); }));
    listButtons->addStretch();
    m_restoreButton = AddButton(kIdRestore, QLit("最初に戻す(&U)"), [this] { OnRestore(); });
    listButtons->addWidget(m_restoreButton);

    auto* go = AddButton(kIdOk, QLit("続行(&G)"), [this] { OnOK(); });
    go->setDefault(true);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(go);
    m_cancelButton = AddButton(kIdCancel, QLit("ﾅﾋﾞｹﾞｰﾄ中止(&C)"), [this] { OnCancel(); });
    buttons->addWidget(m_cancelButton);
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

    m_focusTimer = WithId(new QTimer(this), kFocusTimerId);
    m_focusTimer->setSingleShot(true);
    m_focusTimer->setInterval(kFocusDelayMs);
    connect(m_focusTimer, &QTimer::timeout, this, [this] {
        m_focusTimer->stop();
        // A dialog opened from this one (the editor, the break points) keeps the focus.
        if (QApplication::activeModalWidget() != this) return;
        raise();
        activateWindow();
    });
}

BreakDialog::~BreakDialog() = default;

void BreakDialog::DoDataExchange(bool save) {
    DdxText(save, m_urlBox, m_urlPath);
    DdxText(save, m_targetBox, m_targetFrame);
    DdxText(save, m_headersBox, m_headers);
}

bool BreakDialog::OnInitDialog() {
    Dialog::OnInitDialog();
    m_modified = 0;
    m_cookiesModified = 0;
    m_tabStates = {kNoData, kNoData, kNoData};
    for (int i = 0; i < 3; ++i) m_tabs->setTabText(i, QString());

    LoadRequest(true);

    const bool viewOnly = m_breakKind == kAfterReceiving || m_breakKind == kAfterLayout;
    if (m_breakKind >= 0 && m_breakKind < 3) setWindowTitle(QLit(kCaptions[m_breakKind]));
    // Only the request before sending can be changed; the list buttons stay for looking.
    for (QWidget* control : std::initializer_list<QWidget*>{m_urlBox, m_targetBox, m_headersBox,
                                                            m_cancelButton, m_restoreButton})
        control->setEnabled(!viewOnly);
    m_editButton->setEnabled(false);

    m_focusTimer->start();
    return true;
}

void BreakDialog::hideEvent(QHideEvent* event) {
    m_focusTimer->stop();
    Dialog::hideEvent(event);
}

int BreakDialog::CurrentTab() const { return m_rowsTab; }

int BreakDialog::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.constFirst());
}

std::string& BreakDialog::TabText(int tab) {
    if (tab == kArgumentTab) return m_argumentText;
    if (tab == kCookieTab) return m_cookieText;
    return m_postText;
}

void BreakDialog::SelectTab(int tab) {
    // A selection made here is no user switch: nothing is joined or split on the way.
    const QSignalBlocker blocker(m_tabs);
    m_tabs->setCurrentIndex(tab);
    m_rowsTab = tab;
}

void BreakDialog::LoadRequest(bool chooseTab) {
    const std::string& url = m_record ? m_record->url : std::string();
    m_urlPath = url.substr(0, url.find('?'));
    m_targetFrame = m_record ? m_record->targetFrame : std::string();
    // m_headers is read from its box only in OnOK, so this clears the header box.
    UpdateData(false);

    m_postText = m_record ? m_record->postData : std::string();
    m_argumentText = m_record ? m_record->urlArguments : std::string();
    m_cookieText = m_record ? m_record->cookies : std::string();
    for (int tab = 0; tab < 3; ++tab) m_tabStates[tab] = TabText(tab).empty() ? kNoData : kHasData;
    UpdateTabLabels();

    if (chooseTab) {
        int first = kPostTab;
        for (int tab = 0; tab < 3; ++tab) {
            if (m_tabStates[tab] != kNoData) {
                first = tab;
                break;
            }
        }
        SelectTab(first);
    }
    SplitCurrentTab();
}

void BreakDialog::UpdateTabLabels() {
    for (int tab = 0; tab < 3; ++tab) m_tabs->setTabText(tab, TabLabel(tab, m_tabStates[tab]));
}

void BreakDialog::SplitCurrentTab() {
    const std::string& text = TabText(m_rowsTab);
    VariableRows rows = m_rowsTab == kCookieTab ? SplitCookies(text) : SplitFormData(text);
    m_names = std::move(rows.names);
    m_values = std::move(rows.values);

    m_list->clear();
    const QIcon icon = VariableIcon(141);
    for (size_t i = 0; i < m_names.size(); ++i) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setIcon(0, icon);
        item->setText(0, ShownText(m_names[i]));
        item->setText(1, ShownText(m_values[i]));
    }
    UpdateEditButton();
}

void BreakDialog::JoinCurrentTab() {
    if (m_tabStates[m_rowsTab] != kEdited) return;
    VariableRows rows{m_names, m_values};
    TabText(m_rowsTab) = m_rowsTab == kCookieTab ? JoinCookies(rows) : JoinFormData(rows);
}

void BreakDialog::OnTabChanged(int index) {
    JoinCurrentTab();
    m_rowsTab = index < 0 ? kPostTab : index;
    SplitCurrentTab();
}

void BreakDialog::UpdateEditButton() { m_editButton->setEnabled(SelectedRow() >= 0); }

void BreakDialog::OnEditValue() {
    const int row = SelectedRow();
    if (row < 0 || row >= static_cast<int>(m_values.size())) return;
    char unused = ' ';
    char& charset = m_record ? m_record->charset : unused;
    if (EditEncodedValue(m_values[row], charset, m_rowsTab == kCookieTab, this) != 1) return;
    m_tabStates[m_rowsTab] = kEdited;
    UpdateTabLabels();
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        item->setText(1, ShownText(m_values[row]));
}

void BreakDialog::OnAddVariable() {
    // Owned by this topmost dialog so that it is not opened behind it.
    AddVariableDialog dlg(this);
    if (dlg.DoModal() != kIdOk) return;
    if (dlg.m_name.empty()) {
        ShowMessage(Sjis("変数名の長さが０バイトです."));
        return;
    }
    const int selected = SelectedRow();
    const int row = selected >= 0 ? selected : static_cast<int>(m_names.size());
    m_names.insert(m_names.begin() + row, dlg.m_name);
    m_values.insert(m_values.begin() + row, std::string());

    auto* item = new QTreeWidgetItem;
    item->setText(0, ShownText(dlg.m_name));
    m_list->insertTopLevelItem(row, item);
    m_list->setCurrentItem(item);

    m_tabStates[m_rowsTab] = kEdited;
    UpdateTabLabels();
    OnEditValue();
}

void BreakDialog::OnDeleteVariable() {
    const int row = SelectedRow();
    if (row < 0 || row >= static_cast<int>(m_names.size())) return;
    m_names.erase(m_names.begin() + row);
    m_values.erase(m_values.begin() + row);
    delete m_list->takeTopLevelItem(row);
    // No row stays selected, so that a second press deletes nothing by surprise.
    m_list->clearSelection();
    m_tabStates[m_rowsTab] = kEdited;
    UpdateTabLabels();
    UpdateEditButton();
}

void BreakDialog::OnRestore() { LoadRequest(false); }

void BreakDialog::OnChangeBreakPoints() { EditBreakPoints(AppCore::Current(), this); }

void BreakDialog::OnOK() {
    if (m_breakKind == kBeforeSending) {
        m_modified = 0;
        if (!UpdateData(true)) return;
        if (IsModified(m_urlBox) || IsModified(m_targetBox) || IsModified(m_headersBox))
            m_modified |= 1;
        JoinCurrentTab();
        if (m_tabStates[kPostTab] == kEdited || m_tabStates[kArgumentTab] == kEdited)
            m_modified |= 1;
        if (m_tabStates[kCookieTab] == kEdited) {
            m_cookiesModified = 1;
            m_modified |= 1;
        }
    }
    Dialog::OnOK();
}
