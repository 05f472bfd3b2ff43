/*
 * Paints a file's text line by line, decoding and laying out a line when it is needed instead of
 * holding the whole text as a document. The vertical scroll bar counts lines, and painting, hit
 * testing and scrolling measure downwards from its value with the same layout, so they agree on
 * where a row lies. A selection is an anchor and a caret, each a line and a column in the shown
 * text. A find expression set first drives the painted marks, a count that its caller runs in
 * slices, and the search, which wraps around the text. Printing lays the lines out again for the
 * printer.
 */
#include "gui/framework/file_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "core/platform/file_text.h"
#include "gui/framework/qt_text.h"
#include "gui/framework/shown_lines.h"

namespace {

QColor MatchColor() { return QColor(255, 226, 64); }
QColor CurrentColor() { return QColor(255, 140, 0); }
// Room left of the text, as an edit view leaves it.
constexpr qreal kMargin = 4;
// How wide an unwrapped line may be laid out (far wider than any shown line).
constexpr qreal kUnwrappedWidth = 4.0e6;
// The count works on chunks of this many lines and keeps the number of matches of each, so that
// the place of the current match among all is found again at once.
constexpr std::int64_t kChunkLines = 1024;
// A plain pattern is looked for in runs of lines of about this many characters at once.
constexpr qsizetype kRunChars = 256 * 1024;

// Without a foreground the range leaves the text its own colour; an invalid QColor, the default,
// means just that.
QTextLayout::FormatRange Range(int start, int length, const QColor& background,
                               const QColor& foreground = QColor()) {
    QTextLayout::FormatRange range;
    range.start = start;
    range.length = length;
    range.format.setBackground(background);
    if (foreground.isValid()) range.format.setForeground(foreground);
    return range;
}

}  // namespace

// Swaps control characters for their visible symbols, one for one, so the length stays the same
// and a column in the painted text is the same column in ShownText. For example 0x1b becomes
// U+241B. Tabs are left for the layout's tab stops. A replacement of more than one unit would
// shift the match ranges, the selection and the hit test.
QString PaintedLine(QString text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t') {
            // The symbols for 0x00 to 0x1f lie in the same order from U+2400; that of 0x7f is out
            // of this row and is set on its own below.
            c = QChar(static_cast<char16_t>(0x2400 + u));
        } else if (u == 0x7f) {
            c = QChar(u'\u2421');
        }
    }
    return text;
}

// The text must not be null: UpdateScrollBars already reads its lines here. The shared pointer
// keeps the text alive as long as the view.
FileView::FileView(std::shared_ptr<const FileText> text, QWidget* parent)
    : QAbstractScrollArea(parent), text_(std::move(text)) {
    setObjectName(QStringLiteral("fileView"));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(1);
    UpdateScrollBars();
}

FileView::~FileView() = default;

std::int64_t FileView::LineCount() const { return text_->LineCount(); }

// Columns in positions and matches are indexes into this string, in UTF-16 units. They are not
// byte offsets in the file, and in a shortened line they do not count what was left out.
QString FileView::ShownText(std::int64_t line) const {
    return ToQString(ShownLine(text_->Line(line)));
}

void FileView::SetWrapped(bool wrapped) {
    if (wrapped_ == wrapped) return;
    wrapped_ = wrapped;
    UpdateScrollBars();
    viewport()->update();
}

