#pragma once
// The request list's model: one row per request of a window (core/requests/request_table.h), its
// columns for a QTableView, and the proxy that filters and sorts them. The entries come from the
// window's archive capture (HarTraffic): news of an added or changed entry is noted at once and
// read a moment later, many in one go, so that a page making a thousand requests a second costs
// the loop one insertion (and one change) per moment rather than one per request. Owned by its
// pane; UI thread only.

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "core/har/har_traffic.h"
#include "core/requests/request_filter.h"
#include "core/requests/request_table.h"

class RequestListModel : public QAbstractTableModel, public HarTrafficObserver {
    Q_OBJECT
public:
    enum Column {
        kNumber,
        kStart,
        kMethod,
        kStatus,
        kType,
        kFrame,
        kUrl,
        kSize,
        kDuration,
        kWaterfall,
        kColumnCount
    };
    // The value a column sorts by (a number where the column shows one).
    static constexpr int kSortRole = Qt::UserRole + 1;

    explicit RequestListModel(std::size_t limit = 10000, QObject* parent = nullptr);
    ~RequestListModel() override;

    // Lists the traffic from now on (what it keeps already first); nullptr stops. alive tells
    // whether the traffic is still there (its browser may go first); none: it outlives the watch.
    void Watch(HarTraffic* traffic, std::function<bool()> alive = {});
    HarTraffic* Traffic() const { return traffic_; }

    // HarTrafficObserver: noted, read at the next Flush.
    void EntryAdded(std::uint64_t id) override;
    void EntryChanged(std::uint64_t id) override;
    // Reads the entries noted since the last one now (otherwise done within a moment).
    void Flush();

    // Entries given straight (tests, benchmarks): appended and changed at once, in one step each.
    void AddEntries(const std::vector<std::pair<std::uint64_t, HarEntry>>& entries);
    void ChangeEntry(std::uint64_t id, const HarEntry& entry);

    const RequestTable& Table() const { return table_; }
    const RequestRow& Row(int row) const { return table_.Row(static_cast<std::size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The failure colour of the status column.
    static QColor FailureColour();

signals:
    // Rows were added at the end (after the view was told); the count of them.
    void RowsAppended(int count);
    // The frames the rows name changed (one came or went).
    void FramesChanged();

private:
    void Append(std::uint64_t id, const HarEntry& entry);

    RequestTable table_;
    // The traffic while it is there.
    HarTraffic* Live() const { return traffic_ && (!alive_ || alive_()) ? traffic_ : nullptr; }

    HarTraffic* traffic_ = nullptr;
    std::function<bool()> alive_;
    std::uint32_t cookie_ = 0;
    std::vector<std::uint64_t> added_;
    std::set<std::uint64_t> changed_;
    QTimer flush_;
};

// Filters by a RequestFilter and sorts by the model's kSortRole. A change of the filter is one
// pass over the rows.
class RequestFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit RequestFilterProxy(QObject* parent = nullptr);
    void SetFilter(const RequestFilter& filter);
    const RequestFilter& Filter() const { return filter_; }
    // The compiler of the text filter's /expressions/: QRegularExpression, case-insensitive.
    static RegexCompiler Compiler();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    RequestFilter filter_;
};
