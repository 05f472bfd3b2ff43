#pragma once
// The find bar at the bottom of a text window: incremental search in the window's text widget as
// the user types, every match highlighted, the current one marked and counted ("3 / 17"), next
// and previous (Enter, Shift+Enter, the buttons; F3 and Shift+F3 come as commands), toggles for
// case and regular expressions, Escape closes it. It searches what the widget shows, line by
// line (a match never spans a line break), and keeps working while the window appends lines and
// its line limit cuts old ones: the counts follow within a moment, and a current match that is
// cut is simply no longer current. Going to a match makes it the widget's selection, drawn in the
// current match's colour; a window that appends then keeps it in view
// (gui/framework/tail_follower.h).
//
// While the bar is open with a pattern, a highlighter on the widget's text keeps each line's
// count of matches in the line's user state (QTextBlock::userState); nothing else of the text is
// touched (no text, no character formats, no undo step, the document stays unmodified). A key
// costs the search from where it stands to the first match and the lines on screen; the other
// lines are highlighted and counted afterwards from the event loop, in short slices, so that
// typing in a long log stays quick (the count shows "検索中..." until then).
// A text that is no text widget (a file shown from its bytes) is searched through FindTarget: it
// keeps its own current match and highlights, the bar its widgets, keys and count.
// Owned by its child frame; searches a widget that outlives it. UI thread only.

#include <QPalette>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QWidget>
#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class FindHighlighter;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// What the user searches for.
struct FindPattern {
    QString text;
    bool caseSensitive = false;
    bool regularExpression = false;

    bool IsEmpty() const { return text.isEmpty(); }
    // The compiled expression: of the text itself, or the text escaped when it is plain.
    QRegularExpression Expression() const;
};

// One match in a line: its start and length in UTF-16 units.
using FindMatch = std::pair<int, int>;
// The matches of the pattern in one line, left to right, none overlapping and none empty (an
// expression that can match nothing, such as "^", finds nothing rather than every position).
// An invalid expression has none.
std::vector<FindMatch> FindInLine(const QString& line, const QRegularExpression& expression);

// A text that the bar searches other than a text widget's (a long file shown line by line): it
// keeps its own current match, highlights the matches it shows, and counts them when asked.
class FindTarget {
public:
    virtual ~FindTarget() = default;
    // The widget that shows the text; the keyboard goes back to it when the bar closes.
    virtual QWidget* FindWidget() = 0;
    // The matches to highlight and count from now on; an empty expression: none. literal: a plain
    // text without a line break, which finds in a run of lines what it finds in each.
    virtual void SetFindExpression(const QRegularExpression& expression, bool literal) = 0;
    // Goes to the first match after (forward) or the last one before the current match, or the
    // selection or caret when there is none; fromCurrentStart (typing): from where the current
    // match begins, or the selection's start, else the top of what is shown. It wraps around the
    // text once. The match becomes the current one and the selection, shown. False when the text
    // holds none: then there is no current match.
    virtual bool GoToMatch(bool forward, bool fromCurrentStart) = 0;
    virtual void DropCurrentMatch() = 0;
    // The count of every match, a slice at a time: StartCount begins it afresh, CountSome works
    // about sliceMs (below 0: to the end) and says whether it is over.
    virtual void StartCount() = 0;
    virtual bool CountSome(qint64 sliceMs) = 0;
    virtual qint64 CountedMatches() const = 0;
    // 1-based place of the current match among all once counted, else 0.
    virtual qint64 CurrentMatchIndex() const = 0;
};

class FindBar : public QWidget {
    Q_OBJECT
public:
    FindBar(QPlainTextEdit* view, QWidget* parent);
    // A bar over a text of its own kind; target outlives the bar.
    FindBar(FindTarget* target, QWidget* parent);
    ~FindBar() override;

    // Shows the bar with the keyboard in its field (its text selected) and searches again.
    void Open();
    // Hides the bar, drops every highlight and gives the keyboard back to the text.
    void Close();
    bool IsOpen() const { return open_; }

