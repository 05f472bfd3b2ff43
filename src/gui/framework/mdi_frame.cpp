/*
 * Runs a main window that holds child windows in a QMdiArea, each child wrapping one document
 * view. When a child is added, destroyed or activated, the frame rewires its signal connections to
 * the active view, refreshes its title and asks again which commands apply. A command travels one
 * chain, from the active view through its document and the frame to the application, and the same
 * chain decides whether actions are enabled or checked. Signals from the view or document reach
 * that refresh through a zero-delay timer. Children leave through Destroy, which detaches them at
 * once and deletes them later from the event loop.
 */
#include "gui/framework/mdi_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/framework/app_base.h"
#include "gui/framework/command_ids.h"
#include "gui/framework/doc_template.h"
#include "gui/framework/document.h"
#include "gui/framework/edit_view.h"
#include "gui/framework/file_view.h"
#include "gui/framework/find_bar.h"
#include "gui/framework/qt_text.h"
#include "gui/framework/shown_lines.h"
#include "gui/framework/window_places.h"

// --- MdiChild ------------------------------------------------------------------------------------

MdiChild::MdiChild() { setAttribute(Qt::WA_DeleteOnClose, false); }

MdiChild::~MdiChild() = default;

Document* MdiChild::GetActiveDocument() const { return view_ ? view_->GetDocument() : nullptr; }

// The view sits in a layout of its own, with all the stretch, so that the find bar can later be
// added below it and a side pane put in its place. The focus proxies pass keyboard focus given to
// the child or its contents on to the view.
void MdiChild::SetView(EditView* view) {
    view_ = view;
    auto* contents = new QWidget;
    layout_ = new QVBoxLayout(contents);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(view, 1);
    contents->setFocusProxy(view);
    setWidget(contents);
    setFocusProxy(view);
}

// Builds the bar at the first call and returns the same one afterwards; null until SetView has
// run. Whether it searches the shown file or the text widget is settled at that first call.
FindBar* MdiChild::GetFindBar() {
    if (!findBar_ && view_ && layout_) {
        if (FileView* file = view_->ShownFile()) {
            findBar_ = new FindBar(file, widget());
        } else {
            findBar_ = new FindBar(view_, widget());
        }
        layout_->addWidget(findBar_);
    }
    return findBar_;
}

// Swaps only what is seen: view_ stays set, so the hidden view still stands for this child in the
// command chain and in GetActiveDocument. Its focus proxy leads to the shown widget, so code that
// focuses the view still lands on something visible.
void MdiChild::ShowInPlaceOfView(QWidget* shown) {
    if (!view_ || !layout_) return;
    if (splitter_) {
        splitter_->replaceWidget(splitter_->indexOf(view_), shown);
    } else {
        delete layout_->replaceWidget(view_, shown);  // the view's old layout item
    }
    view_->hide();
    widget()->setFocusProxy(shown);
    setFocusProxy(shown);
    view_->setFocusProxy(shown);
}

// Takes one pane per child; a further call does nothing. The splitter first takes the view's place
// in the layout and then the view itself, which leaves a find bar below spanning both halves.
void MdiChild::SetSidePane(QWidget* pane) {
    if (!view_ || !layout_ || sidePane_) return;
    splitter_ = new QSplitter(Qt::Horizontal, widget());
    splitter_->setChildrenCollapsible(false);
    delete layout_->replaceWidget(view_, splitter_);  // the view's old layout item
    splitter_->addWidget(view_);
    splitter_->addWidget(pane);
    // Half the width each at first, and half of every change of it.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 1);
    // QSplitter scales these to the width it really has, so only their ratio counts.
    splitter_->setSizes({1000, 1000});
    sidePane_ = pane;
    // Commands of the side pane (the waterfall's picture) may apply now.
    if (MdiFrame* main = AppBase::Instance() ? AppBase::Instance()->GetMainFrame() : nullptr)
        main->RequestCommandUIUpdate();
}

// Numbers the title only when the document has several views: the second of two gets ":2" after
// the caption, a single view gets the bare caption.
void MdiChild::UpdateTitle() {
    Document* document = GetActiveDocument();
    if (!document) return;
    QString title = document->Caption();
    const auto& views = document->Views();
    if (views.size() > 1) {
        for (size_t i = 0; i < views.size(); ++i) {
            if (views[i] == view_) title += QStringLiteral(":%1").arg(i + 1);
        }
    }
    setWindowTitle(title);
}