// Builds the layout afresh at each call, so there is nothing to invalidate when the font, the
// width or the wrapping changes. Painting, measuring and PositionAt must all go through it with
// the same width, or a click would land on another row than the one painted.
std::unique_ptr<QTextLayout> FileView::Layout(std::int64_t line, QPaintDevice* device,
                                              qreal width) const {
    auto layout = std::make_unique<QTextLayout>(PaintedLine(ShownText(line)), font(), device);
    QTextOption option;
    option.setWrapMode(wrapped_ ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTabStopDistance(QFontMetricsF(font(), device).horizontalAdvance(QLatin1Char(' ')) *
                              8);
    layout->setTextOption(option);
    // Keeps the shaped text after endLayout, since callers go on to ask the layout for its rows,
    // bounds and cursor places.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        // Wrapped, each row gets the given width, at least 1; unwrapped, the one width is so large
        // that the line stays in a single row, which the callers read as lineAt(0).
        row.setLineWidth(wrapped_ ? std::max<qreal>(width, 1) : kUnwrappedWidth);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout->endLayout();
    return layout;
}

qreal FileView::TextWidth() const { return std::max<qreal>(1, viewport()->width() - 2 * kMargin); }

// The larger of the laid-out height and the font's line spacing. paintEvent and PositionAt work
// out the same value themselves, so a change here has to be made there too.
qreal FileView::LineHeight(std::int64_t line) const {
    // As painted: a line of kanji in a fallback font can be taller than the font's own lines.
    const auto layout = Layout(line, viewport(), TextWidth());
    return std::max<qreal>(layout->boundingRect().height(), QFontMetricsF(font()).lineSpacing());
}

// Finds the topmost line from which the text's end still shows whole, by adding heights from the
// last line up. With 10 lines of 30 pixels in a viewport of 100, the sums 30, 60 and 90 fit and
// 120 does not, so the answer is 7. Only about a viewport of lines is laid out, however long the
// file.
std::int64_t FileView::LastTopLine() const {
    const std::int64_t count = LineCount();
    if (count == 0) return 0;
    const qreal height = viewport()->height();
    qreal used = 0;
    std::int64_t top = count;
    while (top > 0) {
        used += LineHeight(top - 1);
        if (used > height) break;
        --top;
    }
    // If even the last line is taller than the viewport, the loop stops with top still at count,
    // which is no line; the last line is then the answer.
    return std::min(top, count - 1);
}

// Has to run again whenever the font, the viewport's size, the wrapping or the widest line
// changes, as both ranges depend on them. The vertical range is in lines, the horizontal one in
// pixels.
void FileView::UpdateScrollBars() {
    QScrollBar* vertical = verticalScrollBar();
    const std::int64_t last = LastTopLine();
    vertical->setRange(0, static_cast<int>(std::min<std::int64_t>(last, INT_MAX)));
    const auto rows = static_cast<int>(viewport()->height() / QFontMetricsF(font()).lineSpacing());
    // A page is one row less than fits, so that a line stays in sight as a reference: 600 pixels
    // at a spacing of 20 give 30 rows and a step of 29. A very low viewport still moves by 1.
    vertical->setPageStep(std::max(1, rows - 1));
    QScrollBar* horizontal = horizontalScrollBar();
    if (wrapped_) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        horizontal->setRange(0, 0);
        return;
    }
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Until a line is painted its width is guessed from its bytes (a full-width character takes
    // two, and about two columns).
    const std::size_t shownBytes = std::min(text_->LongestLine(), kShownLineBytes + 40);
    const qreal guess = static_cast<qreal>(shownBytes) * QFontMetricsF(font()).averageCharWidth();
    // The widest line painted so far wins once it passes the guess. With a widest line of 1400
    // pixels and a viewport of 800, the range is 0 to 1400 + 8 - 800 = 608.
    const qreal widest = std::max(widest_, guess) + 2 * kMargin;
    horizontal->setRange(0, std::max(0, static_cast<int>(std::ceil(widest)) - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(QFontMetrics(font()).averageCharWidth() * 4);
}

std::int64_t FileView::TopLine() const { return verticalScrollBar()->value(); }

// Starts at the scroll bar's line and goes down until the viewport is full, so the last line
// painted may be cut off. Only the lines in sight are decoded and searched for matches; the marks
// therefore need no stored list and follow the expression at once.
void FileView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().brush(QPalette::Base));
    const std::int64_t count = LineCount();
    const qreal height = viewport()->height();
    const qreal x = kMargin - horizontalScrollBar()->value();
    const Position selStart = SelectionStart();
    const Position selEnd = SelectionEnd();
    // After GoToMatch the selection covers exactly the current match. It is then painted in the
    // match's colour, as the palette's selection colour would hide it.
    const bool selectionIsCurrent =
        current_ && HasSelection() && selStart == Position{current_->line, current_->start} &&
        selEnd == Position{current_->line, current_->start + current_->length};
    const bool highlighting = expression_.isValid() && !expression_.pattern().isEmpty();
    const bool active = hasFocus() || isActiveWindow();
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    qreal y = 0;
    painter.setPen(palette().color(QPalette::Text));
    for (std::int64_t line = TopLine(); line < count && y < height; ++line) {
        const auto layout = Layout(line, viewport(), TextWidth());
        // The order of the ranges matters, because later ones paint over earlier ones: all matches
        // first, then the current match, then the selection.
        QList<QTextLayout::FormatRange> ranges;
        const int length = static_cast<int>(layout->text().size());
        if (highlighting) {
            for (const FindMatch& m : FindInLine(ShownText(line), expression_))
                ranges.append(Range(m.first, m.second, MatchColor()));
        }
        if (current_ && current_->line == line)
            ranges.append(Range(current_->start, current_->length, CurrentColor()));
        if (HasSelection() && selStart.line <= line && line <= selEnd.line) {
            const int from = line == selStart.line ? selStart.column : 0;
            // A line's end inside the selection shows as a character's room.
            const int to = line == selEnd.line ? selEnd.column : length + 1;
            // An empty line within the selection runs from 0 to 1 and so still shows as selected.
            // A selection that ends at column 0 of a line adds nothing there.
            if (to > from) {
                if (selectionIsCurrent) {
                    ranges.append(Range(from, to - from, CurrentColor(), Qt::black));
                } else {
                    ranges.append(Range(from, to - from,
                                        palette().color(group, QPalette::Highlight),
                                        palette().color(group, QPalette::HighlightedText)));
                }
            }
        }
        layout->draw(&painter, QPointF(x, y), ranges);
        const QRectF bounds = layout->boundingRect();
        if (!wrapped_ && layout->lineCount() > 0 &&
            layout->lineAt(0).naturalTextWidth() > widest_) {
            // The width is known only now that the line is laid out. The scroll bars are updated
            // from the event loop, not here, because a new range can show the horizontal bar and
            // resize the viewport in the middle of a paint. The width only grows, so lines seen
            // before do not queue this again.
            widest_ = layout->lineAt(0).naturalTextWidth();
            QMetaObject::invokeMethod(
                this, [this] { UpdateScrollBars(); }, Qt::QueuedConnection);
        }
        y += std::max<qreal>(bounds.height(), QFontMetricsF(font()).lineSpacing());
    }
}

// Both the number of lines that fit and, when wrapped, the height of each line depend on the
// viewport's size, so the last top line has to be found again.
void FileView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void FileView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The width was measured in the old font. At 0 the guess from the bytes applies again
        // until lines are painted.
        widest_ = 0;
        UpdateScrollBars();
    }
}

