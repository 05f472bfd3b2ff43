#pragma once
// The framework's MDI windows: the main frame (a QMainWindow around a QMdiArea, the command
// actions, routing, the message pane of the status bar, the caption) and the child frame that
// holds one view. The application owns the main frame; the main frame's MDI area owns the child
// frames. UI thread only.

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <map>
#include <string>
#include <vector>

#include "gui/framework/command_target.h"

class Document;
class EditView;
class FindBar;
class QLabel;
class QSplitter;
class QVBoxLayout;
class QMdiArea;
class QToolBar;

class MdiChild : public QMdiSubWindow {
    Q_OBJECT
public:
    MdiChild();
    ~MdiChild() override;

    EditView* GetActiveView() const { return view_; }
    Document* GetActiveDocument() const;
    // The window's contents: the view, with the find bar below it (made at its first use).
    void SetView(EditView* view);
    FindBar* GetFindBar();
    // Puts the widget where the view was (the view stays, hidden, the window's command target):
    // a file view in place of the edit view. The window owns the widget.
    void ShowInPlaceOfView(QWidget* shown);
    FindBar* FindBarIfMade() const { return findBar_; }
    // A second view beside the text view (the two share the width through a splitter); the
    // window owns it. nullptr when there is none.
    void SetSidePane(QWidget* pane);
    QWidget* SidePane() const { return sidePane_; }
    QSplitter* Splitter() const { return splitter_; }
    // The document's title, with ":n" when the document has several windows.
    void UpdateTitle();
    // Takes the window out of its MDI area at once and deletes it from the event loop.
    void Destroy();
    bool IsDestroying() const { return destroying_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    EditView* view_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    FindBar* findBar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QPointer<QWidget> sidePane_;
    bool destroying_ = false;
};

class MdiFrame : public QMainWindow, public CommandTarget {
    Q_OBJECT
public:
    MdiFrame();
    ~MdiFrame() override;

    QMdiArea* MdiArea() const { return mdiArea_; }
    // The active child frame (the last active one while the main window is not active).
    MdiChild* ActiveChild() const;
    EditView* ActiveView() const;
    Document* ActiveDocument() const;
    std::vector<MdiChild*> Children() const;
    // Adds a child frame to the MDI area, shows it and makes it active.
    void AddChild(MdiChild* child);

    // Routing: the active view, its document, the active child frame, this frame, the application.
    std::vector<CommandTarget*> CommandChain() const;
    bool ExecuteCommand(int id);
    CmdUI QueryCommand(int id) const;
    // The action of a command id (menus, tool bar and accelerators share it), or nullptr.
    QAction* CommandAction(int id) const;
    // Enables and checks every command action by its update handlers.
    void UpdateCommandUI();
    // The same, once the current event has been handled: many changes, one update. The states
    // follow signals (the active window, its view's selection and undo, its document's modified
    // flag and command state, the tool bar's visibility) and every command run; nothing polls.
    void RequestCommandUIUpdate();
    // Child frames came or went: the menu swap, the caption and the command states follow.
    void NotifyChildrenChanged();

    // The caption: the application title, then " - " and the active document's title.
    void SetAppTitle(const QString& title);
    void OnUpdateFrameTitle();
    // The message pane of the status bar: the fly-by text, or the idle message.
    QLabel* MessagePane() const { return messagePane_; }
    void SetIdleMessage(const QString& text);
    void SetMessageText(const QString& text);

    // Closes every document without asking and closes the window (termination signals).
    void CloseWithoutQuestions();

    // The start's place of the window: its own place of the last run, kept in the file, where
    // there is one; else the frame rectangle given. The place is written to the file again when
    // the window closes. An empty file name keeps nothing.
    void PlaceAtStart(const QRect& frame, const std::string& placeFile);

protected:
    // One action per command: its menu text, status-bar text and tool tip.
    QAction* AddCommandAction(int id, const QString& menuText, const QString& statusTip,
                              const QString& toolTip, bool checkable = false);
    void SetToolBar(QToolBar* toolBar);
    QToolBar* ToolBar() const { return toolBar_; }
    // Called when child frames come and go (the menu swap).
    virtual void OnChildrenChanged() {}
    void ArrangeIcons();

    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The cascade's place number index: a step below and right of the one before.
    static QPoint CascadePlace(int index);
    // Size and place of a window at the cascade's place index; with skipHeld the next place that
    // no other open window holds.
    void PlaceChild(MdiChild* child, int index, bool skipHeld);
    // Listens to the active window's view and document instead of the previous one's.
    void FollowActiveChild();

    QMdiArea* mdiArea_ = nullptr;
    QLabel* messagePane_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QString appTitle_;
    QString idleMessage_;
    std::map<int, QAction*> actions_;
    QTimer commandUiUpdate_;
    std::vector<QMetaObject::Connection> activeChildConnections_;
    bool closingWithoutQuestions_ = false;
    bool placedOnShow_ = false;
    std::string placeFile_;
};
