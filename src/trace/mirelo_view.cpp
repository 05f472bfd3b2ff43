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

    repeatNavigationTimer_.setSingleShot(true);
    repeatNavigationTimer_.setInterval(1000);
    connect(&repeatNavigationTimer_, &QTimer::timeout, this,
            [this] { PostCommand(kIdRepeatNavigation); });
    // Repeats while a dialog keeps the window from going.
    closeAfterQuitTimer_.setInterval(500);
    connect(&closeAfterQuitTimer_, &QTimer::timeout, this, &CMireloView::OnCloseAfterQuitTimer);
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

void CMireloView::StartRepeatNavigation() { repeatNavigationTimer_.start(); }

void CMireloView::CloseAfterQuit() { closeAfterQuitTimer_.start(); }

void CMireloView::OnCloseAfterQuitTimer() {
    // While a dialog runs inside one of this window's browser events, the window cannot go:
    // the event's handler still uses it. Try again after the next interval.
    if (QApplication::activeModalWidget()) return;
    closeAfterQuitTimer_.stop();
    PostCommand(kIdFileClose);
}
