#pragma once
// The view of a file opened for reading (framework/file_text.h): a read-only scroll area that
// decodes and lays out only the lines it paints, so that a log of a hundred megabytes shows at
// about its own size in memory. Each line is shown as the edit views show it (a line longer than
// kShownLineBytes shortened, framework/shown_lines.h), control characters as their visible
// pictures (U+2400...), wrapped at the window's width or, unwrapped, with a horizontal scroll bar.
// It selects with the mouse, copies, selects all, prints, and is searched by the find bar as its
// FindTarget, which keeps its count a slice at a time. Positions are lines and UTF-16 columns of
// the shown lines, which is also what it selects, copies, finds and prints.
// Shares its text with the other windows of the same file; owned by its child frame. UI thread
// only.

#include <QAbstractScrollArea>
#include <QRegularExpression>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/framework/find_bar.h"

class FileText;
class QMenu;
class QPrinter;
class QTextLayout;

// A line as the view paints it: each control character (but the tab) as its picture, U+2400 to
// U+241F and U+2421 for DEL, so that none of them moves, hides or reorders what follows; the
// length, and so every column, stays the same.
QString PaintedLine(QString shown);

class FileView : public QAbstractScrollArea, public FindTarget {
    Q_OBJECT
public:
    // A place in the text: a line and a UTF-16 column of its shown form.
    struct Position {
        std::int64_t line = 0;
        int column = 0;
        auto operator<=>(const Position&) const = default;
    };

    explicit FileView(std::shared_ptr<const FileText> text, QWidget* parent = nullptr);
    ~FileView() override;

    const std::shared_ptr<const FileText>& Text() const { return text_; }
    std::int64_t LineCount() const;
    // The line as the view shows, selects and finds it.
    QString ShownText(std::int64_t line) const;

    void SetWrapped(bool wrapped);
    bool Wrapped() const { return wrapped_; }

    bool HasSelection() const { return anchor_ != caret_; }
    Position SelectionStart() const { return std::min(anchor_, caret_); }
    Position SelectionEnd() const { return std::max(anchor_, caret_); }
    // The selected text, its lines joined with '\n'.
    QString SelectedText() const;
    void Select(Position anchor, Position caret);
    void SelectAll();
    void Copy() const;
    // The context menu: copy and select all, with the texts of the edit views' own menu.
    QMenu* MakeContextMenu();

    // The first line on screen, and scrolling so that a place is on screen.
    std::int64_t TopLine() const;
    void EnsureVisible(Position position);
    // The place under a point of the viewport.
    Position PositionAt(const QPoint& point) const;

    // Prints the text (the selection alone when the printer's range says so), wrapped at the
    // page's width.
    void Print(QPrinter* printer) const;

    // FindTarget.
    QWidget* FindWidget() override { return this; }
    void SetFindExpression(const QRegularExpression& expression, bool literal) override;
    bool GoToMatch(bool forward, bool fromCurrentStart) override;
    void DropCurrentMatch() override;
    void StartCount() override;
    bool CountSome(qint64 sliceMs) override;
    qint64 CountedMatches() const override { return counted_; }
    qint64 CurrentMatchIndex() const override;
    // The current match (start and end), if any.
    std::optional<std::pair<Position, Position>> CurrentMatch() const;

signals:
    void SelectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Match {
        std::int64_t line = 0;
        int start = 0;
        int length = 0;
    };
    // The line laid out at the width (wrapped) or in one row; the shown text with the pictures of
    // control characters.
    std::unique_ptr<QTextLayout> Layout(std::int64_t line, QPaintDevice* device, qreal width) const;
    qreal LineHeight(std::int64_t line) const;
    qreal TextWidth() const;
    void UpdateScrollBars();
    // The top line that shows the last lines at the bottom of the viewport.
    std::int64_t LastTopLine() const;
    void SetCaret(Position position, bool keepAnchor);
    // The matches of the expression in the lines first to last (counting) and the first line at
    // or after (before) from, around the text once, that holds one.
    qint64 CountInLines(std::int64_t first, std::int64_t last) const;
    // Whether the lines first to last (in the text's order) may hold a match: false only when
    // the pattern is plain ASCII and their bytes, none of them shortened, do not hold it.
    bool MayMatch(std::int64_t first, std::int64_t last) const;
    std::optional<std::int64_t> LineWithMatch(std::int64_t from, std::int64_t lines,
                                              bool forward) const;
    std::optional<Match> Search(Position from, bool forward) const;

    std::shared_ptr<const FileText> text_;
    bool wrapped_ = true;
    Position anchor_;
    Position caret_;
    bool selecting_ = false;
    QRegularExpression expression_;
    bool literal_ = false;
    // A plain ASCII pattern as bytes (lower case when the case does not count), which a line that
    // shows a match holds in its own bytes (see MayMatch); empty for other patterns.
    std::string asciiPattern_;
    bool asciiCaseSensitive_ = false;
    std::optional<Match> current_;
    // The count: the matches of each chunk of lines counted so far, and where it stands.
    std::vector<qint64> chunkCounts_;
    std::int64_t countAt_ = -1;  // -1: no count runs or ran
    qint64 counted_ = 0;
    // The widest line painted so far, for the horizontal scroll bar.
    mutable qreal widest_ = 0;
};
