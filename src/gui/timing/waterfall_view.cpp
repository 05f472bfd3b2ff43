#include "gui/timing/waterfall_view.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "core/codec/cp932.h"
#include "core/platform/prompt.h"
#include "core/trace/navigation_record.h"
#include "core/trace/timing_table_reader.h"
#include "core/trace/trace_lines.h"
#include "gui/framework/document.h"
#include "gui/framework/edit_view.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"
#include "gui/framework/shown_lines.h"

// The rows tied to the lines of one table widget, by page in the order they came; an entry goes
// when its line's block goes, and its page is then built again, alone.
struct WaterfallEntries {
    struct Entry {
        std::int64_t group = 0;
        bool isRow = true;  // else the waiting maximum of the group
        WaterfallPage::Bar bar;
        std::int32_t maxWaiting = 0;
        bool startsKnown = true;
    };
    // group -> entry id -> entry
    std::map<std::int64_t, std::map<std::uint64_t, Entry>> groups;
    std::uint64_t next = 0;
    // Says which page changed.
    std::function<void(std::int64_t group)> changed;

    void Erase(std::int64_t group, std::uint64_t id) {
        auto it = groups.find(group);
        if (it == groups.end()) return;
        it->second.erase(id);
        if (it->second.empty()) groups.erase(it);
    }
};

