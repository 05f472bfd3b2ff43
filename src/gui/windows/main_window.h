#pragma once
// MainWindow: the program's main window. Menus 128 (no document window open) and 129 (a document
// window open) swapped as windows come and go, tool bar 128, the accelerators, the status bar
// with the message pane and the lock indicators, the caption "Quorvix" with the active document's
// title. Handles commands 32772, 32774, 32775 and 32777, the find commands 32800-32802 and the
// picture of a waterfall 32803. Owned by the application; UI thread only.

#include <QString>
#include <vector>

#include "gui/framework/mdi_frame.h"

class FindBar;
class WaterfallView;
class QLabel;
class QMenu;

class MainWindow : public MdiFrame {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // Creates the tool bar, the rebar band and the status bar; false when one of them fails.
    bool Create();

    // 128 or 129: the menu the menu bar shows now.
    int CurrentMenuId() const { return currentMenu_; }
    const std::vector<QMenu*>& Menus(int menuId) const;
    // The lock indicators of the status bar, in order: kana, caps, num, scroll.
    const std::vector<QLabel*>& LockIndicators() const { return indicators_; }
    // Reads the state of the lock keys into the indicators.
    void UpdateLockIndicators();
    // The find bar of the active window (made at its first use), or nullptr.
    FindBar* ActiveFindBar();
    // The waterfall beside the active window's text, or nullptr.
    WaterfallView* ActiveWaterfall() const;

protected:
    void OnChildrenChanged() override;

private:
    void CreateActions();
    void CreateMenus();
    bool CreateToolBar();
    bool CreateStatusBar();
    void ShowMenu(int menuId);
    void FillWindowList(QMenu* menu);
    QMenu* NewMenu(const char* titleUtf8, const std::vector<int>& ids);

    std::vector<QMenu*> menu128_;
    std::vector<QMenu*> menu129_;
    std::vector<QLabel*> indicators_;
    std::vector<QAction*> windowListActions_;
    int currentMenu_ = 0;
};