// Repaints everything instead of shifting the pixels, since the vertical distance is in lines,
// whose heights differ.
void FileView::scrollContentsBy(int, int) { viewport()->update(); }

// Maps a viewport point to a line and column by walking down from the top line with the heights
// used in painting. A point above the viewport gives the start of the top line, one below the text
// a place in the last line's last row, and an empty text the default position.
FileView::Position FileView::PositionAt(const QPoint& point) const {
    const std::int64_t count = LineCount();
    if (count == 0) return {};
    if (point.y() < 0) return {TopLine(), 0};
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    qreal y = 0;
    for (std::int64_t line = TopLine(); line < count; ++line) {
        const auto layout = Layout(line, viewport(), TextWidth());
        const qreal h =
            std::max<qreal>(layout->boundingRect().height(), QFontMetricsF(font()).lineSpacing());
        if (point.y() < y + h || line == count - 1) {
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine row = layout->lineAt(i);
                // Rows are measured from the top of their own line, so y is added. The last row
                // also takes what lies below it, such as the rest of a line that is lower than the
                // font's line spacing.
                if (point.y() < y + row.y() + row.height() || i == layout->lineCount() - 1)
                    return {line, row.xToCursor(x)};
            }
            return {line, 0};
        }
        y += h;
        // The point is below the viewport: the walk ends here with the next line, so a drag far
        // down does not lay out the rest of the file. That line exists, because the last line has
        // been handled above.
        if (y > viewport()->height()) return {line + 1, 0};
    }
    return {count - 1, 0};
}

