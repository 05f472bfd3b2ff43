#include "gui/requests/request_waterfall_delegate.h"

#include <QAbstractProxyModel>
#include <QPainter>
#include <algorithm>

#include "gui/requests/request_list_model.h"

RequestWaterfallDelegate::RequestWaterfallDelegate(const RequestListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

const std::array<QColor, 7>& RequestWaterfallDelegate::PhaseColours() {
    static const std::array<QColor, 7> colours{
        QColor(190, 190, 190),  // blocked
        QColor(0, 150, 136),    // DNS
        QColor(240, 140, 0),    // connect
        QColor(156, 39, 176),   // TLS
        QColor(90, 90, 200),    // send
        QColor(67, 160, 71),    // wait
        QColor(43, 108, 176),   // receive
    };
    return colours;
}

std::array<RequestWaterfallDelegate::Segment, 7> RequestWaterfallDelegate::Segments(
    const RequestRow& row, double spanMs, double width) {
    std::array<Segment, 7> segments{};
    const HarTimings& t = row.timing.phases;
    // connect includes TLS in the archive's phases: drawn apart here.
    const double tls = std::max(0.0, t.ssl);
    const double connect = t.connect > 0 ? std::max(0.0, t.connect - tls) : 0.0;
    const double phases[7] = {
        std::max(0.0, t.blocked), std::max(0.0, t.dns),    connect, tls, std::max(0.0, t.send),
        std::max(0.0, t.wait),    std::max(0.0, t.receive)};
    const double scale = width / std::max(1.0, spanMs);
    double at = row.timing.offsetMs;
    for (int i = 0; i < 7; ++i) {
        segments[i] = {at * scale, phases[i] * scale};
        at += phases[i];
    }
    return segments;
}

void RequestWaterfallDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    QModelIndex source = index;
    while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model()))
        source = proxy->mapToSource(source);
    if (!source.isValid() || source.model() != &model_) return;
    const RequestRow& row = model_.Row(source.row());
    const QRectF area = QRectF(option.rect).adjusted(2, 3, -2, -3);
    if (area.width() <= 0 || area.height() <= 0) return;
    const double span = model_.Table().PageSpanMs(row);
    const auto segments = Segments(row, span, area.width());
    painter->save();
    const bool failed = row.status == StatusClass::Failed;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // A phase too short to see still shows as a hairline where the request is.
        const double w = segments[i].width;
        if (w <= 0) continue;
        QRectF bar(area.left() + segments[i].x, area.top(), std::max(1.0, w), area.height());
        painter->fillRect(bar, failed ? RequestListModel::FailureColour() : PhaseColours()[i]);
    }
    if (!row.entry->complete || std::all_of(segments.begin(), segments.end(),
                                            [](const Segment& s) { return s.width <= 0; })) {
        // Under way, or nothing measured yet: a mark where it started.
        const double x = area.left() + segments[0].x;
        painter->fillRect(QRectF(x, area.top(), 2, area.height()),
                          failed ? RequestListModel::FailureColour() : QColor(120, 120, 120));
    }
    painter->restore();
}
