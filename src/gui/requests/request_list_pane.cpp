#include "gui/requests/request_list_pane.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/requests/curl_command.h"
#include "gui/framework/find_bar.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/qt_text.h"
#include "gui/requests/request_details.h"
#include "gui/requests/request_list_model.h"
#include "gui/requests/request_waterfall_delegate.h"

namespace {

struct GroupLabel {
    ResourceGroup group;
    const char* text;
};
constexpr GroupLabel kGroupLabels[kResourceGroupCount] = {
    {ResourceGroup::Document, "ﾄﾞｷｭﾒﾝﾄ"}, {ResourceGroup::Stylesheet, "CSS"},
    {ResourceGroup::Script, "JS"},        {ResourceGroup::XhrFetch, "XHR/Fetch"},
    {ResourceGroup::Image, "画像"},       {ResourceGroup::Font, "ﾌｫﾝﾄ"},
    {ResourceGroup::Media, "ﾒﾃﾞｨｱ"},      {ResourceGroup::Socket, "WS"},
    {ResourceGroup::Other, "その他"},
};

constexpr const char* kStatusLabels[5] = {"2xx", "3xx", "4xx", "5xx", "失敗"};

// The room between the filter bar's widgets, and between its groups of buttons.
constexpr int kBarSpacing = 2;
constexpr int kGroupGap = 8;

void SetTips(QWidget* w, const QString& text) {
    w->setToolTip(text);
    w->setStatusTip(text);
}

QToolButton* NewMenuButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    button->setMenu(new QMenu(button));
    button->hide();
    return button;
}

QToolButton* NewToggle(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setCheckable(true);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

RequestListPane::RequestListPane(QWidget* parent, std::size_t limit)
    : QWidget(parent),
      model_(new RequestListModel(limit, this)),
      proxy_(new RequestFilterProxy(this)) {
    setObjectName(QStringLiteral("requestList"));
    proxy_->setSourceModel(model_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    BuildFilterBar(layout);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setChildrenCollapsible(false);
    table_ = new QTableView(split);
    table_->setModel(proxy_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSortingEnabled(true);
    table_->sortByColumn(-1, Qt::AscendingOrder);  // the order they started until asked
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Room for the URL and for the waterfall, which takes what is left.
    const int digit = table_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const int widths[RequestListModel::kColumnCount - 1] = {6, 13, 7, 8, 11, 9, 44, 10, 9};
    for (int column = 0; column < RequestListModel::kColumnCount - 1; ++column)
        table_->setColumnWidth(column, widths[column] * digit + 12);
    table_->setItemDelegateForColumn(RequestListModel::kWaterfall,
                                     new RequestWaterfallDelegate(*model_, table_));
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* detailsArea = new QWidget(split);
    detailsLayout_ = new QVBoxLayout(detailsArea);
    detailsLayout_->setContentsMargins(0, 0, 0, 0);
    detailsLayout_->setSpacing(0);
    details_ = new RequestDetails(detailsArea);
    detailsLayout_->addWidget(details_, 1);
    split->addWidget(table_);
    split->addWidget(detailsArea);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    contextMenu_ = new QMenu(this);
    copyAsCurl_ = contextMenu_->addAction(QLit("cURL形式でｺﾋﾟｰ(&U)"));
    copyAsCurl_->setStatusTip(QLit("選択した要求を送信したままの cURL ｺﾏﾝﾄﾞとしてｺﾋﾟｰ"));
    resend_ = contextMenu_->addAction(QLit("再送信(&R)..."));
    resend_->setStatusTip(QLit("選択した要求を編集して同じｳｨﾝﾄﾞｳから再送信"));
    connect(copyAsCurl_, &QAction::triggered, this, [this] { CopyCurrentAsCurl(); });
    connect(resend_, &QAction::triggered, this, [this] {
        if (const HarEntry* e = CurrentEntry()) emit ResendRequested(*e);
    });
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = table_->indexAt(at);
        if (index.isValid()) table_->setCurrentIndex(index);
        const bool any = CurrentEntry() != nullptr;
        copyAsCurl_->setEnabled(any);
        resend_->setEnabled(any);
        contextMenu_->popup(table_->viewport()->mapToGlobal(at));
    });

    // Following the end, as the trace does: decided before the rows come, from where the
    // table stands then.
    connect(proxy_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        QScrollBar* bar = table_->verticalScrollBar();
        following_ = bar->value() >= bar->maximum();
    });
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (following_) table_->scrollToBottom();
        ShowCount();
    });
    connect(proxy_, &QAbstractItemModel::rowsRemoved, this, [this] { ShowCount(); });
    connect(proxy_, &QAbstractItemModel::modelReset, this, [this] { ShowCount(); });
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, [this] { ShowCount(); });
    connect(model_, &RequestListModel::FramesChanged, this, &RequestListPane::FillFrames);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &RequestListPane::OnCurrentChanged);
    connect(proxy_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                const QModelIndex current = table_->currentIndex();
                if (current.isValid() && current.row() >= from.row() && current.row() <= to.row())
                    OnCurrentChanged();
            });
    ShowCount();
}

