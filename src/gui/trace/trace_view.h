#pragma once
// TraceView: the trace window's view, a read-only edit view wrapped at the window width, that
// appends each flushed batch with the line limit `LogLimit`. Its two timers post commands to it:
// the repeated navigation of an edited request (command 32776, a second after the break) and the
// window's close after its browser has quit (command 57602, half a second later). Owned by its
// child frame. UI thread only.

#include <QTimer>

#include "gui/framework/edit_view.h"

class TraceDocument;

class TraceView : public EditView {
    Q_OBJECT
public:
    TraceView();

    TraceDocument* GetTraceDocument() const;
    void OnInitialUpdate() override;
    void OnUpdate(EditView* sender) override;

    // Sends the stored edited request in a second (again: a second from now).
    void StartRepeatNavigation();
    bool RepeatNavigationPending() const { return repeatNavigationTimer_.isActive(); }
    // Closes the window in half a second, or as soon after as no dialog is running.
    void CloseAfterQuit();
    bool CloseAfterQuitPending() const { return closeAfterQuitTimer_.isActive(); }

private:
    void OnCloseAfterQuitTimer();

    QTimer repeatNavigationTimer_;
    QTimer closeAfterQuitTimer_;
};