    // The next (previous) match after (before) the current one, or from the caret when there is
    // none; past the end (start) the search goes on from the start (end).
    void FindNext();
    void FindPrevious();

    // Counts the matches again now (otherwise done a moment after the text changes), and
    // finishes at once the pass that a new pattern starts.
    void Refresh();
    // Whether the pass over every line after a new pattern still runs (then the count is not
    // known yet).
    bool Counting() const;
    int MatchCount() const { return count_; }
    // 1-based place of the current match among all, 0 when there is none.
    int CurrentIndex() const { return index_; }
    // The current match in the widget's text; without a selection when there is none.
    QTextCursor CurrentMatch() const { return current_; }
    // The text of the count: "3 / 17", "- / 17" when none is current, "検索中..." while the pass
    // counts, or why nothing is found.
    QString CountText() const;
    bool PatternInvalid() const { return invalid_; }
    FindPattern Pattern() const;

    QLineEdit* Field() const { return field_; }
    QCheckBox* CaseToggle() const { return case_; }
    QCheckBox* RegexToggle() const { return regex_; }
    QToolButton* NextButton() const { return next_; }
    QToolButton* PreviousButton() const { return previous_; }
    QToolButton* CloseButton() const { return close_; }
    // The rows its widgets take at its width: 1, or 2 or 3 in a narrow window.
    int RowCount() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The widgets and their connections, for either kind of text.
    void Build();
    void OnPatternChanged();
    void Step(bool forward);
    // The first match that starts at or after position, searching forward (backward: the last
    // one that starts before it), wrapping around the text once; none without a match.
    QTextCursor Search(int position, bool forward) const;
    // Of the lines first to last, the first (forward) or last one that holds a match of the
    // plain pattern; none without one.
    QTextBlock LineWithMatch(const QTextBlock& first, const QTextBlock& last, bool forward) const;
    void Select(const QTextCursor& match);
    // Whether the cursor still selects one match of the pattern exactly.
    bool IsMatch(const QTextCursor& cursor) const;
    void ShowCurrent();
    // While the widget's selection is the current match, the widget draws its selection in the
    // current match's colour (the selection is drawn over every other mark).
    void ShowSelectionAsCurrent();
    void ShowCount();
    // Lays the widgets out in as few rows as the bar's width lets them keep their full size.
    void Arrange();
    // The width one row of these widgets needs.
    int RowWidth(std::initializer_list<QWidget*> widgets) const;
    void ScheduleRefresh();
    // Sums the lines' counts and places the current match among them.
    void Count();
    // The pass after a new pattern (or none): every line highlighted and counted again, those on
    // screen at once, the rest a slice at a time from the event loop (a new pattern starts it
    // afresh); at its end, the count. RunPass does one slice (sliceMs < 0: all that is left) and
    // returns whether the pass is over.
    void StartPass();
    bool RunPass(qint64 sliceMs);
    void StopPass();

    QPlainTextEdit* view_ = nullptr;
    FindTarget* target_ = nullptr;
    // While the target counts its matches.
    bool targetCounting_ = false;
    std::unique_ptr<FindHighlighter> highlighter_;
    QRegularExpression expression_;
    QTextCursor current_;
    QLabel* label_;
    QLineEdit* field_;
    QCheckBox* case_;
    QCheckBox* regex_;
    QToolButton* previous_;
    QToolButton* next_;
    QToolButton* close_;
    QLabel* countLabel_;
    std::array<QHBoxLayout*, 3> rows_{};
    int rowCount_ = 0;
    QTimer refresh_;
    QTimer pass_;
    // The start of the next line of the pass; null when no pass runs. A cursor keeps its place
    // when the window appends lines or its line limit cuts old ones.
    QTextCursor passAt_;
    // Whether the search of the last pattern found a match (else the count is 0, pass or not).
    bool found_ = false;
    // The pattern is plain text that holds no line break (see Search).
    bool literal_ = false;
    // The widget's palette before the selection took the current match's colour.
    std::optional<QPalette> ownPalette_;
    int count_ = 0;
    int index_ = 0;
    bool invalid_ = false;
    bool open_ = false;
};