namespace {

// The tie of one line to its entry; the block deletes it with itself.
class WaterfallBlockData : public QTextBlockUserData {
public:
    WaterfallBlockData(const std::shared_ptr<WaterfallEntries>& entries, std::uint64_t id,
                       std::int64_t group)
        : entries_(entries), id_(id), group_(group) {}
    ~WaterfallBlockData() override {
        if (std::shared_ptr<WaterfallEntries> entries = entries_.lock()) {
            entries->Erase(group_, id_);
            if (entries->changed) entries->changed(group_);
        }
    }
    bool BelongsTo(const WaterfallEntries* entries) const {
        return entries_.lock().get() == entries;
    }
    std::uint64_t Id() const { return id_; }

private:
    std::weak_ptr<WaterfallEntries> entries_;
    std::uint64_t id_;
    std::int64_t group_;
};

// Layout, in pixels.
constexpr double kMargin = 8;
constexpr double kMaxLabelWidth = 260;
constexpr double kMinLabelWidth = 80;
constexpr double kLegendHeight = 16;
constexpr double kNoteHeight = 18;
constexpr double kHeadingHeight = 20;
constexpr double kScaleHeight = 16;
constexpr double kRowHeight = 18;
constexpr double kBarHeight = 10;
constexpr double kPageGap = 10;
constexpr double kRightRoom = 24;  // for the last tick's label
constexpr double kTickGap = 10;    // the least room between two labels of a scale
constexpr double kLateGap = 6;     // between a page's rows and its band of late rows
// A row that ends after twice its page's end and two seconds more goes to the late band.
constexpr double kLateFactor = 2;
constexpr double kLateSlackMs = 2000;

// The two shades of a bar, the waiting and grid colours.
QColor RequestColor() { return QColor(43, 108, 176); }
QColor DocumentColor() { return QColor(144, 205, 244); }
// A row that failed or whose status is an error.
QColor FailedRequestColor() { return QColor(197, 48, 48); }
QColor FailedDocumentColor() { return QColor(245, 170, 170); }
QColor GridColor() { return QColor(222, 226, 230); }
QColor HeadingColor() { return QColor(232, 238, 246); }
QColor NoteColor() { return QColor(150, 60, 0); }
QColor SelectedColor() { return QColor(255, 214, 140); }

// The smallest of 1, 2, 2.5 and 5 times a power of ten, 10 ms at least, that is not below ms.
double NiceSpan(double ms, double* tick) {
    for (double power = 10;; power *= 10) {
        for (double mantissa : {1.0, 2.0, 2.5, 5.0}) {
            if (mantissa * power >= ms) {
                const double span = mantissa * power;
                *tick = span / (mantissa == 2.0 ? 4 : 5);
                return span;
            }
        }
    }
}

// A time of the scale in seconds, with as many decimals as its step needs.
QString SecondsText(double ms, double tickMs) {
    const int decimals = tickMs >= 1000 ? 0 : tickMs >= 100 ? 1 : tickMs >= 10 ? 2 : 3;
    return QString::number(ms / 1000.0, 'f', decimals);
}

// The step after tick among 1, 2 and 5 times a power of ten.
double NextTick(double tick) {
    const double power = std::pow(10.0, std::floor(std::log10(tick) + 1e-9));
    const double mantissa = tick / power;
    if (mantissa < 1.5) return 2 * power;
    if (mantissa < 3.5) return 5 * power;
    return 10 * power;
}

struct Axis {
    double startMs = 0;
    double spanMs = 1;
    double tickMs = 1;
};

// The scale from first to last over width pixels: a round span and step, from the page's start
// (fromPageStart) or from a step at or before first. The step widens until the widest of its
// labels fits between two ticks, so that the times never run together in a narrow window.
Axis ChooseAxis(double first, double last, double width, const QFontMetrics& metrics,
                bool fromPageStart) {
    Axis a;
    if (fromPageStart) {
        double unused = 1;
        a.startMs = first < 0 ? -NiceSpan(-first, &unused) : 0;
        a.spanMs = NiceSpan(last - a.startMs, &a.tickMs);
    } else {
        NiceSpan(std::max(1.0, last - first), &a.tickMs);
        a.startMs = std::floor(first / a.tickMs) * a.tickMs;
        a.spanMs = std::max(a.tickMs, std::ceil((last - a.startMs) / a.tickMs - 1e-9) * a.tickMs);
    }
    for (int widened = 0; widened < 40; ++widened) {
        const double label =
            std::max(metrics.horizontalAdvance(SecondsText(a.startMs, a.tickMs)),
                     metrics.horizontalAdvance(SecondsText(a.startMs + a.spanMs, a.tickMs)));
        if (width * a.tickMs / a.spanMs >= label + kTickGap) break;
        a.tickMs = NextTick(a.tickMs);
        a.startMs = std::floor(a.startMs / a.tickMs + 1e-9) * a.tickMs;
        a.spanMs = std::max(a.tickMs, std::ceil((last - a.startMs) / a.tickMs - 1e-9) * a.tickMs);
    }
    return a;
}

// A rect of a page's own layout at the page's place; a null rect (not drawn) stays null.
QRectF Moved(QRectF rect, double y) { return rect.isNull() ? rect : rect.translated(0, y); }

// The ticks of a scale and where their times stand: centred on their lines.
std::vector<WaterfallGeometry::Tick> Ticks(const QRectF& scale, double barLeft, double barWidth,
                                           const Axis& axis, const QFontMetrics& metrics) {
    std::vector<WaterfallGeometry::Tick> ticks;
    const int count = static_cast<int>(std::lround(axis.spanMs / axis.tickMs));
    for (int t = 0; t <= count; ++t) {
        WaterfallGeometry::Tick tick;
        tick.x = barLeft + t * axis.tickMs * barWidth / axis.spanMs;
        tick.text = SecondsText(axis.startMs + t * axis.tickMs, axis.tickMs);
        const double w = metrics.horizontalAdvance(tick.text);
        tick.label = QRectF(tick.x - w / 2, scale.top(), w, scale.height() - 3);
        ticks.push_back(std::move(tick));
    }
    return ticks;
}

// A scale's ticks, their times and grid lines down to gridBottom, the unit left of the axis.
void DrawScale(QPainter& painter, const QRectF& scale, double barLeft,
               const std::vector<WaterfallGeometry::Tick>& ticks, double gridBottom,
               const QString& unit) {
    if (ticks.empty()) return;
    painter.setPen(QColor(90, 90, 90));
    painter.drawText(
        QRectF(scale.left() + 4, scale.top(),
               barLeft - scale.left() - 10 - ticks.front().label.width() / 2, scale.height()),
        Qt::AlignRight | Qt::AlignVCenter, unit);
    for (const WaterfallGeometry::Tick& tick : ticks) {
        painter.setPen(GridColor());
        painter.drawLine(QPointF(tick.x, scale.bottom() - 3), QPointF(tick.x, gridBottom));
        painter.setPen(QColor(90, 90, 90));
        painter.drawText(tick.label.adjusted(-2, 0, 2, 0), Qt::AlignCenter, tick.text);
    }
}

// Where a row ends on its page's axis; a record not complete only marks its start.
double RowEndMs(const TimingRow& row) {
    return row.state == kNavigationComplete
               ? row.startMs + std::max<double>(row.totalMs, row.transferMs)
               : row.startMs;
}

// A row as a bar keeps it: its URL as a label shows it, the URLs of the response and the
// document not at all (the table has them whole). A label shows a few hundred pixels of a URL at
// most, and Qt measures the whole text to shorten it (a third of a second for a megabyte, at
// every repaint); a bar of every row of a table at its line limit would hold the URLs a second
// time.
WaterfallPage::Bar DrawnBar(const TimingRow& row) {
    WaterfallPage::Bar bar;
    bar.row = row;
    bar.row.url = ShownLine(row.url, kShownTitleBytes);
    bar.row.receivedUrl.clear();
    bar.row.receivedUrl.shrink_to_fit();
    bar.row.completedUrl.clear();
    bar.row.completedUrl.shrink_to_fit();
    return bar;
}

// The URL of a bar's row, already as short as a label shows it.
QString UrlLabel(const std::string& url) { return ToQString(url); }

// A row's label: the table's own words for its place and state, and its URL.
QString RowLabel(const TimingRow& row) {
    TimingRow head;
    head.place = row.place;
    head.frameIndex = row.frameIndex;
    head.state = row.state;
    // The row text up to the state's closing parenthesis.
    const std::string text = TimingRowText(head);
    return ToQString(text.substr(0, text.find(")\t") + 1)) + QLatin1Char(' ') + UrlLabel(row.url);
}

// The note over the waterfall of a saved table.
QString NoteText() {
    return QLit("保存された表には開始時刻がないため、どのﾊﾞｰもﾍﾟｰｼﾞの要求時から始まります");
}

// The line as a tool tip: long lines shortened. One character more than is shown tells whether
// there is more.
constexpr int kMaxToolTip = 400;
QString ToolTipText(const QString& line) {
    QString text = line.left(kMaxToolTip + 1);
    text.replace(QLatin1Char('\t'), QStringLiteral("    "));
    if (text.size() > kMaxToolTip) text = text.left(kMaxToolTip) + QChar(0x2026);
    return text;
}

}  // namespace

