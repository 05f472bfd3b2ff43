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
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 0);
    row->setSpacing(2);
    filterField_ = new QLineEdit(bar);
    filterField_->setPlaceholderText(QLit("URLで絞り込み (-除外 /正規表現/)"));
    filterField_->setToolTip(QLit("URLに含む語 (空白区切り)、-語で除外、/式/で正規表現"));
    filterField_->setClearButtonEnabled(true);
    row->addWidget(filterField_, 2);
    for (const GroupLabel& g : kGroupLabels) {
        QToolButton* button = NewToggle(QLit(g.text), bar);
        button->setToolTip(QLit("この種類だけ表示 (どれも押さなければすべて)"));
        groupButtons_[static_cast<std::size_t>(g.group)] = button;
        row->addWidget(button);
        connect(button, &QToolButton::toggled, this, &RequestListPane::ApplyFilter);
    }
    row->addSpacing(6);
    for (std::size_t i = 0; i < statusButtons_.size(); ++i) {
        QToolButton* button = NewToggle(QLit(kStatusLabels[i]), bar);
        button->setToolTip(QLit("このｽﾃｰﾀｽだけ表示 (どれも押さなければすべて)"));
        statusButtons_[i] = button;
        row->addWidget(button);
        connect(button, &QToolButton::toggled, this, &RequestListPane::ApplyFilter);
    }
    row->addSpacing(6);
    frameBox_ = new QComboBox(bar);
    frameBox_->setToolTip(QLit("このﾌﾚｰﾑの要求だけ表示"));
    frameBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(frameBox_);
    navigationsOnly_ = new QCheckBox(QLit("ﾅﾋﾞｹﾞｰｼｮﾝのみ"), bar);
    navigationsOnly_->setToolTip(QLit("ﾄﾚｰｽに出るﾅﾋﾞｹﾞｰｼｮﾝだけ表示"));
    row->addWidget(navigationsOnly_);
    countLabel_ = new QLabel(bar);
    row->addWidget(countLabel_);
    layout->addWidget(bar);
    FillFrames();
    connect(filterField_, &QLineEdit::textChanged, this, &RequestListPane::ApplyFilter);
    connect(frameBox_, &QComboBox::currentIndexChanged, this, &RequestListPane::ApplyFilter);
    connect(navigationsOnly_, &QCheckBox::toggled, this, &RequestListPane::ApplyFilter);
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
