#pragma once
// How a text window that appends keeps its view, as a live log does. While the view stands at the
// end of the text, each append brings the new lines into view and puts the caret where the
// window puts it. Once the user has moved away (scrolled up, selected text, gone to a match of
// the find bar), appends leave the view on the text it showed, at the same place on the screen,
// and leave the caret and the selection alone; also when the line limit cuts lines above it
// (when it cuts the line at the top itself, the view shows the first line that is left).
// Going back to the end follows again: scrolling down to it, Ctrl+End, and End in a read-only
// view (where End otherwise scrolls to the end too).
//
// An append is an edit that cuts whole lines from the start of the text and adds text at its
// end, between BeginAppend and EndAppend. A hidden view that follows (a window of --batch, one
// not shown yet) puts its caret and its end in view when it is shown, from the last append's
// caret: laying out its last lines after every append would be for nobody. One follower per
// widget, made at its first use as a child of the widget. UI thread only.

#include <QObject>
#include <QTextCursor>

class QPlainTextEdit;
class QWidget;

class TailFollower : public QObject {
    Q_OBJECT
public:
    // The widget's follower, made at the first call.
    static TailFollower& Of(QPlainTextEdit& view);

    // Before an append: decides, from what the user did since the last one, whether the view
    // follows it, and notes where the view stands.
    void BeginAppend();
    // After it, with the number of lines (text blocks) it cut from the start: a view that
    // follows shows the end of the text, with the caret at caretPosition (unless the user holds
    // a selection, which stays) and that position in view; a view that does not shows the same
    // text at the same place, its caret and selection where they were.
    void EndAppend(int cutLines, int caretPosition);

    // Whether the last append (or the user's last step back to the end) followed.
    bool Following() const { return following_; }
    // Follows again from now: the caret at the end of the text, which is brought into view.
    void FollowAgain();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TailFollower(QPlainTextEdit& view);
    // The position of the first character shown at the top left of the view.
    int TopPosition() const;
    // Whether the end of the text is in view.
    bool AtEnd() const;
    // Notes the view as an append (or a step back to the end) left it.
    void Remember();
    // The caret at caretPosition (unless the user holds a selection) and the end in view.
    void ShowEnd(int caretPosition);

    QPlainTextEdit& view_;
    QWidget* viewport_;  // the widget's viewport, a child of the widget
    bool following_ = true;
    bool remembered_ = false;
    // Appends made while hidden and following, not yet shown: the caret the last one left.
    bool behind_ = false;
    int behindCaret_ = 0;
    QTextCursor top_;        // the top left of the view as last left; follows the text
    QTextCursor selection_;  // the widget's caret and selection as last left
    // From BeginAppend to EndAppend: the line at the top (by Qt's count of shown lines: a
    // wrapped line counts each of its lines) and the horizontal scroll.
    int topBlock_ = 0;
    int topLineInBlock_ = 0;
    int horizontal_ = 0;
};