// The drawing surface inside the scroll area: as wide as the area, as high as the pages.
class WaterfallCanvas : public QWidget {
public:
    explicit WaterfallCanvas(WaterfallView* view) : view_(view) {
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    int hovered = -1;  // bar index under the pointer

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        view_->Paint(painter, view_->Geometry(width()), event->rect());
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const QString line = view_->ToolTipAt(help->pos());
            if (line.isEmpty()) {
                QToolTip::hideText();
                event->ignore();
            } else {
                QToolTip::showText(help->globalPos(), line, this);
            }
            return true;
        }
        return QWidget::event(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const WaterfallGeometry& geometry = view_->Geometry(width());
        int under = -1;
        for (std::size_t i = 0; i < geometry.bars.size(); ++i) {
            if (geometry.bars[i].row.contains(event->position())) under = static_cast<int>(i);
        }
        if (under != hovered) {
            hovered = under;
            update();
        }
    }
    void leaveEvent(QEvent*) override {
        hovered = -1;
        update();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) view_->SelectLineOf(event->position().toPoint());
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu menu(this);
        QAction* save = menu.addAction(QLit("画像として保存(&I)..."));
        save->setStatusTip(QLit("ｸﾞﾗﾌを PNG 画像として保存"));
        if (menu.exec(event->globalPos()) == save) view_->SaveImageAs();
    }

private:
    WaterfallView* view_;
};

WaterfallView::WaterfallView(QPlainTextEdit* table, QWidget* parent)
    : QScrollArea(parent), table_(table), entries_(std::make_shared<WaterfallEntries>()) {
    setObjectName(QStringLiteral("waterfall"));
    canvas_ = new WaterfallCanvas(this);
    setWidget(canvas_);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundRole(QPalette::Base);
    setToolTip(QString());
    setStatusTip(QLit("ﾍﾟｰｼﾞとﾌﾚｰﾑごとの読み込み時間 (ﾊﾞｰをｸﾘｯｸすると表の行へ移動)"));
    relayout_.setSingleShot(true);
    relayout_.setInterval(0);
    connect(&relayout_, &QTimer::timeout, this, [this] {
        Rebuild();
        canvas_->setMinimumHeight(Height(canvas_->width()));
        canvas_->update();
    });
    entries_->changed = [this](std::int64_t group) { Changed(group); };
    // Rows tied by cursors are looked at again after every change of the text.
    connect(table_->document(), &QTextDocument::contentsChange, this, [this] {
        if (!cursorTies_.empty()) Changed(std::nullopt);
    });
    // The selected bar is drawn so only while its line is the table's selection.
    connect(table_, &QPlainTextEdit::selectionChanged, this, [this] {
        if (selected_ != 0) canvas_->update();
    });
}

WaterfallView::~WaterfallView() {
    // The table's blocks may outlive this view: their ties find no entries any more.
    entries_->changed = nullptr;
}

QWidget* WaterfallView::Canvas() const { return canvas_; }

void WaterfallView::Changed(std::optional<std::int64_t> group) {
    if (group) dirtyGroups_.insert(*group);
    dirty_ = true;
    if (!relayout_.isActive()) relayout_.start();
}

bool WaterfallView::Attach(const QTextBlock& block, WaterfallPage::Bar bar, std::int64_t group,
                           bool startsKnown) {
    if (!block.isValid()) return false;
    const std::uint64_t id = ++entries_->next;
    // As much of the line as a tool tip shows; the table keeps the rest.
    bar.line = block.text().left(kMaxToolTip + 1);
    bar.entry = id;
    WaterfallEntries::Entry entry;
    entry.group = group;
    entry.bar = std::move(bar);
    entry.startsKnown = startsKnown;
    entries_->groups[group].emplace(id, std::move(entry));
    Tie(block, id, group);
    Changed(group);
    return true;
}

bool WaterfallView::AttachWaiting(const QTextBlock& block, std::int32_t maxWaiting,
                                  std::int64_t group) {
    if (!block.isValid()) return false;
    const std::uint64_t id = ++entries_->next;
    WaterfallEntries::Entry entry;
    entry.group = group;
    entry.isRow = false;
    entry.maxWaiting = maxWaiting;
    entries_->groups[group].emplace(id, std::move(entry));
    Tie(block, id, group);
    Changed(group);
    return true;
}

void WaterfallView::Tie(const QTextBlock& block, std::uint64_t id, std::int64_t group) {
    if (!block.userData()) {
        QTextBlock(block).setUserData(new WaterfallBlockData(entries_, id, group));
        return;
    }
    // The block's data is another's: two cursors around its text.
    CursorTie tie;
    tie.entry = id;
    tie.group = group;
    tie.length = block.length() - 1;
    tie.start = QTextCursor(table_->document());
    tie.start.setPosition(block.position());
    tie.end = QTextCursor(table_->document());
    tie.end.setPosition(block.position() + tie.length);
    tie.end.setKeepPositionOnInsert(true);
    cursorTies_.push_back(std::move(tie));
}