// Scrolls as little as needed downwards or upwards: a line above the top becomes the top line, a
// line below the last whole one comes to the bottom, and a line already whole stays where it is.
// Unwrapped, the column is then brought into sight too.
void FileView::EnsureVisible(Position position) {
    const std::int64_t line = std::clamp<std::int64_t>(position.line, 0, LineCount() - 1);
    QScrollBar* vertical = verticalScrollBar();
    if (line < TopLine()) {
        vertical->setValue(static_cast<int>(line));
    } else {
        // Below the last line that shows whole: that line at the bottom.
        qreal used = 0;
        // Starting one before the top line means that a top line taller than the viewport does not
        // count as whole.
        std::int64_t lastWhole = TopLine() - 1;
        for (std::int64_t l = TopLine(); l < LineCount(); ++l) {
            used += LineHeight(l);
            if (used > viewport()->height()) break;
            lastWhole = l;
        }
        if (line > lastWhole) {
            std::int64_t top = line;
            qreal room = viewport()->height() - LineHeight(line);
            while (top > 0 && room >= LineHeight(top - 1)) room -= LineHeight(--top);
            vertical->setValue(static_cast<int>(top));
        }
    }
    if (!wrapped_) {
        const auto layout = Layout(line, viewport(), TextWidth());
        if (layout->lineCount() > 0) {
            // The distance from the left edge of the whole content, margin included, so that it
            // compares directly with the scroll bar's value.
            const qreal at = layout->lineAt(0).cursorToX(position.column) + kMargin;
            QScrollBar* horizontal = horizontalScrollBar();
            const int width = viewport()->width();
            if (at < horizontal->value() + kMargin) {
                // Leaves some text in sight on both sides instead of putting the column at the
                // very edge: a quarter of the width in when coming from the right, three quarters
                // when coming from the left. With a width of 800 and the column at 2000, the value
                // becomes 1400 and the column shows at 600. The scroll bar limits the value to its
                // range.
                horizontal->setValue(static_cast<int>(at - width / 4.0));
            } else if (at > horizontal->value() + width - kMargin) {
                horizontal->setValue(static_cast<int>(at - width * 3 / 4.0));
            }
        }
    }
    viewport()->update();
}

// The other ways of selecting go through here, so that the repaint and the signal go with each
// change. The signal is also sent when the positions are the same as before.
void FileView::Select(Position anchor, Position caret) {
    anchor_ = anchor;
    caret_ = caret;
    viewport()->update();
    emit SelectionChanged();
}

// Keeping the anchor extends the selection to the new place, as for a drag or a click with Shift;
// otherwise both ends meet and nothing is selected.
void FileView::SetCaret(Position position, bool keepAnchor) {
    Select(keepAnchor ? anchor_ : position, position);
}

void FileView::SelectAll() {
    const std::int64_t last = LineCount() - 1;
    Select({0, 0}, {last, static_cast<int>(ShownText(last).size())});
}

QString FileView::SelectedText() const {
    if (!HasSelection()) return QString();
    const Position start = SelectionStart();
    const Position end = SelectionEnd();
    QString text;
    for (std::int64_t line = start.line; line <= end.line; ++line) {
        const QString shown = ShownText(line);
        const int from = line == start.line ? std::min<int>(start.column, shown.size()) : 0;
        const int to = line == end.line ? std::min<int>(end.column, shown.size())
                                        : static_cast<int>(shown.size());
        text += QStringView(shown).mid(from, std::max(0, to - from));
        if (line != end.line) text += QLatin1Char('\n');
    }
    return text;
}

void FileView::Copy() const {
    // Without a selection the clipboard keeps what it holds.
    if (HasSelection()) QApplication::clipboard()->setText(SelectedText());
}

// The states of the actions are set once, here, so the menu is to be made anew each time it is
// shown. The view is its parent and deletes it at the latest with itself.
QMenu* FileView::MakeContextMenu() {
    auto* menu = new QMenu(this);
    // Qt's own words, as a read-only edit view's menu has them.
    QAction* copy = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"),
                                    this, [this] { Copy(); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(HasSelection());
    menu->addSeparator();
    QAction* all = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"),
                                   this, [this] { SelectAll(); });
    all->setShortcut(QKeySequence::SelectAll);
    // A text of one empty line has nothing to select.
    all->setEnabled(LineCount() > 1 || !text_->Line(0).empty());
    return menu;
}

void FileView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = MakeContextMenu();
    // popup returns at once, while the menu is still open, so the menu has to delete itself when
    // it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// The keys scroll and leave the caret and the selection alone. Home and End go to the ends of the