RequestListPane::~RequestListPane() { Unwatch(); }

void RequestListPane::BuildFilterBar(QVBoxLayout* layout) {
    filterBar_ = new QWidget(this);
    QWidget* bar = filterBar_;
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(4, 2, 4, 0);
    rows->setSpacing(2);
    for (QHBoxLayout*& row : filterRows_) {
        row = new QHBoxLayout;
        row->setSpacing(kBarSpacing);
        rows->addLayout(row);
    }
    filterField_ = new QLineEdit(bar);
    filterField_->setPlaceholderText(QLit("URLで絞り込み (-除外 /正規表現/)"));
    SetTips(filterField_, QLit("URLに含む語 (空白区切り)、-語で除外、/式/で正規表現"));
    filterField_->setClearButtonEnabled(true);
    // Narrower than its hint, the field would show its hint cut to "...".
    filterField_->setMinimumWidth(
        filterField_->fontMetrics().horizontalAdvance(filterField_->placeholderText()) +
        filterField_->sizeHint().height() + 16);

    // Narrow, the type and status buttons give way to two buttons with menus of the same
    // choices; each menu item and its button keep one another's state.
    groupMenuButton_ = NewMenuButton(bar);
    SetTips(groupMenuButton_, QLit("表示する種類を選ぶ (どれも選ばなければすべて)"));
    statusMenuButton_ = NewMenuButton(bar);
    SetTips(statusMenuButton_, QLit("表示するｽﾃｰﾀｽを選ぶ (どれも選ばなければすべて)"));
    const auto pair = [this](QToolButton* button, QAction* item) {
        connect(button, &QToolButton::toggled, item, &QAction::setChecked);
        connect(item, &QAction::toggled, button, &QToolButton::setChecked);
        connect(button, &QToolButton::toggled, this, &RequestListPane::ApplyFilter);
    };
    for (const GroupLabel& g : kGroupLabels) {
        QToolButton* button = NewToggle(QLit(g.text), bar);
        SetTips(button, QLit("この種類だけ表示 (どれも押さなければすべて)"));
        groupButtons_[static_cast<std::size_t>(g.group)] = button;
        QAction* item = groupMenuButton_->menu()->addAction(QLit(g.text));
        item->setCheckable(true);
        item->setStatusTip(button->statusTip());
        pair(button, item);
    }
    for (std::size_t i = 0; i < statusButtons_.size(); ++i) {
        QToolButton* button = NewToggle(QLit(kStatusLabels[i]), bar);
        SetTips(button, QLit("このｽﾃｰﾀｽだけ表示 (どれも押さなければすべて)"));
        statusButtons_[i] = button;
        QAction* item = statusMenuButton_->menu()->addAction(QLit(kStatusLabels[i]));
        item->setCheckable(true);
        item->setStatusTip(button->statusTip());
        pair(button, item);
    }
    frameBox_ = new QComboBox(bar);
    SetTips(frameBox_, QLit("このﾌﾚｰﾑの要求だけ表示"));
    frameBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // A page's frame name can be of any length: the box stays within reach, the list shows it all.
    frameBox_->setMaximumWidth(frameBox_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 32);
    navigationsOnly_ = new QCheckBox(QLit("ﾅﾋﾞｹﾞｰｼｮﾝのみ"), bar);
    SetTips(navigationsOnly_, QLit("ﾄﾚｰｽに出るﾅﾋﾞｹﾞｰｼｮﾝだけ表示"));
    countLabel_ = new QLabel(bar);
    SetTips(countLabel_, QLit("表示中の要求数 / 一覧の要求数"));
    layout->addWidget(bar);
    FillFrames();
    filterBar_->installEventFilter(this);
    ArrangeFilterBar();
    connect(filterField_, &QLineEdit::textChanged, this, &RequestListPane::ApplyFilter);
    connect(frameBox_, &QComboBox::currentIndexChanged, this, &RequestListPane::ApplyFilter);
    connect(navigationsOnly_, &QCheckBox::toggled, this, &RequestListPane::ApplyFilter);
}

namespace {

int Width(QWidget* w) {
    return std::min(std::max(w->sizeHint().width(), w->minimumWidth()), w->maximumWidth());
}

}  // namespace