QTextBlock WaterfallView::BlockOf(std::uint64_t entry) const {
    for (const CursorTie& tie : cursorTies_) {
        if (tie.entry == entry) return tie.start.block();
    }
    for (QTextBlock block = table_->document()->firstBlock(); block.isValid();
         block = block.next()) {
        auto* tie = dynamic_cast<WaterfallBlockData*>(block.userData());
        if (tie && tie->Id() == entry && tie->BelongsTo(entries_.get())) return block;
    }
    return QTextBlock();
}

void WaterfallView::AttachTables(int firstLine,
                                 const std::vector<TimingResultsDocument::PendingTable>& tables) {
    if (tables.empty()) return;
    QTextDocument* text = table_->document();
    QTextBlock from = text->findBlockByNumber(firstLine);
    // The next block at or after from whose text begins so; from moves past it.
    auto find = [&from](const QString& start, bool whole) {
        for (QTextBlock b = from; b.isValid(); b = b.next()) {
            if (whole ? b.text() == start : b.text().startsWith(start)) {
                from = b.next();
                return b;
            }
        }
        return QTextBlock();
    };
    for (const TimingResultsDocument::PendingTable& pending : tables) {
        for (const TimingRow& row : pending.table.rows) {
            // The row's line up to its URL, which the widget may show shortened.
            TimingRow head = row;
            head.url.clear();
            const QTextBlock block = find(ToQString(TimingRowText(head)), false);
            Attach(block, DrawnBar(row), pending.group, pending.table.startsKnown);
        }
        if (pending.table.maxWaiting) {
            const QTextBlock block =
                find(ToQString(trace_lines::MaxWaitingRow(*pending.table.maxWaiting)), true);
            AttachWaiting(block, *pending.table.maxWaiting, pending.group);
        }
    }
    Rebuild();
    canvas_->setMinimumHeight(Height(canvas_->width()));
    ScrollToPage(tables.back().group);
    canvas_->update();
}

bool WaterfallView::ReadBack() {
    TimingTableReader reader;
    bool any = false;
    for (QTextBlock block = table_->document()->firstBlock(); block.isValid();
         block = block.next()) {
        // The line as the file has it, also when the widget shows it shortened.
        const TimingTableReader::Line line = reader.Read(WholeLine(block));
        if (line.kind == TimingTableReader::Kind::Row) {
            any |= Attach(block, DrawnBar(line.row), line.table, false);
        } else if (line.kind == TimingTableReader::Kind::MaxWaiting) {
            AttachWaiting(block, line.maxWaiting, line.table);
        }
    }
    Rebuild();
    canvas_->setMinimumHeight(Height(canvas_->width()));
    return any;
}

void WaterfallView::CopyFrom(const WaterfallView& other) {
    // Line by line: the copy's text has the same lines as the other's.
    QTextDocument* mine = table_->document();
    for (const auto& [group, entries] : other.entries_->groups) {
        for (const auto& [id, entry] : entries) {
            const QTextBlock theirs = other.BlockOf(id);
            if (!theirs.isValid()) continue;
            const QTextBlock block = mine->findBlockByNumber(theirs.blockNumber());
            if (entry.isRow) {
                Attach(block, entry.bar, entry.group, entry.startsKnown);
            } else {
                AttachWaiting(block, entry.maxWaiting, entry.group);
            }
        }
    }
    Rebuild();
    canvas_->setMinimumHeight(Height(canvas_->width()));
}

void WaterfallView::Rebuild() const {
    if (!dirty_) return;
    dirty_ = false;
    ++rebuilt_;
    // A row tied by cursors whose line was cut (or changed) goes, as a tied block takes its own.
    std::erase_if(cursorTies_, [this](const CursorTie& tie) {
        const bool gone = tie.end.position() - tie.start.position() != tie.length ||
                          tie.start.positionInBlock() != 0 || tie.end.block() != tie.start.block();
        if (gone) {
            entries_->Erase(tie.group, tie.entry);
            dirtyGroups_.insert(tie.group);
        }
        return gone;
    });
    // Only the pages that changed are built again: a new page at the end, the first pages as the
    // line limit cuts their lines; the others keep their rows and their layout.
    for (const std::int64_t group : dirtyGroups_) {
        WaterfallPage page;
        page.group = group;
        if (auto it = entries_->groups.find(group); it != entries_->groups.end()) {
            for (const auto& [id, entry] : it->second) {
                if (entry.isRow) {
                    page.bars.push_back(entry.bar);
                    page.startsKnown = page.startsKnown && entry.startsKnown;
                } else {
                    page.maxWaiting = entry.maxWaiting;
                }
            }
        }
        const auto at =
            std::lower_bound(pages_.begin(), pages_.end(), group,
                             [](const WaterfallPage& p, std::int64_t g) { return p.group < g; });
        const auto index = static_cast<std::size_t>(at - pages_.begin());
        const bool present = at != pages_.end() && at->group == group;
        const auto layout = layouts_.begin() + static_cast<std::ptrdiff_t>(index);
        if (page.bars.empty()) {
            if (present) {
                pages_.erase(at);
                layouts_.erase(layout);
            }
        } else if (present) {
            *at = std::move(page);
            *layout = PageLayout();
        } else {
            pages_.insert(at, std::move(page));
            layouts_.insert(layout, PageLayout());
        }
    }
    dirtyGroups_.clear();
}