// The flag is set first, so a close or a second call arriving during the teardown returns at once.
// The view leaves its document before the frame is told, so that the refreshed titles and commands
// no longer count this child.
void MdiChild::Destroy() {
    if (destroying_) return;
    destroying_ = true;
    if (view_) {
        if (Document* document = view_->GetDocument()) document->RemoveView(view_);
    }
    QMdiArea* area = mdiArea();
    hide();
    if (area) area->removeSubWindow(this);
    if (MdiFrame* main = AppBase::Instance() ? AppBase::Instance()->GetMainFrame() : nullptr) {
        main->NotifyChildrenChanged();
    }
    // Deferred because closeEvent of this same object may still be on the call stack.
    deleteLater();
}

void MdiChild::closeEvent(QCloseEvent* event) {
    // Qt's own closing is refused in every case; the child goes only through Destroy or the
    // document, so a refusal by CanCloseFrame needs nothing undone.
    event->ignore();
    if (destroying_) return;
    Document* document = GetActiveDocument();
    if (!document) {
        Destroy();
        return;
    }
    if (!document->CanCloseFrame(this)) return;
    // Closing the last view closes the whole document; while other views remain, only this window
    // goes.
    if (document->Views().size() <= 1) {
        document->OnCloseDocument();
    } else {
        Destroy();
    }
}

// --- MdiFrame ------------------------------------------------------------------------------------

MdiFrame::MdiFrame() {
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea_);
    // The connections must move to the new active view before anything else, or its later changes
    // would not reach the command state.
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this] {
        FollowActiveChild();
        OnUpdateFrameTitle();
        UpdateCommandUI();
    });
    commandUiUpdate_.setSingleShot(true);
    // Fires once control is back in the event loop, so a burst of requests, such as a selection
    // being dragged, costs one update per turn rather than one per signal.
    commandUiUpdate_.setInterval(0);
    connect(&commandUiUpdate_, &QTimer::timeout, this, &MdiFrame::UpdateCommandUI);

    messagePane_ = new QLabel(this);
    messagePane_->setObjectName(QStringLiteral("messagePane"));
    statusBar()->addWidget(messagePane_, 1);

    MapCommand(kIdWindowNew, [this] {
        Document* document = ActiveDocument();
        if (!document || !document->GetDocTemplate()) return;
        if (MdiChild* frame = document->GetDocTemplate()->CreateNewFrame(document)) {
            // The view gets its initial update before AddChild shows the window.
            frame->GetActiveView()->OnInitialUpdate();
            AddChild(frame);
        }
    });
    MapUpdate(kIdWindowNew, [this](CmdUI& ui) { ui.Enable(ActiveDocument() != nullptr); });
    MapCommand(kIdWindowCascade, [this] { mdiArea_->cascadeSubWindows(); });
    MapCommand(kIdWindowTileHorz, [this] { mdiArea_->tileSubWindows(); });
    MapCommand(kIdWindowArrange, [this] { ArrangeIcons(); });
    MapCommand(kIdNextPane, [this] { mdiArea_->activateNextSubWindow(); });
    MapCommand(kIdPrevPane, [this] { mdiArea_->activatePreviousSubWindow(); });
    for (int id :
         {kIdWindowCascade, kIdWindowTileHorz, kIdWindowArrange, kIdNextPane, kIdPrevPane}) {
        MapUpdate(id, [this](CmdUI& ui) { ui.Enable(ActiveChild() != nullptr); });
    }
    MapCommand(kIdViewToolbar, [this] {
        if (toolBar_) toolBar_->setVisible(!toolBar_->isVisible());
    });
    MapUpdate(kIdViewToolbar, [this](CmdUI& ui) {
        ui.Enable(toolBar_ != nullptr);
        ui.SetCheck(toolBar_ && !toolBar_->isHidden());
    });
    MapCommand(kIdViewStatusBar, [this] { statusBar()->setVisible(statusBar()->isHidden()); });
    // isHidden tells the bar's own state, so the check mark is right even while the frame itself
    // is not on screen.
    MapUpdate(kIdViewStatusBar, [this](CmdUI& ui) { ui.SetCheck(!statusBar()->isHidden()); });
}

MdiFrame::~MdiFrame() {
    // QWidget's destructor still closes the child windows; this frame is no longer there to hear.
    QObject::disconnect(mdiArea_, nullptr, this, nullptr);
}

// A child in the middle of Destroy counts as none, so no command or title is taken from a view
// that is going away.
MdiChild* MdiFrame::ActiveChild() const {
    auto* child = qobject_cast<MdiChild*>(mdiArea_->currentSubWindow());
    if (child && !child->IsDestroying()) return child;
    return nullptr;
}

EditView* MdiFrame::ActiveView() const {
    MdiChild* child = ActiveChild();
    return child ? child->GetActiveView() : nullptr;
}

Document* MdiFrame::ActiveDocument() const {
    MdiChild* child = ActiveChild();
    return child ? child->GetActiveDocument() : nullptr;
}

