#include "gui/framework/tail_follower.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>

TailFollower& TailFollower::Of(QPlainTextEdit& view) {
    if (auto* follower = view.findChild<TailFollower*>(QString(), Qt::FindDirectChildrenOnly)) {
        return *follower;
    }
    return *new TailFollower(view);
}

TailFollower::TailFollower(QPlainTextEdit& view)
    : QObject(&view), view_(view), viewport_(view.viewport()) {
    view_.installEventFilter(this);
    viewport_->installEventFilter(this);
}

int TailFollower::TopPosition() const {
    // The first character of the top line, by Qt's count of shown lines (the vertical scroll
    // value). Asking the widget for the character under a point would lay out the characters of
    // that line's block again and leave that layout with the block for as long as it lives: a
    // quarter of a megabyte for a long line, at every append, for every block that was at the top.
    const int value = view_.verticalScrollBar()->value();
    const QTextBlock block = view_.document()->findBlockByLineNumber(value);
    const QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
    if (layout && layout->lineCount() > 0) {
        const int line = std::clamp(value - block.firstLineNumber(), 0, layout->lineCount() - 1);
        return block.position() + layout->lineAt(line).textStart();
    }
    // Not laid out yet: in the middle of the top line, whose upper edge may fall on the line
    // above's lower one.
    return view_.cursorForPosition(QPoint(0, view_.fontMetrics().lineSpacing() / 2)).position();
}

bool TailFollower::AtEnd() const {
    QTextCursor end(view_.document());
    end.movePosition(QTextCursor::End);
    // The last line at least half shown counts: a line cut by the lower edge is still read.
    return view_.cursorRect(end).center().y() < view_.viewport()->height();
}

void TailFollower::Remember() {
    top_ = QTextCursor(view_.document());
    top_.setPosition(TopPosition());
    selection_ = view_.textCursor();
    remembered_ = true;
}

void TailFollower::BeginAppend() {
    // Hidden since an append that it followed: nobody can have moved it.
    if (behind_) return;
    const QTextCursor caret = view_.textCursor();
    // A selection made since the last append (by the user, or a match of the find bar) is being
    // read: the view stays. Otherwise a view the user moved follows when he moved it to the end.
    const bool newSelection =
        caret.hasSelection() && (!remembered_ || caret.anchor() != selection_.anchor() ||
                                 caret.position() != selection_.position());
    if (newSelection) {
        following_ = false;
    } else if (remembered_ && TopPosition() != top_.position()) {
        following_ = AtEnd();
    }
    // Qt's own count: the vertical scroll value is the number of shown lines above the top.
    const int value = view_.verticalScrollBar()->value();
    QTextBlock top = view_.document()->findBlockByLineNumber(value);
    if (!top.isValid()) top = view_.document()->lastBlock();
    topBlock_ = top.blockNumber();
    topLineInBlock_ = std::max(0, value - top.firstLineNumber());
    horizontal_ = view_.horizontalScrollBar()->value();
}

void TailFollower::ShowEnd(int caretPosition) {
    QTextDocument* text = view_.document();
    QScrollBar* vertical = view_.verticalScrollBar();
    const bool keepSelection = view_.textCursor().hasSelection();
    if (!keepSelection) {
        QTextCursor caret(text);
        caret.setPosition(std::clamp(caretPosition, 0, text->characterCount() - 1));
        view_.setTextCursor(caret);
    }
    // The end in view, then the caret (the first line of a batch taller than the view stays at
    // its top).
    vertical->setValue(vertical->maximum());
    if (!keepSelection) view_.ensureCursorVisible();
}

void TailFollower::EndAppend(int cutLines, int caretPosition) {
    QTextDocument* text = view_.document();
    QScrollBar* vertical = view_.verticalScrollBar();
    if (following_ && !view_.isVisible()) {
        behind_ = true;
        behindCaret_ = caretPosition;
        return;
    }
    if (following_) {
        ShowEnd(caretPosition);
    } else {
        // Qt keeps the number of the top line, so a cut above would move the text under the
        // reader's eyes: the same line goes back to the top. When it was cut, the first line
        // left stands there.
        int block = topBlock_ - cutLines;
        int line = topLineInBlock_;
        if (block < 0) {
            block = 0;
            line = 0;
        }
        QTextBlock top = text->findBlockByNumber(block);
        if (!top.isValid()) top = text->lastBlock();
        line = std::min(line, std::max(0, top.lineCount() - 1));
        vertical->setValue(top.firstLineNumber() + line);
        view_.horizontalScrollBar()->setValue(horizontal_);
    }
    Remember();
}

void TailFollower::FollowAgain() {
    behind_ = false;
    QTextCursor end(view_.document());
    end.movePosition(QTextCursor::End);
    view_.setTextCursor(end);
    QScrollBar* vertical = view_.verticalScrollBar();
    vertical->setValue(vertical->maximum());
    view_.ensureCursorVisible();
    following_ = true;
    Remember();
}

bool TailFollower::eventFilter(QObject* watched, QEvent* event) {
    // Only the events asked for reach the widget: the filter also sees the widget's last
    // events while it is being destroyed.
    if (event->type() == QEvent::Show && watched == &view_ && behind_) {
        behind_ = false;
        ShowEnd(behindCaret_);
        Remember();
    } else if (event->type() == QEvent::KeyPress && watched == &view_) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers =
            key->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
        // End in an editable view is the end of the line, and stays Qt's.
        if (key->key() == Qt::Key_End && (modifiers == Qt::ControlModifier ||
                                          (modifiers == Qt::NoModifier && view_.isReadOnly()))) {
            FollowAgain();
            return true;
        }
    } else if (event->type() == QEvent::Wheel && watched == viewport_) {
        // Rolling down at the end, where nothing moves, is the user asking for the newest lines.
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        if (wheel->angleDelta().y() < 0 && AtEnd()) {
            following_ = true;
            Remember();
        }
    }
    return QObject::eventFilter(watched, event);
}