// whole text, not of a line.
void FileView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        Copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    switch (event->key()) {
        case Qt::Key_Up:
            vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return;
        case Qt::Key_Down:
            vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return;
        case Qt::Key_PageUp:
            vertical->triggerAction(QAbstractSlider::SliderPageStepSub);
            return;
        case Qt::Key_PageDown:
            vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
            return;
        case Qt::Key_Home:
            vertical->setValue(vertical->minimum());
            horizontal->setValue(0);
            return;
        case Qt::Key_End:
            vertical->setValue(vertical->maximum());
            return;
        case Qt::Key_Left:
            horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return;
        case Qt::Key_Right:
            horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return;
        default:
            QAbstractScrollArea::keyPressEvent(event);
    }
}

void FileView::mousePressEvent(QMouseEvent* event) {
    // Other buttons leave the selection as it is, so that the context menu's Copy still finds it.
    if (event->button() != Qt::LeftButton) return;
    selecting_ = true;
    SetCaret(PositionAt(event->position().toPoint()),
             (event->modifiers() & Qt::ShiftModifier) != 0);
}

void FileView::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) {
        // The button may have been released without this view being told; the drag then ends here
        // instead of selecting on with no button down.
        selecting_ = false;
        return;
    }
    const QPoint at = event->position().toPoint();
    // Past the top or the bottom, the text comes along a line at a time; past a side, unwrapped,
    // a few characters at a time.
    if (at.y() < 0) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (at.y() >= viewport()->height()) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    if (at.x() < 0) {
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (at.x() >= viewport()->width()) {
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    // Comes after the scrolling, so that the position is looked up from the new top line and the
    // selection takes in the line that has just come into sight.
    SetCaret(PositionAt(at), true);
}

void FileView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) selecting_ = false;
}

void FileView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The whole line, the unit a log is read in.
    const Position at = PositionAt(event->position().toPoint());
    Select({at.line, 0}, {at.line, static_cast<int>(ShownText(at.line).size())});
}

// --- Finding -------------------------------------------------------------------------------------

void FileView::SetFindExpression(const QRegularExpression& expression, bool literal) {
    // Setting the same expression again must not throw away a count that is under way or done.
    if (expression == expression_ && literal == literal_) return;
    expression_ = expression;
    literal_ = literal;
    // A decoded ASCII character always comes from the same byte of the line (a CP932 character of
    // two bytes decodes to no ASCII character, nor folds to one), so a line whose bytes lack a
    // plain ASCII pattern shows no match of it, unless it is shortened (its mark is not in its
    // bytes).
    asciiPattern_.clear();
    if (literal && expression.isValid()) {
        const QString plain = [&] {
            // The pattern as typed: the expression of a plain text is the text escaped.
            QString unescaped;
            const QString pattern = expression.pattern();
            for (qsizetype i = 0; i < pattern.size(); ++i) {
                // Drops each escaping backslash and keeps the character after it: "a\.b" becomes
                // "a.b".
                if (pattern[i] == QLatin1Char('\\') && i + 1 < pattern.size()) ++i;
                unescaped += pattern[i];
            }
            return unescaped;
        }();
        const bool ascii = !plain.isEmpty() && std::all_of(plain.begin(), plain.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0x7f;
        });
        // Escaping the result again must give the pattern back, or it was not a plain text after
        // all. A pattern "\d" would come out as "d", which escapes to "d" and not to "\d", so the
        // byte test stays off for it.
        if (ascii && QRegularExpression::escape(plain) == expression.pattern()) {
            asciiCaseSensitive_ =
                !(expression.patternOptions() & QRegularExpression::CaseInsensitiveOption);
            // Lowered here once, so that MayMatch has to lower only the bytes of the file.
            asciiPattern_ = (asciiCaseSensitive_ ? plain : plain.toLower()).toStdString();
        }
    }
    chunkCounts_.clear();
    // The old numbers belong to the old expression. At -1 no count is under way, and CountSome has
    // nothing to do until StartCount is called.
    countAt_ = -1;
    counted_ = 0;
    viewport()->update();
}

// Takes away only the mark of the current match; the selection stays.
void FileView::DropCurrentMatch() {
    if (!current_) return;
    current_.reset();
    viewport()->update();
}

// The second position is just past the match. Both are on one line, since matches are looked for
// within a line.
std::optional<std::pair<FileView::Position, FileView::Position>> FileView::CurrentMatch() const {
    if (!current_) return std::nullopt;
    return std::pair{Position{current_->line, current_->start},
                     Position{current_->line, current_->start + current_->length}};
}