const std::vector<WaterfallPage>& WaterfallView::Pages() const {
    Rebuild();
    return pages_;
}

WaterfallView::PageLayout WaterfallView::LayOutPage(const WaterfallPage& page, int width,
                                                    const QFontMetrics& metrics) const {
    PageLayout layout;
    layout.valid = true;
    WaterfallGeometry::Page& geo = layout.page;
    const double inner = std::max(0.0, width - 2 * kMargin);
    const double labelWidth = std::min(kMaxLabelWidth, std::max(kMinLabelWidth, inner * 0.4));
    const double barLeft = kMargin + labelWidth + 8;
    const double barWidth = std::max(40.0, width - kRightRoom - barLeft);
    // From the page's own top; Geometry moves it to its place.
    double y = 0;
    geo.heading = QRectF(kMargin, y, inner, kHeadingHeight);
    y += kHeadingHeight;
    geo.scale = QRectF(kMargin, y, inner, kScaleHeight);
    y += kScaleHeight;
    // Rows that end long after the page itself (a frame loaded again later) would squeeze
    // the page's bars: they get a band of their own below the page's rows.
    std::vector<bool> late(page.bars.size(), false);
    const TimingRow& own = page.bars.front().row;
    bool anyLate = false;
    if (page.startsKnown && own.place == TimingRow::Place::Page &&
        own.state == kNavigationComplete) {
        const double threshold = kLateFactor * RowEndMs(own) + kLateSlackMs;
        for (std::size_t i = 1; i < page.bars.size(); ++i) {
            late[i] = RowEndMs(page.bars[i].row) > threshold;
            anyLate = anyLate || late[i];
        }
    }
    // The axis: from the page's request (or the earliest request before it) to the last end.
    double first = 0, last = 1;
    double lateFirst = 0, lateLast = 0;
    bool lateSeen = false;
    for (std::size_t i = 0; i < page.bars.size(); ++i) {
        const TimingRow& row = page.bars[i].row;
        if (late[i]) {
            lateFirst = lateSeen ? std::min<double>(lateFirst, row.startMs) : row.startMs;
            lateLast = std::max(lateLast, RowEndMs(row));
            lateSeen = true;
            continue;
        }
        first = std::min<double>(first, row.startMs);
        last = std::max(last, RowEndMs(row));
    }
    const Axis axis = ChooseAxis(first, last, barWidth, metrics, true);
    geo.axisStartMs = axis.startMs;
    geo.axisSpanMs = axis.spanMs;
    geo.tickMs = axis.tickMs;
    geo.barLeft = barLeft;
    geo.barWidth = barWidth;
    geo.ticks = Ticks(geo.scale, barLeft, barWidth, axis, metrics);
    const Axis lateAxis =
        anyLate ? ChooseAxis(lateFirst, lateLast, barWidth, metrics, false) : Axis();
    geo.lateStartMs = lateAxis.startMs;
    geo.lateSpanMs = lateAxis.spanMs;
    geo.lateTickMs = lateAxis.tickMs;

    auto place = [&](std::size_t i, const Axis& on) {
        const TimingRow& row = page.bars[i].row;
        const double scale = barWidth / on.spanMs;
        auto x = [&](double ms) { return barLeft + (ms - on.startMs) * scale; };
        WaterfallGeometry::Bar bar;
        bar.index = i;
        bar.late = late[i];
        bar.row = QRectF(kMargin, y, inner, kRowHeight);
        bar.label = QRectF(kMargin, y, labelWidth, kRowHeight);
        // A record not complete has no durations: no bar, only its start is marked.
        if (row.state == kNavigationComplete) {
            const double top = y + (kRowHeight - kBarHeight) / 2;
            const double start = row.startMs;
            const double received = start + row.transferMs;
            const double done = RowEndMs(row);
            bar.request = QRectF(x(start), top, x(received) - x(start), kBarHeight);
            bar.document = QRectF(x(received), top, x(done) - x(received), kBarHeight);
        }
        layout.bars.push_back(bar);
        y += kRowHeight;
    };
    for (std::size_t i = 0; i < page.bars.size(); ++i) {
        if (!late[i]) place(i, axis);
    }
    if (anyLate) {
        y += kLateGap;
        geo.lateScale = QRectF(kMargin, y, inner, kScaleHeight);
        geo.lateTicks = Ticks(geo.lateScale, barLeft, barWidth, lateAxis, metrics);
        y += kScaleHeight;
        for (std::size_t i = 0; i < page.bars.size(); ++i) {
            if (late[i]) place(i, lateAxis);
        }
    }
    layout.height = y;
    return layout;
}

