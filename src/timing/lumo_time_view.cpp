#include "timing/lumo_time_view.h"

#include <QTextBlock>

#include "app/mirelo_app.h"
#include "timing/lumo_time_doc.h"
#include "trace/view_append.h"

CLumoTimeView::CLumoTimeView() { setLineWrapMode(QPlainTextEdit::NoWrap); }

void CLumoTimeView::OnUpdate(EditView*) {
    auto* doc = qobject_cast<CLumoTimeDoc*>(GetDocument());
    if (!doc) return;
    int firstNew = AppendWithLineLimit(*this, doc->pendingText, doc->pendingLines,
                                       MireloAppCore::Current().LogLimit);
    // The caret at the beginning of the new table, in view.
    QTextCursor cursor(document());
    cursor.setPosition(document()->findBlockByNumber(firstNew).position());
    setTextCursor(cursor);
    ensureCursorVisible();
}
