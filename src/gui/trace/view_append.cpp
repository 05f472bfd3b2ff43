#include "gui/trace/view_append.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>
#include <string>

#include "gui/framework/shown_lines.h"
#include "gui/framework/tail_follower.h"

int AppendWithLineLimit(QPlainTextEdit& view, std::string_view pendingText,
                        std::int32_t pendingLines, std::int32_t logLimit, AppendCaret caret) {
    QTextDocument* text = view.document();
    TailFollower& follower = TailFollower::Of(view);
    follower.BeginAppend();
    text->setUndoRedoEnabled(false);
    std::int64_t n = text->blockCount();
    int cutLines = 0;
    if (n + pendingLines > logLimit) {
        std::int64_t first = n + pendingLines - static_cast<std::int64_t>(logLimit);
        QTextCursor cut(text);
        // In an edit block a cursor that moves does not lay out its block for its x: here the
        // first line left, whose layout would be made for nothing.
        cut.beginEditBlock();
        std::optional<std::string> kept;  // the whole of the first line left, when shortened
        if (first >= n) {
            cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        } else {
            const QTextBlock firstKept = text->findBlockByNumber(static_cast<int>(first));
            kept = TakeWholeLine(firstKept);
            cut.setPosition(firstKept.position(), QTextCursor::KeepAnchor);
        }
        cut.removeSelectedText();
        cut.endEditBlock();
        KeepWholeLine(text->begin(), std::move(kept));
        cutLines = static_cast<int>(n - text->blockCount());
        n = text->blockCount();
    }
    const int lastLine = static_cast<int>(n - 1);
    // The new text goes in by a cursor of its own: the widget's caret and selection stay where
    // the user has them unless the view follows.
    QTextCursor cursor(text->findBlockByNumber(lastLine));
    InsertShownText(cursor, pendingText);
    text->setUndoRedoEnabled(true);
    follower.EndAppend(cutLines, caret == AppendCaret::kAfterText
                                     ? cursor.position()
                                     : text->findBlockByNumber(lastLine).position());
    return lastLine;
}