void RequestListPane::ArrangeFilterBar() {
    // The first of these arrangements whose every row fits the bar at its widgets' full sizes;
    // the last one when none does. A null entry is a gap between groups of the row.
    using Row = std::vector<QWidget*>;
    Row types(groupButtons_.begin(), groupButtons_.end());
    Row statuses(statusButtons_.begin(), statusButtons_.end());
    Row all{filterField_};
    all.insert(all.end(), types.begin(), types.end());
    all.push_back(nullptr);
    all.insert(all.end(), statuses.begin(), statuses.end());
    all.insert(all.end(), {nullptr, frameBox_, navigationsOnly_, countLabel_});
    Row buttons = types;
    buttons.push_back(nullptr);
    buttons.insert(buttons.end(), statuses.begin(), statuses.end());
    QWidget* const field = filterField_;
    QWidget* const menus[] = {groupMenuButton_, statusMenuButton_};
    const std::vector<std::vector<Row>> arrangements = {
        {all},
        {{field, frameBox_, navigationsOnly_, countLabel_}, buttons},
        {{field, countLabel_}, {menus[0], menus[1], nullptr, frameBox_, navigationsOnly_}},
        {{field}, {menus[0], menus[1], nullptr, frameBox_, navigationsOnly_}, {countLabel_}},
        {{field}, {menus[0], menus[1], countLabel_}, {frameBox_, navigationsOnly_}},
    };
    const QMargins margins = filterBar_->layout()->contentsMargins();
    const int available = filterBar_->width() - margins.left() - margins.right();
    const auto widest = [](const std::vector<Row>& rows) {
        int most = 0;
        for (const Row& row : rows) {
            int width = -kBarSpacing;
            for (QWidget* w : row) width += kBarSpacing + (w ? Width(w) : kGroupGap);
            most = std::max(most, width);
        }
        return most;
    };
    const auto fits = [&](const std::vector<Row>& rows) { return widest(rows) <= available; };
    // The bar asks no more room of the window than its narrowest arrangement takes, not that of
    // the arrangement it has now.
    filterBar_->setMinimumWidth(widest(arrangements.back()) + margins.left() + margins.right());
    std::size_t chosen = arrangements.size() - 1;
    for (std::size_t i = 0; i < arrangements.size(); ++i) {
        if (fits(arrangements[i])) {
            chosen = i;
            break;
        }
    }
    if (static_cast<int>(chosen) == filterArrangement_) return;
    filterArrangement_ = static_cast<int>(chosen);
    for (QHBoxLayout* row : filterRows_) {
        while (QLayoutItem* item = row->takeAt(0)) delete item;
    }
    const bool collapsed = chosen >= 2;
    for (QWidget* w : buttons)
        if (w) w->setVisible(!collapsed);
    for (QWidget* w : menus) w->setVisible(collapsed);
    const std::vector<Row>& rows = arrangements[chosen];
    for (std::size_t r = 0; r < rows.size(); ++r) {
        QHBoxLayout* row = filterRows_[r];
        for (QWidget* w : rows[r]) {
            if (w)
                row->addWidget(w, w == field ? 1 : 0);
            else
                row->addSpacing(kGroupGap - kBarSpacing);
        }
        if (std::find(rows[r].begin(), rows[r].end(), field) == rows[r].end()) row->addStretch(1);
    }
    filterRowCount_ = static_cast<int>(rows.size());
}

void RequestListPane::FillFrames() {
    // The choice stays across a refill as long as its frame is still named.
    const QString chosen = frameBox_->currentIndex() > 1 ? frameBox_->currentText() : QString();
    const int place = frameBox_->currentIndex();
    QSignalBlocker block(frameBox_);
    frameBox_->clear();
    frameBox_->addItem(QLit("(すべてのﾌﾚｰﾑ)"));
    frameBox_->addItem(QLit("(ﾄｯﾌﾟ)"));
    int again = place == 1 ? 1 : 0;
    for (const auto& [name, count] : model_->Table().FrameNames()) {
        (void)count;
        const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        frameBox_->addItem(text, text);
        if (text == chosen) again = frameBox_->count() - 1;
    }
    frameBox_->setCurrentIndex(again);
    if (again != place) ApplyFilter();
}