// A quick test on the raw bytes of the lines first to last, both included, before they are
// decoded. False means that no match can be there; true only that one may be, since the second
// byte of a CP932 character can equal an ASCII one (0x5C, for instance). It knows nothing of
// shortened lines, so callers have to check for these first.
bool FileView::MayMatch(std::int64_t first, std::int64_t last) const {
    if (asciiPattern_.empty()) return true;
    const std::string_view head = text_->Line(first);
    const std::string_view tail = text_->Line(last);
    // One view over all the lines and the line breaks between them. This relies on the lines lying
    // in one buffer in order, so first must not be after last.
    const std::string_view bytes(head.data(),
                                 static_cast<std::size_t>(tail.data() + tail.size() - head.data()));
    if (asciiCaseSensitive_) return bytes.find(asciiPattern_) != std::string_view::npos;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto found =
        std::search(bytes.begin(), bytes.end(), asciiPattern_.begin(), asciiPattern_.end(),
                    [&](char a, char b) { return lower(a) == b; });
    return found != bytes.end();
}

qint64 FileView::CountInLines(std::int64_t first, std::int64_t last) const {
    qint64 count = 0;
    // A regular expression has to see each line alone: joined lines would let it match across a
    // line break or change what its anchors mean.
    if (!literal_) {
        for (std::int64_t line = first; line <= last; ++line)
            count += static_cast<qint64>(FindInLine(ShownText(line), expression_).size());
        return count;
    }
    // A plain pattern without a line break finds in lines joined by '\n' what it finds in each;
    // runs whose bytes cannot hold it are not decoded.
    for (std::int64_t line = first; line <= last;) {
        const std::int64_t runFirst = line;
        qsizetype bytes = 0;
        bool shortened = false;
        // Moves line to one past the run, so the loop outside needs no step of its own and a
        // skipped run simply goes on with the next. A long line counts only about as much as is
        // shown of it, plus one for the line break.
        for (; line <= last && bytes < kRunChars; ++line) {
            const std::size_t size = text_->Line(line).size();
            shortened |= size > kShownLineBytes;
            bytes += static_cast<qsizetype>(std::min(size, kShownLineBytes + 64)) + 1;
        }
        if (!shortened && !MayMatch(runFirst, line - 1)) continue;
        QString run;
        for (std::int64_t l = runFirst; l < line; ++l) {
            run += ShownText(l);
            run += QLatin1Char('\n');
        }
        count += static_cast<qint64>(FindInLine(run, expression_).size());
    }
    return count;
}

// From here countAt_ is the next line to count, and the count is done when it reaches LineCount.
// An empty or invalid expression leaves it at -1.
void FileView::StartCount() {
    chunkCounts_.clear();
    counted_ = 0;
    countAt_ = expression_.isValid() && !expression_.pattern().isEmpty() ? 0 : -1;
}

// Counts on from where the last call stopped and returns true when nothing is left; the caller
// calls it again while it is false. The time is looked at only after a whole chunk, so each call
// gets on by at least one and may run over by as much. A negative sliceMs counts to the end.
bool FileView::CountSome(qint64 sliceMs) {
    if (countAt_ < 0) return true;
    QElapsedTimer clock;
    clock.start();
    const std::int64_t count = LineCount();
    while (countAt_ < count) {
        const std::int64_t end = std::min(count, countAt_ + kChunkLines);
        const qint64 found = CountInLines(countAt_, end - 1);
        chunkCounts_.push_back(found);
        counted_ += found;
        countAt_ = end;
        if (sliceMs >= 0 && clock.elapsed() >= sliceMs && countAt_ < count) return false;
    }
    return true;
}

qint64 FileView::CurrentMatchIndex() const {
    if (!current_ || countAt_ < LineCount()) return 0;
    const std::int64_t chunk = current_->line / kChunkLines;
    qint64 index = 0;
    for (std::int64_t c = 0; c < chunk; ++c) index += chunkCounts_[static_cast<std::size_t>(c)];
    if (current_->line > chunk * kChunkLines)
        index += CountInLines(chunk * kChunkLines, current_->line - 1);
    for (const FindMatch& m : FindInLine(ShownText(current_->line), expression_)) {
        ++index;
        if (m.first == current_->start) break;
    }
    return index;
}

