#include "gui/trace/trace_view.h"

#include <QApplication>

#include "core/platform/file_text.h"
#include "core/trace/timing_table_reader.h"
#include "gui/app/quorvix_app.h"
#include "gui/framework/file_view.h"
#include "gui/res/resource_ids.h"
#include "gui/timing/waterfall_view.h"
#include "gui/trace/trace_document.h"
#include "gui/trace/view_append.h"

TraceView::TraceView() {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    repeatNavigationTimer_.setSingleShot(true);
    repeatNavigationTimer_.setInterval(1000);
    connect(&repeatNavigationTimer_, &QTimer::timeout, this,
            [this] { PostCommand(kIdRepeatNavigation); });
    // Repeats while a dialog keeps the window from going.
    closeAfterQuitTimer_.setInterval(500);
    connect(&closeAfterQuitTimer_, &QTimer::timeout, this, &TraceView::OnCloseAfterQuitTimer);
}

TraceDocument* TraceView::GetTraceDocument() const {
    return qobject_cast<TraceDocument*>(GetDocument());
}

void TraceView::OnInitialUpdate() {
    setReadOnly(true);
    // A saved log without a browser: when it holds timing tables, their waterfall beside them.
    if (TraceDocument* doc = GetTraceDocument(); doc && !doc->sink)
        ShowWaterfallOfSavedTable(*this);
    // A table too large for its waterfall still reads as the timing results show it: a row per
    // line, its URL unbroken (its first megabytes say whether it is one).
    if (FileView* file = ShownFile();
        file &&
        HoldsTimingTable(std::string_view(file->Text()->Bytes()).substr(0, kTableTextBytes)))
        file->SetWrapped(false);
}

void TraceView::OnUpdate(EditView*) {
    TraceDocument* doc = GetTraceDocument();
    if (!doc) return;
    AppendWithLineLimit(*this, doc->pendingText, doc->pendingLines, AppCore::Current().LogLimit);
}

void TraceView::StartRepeatNavigation() { repeatNavigationTimer_.start(); }

void TraceView::CloseAfterQuit() { closeAfterQuitTimer_.start(); }

void TraceView::OnCloseAfterQuitTimer() {
    // While a dialog runs inside one of this window's browser events, the window cannot go:
    // the event's handler still uses it. Try again after the next interval.
    if (QApplication::activeModalWidget()) return;
    closeAfterQuitTimer_.stop();
    PostCommand(kIdFileClose);
}