bool RequestListPane::eventFilter(QObject* watched, QEvent* event) {
    // A new width, or a widget of the bar that wants another size (a longer count, a frame
    // name, a menu button's count), may need another arrangement.
    if (watched == filterBar_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        ArrangeFilterBar();
    return QWidget::eventFilter(watched, event);
}

void RequestListPane::ApplyFilter() {
    RequestFilter filter;
    const bool valid =
        filter.SetText(filterField_->text().toUtf8().toStdString(), RequestFilterProxy::Compiler());
    filterField_->setStyleSheet(valid ? QString() : QStringLiteral("color: rgb(200,30,30);"));
    unsigned groups = 0;
    for (std::size_t i = 0; i < groupButtons_.size(); ++i)
        if (groupButtons_[i]->isChecked()) groups |= 1u << i;
    filter.SetGroups(groups ? groups : kAllResourceGroups);
    unsigned statuses = 0;
    for (std::size_t i = 0; i < statusButtons_.size(); ++i)
        if (statusButtons_[i]->isChecked()) statuses |= 1u << i;
    filter.SetStatusClasses(statuses ? statuses : kFilterStatusClasses);
    const int frame = frameBox_->currentIndex();
    if (frame == 1) {
        filter.SetFrame(RequestFilter::Frame{true, {}});
    } else if (frame > 1) {
        filter.SetFrame(
            RequestFilter::Frame{false, frameBox_->currentText().toUtf8().toStdString()});
    }
    filter.SetNavigationsOnly(navigationsOnly_->isChecked());
    proxy_->SetFilter(filter);
    ShowCount();
}

void RequestListPane::ShowCount() {
    if (!countLabel_) return;
    QString text = QStringLiteral("%1 / %2").arg(proxy_->rowCount()).arg(model_->rowCount());
    if (model_->Table().Dropped() > 0) text += QLit(" (破棄 %1)").arg(model_->Table().Dropped());
    countLabel_->setText(text);
    // The menu buttons tell how many choices are made, as the pressed buttons show it.
    const auto chosen = [](const auto& buttons) {
        return std::count_if(buttons.begin(), buttons.end(),
                             [](const QToolButton* b) { return b->isChecked(); });
    };
    const auto named = [](const char* name, qsizetype count) {
        return count ? QLit("%1 (%2)").arg(QLit(name)).arg(count) : QLit(name);
    };
    groupMenuButton_->setText(named("種類", chosen(groupButtons_)));
    statusMenuButton_->setText(named("ｽﾃｰﾀｽ", chosen(statusButtons_)));
}

void RequestListPane::Watch(HarTraffic* traffic, std::weak_ptr<const void> keeper) {
    keeper_ = std::move(keeper);
    watching_ = traffic != nullptr;
    std::weak_ptr<const void> alive = keeper_;
    model_->Watch(traffic, [alive] { return !alive.expired(); });
}

void RequestListPane::Unwatch() {
    if (!watching_) return;
    watching_ = false;
    model_->Watch(nullptr);
}

const HarEntry* RequestListPane::CurrentEntry() const {
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid()) return nullptr;
    const QModelIndex source = proxy_->mapToSource(current);
    return source.isValid() ? model_->Row(source.row()).entry.get() : nullptr;
}

void RequestListPane::OnCurrentChanged() { details_->Show(CurrentEntry()); }

bool RequestListPane::CopyCurrentAsCurl() {
    const HarEntry* e = CurrentEntry();
    if (!e) return false;
    const std::string command = CurlCommand(*e);
    QApplication::clipboard()->setText(
        QString::fromLatin1(command.data(), static_cast<qsizetype>(command.size())));
    emit Message(CurlCommandIsWhole(*e)
                     ? QLit("cURL ｺﾏﾝﾄﾞをｺﾋﾟｰしました")
                     : QLit("cURL ｺﾏﾝﾄﾞをｺﾋﾟｰしました (保持していない本文の一部は含みません)"));
    return true;
}

FindBar* RequestListPane::GetFindBar() {
    QPlainTextEdit* text = details_->CurrentText();
    if (!text) return nullptr;
    auto it = findBars_.find(text);
    if (it == findBars_.end()) {
        auto* bar = new FindBar(text, detailsLayout_->parentWidget());
        detailsLayout_->addWidget(bar);
        it = findBars_.emplace(text, bar).first;
    }
    // One bar shows at a time: the one of the tab shown.
    for (auto& [edit, bar] : findBars_)
        if (bar != it->second && bar->IsOpen()) bar->Close();
    return it->second;
}

RequestListPane* RequestListPane::Of(MdiChild& window, bool make) {
    if (auto* pane = qobject_cast<RequestListPane*>(window.SidePane())) return pane;
    if (!make || window.SidePane() || !window.GetActiveView()) return nullptr;
    auto* pane = new RequestListPane;
    window.SetSidePane(pane);
    // Below the trace: the list wants the window's width.
    if (QSplitter* split = window.Splitter()) split->setOrientation(Qt::Vertical);
    return pane;
}