// Lists the children in order of creation, the default of subWindowList; showEvent relies on this
// to tell older from newer.
std::vector<MdiChild*> MdiFrame::Children() const {
    std::vector<MdiChild*> children;
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        auto* child = qobject_cast<MdiChild*>(window);
        if (child && !child->IsDestroying()) children.push_back(child);
    }
    return children;
}

void MdiFrame::AddChild(MdiChild* child) {
    mdiArea_->addSubWindow(child);
    // The child is already in the area and counts itself, hence the minus one: the third window
    // gets index 2. Before the frame is shown the area has no final size, so placing is left to
    // showEvent.
    if (isVisible()) PlaceChild(child, static_cast<int>(Children().size()) - 1, true);
    child->show();
    mdiArea_->setActiveSubWindow(child);
    if (child->widget()) child->widget()->setFocus();
    NotifyChildrenChanged();
}

QPoint MdiFrame::CascadePlace(int index) {
    // Eight steps down and right, then the next round of eight a little further right, so that
    // every index has a place of its own.
    const int step = 24 * (index % 8);
    // Index 10 is step 2 of the second round: step is 48, giving x = 48 + 8 = 56 and y = 48.
    return QPoint(step + 8 * (index / 8), step);
}

// With skipHeld false the index is used as given, which suits a caller that hands out distinct
// ones. With it true the search ends, since places never repeat and the held ones are finite.
void MdiFrame::PlaceChild(MdiChild* child, int index, bool skipHeld) {
    // A new window takes most of the area, a step below and right of the previous one, as the
    // framework's default placement does; a place that another window holds is skipped, so that
    // a new or reopened window never hides one exactly.
    const QSize area = mdiArea_->viewport()->size();
    child->resize(area.width() * 7 / 10, area.height() * 7 / 10);
    std::vector<QPoint> held;
    for (MdiChild* other : Children()) {
        if (!skipHeld) break;
        if (other != child && other->isVisible() && !other->isMinimized())
            held.push_back(other->pos());
    }
    auto isHeld = [&held](const QPoint& place) {
        return std::find(held.begin(), held.end(), place) != held.end();
    };
    while (isHeld(CascadePlace(index))) ++index;
    child->move(CascadePlace(index));
}

void MdiFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come again when the frame is hidden and shown; placing twice would undo the
    // user's own arrangement.
    if (placedOnShow_) return;
    placedOnShow_ = true;
    // The windows opened while the frame was hidden get their places now that the area has its
    // size, each at a place of its own.
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
    const std::vector<MdiChild*> children = Children();
    if (children.size() == 2) {
        // The start's two windows (the timing results, then the first trace window) side by
        // side, the newer on the left, so that neither hides the other.
        const QSize area = mdiArea_->viewport()->size();
        // The right window takes the remainder, so an odd width leaves no gap: 1001 splits into
        // 500 and 501.
        const int left = area.width() / 2;
        children[1]->setGeometry(0, 0, left, area.height());
        children[0]->setGeometry(left, 0, area.width() - left, area.height());
        return;
    }
    int index = 0;
    for (MdiChild* child : children) PlaceChild(child, index++, false);
}

void MdiFrame::PlaceAtStart(const QRect& frame, const std::string& placeFile) {
    // Kept even when nothing can be read from it, because closeEvent writes the geometry there for
    // the next start.
    placeFile_ = placeFile;
    if (const std::optional<QByteArray> own = ReadWindowPlace(placeFile); own) {
        // Qt puts a place that the screens no longer show back on one of them.
        if (restoreGeometry(*own)) return;
    }
    // The frame's own title bar and borders, where a window manager draws them, are not known
    // before it is shown: room is left for them below.
    constexpr int kFrameRoom = 36;
    // A height of 768 becomes 732, and never less than 200 however small the rectangle is.
    resize(frame.width(), std::max(200, frame.height() - kFrameRoom));
    move(frame.topLeft());
}

void MdiFrame::NotifyChildrenChanged() {
    FollowActiveChild();
    OnChildrenChanged();
    OnUpdateFrameTitle();
    UpdateCommandUI();
}

// The order is the precedence, from the most specific target to the most general. Without an
// active child only the frame and the application remain.
std::vector<CommandTarget*> MdiFrame::CommandChain() const {
    std::vector<CommandTarget*> chain;
    if (MdiChild* child = ActiveChild()) {
        if (EditView* view = child->GetActiveView()) {
            chain.push_back(view);
            if (Document* document = view->GetDocument()) chain.push_back(document);
        }
    }
    chain.push_back(const_cast<MdiFrame*>(this));
    chain.push_back(AppBase::Instance());
    return chain;
}

bool MdiFrame::ExecuteCommand(int id) {
    std::vector<CommandTarget*> chain = CommandChain();
    // Asked again at the moment of execution, since the action's enabled state may be out of date
    // while a deferred update is still waiting.
    if (!RouteUpdate(chain, id).enabled) return false;
    bool handled = RouteCommand(chain, id);
    // The command may have closed this frame's last window or even the program; the frame itself
    // lives as long as the application.
    UpdateCommandUI();
    return handled;
}

