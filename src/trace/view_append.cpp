#include "trace/view_append.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>
#include <string>

#include "framework/shown_lines.h"

int AppendWithLineLimit(QPlainTextEdit& view, std::string_view pendingText,
                        std::int32_t pendingLines, std::int32_t logLimit) {
    QTextDocument* text = view.document();
    text->setUndoRedoEnabled(false);
    std::int64_t n = text->blockCount();
    if (n + pendingLines > logLimit) {
        std::int64_t first = n + pendingLines - static_cast<std::int64_t>(logLimit);
        QTextCursor cut(text);
        cut.movePosition(QTextCursor::Start);
        std::optional<std::string> kept;  // the whole of the first line left, when shortened
        if (first >= n) {
            cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        } else {
            const QTextBlock firstKept = text->findBlockByNumber(static_cast<int>(first));
            kept = TakeWholeLine(firstKept);
            cut.setPosition(firstKept.position(), QTextCursor::KeepAnchor);
        }
        cut.removeSelectedText();
        KeepWholeLine(text->begin(), std::move(kept));
        n = text->blockCount();
    }
    const int lastLine = static_cast<int>(n - 1);
    QTextCursor cursor(text);
    cursor.setPosition(text->findBlockByNumber(lastLine).position());
    view.setTextCursor(cursor);
    view.ensureCursorVisible();
    InsertShownText(cursor, pendingText);
    view.setTextCursor(cursor);
    text->setUndoRedoEnabled(true);
    return lastLine;
}
