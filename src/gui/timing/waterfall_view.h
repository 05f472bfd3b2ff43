#pragma once
// The waterfall of the timing results: beside the table, one bar per row of each page table
// (the whole page, each frame [0], [1], ..., the "---" records, late frames), from the request to
// its response in one shade and from the response to the laid-out document in another, on a time
// axis of the page that starts at its request; the URL is the row's label, each page has a time
// scale and its waiting maximum. Pages stack downwards, newest last.
//
// The bars are tied to the lines of the table: each row's values are kept as user data of the
// text block of its row line, so a line that the line limit (or the user) cuts takes its bar
// with it, and a bar never shows what the table no longer does. Rows come in values from the
// tracing (with the start times that the table does not print) or are read back from the text
// of a saved table (without them: every bar then starts at its page's start, and a note says so).
// Owned by the window's splitter; reads the table widget, which it must not outlive. UI thread
// only.

#include <QFont>
#include <QImage>
#include <QScrollArea>
#include <QTextCursor>
#include <QTimer>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/trace/trace_writing.h"
#include "gui/timing/timing_results_document.h"

class EditView;
class QFontMetrics;
class QPlainTextEdit;
class QTextBlock;
class QTextDocument;
class WaterfallCanvas;
struct WaterfallEntries;

// One page as drawn: its rows in the order of the table, its waiting maximum, whether its start
// times are known.
struct WaterfallPage {
    struct Bar {
        TimingRow row;
        // The start of the row's line of the table, as much as the tool tip shows when the pointer
        // rests on the bar.
        QString line;
        std::uint64_t entry = 0;  // the tie to that line
    };
    std::int64_t group = 0;  // pages are numbered in the order their tables came
    std::vector<Bar> bars;
    std::optional<std::int32_t> maxWaiting;
    bool startsKnown = true;
};

// Where everything of the waterfall lies for a width; the painter and the tests read it.
struct WaterfallGeometry {
    // A tick of a time scale: its line's x and its time's text where it is drawn.
    struct Tick {
        double x = 0;
        QRectF label;
        QString text;
    };
    struct Page {
        QRectF heading;  // the page's URL and waiting maximum
        QRectF scale;    // the time scale
        double axisStartMs = 0;
        double axisSpanMs = 1;
        double tickMs = 1;
        double barLeft = 0;  // x of axisStartMs
        double barWidth = 1;
        std::vector<Tick> ticks;
        // Rows that finished long after the page (a frame loaded again minutes later) are drawn
        // below the page's own rows on an axis of their own, so that they do not squeeze the
        // page's bars; the band's scale is empty when there are none.
        QRectF lateScale;
        double lateStartMs = 0;
        double lateSpanMs = 1;
        double lateTickMs = 1;
        std::vector<Tick> lateTicks;
    };
    struct Bar {
        std::size_t page = 0;
        std::size_t index = 0;  // in WaterfallPage::bars
        QRectF row;             // the whole row, label included
        QRectF label;
        QRectF request;     // request to response; empty for a record not complete
        QRectF document;    // response to the laid-out document
        bool late = false;  // on the page's band of late rows
    };
    QRectF legend;
    QRectF note;  // the note on start times not known; empty when every start is known
    std::vector<Page> pages;
    std::vector<Bar> bars;
    int height = 0;
};

class WaterfallView : public QScrollArea {
    Q_OBJECT
public:
    explicit WaterfallView(QPlainTextEdit* table, QWidget* parent = nullptr);
    ~WaterfallView() override;

    // The tables flushed with the lines that begin at line firstLine of the table widget: each
    // row is tied to its line. The view scrolls to the newest page.
    void AttachTables(int firstLine,
                      const std::vector<TimingResultsDocument::PendingTable>& tables);
    // Reads the rows back from the table widget's text (a saved table); true when it holds any.
    bool ReadBack();
    // The same rows as another view on a copy of the same text (a second window).
    void CopyFrom(const WaterfallView& other);

