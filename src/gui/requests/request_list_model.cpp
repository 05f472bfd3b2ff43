/*
 * Keeps a bounded table of requests for a view, and filters and sorts it through a proxy. Ids
 * reported by the traffic collect in added_ and changed_ until Flush, run by a timer or directly,
 * reads their entries. New entries go through AddEntries, which drops the oldest rows to stay
 * within the limit, and changed ones are written into their rows and announced in runs. The proxy
 * reads the rows straight from the model to filter them, and its sort role to order them. The
 * traffic is reached through Live, as it may be gone before the model.
 */
#include "gui/requests/request_list_model.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QRegularExpression>

#include "gui/framework/qt_text.h"

namespace {

// How long news of entries waits to be read with what comes after it.
constexpr int kFlushMs = 30;

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A frame as the trace names it: the window's name; the top document's has none.
QString FrameText(const HarEntry& e) { return e.topFrame ? QString() : Utf8(e.frameName); }

}  // namespace

RequestListModel::RequestListModel(std::size_t limit, QObject* parent)
    : QAbstractTableModel(parent), table_(limit) {
    // Single-shot: the next news starts it again, so an idle list costs no wake-ups.
    flush_.setSingleShot(true);
    flush_.setInterval(kFlushMs);
    connect(&flush_, &QTimer::timeout, this, &RequestListModel::Flush);
}

// Takes the model off the traffic's observers, if the traffic is still there, so that it isn't
// called after its end.
RequestListModel::~RequestListModel() { Watch(nullptr); }

void RequestListModel::Watch(HarTraffic* traffic, std::function<bool()> alive) {
    // Must come before the members are replaced: Live and cookie_ still speak of the old traffic
    // here. Ids noted from it are dropped below, as they would mean other entries in the new one.
    // Rows already in the table stay.
    if (HarTraffic* live = Live()) live->Unwatch(cookie_);
    traffic_ = traffic;
    alive_ = std::move(alive);
    cookie_ = 0;
    added_.clear();
    changed_.clear();
    if (!traffic_) return;
    // The entries the traffic already holds are queued like new ones, from FirstId up to but not
    // including NextId, and read by the Flush at the end without waiting for the timer.
    for (std::uint64_t id = traffic_->FirstId(); id < traffic_->NextId(); ++id)
        added_.push_back(id);
    cookie_ = traffic_->Watch(*this);
    Flush();
}

void RequestListModel::EntryAdded(std::uint64_t id) {
    added_.push_back(id);
    // A running timer isn't started again; otherwise a steady stream of requests would keep
    // pushing the flush back and the list would never move.
    if (!flush_.isActive()) flush_.start();
}

void RequestListModel::EntryChanged(std::uint64_t id) {
    // A set, so an entry that changes many times before the flush is read once, and the ids come
    // out in ascending order, which the runs in Flush need.
    changed_.insert(id);
    if (!flush_.isActive()) flush_.start();
}

// Added entries go in before the changes are applied. An id in both lists is handled only as
// added, since its entry is read in its present state. Ids the traffic no longer has are passed
// over.
void RequestListModel::Flush() {
    flush_.stop();
    HarTraffic* traffic = Live();
    if (!traffic) {
        added_.clear();
        changed_.clear();
        return;
    }
    std::vector<std::pair<std::uint64_t, HarEntry>> added;
    added.reserve(added_.size());
    for (std::uint64_t id : added_) {
        changed_.erase(id);  // read as it is now
        if (auto entry = traffic->Entry(id)) added.emplace_back(id, std::move(*entry));
    }
    added_.clear();
    // The ids are moved to a local set before any signal goes out, so one noted by a slot
    // meanwhile waits for the next flush and doesn't disturb the loop below.
    std::set<std::uint64_t> changed;
    changed.swap(changed_);
    AddEntries(added);
    // The rows changed, told as runs of neighbours: ids grow with the rows, so a burst of
    // answers is one or a few signals rather than one a row.
    const std::size_t frames = table_.FrameNames().size();
    // For changed rows 5, 6, 7 and 12, the run grows from 5 to 7, row 12 breaks it and 5 to 7 is
    // announced, and the last call of tell announces 12 alone. A first of -1 means no run yet, so
    // nothing is sent.
    int first = -1, last = -1;
    auto tell = [&] {
        if (first >= 0) emit dataChanged(index(first, 0), index(last, kColumnCount - 1));
    };
    for (std::uint64_t id : changed) {
        auto entry = traffic->Entry(id);
        if (!entry) continue;
        const auto row = table_.Change(id, *entry);
        // No row for this id in the table, so there is nothing to announce.
        if (!row) continue;
        const int r = static_cast<int>(*row);
        if (first >= 0 && r == last + 1) {
            last = r;
            continue;
        }
        tell();
        first = last = r;
    }
    tell();
    if (table_.FrameNames().size() != frames) emit FramesChanged();
}

