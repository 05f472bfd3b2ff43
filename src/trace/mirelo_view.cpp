#include "trace/mirelo_view.h"

#include <QApplication>

#include "app/mirelo_app.h"
#include "res/resource_ids.h"
#include "timing/waterfall_view.h"
#include "trace/mirelo_doc.h"
#include "trace/view_append.h"

CMireloView::CMireloView() {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

CMireloDoc* CMireloView::GetMireloDoc() const { return qobject_cast<CMireloDoc*>(GetDocument()); }

void CMireloView::OnInitialUpdate() {
    setReadOnly(true);
    // A saved log without a browser: when it holds timing tables, their waterfall beside them.
    if (CMireloDoc* doc = GetMireloDoc(); doc && !doc->sink) ShowWaterfallOfSavedTable(*this);
}

void CMireloView::OnUpdate(EditView*) {
    CMireloDoc* doc = GetMireloDoc();
    if (!doc) return;
    AppendWithLineLimit(*this, doc->pendingText, doc->pendingLines,
                        MireloAppCore::Current().LogLimit);
}

void CMireloView::OnTimer(int id) {
    // While a dialog runs inside one of this window's browser events, the window cannot go:
    // the event's handler still uses it. Try again after the next interval.
    if (id == kTimerCloseAfterQuit && QApplication::activeModalWidget()) return;
    KillTimer(id);
    if (id == kTimerRepeatNavigation || id == kTimerCloseAfterQuit) PostCommand(id);
}
