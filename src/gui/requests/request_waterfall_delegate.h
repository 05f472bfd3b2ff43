#pragma once
// The waterfall column of the request list: a small bar of each request's phases (blocked, DNS,
// connect, TLS, send, wait, receive, each in a colour of its own) at its place on its page's time
// axis, from the page's start to the end of its latest request. A request held at a break
// starts later by that time; a failed one is drawn in the failure colour. Drawn from the row of
// the list's model, whatever proxy stands between. UI thread only.

#include <QStyledItemDelegate>
#include <array>

class RequestListModel;
struct RequestRow;

class RequestWaterfallDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    RequestWaterfallDelegate(const RequestListModel& model, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The phases of a row as drawn in a width: each phase's start and width in pixels, in the
    // order above; a phase that did not run has width 0.
    struct Segment {
        double x = 0, width = 0;
    };
    static std::array<Segment, 7> Segments(const RequestRow& row, double spanMs, double width);
    static const std::array<QColor, 7>& PhaseColours();

private:
    const RequestListModel& model_;
};