// With a limit of 10000 and 9990 rows, 30 new entries drop the 20 oldest rows and add 30. With
// 12000 new entries, 2000 are skipped, all 9990 old rows go and the last 10000 come in. The table
// never holds more than its limit between the two steps.
void RequestListModel::AddEntries(const std::vector<std::pair<std::uint64_t, HarEntry>>& entries) {
    if (entries.empty()) return;
    const std::size_t frames = table_.FrameNames().size();
    const std::size_t limit = table_.Limit();
    // More at once than the bound holds: the first of them are never shown, only counted.
    const std::size_t skipped = entries.size() > limit ? entries.size() - limit : 0;
    const std::size_t coming = entries.size() - skipped;
    // The oldest rows go first, and the view hears of it before the new rows come.
    const std::size_t over = table_.Size() + coming > limit ? table_.Size() + coming - limit : 0;
    if (over) {
        // Qt takes the last row, not a count, hence the minus one. The table may change only
        // between the begin and end calls, or the view and the proxy would hold wrong row numbers.
        beginRemoveRows({}, 0, static_cast<int>(over) - 1);
        table_.DropOldest(over);
        endRemoveRows();
    }
    table_.PassOver(skipped);
    // Read after the removal, which has moved the end of the table up.
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(coming) - 1);
    for (std::size_t i = skipped; i < entries.size(); ++i)
        table_.Add(entries[i].first, entries[i].second);
    endInsertRows();
    // Sent after endInsertRows, so a slot finds the new rows already in the model.
    emit RowsAppended(static_cast<int>(coming));
    if (table_.FrameNames().size() != frames) emit FramesChanged();
}

// The one-entry form of what Flush does for changes; an id without a row sends no dataChanged.
void RequestListModel::ChangeEntry(std::uint64_t id, const HarEntry& entry) {
    const std::size_t frames = table_.FrameNames().size();
    if (auto row = table_.Change(id, entry)) {
        const int r = static_cast<int>(*row);
        emit dataChanged(index(r, 0), index(r, kColumnCount - 1));
    }
    if (table_.FrameNames().size() != frames) emit FramesChanged();
}

// Zero below a valid parent, as Qt expects of a table: its cells have no children.
int RequestListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(table_.Size());
}

int RequestListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QColor RequestListModel::FailureColour() { return QColor(200, 30, 30); }