// Returns the first line with a match among the given number of lines, going from the line from in
// the given direction and around the end of the text. It gives no column; Search finds the match
// within the line. The text must have at least one line.
std::optional<std::int64_t> FileView::LineWithMatch(std::int64_t from, std::int64_t lines,
                                                    bool forward) const {
    const std::int64_t count = LineCount();
    // The second step is for negative numbers, as % keeps their sign: with 10 lines, -1 gives 9,
    // and 10 gives 0.
    auto wrap = [count](std::int64_t line) { return ((line % count) + count) % count; };
    std::int64_t done = 0;
    while (done < lines) {
        if (!literal_) {
            const std::int64_t line = wrap(forward ? from + done : from - done);
            if (!FindInLine(ShownText(line), expression_).empty()) return line;
            ++done;
            continue;
        }
        // A run of lines ahead, in the text's order, searched as one text; it stops at the end
        // (start) of the text, so that the lines of a run are consecutive.
        std::vector<std::int64_t> runLines;
        std::vector<qsizetype> runStarts;
        QString run;
        const std::int64_t first = wrap(forward ? from + done : from - done);
        // About kRunChars: a CP932 byte is at most one UTF-16 unit.
        qsizetype bytes = 0;
        for (std::int64_t line = first; done < lines && bytes < kRunChars;) {
            runLines.push_back(line);
            bytes +=
                static_cast<qsizetype>(std::min(text_->Line(line).size(), kShownLineBytes + 64)) +
                1;
            ++done;
            const bool edge = forward ? line == count - 1 : line == 0;
            if (edge) break;
            line += forward ? 1 : -1;
        }
        // Backwards the lines were gathered from the bottom up. The joined text and MayMatch both
        // need them in the text's order.
        if (!forward) std::reverse(runLines.begin(), runLines.end());
        const bool shortened = std::any_of(runLines.begin(), runLines.end(), [&](std::int64_t l) {
            return text_->Line(l).size() > kShownLineBytes;
        });
        if (!shortened && !MayMatch(runLines.front(), runLines.back())) continue;
        for (const std::int64_t line : runLines) {
            runStarts.push_back(run.size());
            run += ShownText(line);
            run += QLatin1Char('\n');
        }
        qsizetype at = -1;
        if (forward) {
            const QRegularExpressionMatch m = expression_.match(run);
            if (m.hasMatch()) at = m.capturedStart();
        } else {
            // Expressions are matched only forwards, so the last match of the run is found by
            // going through all of them.
            for (QRegularExpressionMatchIterator it = expression_.globalMatch(run); it.hasNext();)
                at = it.next().capturedStart();
        }
        if (at >= 0) {
            // The first line that starts after the match, less one, is the line that holds it.
            // With starts 0, 5 and 9 and a match at 5, upper_bound points to the 9 and the line is
            // the second.
            const auto it = std::upper_bound(runStarts.begin(), runStarts.end(), at);
            return runLines[static_cast<std::size_t>(it - runStarts.begin() - 1)];
        }
    }
    return std::nullopt;
}

// Finds the nearest match from a position, around the whole text. With matches at columns 2 and 10
// of the position's line and the position at column 5, forward tries 10 first, then the other
// lines, and 2 last; backward tries 2 first and 10 last.
std::optional<FileView::Match> FileView::Search(Position from, bool forward) const {
    const std::int64_t count = LineCount();
    if (count == 0 || !expression_.isValid() || expression_.pattern().isEmpty()) return {};
    const std::int64_t start = std::clamp<std::int64_t>(from.line, 0, count - 1);
    enum class Part { kAll, kBefore, kFromPosition };
    auto pick = [&](std::int64_t line, Part part) -> std::optional<Match> {
        const std::vector<FindMatch> matches = FindInLine(ShownText(line), expression_);
        auto wanted = [&](const FindMatch& m) {
            // A match that starts right at the position counts as ahead of it going forward and
            // not as before it going backward, so repeated steps in either direction do not stay
            // on the same match.
            if (part == Part::kBefore) return m.first < from.column;
            if (part == Part::kFromPosition) return m.first >= from.column;
            return true;
        };
        if (forward) {
            for (const FindMatch& m : matches)
                if (wanted(m)) return Match{line, m.first, m.second};
        } else {
            for (auto it = matches.rbegin(); it != matches.rend(); ++it)
                if (wanted(*it)) return Match{line, it->first, it->second};
        }
        return std::nullopt;
    };
    // The position's own line ahead of it, every other line around the text once, then the
    // rest of the position's line.
    if (auto m = pick(start, forward ? Part::kFromPosition : Part::kBefore)) return m;
    if (count > 1) {
        if (auto line = LineWithMatch(forward ? start + 1 : start - 1, count - 1, forward))
            return pick(*line, Part::kAll);
    }
    return pick(start, forward ? Part::kBefore : Part::kFromPosition);
}