double WaterfallView::LayOutPages(int width, WaterfallGeometry* heading) const {
    const std::vector<WaterfallPage>& pages = Pages();
    // The pages' own layouts hold while the width and the font do; only a page built again is
    // laid out again.
    if (layoutWidth_ != width || layoutFont_ != canvas_->font()) {
        for (PageLayout& layout : layouts_) layout.valid = false;
        layoutWidth_ = width;
        layoutFont_ = canvas_->font();
    }
    const double inner = std::max(0.0, width - 2 * kMargin);
    double y = kMargin;
    if (heading) heading->legend = QRectF(kMargin, y, inner, kLegendHeight);
    y += kLegendHeight + 4;
    const bool unknown = std::any_of(pages.begin(), pages.end(),
                                     [](const WaterfallPage& p) { return !p.startsKnown; });
    if (unknown) {
        // Wrapped over as many lines as the width needs: it is read whole.
        const QRect wrapped = canvas_->fontMetrics().boundingRect(
            QRect(0, 0, std::max(1, static_cast<int>(inner)), 100000), Qt::TextWordWrap,
            NoteText());
        const double height = std::max<double>(kNoteHeight, wrapped.height() + 2);
        if (heading) heading->note = QRectF(kMargin, y, inner, height);
        y += height + 4;
    }
    const QFontMetrics metrics = canvas_->fontMetrics();
    for (std::size_t p = 0; p < pages.size(); ++p) {
        PageLayout& layout = layouts_[p];
        if (!layout.valid) layout = LayOutPage(pages[p], width, metrics);
    }
    return y;
}

bool WaterfallView::KeptFor(int width) const {
    Rebuild();
    return kept_ && kept_->rebuilt == rebuilt_ && kept_->width == width &&
           kept_->font == canvas_->font();
}

const WaterfallGeometry& WaterfallView::Geometry(int width) const {
    if (KeptFor(width)) return kept_->geometry;
    // Assigned, not emplaced: clang decides whether Kept can be made without arguments while the
    // view's class is still being read (its members' defaults unknown), and keeps that answer.
    kept_ = Kept{};
    Kept& kept = *kept_;
    WaterfallGeometry& g = kept.geometry;
    double y = LayOutPages(width, &g);
    kept.rebuilt = rebuilt_;
    kept.width = width;
    kept.font = canvas_->font();
    const std::vector<WaterfallPage>& pages = Pages();
    g.pages.reserve(pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const PageLayout& layout = layouts_[p];
        WaterfallGeometry::Page geo = layout.page;
        geo.heading = Moved(geo.heading, y);
        geo.scale = Moved(geo.scale, y);
        geo.lateScale = Moved(geo.lateScale, y);
        for (WaterfallGeometry::Tick& tick : geo.ticks) tick.label = Moved(tick.label, y);
        for (WaterfallGeometry::Tick& tick : geo.lateTicks) tick.label = Moved(tick.label, y);
        g.pages.push_back(std::move(geo));
        for (WaterfallGeometry::Bar bar : layout.bars) {
            bar.page = p;
            bar.row = Moved(bar.row, y);
            bar.label = Moved(bar.label, y);
            bar.request = Moved(bar.request, y);
            bar.document = Moved(bar.document, y);
            g.bars.push_back(bar);
        }
        y += layout.height + kPageGap;
    }
    g.height = static_cast<int>(std::ceil(y + kMargin));
    return g;
}

int WaterfallView::Height(int width) const {
    if (KeptFor(width)) return kept_->geometry.height;
    double y = LayOutPages(width, nullptr);
    for (const PageLayout& layout : layouts_) y += layout.height + kPageGap;
    return static_cast<int>(std::ceil(y + kMargin));
}

const WaterfallGeometry& WaterfallView::CurrentGeometry() const {
    return Geometry(canvas_->width());
}