void MdiFrame::RequestCommandUIUpdate() { commandUiUpdate_.start(); }

// Drops the connections to the previous view before making new ones, so it can be called
// repeatedly for the same child without signals arriving twice. Without an active view it leaves
// none.
void MdiFrame::FollowActiveChild() {
    for (const QMetaObject::Connection& connection : activeChildConnections_)
        disconnect(connection);
    activeChildConnections_.clear();
    EditView* view = ActiveView();
    if (!view) return;
    auto follow = [this](auto* sender, auto signal) {
        activeChildConnections_.push_back(
            connect(sender, signal, this, &MdiFrame::RequestCommandUIUpdate));
    };
    follow(view, &QPlainTextEdit::selectionChanged);
    follow(view, &QPlainTextEdit::undoAvailable);
    if (FileView* file = view->ShownFile()) follow(file, &FileView::SelectionChanged);
    if (Document* document = view->GetDocument()) {
        follow(document, &Document::ModifiedChanged);
        follow(document, &Document::CommandStateChanged);
    }
}

void MdiFrame::SetToolBar(QToolBar* toolBar) {
    toolBar_ = toolBar;
    // Hidden or shown from the tool bar's own context menu as well as by command.
    connect(toolBar_, &QToolBar::visibilityChanged, this, &MdiFrame::RequestCommandUIUpdate);
}

CmdUI MdiFrame::QueryCommand(int id) const { return RouteUpdate(CommandChain(), id); }

QAction* MdiFrame::CommandAction(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void MdiFrame::UpdateCommandUI() {
    std::vector<CommandTarget*> chain = CommandChain();
    for (auto& [id, action] : actions_) {
        CmdUI ui = RouteUpdate(chain, id);
        action->setEnabled(ui.enabled);
        // setChecked does not emit triggered, so updating a check mark cannot run the command. It
        // also corrects the toggle that Qt makes by itself when a checkable action is clicked.
        if (action->isCheckable()) action->setChecked(ui.checked);
    }
}

QAction* MdiFrame::AddCommandAction(int id, const QString& menuText, const QString& statusTip,
                                    const QString& toolTip, bool checkable) {
    auto* action = new QAction(menuText, this);
    action->setData(id);
    action->setStatusTip(statusTip);
    action->setToolTip(toolTip);
    action->setCheckable(checkable);
    connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    // Accelerators work whichever menu is shown.
    addAction(action);
    // One action per id is kept in step by UpdateCommandUI; adding another under the same id takes
    // over the entry.
    actions_[id] = action;
    return action;
}

void MdiFrame::SetAppTitle(const QString& title) {
    appTitle_ = title;
    OnUpdateFrameTitle();
}

void MdiFrame::OnUpdateFrameTitle() {
    QString caption = appTitle_;
    if (Document* document = ActiveDocument()) {
        caption += QStringLiteral(" - ") + document->Caption();
    }
    setWindowTitle(caption);
}

void MdiFrame::SetIdleMessage(const QString& text) {
    idleMessage_ = text;
    messagePane_->setText(text);
}

// An empty text brings the idle message back, which is how a status tip ends.
void MdiFrame::SetMessageText(const QString& text) {
    messagePane_->setText(text.isEmpty() ? idleMessage_ : text);
}

void MdiFrame::CloseWithoutQuestions() {
    closingWithoutQuestions_ = true;
    close();
}

// Lines the minimised windows up along the bottom edge from the left, each starting where the last
// one ended; the others stay where they are.
void MdiFrame::ArrangeIcons() {
    int x = 0;
    const int bottom = mdiArea_->viewport()->height();
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        if (!window->isMinimized()) continue;
        window->move(x, bottom - window->height());
        x += window->width();
    }
}

// Saving comes first because it is the one step that can still call the close off. After it the
// documents close, the geometry is written if PlaceAtStart named a file, and the event loop is
// told to end.
void MdiFrame::closeEvent(QCloseEvent* event) {
    AppBase* app = AppBase::Instance();
    if (!closingWithoutQuestions_ && app && !app->SaveAllModified()) {
        event->ignore();
        return;
    }
    if (app) app->CloseAllDocuments();
    if (!placeFile_.empty()) WriteWindowPlace(placeFile_, saveGeometry());
    event->accept();
    QMainWindow::closeEvent(event);
    QCoreApplication::exit(0);
}

bool MdiFrame::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        SetMessageText(static_cast<QStatusTipEvent*>(event)->tip());
        // Handled here so that QMainWindow does not show the tip as a temporary status bar
        // message, which would cover the message pane.
        return true;
    }
    return QMainWindow::event(event);
}