    // The pages as they stand now.
    const std::vector<WaterfallPage>& Pages() const;
    // Kept until the rows, the width or the font change (it is read at every repaint and move
    // of the pointer); the reference holds until the next call.
    const WaterfallGeometry& Geometry(int width) const;
    const WaterfallGeometry& CurrentGeometry() const;
    // The start of the row line under a point of the canvas (as the tool tip shows it), or empty.
    QString LineAt(const QPoint& canvasPoint) const;
    // What the pointer resting there shows: the row's line and, when known, its status.
    QString ToolTipAt(const QPoint& canvasPoint) const;
    // The whole picture at the width shown; at most kMaxPictureHeight high (then the newest
    // pages).
    QImage Picture() const;
    bool SaveImage(const QString& path) const;
    // "画像として保存(&I)...": the file dialog, then the PNG; a failure is reported.
    void SaveImageAs();
    QWidget* Canvas() const;

    static constexpr int kMaxPictureHeight = 32000;

private:
    friend class WaterfallCanvas;
    // The rows of a page changed (nullopt: rows tied by cursors may be gone).
    void Changed(std::optional<std::int64_t> group);
    // Builds the pages that changed again, alone.
    void Rebuild() const;
    void Paint(QPainter& painter, const WaterfallGeometry& geometry, const QRectF& clip) const;
    void ScrollToPage(std::int64_t group);
    void SelectLineOf(const QPoint& canvasPoint);
    // The entry of the bar last clicked, drawn as selected while its line is the table's
    // selection.
    bool IsSelected(const WaterfallPage::Bar& bar) const;
    // Ties the entry to the block: by the block's user data, or by cursors when another part of
    // the program keeps data on the block.
    bool Attach(const QTextBlock& block, WaterfallPage::Bar bar, std::int64_t group,
                bool startsKnown);
    bool AttachWaiting(const QTextBlock& block, std::int32_t maxWaiting, std::int64_t group);
    void Tie(const QTextBlock& block, std::uint64_t id, std::int64_t group);

    // A row on a line whose block holds the data of another part of the program (the whole text
    // of a shortened line) is tied by two cursors instead: around the line's text, which they
    // no longer span once the line is cut.
    struct CursorTie {
        std::uint64_t entry = 0;
        std::int64_t group = 0;
        QTextCursor start, end;
        int length = 0;
    };
    QTextBlock BlockOf(std::uint64_t entry) const;

    // One page laid out from its own top (y = 0), kept while its rows, the width and the font
    // stay; Geometry puts the pages below one another.
    struct PageLayout {
        bool valid = false;
        WaterfallGeometry::Page page;
        std::vector<WaterfallGeometry::Bar> bars;  // their page index is set by Geometry
        double height = 0;
    };
    PageLayout LayOutPage(const WaterfallPage& page, int width, const QFontMetrics& metrics) const;
    // Lays out the pages not laid out at the width and font; returns where the first page
    // begins, and sets the legend and the note of heading when given.
    double LayOutPages(int width, WaterfallGeometry* heading) const;
    // Whether the kept geometry is that of the pages now at the width.
    bool KeptFor(int width) const;
    // The canvas height at the width, without assembling the geometry (wanted after every
    // page, while the geometry is wanted only to draw).
    int Height(int width) const;

    QPlainTextEdit* table_;
    std::shared_ptr<WaterfallEntries> entries_;
    mutable std::vector<CursorTie> cursorTies_;
    WaterfallCanvas* canvas_;
    QTimer relayout_;
    mutable std::vector<WaterfallPage> pages_;    // by group
    mutable std::vector<PageLayout> layouts_;     // one for each of pages_
    mutable std::set<std::int64_t> dirtyGroups_;  // pages to build again
    mutable int layoutWidth_ = -1;
    mutable QFont layoutFont_;
    mutable bool dirty_ = true;
    mutable std::uint64_t rebuilt_ = 0;  // how often the pages were built
    struct Kept {
        std::uint64_t rebuilt = 0;
        int width = 0;
        QFont font;
        WaterfallGeometry geometry;
    };
    mutable std::optional<Kept> kept_;
    std::uint64_t selected_ = 0;
};

// A log window that shows a saved timing table gets its waterfall beside it; a text that holds no
// table gets none. True when the window has one now.
bool ShowWaterfallOfSavedTable(EditView& view);