void WaterfallView::Paint(QPainter& painter, const WaterfallGeometry& g, const QRectF& clip) const {
    const std::vector<WaterfallPage>& pages = Pages();
    painter.fillRect(clip, Qt::white);
    const QFontMetrics metrics = painter.fontMetrics();
    const QColor text = palette().color(QPalette::Text);

    // The legend: what the two shades are.
    {
        double x = g.legend.left();
        for (const auto& [color, words] : {std::pair{RequestColor(), "要求から受信まで"},
                                           std::pair{DocumentColor(), "受信から展開完了まで"},
                                           std::pair{FailedRequestColor(), "失敗・ｴﾗｰ応答"}}) {
            const QRectF swatch(x, g.legend.center().y() - kBarHeight / 2, 18, kBarHeight);
            painter.fillRect(swatch, color);
            x += 24;
            const QString label = QLit(words);
            painter.setPen(text);
            painter.drawText(
                QRectF(x, g.legend.top(), metrics.horizontalAdvance(label) + 4, g.legend.height()),
                Qt::AlignLeft | Qt::AlignVCenter, label);
            x += metrics.horizontalAdvance(label) + 20;
        }
    }
    if (!g.note.isEmpty()) {
        painter.setPen(NoteColor());
        painter.drawText(g.note, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, NoteText());
    }

    const int hovered = static_cast<const WaterfallCanvas*>(canvas_)->hovered;
    // The lower edge of each page's rows, in one pass; only the pages that the clip touches are
    // drawn (a saved table of thousands of pages is repainted at each rest of the pointer).
    std::vector<double> rowsBottoms(g.pages.size()), lateBottoms(g.pages.size());
    for (std::size_t p = 0; p < g.pages.size(); ++p) {
        rowsBottoms[p] = g.pages[p].scale.bottom();
        lateBottoms[p] = g.pages[p].lateScale.bottom();
    }
    for (const WaterfallGeometry::Bar& bar : g.bars) {
        double& bottom = bar.late ? lateBottoms[bar.page] : rowsBottoms[bar.page];
        bottom = std::max(bottom, bar.row.bottom());
    }
    for (std::size_t p = 0; p < g.pages.size(); ++p) {
        const WaterfallGeometry::Page& geo = g.pages[p];
        const WaterfallPage& page = pages[p];
        const double rowsBottom = rowsBottoms[p];
        if (!QRectF(geo.heading.topLeft(),
                    QPointF(geo.heading.right(), std::max(rowsBottom, lateBottoms[p])))
                 .intersects(clip)) {
            continue;
        }
        // The heading: the page's URL, its waiting maximum, and a note when its starts are not
        // known.
        painter.fillRect(geo.heading, HeadingColor());
        QString right;
        if (page.maxWaiting)
            right = ToQString(trace_lines::MaxWaitingRow(*page.maxWaiting)).trimmed();
        if (!page.startsKnown) right = QLit("開始時刻なし  ") + right;
        const QRectF headingText = geo.heading.adjusted(4, 0, -4, 0);
        const int rightWidth = metrics.horizontalAdvance(right);
        painter.setPen(text);
        painter.drawText(headingText, Qt::AlignRight | Qt::AlignVCenter, right);
        const WaterfallPage::Bar& first = page.bars.front();
        QFont bold = painter.font();
        bold.setBold(true);
        painter.save();
        painter.setFont(bold);
        painter.drawText(
            headingText.adjusted(0, 0, -rightWidth - 12, 0), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(bold).elidedText(UrlLabel(first.row.url), Qt::ElideMiddle,
                                          static_cast<int>(headingText.width()) - rightWidth - 12));
        painter.restore();

        // The scales: a tick and its time every step, the unit at the left, clear of the first
        // time, which stands centred on the axis's start; the band of late rows says what it is.
        DrawScale(painter, geo.scale, geo.barLeft, geo.ticks, rowsBottom, QLit("秒"));
        if (!geo.lateScale.isEmpty()) {
            painter.setPen(QPen(GridColor(), 1, Qt::DashLine));
            painter.drawLine(QPointF(geo.scale.left(), geo.lateScale.top() - kLateGap / 2),
                             QPointF(geo.scale.right(), geo.lateScale.top() - kLateGap / 2));
            DrawScale(painter, geo.lateScale, geo.barLeft, geo.lateTicks, lateBottoms[p],
                      QLit("後から完了  秒"));
        }
    }

    for (std::size_t i = 0; i < g.bars.size(); ++i) {
        const WaterfallGeometry::Bar& bar = g.bars[i];
        if (!bar.row.intersects(clip)) continue;
        const WaterfallPage::Bar& shown = pages[bar.page].bars[bar.index];
        if (IsSelected(shown)) {
            // Not the selection's blue, which would hide the bar's light part.
            painter.fillRect(bar.row, SelectedColor());
            painter.setPen(SelectedColor().darker(140));
            painter.drawRect(bar.row.adjusted(0, 0, -1, -1));
        } else if (static_cast<int>(i) == hovered) {
            painter.fillRect(bar.row, QColor(255, 243, 196));
        } else if (bar.index % 2 == 1) {
            painter.fillRect(bar.row, QColor(248, 249, 250));
        }
        painter.setPen(text);
        painter.drawText(bar.label.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(RowLabel(shown.row), Qt::ElideRight,
                                            static_cast<int>(bar.label.width()) - 4));
        const WaterfallGeometry::Page& geo = g.pages[bar.page];
        if (bar.request.isNull() && bar.document.isNull()) {
            // Not complete: a hollow mark where its request began.
            const double start = bar.late ? geo.lateStartMs : geo.axisStartMs;
            const double span = bar.late ? geo.lateSpanMs : geo.axisSpanMs;
            const double x = geo.barLeft + (shown.row.startMs - start) * geo.barWidth / span;
            painter.setPen(QPen(QColor(120, 120, 120), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QPointF(x, bar.row.center().y()), 3.5, 3.5);
            continue;
        }
        // At least a pixel, so that a very short part stays visible.
        auto visible = [](QRectF r) {
            if (r.width() < 1) r.setWidth(1);
            return r;
        };
        const bool failed = shown.row.failed;
        painter.fillRect(visible(bar.request), failed ? FailedRequestColor() : RequestColor());
        if (bar.document.width() > 0)
            painter.fillRect(visible(bar.document),
                             failed ? FailedDocumentColor() : DocumentColor());
    }
}

QString WaterfallView::LineAt(const QPoint& canvasPoint) const {
    const WaterfallGeometry& g = CurrentGeometry();
    for (const WaterfallGeometry::Bar& bar : g.bars) {
        if (bar.row.contains(canvasPoint)) return Pages()[bar.page].bars[bar.index].line;
    }
    return QString();
}

QString WaterfallView::ToolTipAt(const QPoint& canvasPoint) const {
    const WaterfallGeometry& g = CurrentGeometry();
    for (const WaterfallGeometry::Bar& bar : g.bars) {
        if (!bar.row.contains(canvasPoint)) continue;
        const WaterfallPage::Bar& shown = Pages()[bar.page].bars[bar.index];
        QString tip = ToolTipText(shown.line);
        // A server's status text can be as long as its headers: shortened as a line is, from no
        // more bytes than that many characters can take.
        if (!shown.row.status.empty()) {
            const std::string_view status =
                std::string_view(shown.row.status).substr(0, 2 * (kMaxToolTip + 1));
            tip += QLatin1Char('\n') +
                   ToolTipText(ToQString(trace_lines::Status(0, {}, {}, 0)) + ToQString(status));
        }
        return tip;
    }
    return QString();
}

void WaterfallView::SelectLineOf(const QPoint& canvasPoint) {
    const WaterfallGeometry& g = CurrentGeometry();
    for (const WaterfallGeometry::Bar& bar : g.bars) {
        if (!bar.row.contains(canvasPoint)) continue;
        const std::uint64_t entry = Pages()[bar.page].bars[bar.index].entry;
        const QTextBlock block = BlockOf(entry);
        if (!block.isValid()) return;
        // The whole line selected, and the table given the keyboard, so that the line stands
        // out (and can be copied) rather than only the caret moving to it.
        QTextCursor line(block);
        line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        table_->setTextCursor(line);
        table_->ensureCursorVisible();
        table_->setFocus(Qt::MouseFocusReason);
        selected_ = entry;
        canvas_->update();
        return;
    }
}

bool WaterfallView::IsSelected(const WaterfallPage::Bar& bar) const {
    if (selected_ == 0 || bar.entry != selected_) return false;
    const QTextCursor selection = table_->textCursor();
    const QTextBlock block = BlockOf(selected_);
    return block.isValid() && selection.hasSelection() &&
           selection.selectionStart() == block.position() &&
           selection.selectionEnd() == block.position() + block.length() - 1;
}

void WaterfallView::ScrollToPage(std::int64_t group) {
    // From the pages' own layouts: the whole geometry is assembled only to be drawn.
    const int width = canvas_->width();
    double y = LayOutPages(width, nullptr);
    const std::vector<WaterfallPage>& pages = Pages();
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const PageLayout& layout = layouts_[p];
        if (pages[p].group != group) {
            y += layout.height + kPageGap;
            continue;
        }
        double bottom = Moved(layout.page.scale, y).bottom();
        if (!layout.bars.empty()) bottom = Moved(layout.bars.back().row, y).bottom();
        // The page's end in view, and its heading too when the page fits.
        const int top = static_cast<int>(Moved(layout.page.heading, y).top());
        ensureVisible(0, static_cast<int>(bottom) + static_cast<int>(kPageGap), 0, 0);
        if (top < verticalScrollBar()->value()) verticalScrollBar()->setValue(top);
        return;
    }
}

