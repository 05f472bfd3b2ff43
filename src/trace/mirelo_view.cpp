#include "trace/mirelo_view.h"

#include "app/mirelo_app.h"
#include "res/resource_ids.h"
#include "trace/mirelo_doc.h"
#include "trace/view_append.h"

CMireloView::CMireloView() {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

CMireloDoc* CMireloView::GetMireloDoc() const { return qobject_cast<CMireloDoc*>(GetDocument()); }

void CMireloView::OnInitialUpdate() { setReadOnly(true); }

void CMireloView::OnUpdate(EditView*) {
    CMireloDoc* doc = GetMireloDoc();
    if (!doc) return;
    AppendWithLineLimit(*this, doc->pendingText, doc->pendingLines,
                        MireloAppCore::Current().LogLimit);
}

void CMireloView::OnTimer(int id) {
    KillTimer(id);
    if (id == kTimerRepeatNavigation || id == kTimerCloseAfterQuit) PostCommand(id);
}