QVariant RequestListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const RequestRow& row = Row(index.row());
    const HarEntry& e = *row.entry;
    // Sorting uses the values behind the texts: as numbers 9 comes before 10, while as texts "10"
    // would come first. Columns without a number of their own sort by what they display, so URLs
    // are compared in their cut form. The waterfall displays no text and sorts by row number.
    if (role == kSortRole) {
        switch (index.column()) {
            case kNumber:
            case kWaterfall:
                return QVariant::fromValue<qulonglong>(row.number);
            case kStart:
                return e.startedEpochMs;
            case kStatus:
                return e.response.status;
            case kSize:
                return QVariant::fromValue<qlonglong>(e.response.contentSize);
            case kDuration:
                return row.timing.TotalMs();
            default:
                return data(index, Qt::DisplayRole);
        }
    }
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case kNumber:
                return QString::number(row.number);
            case kStart:
                return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(e.startedEpochMs))
                    .toString(QStringLiteral("HH:mm:ss.zzz"));
            case kMethod:
                return Utf8(e.request.method);
            case kStatus:
                return Utf8(StatusText(e));
            case kType:
                return Utf8(e.resourceType);
            case kFrame:
                return FrameText(e);
            case kUrl:
                // A URL of a megabyte is shown cut; the details and the copy keep it whole.
                return Utf8(e.request.url.size() > 4096 ? e.request.url.substr(0, 4096) + "..."
                                                        : e.request.url);
            case kSize:
                return Utf8(SizeText(e));
            case kDuration:
                // Blank until the request is complete, though the sort role gives the time so far
                // known to the row's timing.
                return e.complete ? Utf8(DurationText(row.timing.TotalMs())) : QString();
            default:
                return {};
        }
    }
    // The text colour tells the outcome and the background below tells of a rule, so a cell can
    // carry both.
    if (role == Qt::ForegroundRole && index.column() == kStatus) {
        if (row.status == StatusClass::Failed) return QBrush(FailureColour());
        if (row.status == StatusClass::Client4xx || row.status == StatusClass::Server5xx)
            return QBrush(QColor(190, 90, 0));
    }
    if (role == Qt::TextAlignmentRole &&
        (index.column() == kNumber || index.column() == kSize || index.column() == kDuration))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // A row a rule acted on (blocked, answered, delayed) is marked in its status cell.
    if (role == Qt::BackgroundRole && index.column() == kStatus && !e.rule.empty())
        return QBrush(QColor(232, 222, 250));
    // The error comes first, then the rule's text on a new line, cut to 4096 bytes; with neither,
    // the tip is empty.
    if (role == Qt::ToolTipRole && index.column() == kStatus) {
        std::string tip = e.response.error;
        if (!e.rule.empty()) tip += (tip.empty() ? "" : "\n") + RuleText(e).substr(0, 4096);
        return Utf8(tip);
    }
    if (role == Qt::ToolTipRole && index.column() == kUrl)
        return Utf8(e.request.url.substr(0, 4096));
    return {};
}

QVariant RequestListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Titles stand in the order of the Column enum, which indexes them; a column added there needs
    // its title at the same place.
    static const char* const kTitles[kColumnCount] = {
        "No.", "開始", "ﾒｿｯﾄﾞ", "ｽﾃｰﾀｽ", "種類", "ﾌﾚｰﾑ", "URL", "ｻｲｽﾞ", "時間", "ｳｫｰﾀｰﾌｫｰﾙ"};
    return section >= 0 && section < kColumnCount ? QLit(kTitles[section]) : QVariant();
}

// --- RequestFilterProxy --------------------------------------------------------------------------

RequestFilterProxy::RequestFilterProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(RequestListModel::kSortRole);
    // Rows that change (a response, an end) are filtered and sorted again.
    setDynamicSortFilter(true);
}

// Judges the rows again without sorting them anew, since the filter has no say in their order.
void RequestFilterProxy::SetFilter(const RequestFilter& filter) {
    filter_ = filter;
    invalidateRowsFilter();
}

// Gives nullopt for an expression that isn't valid, so the caller can tell it from one that
// matches nothing. The matcher searches anywhere in the URL: /api/ finds it in the middle of a
// path as well as at the start.
RegexCompiler RequestFilterProxy::Compiler() {
    return [](const std::string& expression) -> std::optional<UrlMatcher> {
        // Shared, so that copies of the matcher use one compiled expression; it lives as long as
        // the last copy.
        auto re = std::make_shared<QRegularExpression>(
            Utf8(expression), QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::UseUnicodePropertiesOption);
        if (!re->isValid()) return std::nullopt;
        // Compiles the expression now rather than during matching, as it will be run over many
        // rows.
        re->optimize();
        return UrlMatcher([re](std::string_view url) {
            return re->match(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())))
                .hasMatch();
        });
    };
}

bool RequestFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (sourceParent.isValid()) return false;
    // The cast is unchecked, so the source model must be a RequestListModel. Reading its row
    // directly spares the filter a trip through data() for each column.
    auto* model = static_cast<const RequestListModel*>(sourceModel());
    return filter_.Accepts(model->Row(sourceRow));
}