QImage WaterfallView::Picture() const {
    const int width = std::max(1, canvas_->width());
    const WaterfallGeometry& g = Geometry(width);
    const int height = std::min(std::max(1, g.height), kMaxPictureHeight);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(canvas_->font());
    // Taller than a picture can be: the newest pages, at the bottom.
    const int skipped = std::max(0, g.height - height);
    painter.translate(0, -skipped);
    Paint(painter, g, QRectF(0, skipped, width, height));
    return image;
}

bool WaterfallView::SaveImage(const QString& path) const {
    // The URLs may carry arguments of the session: the picture is the owner's alone, as the logs.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return Picture().save(&file, "PNG") && file.flush();
}

void WaterfallView::SaveImageAs() {
    QString name = QStringLiteral("waterfall");
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* window = qobject_cast<MdiChild*>(w)) {
            // The file's name, or the window's own title (the caption may add a folder).
            if (const Document* document = window->GetActiveDocument()) {
                const std::string& path = document->GetPathName();
                name = QFileInfo(ToQString(ShownLine(path.empty() ? document->GetTitle() : path,
                                                     kShownTitleBytes)))
                           .completeBaseName();
            }
            break;
        }
    }
    QFileDialog dialog(this, QLit("画像として保存"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QLit("PNG 画像 (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(name + QStringLiteral(".png"));
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    if (!SaveImage(dialog.selectedFiles().front())) {
        ShowMessage(Sjis("画像を保存できませんでした."), PromptIcon::Warning);
    }
}

bool ShowWaterfallOfSavedTable(EditView& view) {
    MdiChild* frame = view.GetParentFrame();
    if (!frame || frame->SidePane()) return frame && frame->SidePane();
    auto* waterfall = new WaterfallView(&view);
    if (!waterfall->ReadBack()) {
        delete waterfall;
        return false;
    }
    // A table reads as the live timing results show it: a row per line, its URL unbroken.
    view.setLineWrapMode(QPlainTextEdit::NoWrap);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    frame->SetSidePane(waterfall);
    return true;
}