// Moves the current match and selects it, or drops it and returns false when there is none. With
// fromCurrentStart the search starts at the current match's own start, so going forward it can
// find the same place again, for example after the expression has changed.
bool FileView::GoToMatch(bool forward, bool fromCurrentStart) {
    Position from;
    if (fromCurrentStart) {
        from = current_         ? Position{current_->line, current_->start}
               : HasSelection() ? SelectionStart()
                                : Position{TopLine(), 0};
    } else if (current_) {
        // Forward starts past the current match and backward at its start, so that the same match
        // is not found again until the search has been around the text.
        from = forward ? Position{current_->line, current_->start + current_->length}
                       : Position{current_->line, current_->start};
    } else {
        from = forward ? SelectionEnd() : SelectionStart();
    }
    const std::optional<Match> match = Search(from, forward);
    if (!match) {
        DropCurrentMatch();
        return false;
    }
    current_ = match;
    const Position end{match->line, match->start + match->length};
    Select({match->line, match->start}, end);
    // The end first and the start last: if the match is wider than the viewport, its start is what
    // remains in sight.
    EnsureVisible(end);
    EnsureVisible({match->line, match->start});
    return true;
}

// --- Printing ------------------------------------------------------------------------------------

void FileView::Print(QPrinter* printer) const {
    QPainter painter;
    if (!painter.begin(printer)) return;
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    const qreal width = page.width();
    const qreal height = page.height();
    const bool selectionOnly = printer->printRange() == QPrinter::Selection && HasSelection();
    const Position start = selectionOnly ? SelectionStart() : Position{0, 0};
    // The column INT_MAX stands for the end of the last line; it is limited to the line's length
    // below.
    const Position end = selectionOnly ? SelectionEnd() : Position{LineCount() - 1, INT_MAX};
    painter.setPen(Qt::black);
    QFont printed = font();
    qreal y = 0;
    for (std::int64_t line = start.line; line <= end.line && line < LineCount(); ++line) {
        QString shown = ShownText(line);
        const int from = line == start.line ? std::min<int>(start.column, shown.size()) : 0;
        const int to = line == end.line ? std::min<int>(end.column, shown.size())
                                        : static_cast<int>(shown.size());
        shown = shown.mid(from, std::max(0, to - from));
        // Laid out for the printer and not through Layout, so that the metrics and the width are
        // in the printer's units.
        QTextLayout layout(PaintedLine(shown), printed, printer);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTabStopDistance(
            QFontMetricsF(printed, printer).horizontalAdvance(QLatin1Char(' ')) * 8);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal rowsHeight = 0;
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            row.setLineWidth(width);
            row.setPosition(QPointF(0, rowsHeight));
            rowsHeight += row.height();
        }
        layout.endLayout();
        const qreal empty = QFontMetricsF(printed, printer).lineSpacing();
        // A line without rows still takes up the height of one, so blank lines keep their room on
        // paper.
        if (layout.lineCount() == 0) {
            if (y + empty > height) {
                printer->newPage();
                y = 0;
            }
            y += empty;
            continue;
        }
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine row = layout.lineAt(i);
            // A row goes to a new page when it does not fit in what is left. At the top of a page
            // it is drawn even if it is too high, as another page would have no more room.
            if (y + row.height() > height && y > 0) {
                printer->newPage();
                y = 0;
            }
            // Drawing adds the row's own place within its line, which is taken off here because y
            // already counts the rows. A row 40 down in its line, first on a new page, is drawn at
            // -40 and so lands at 0.
            row.draw(&painter, QPointF(0, y - row.y()));
            y += row.height();
        }
    }
    painter.end();
}
