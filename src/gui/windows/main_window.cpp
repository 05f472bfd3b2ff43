#include "gui/windows/main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <fstream>

#include "gui/app/quorvix_app.h"
#include "gui/framework/find_bar.h"
#include "gui/framework/qt_text.h"
#include "gui/requests/request_list_pane.h"
#include "gui/requests/request_list_window.h"
#include "gui/res/icons.h"
#include "gui/res/resource_ids.h"
#include "gui/timing/waterfall_view.h"

namespace {

// The string table: status-bar text and tool tip of each command.
struct CommandText {
    int id;
    const char* statusTip;
    const char* toolTip;
};

constexpr CommandText kCommandTexts[] = {
    {kIdFileNew, "新規にIEを起動", "IE起動"},
    {kIdFileOpen, "既存のﾄﾚｰｽﾛｸﾞを開く", "開く"},
    {kIdFileClose, "ﾄﾚｰｽﾛｸﾞﾌｧｲﾙを閉じる", "閉じる"},
    {kIdFileSave, "作業中のﾌｧｲﾙを上書きして保存", "保存"},
    {kIdFileSaveAs, "作業中のﾌｧｲﾙを新しい名前で保存", "名前をつけて保存"},
    {kIdFileSaveHar, "ﾌﾞﾗｳｻﾞの全ﾘｸｴｽﾄをHAR形式のﾌｧｲﾙに保存", "HAR形式で保存"},
    {kIdFilePrintSetup, "ﾌﾟﾘﾝﾀ/印刷ｵﾌﾟｼｮﾝの変更", "印刷設定"},
    {kIdFilePrint, "作業中のﾌｧｲﾙを印刷", "印刷"},
    {kIdFilePrintPreview, "印刷ｲﾒｰｼﾞを表示", "印刷ﾌﾟﾚﾋﾞｭｰ"},
    {kIdEditCopy, "選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存", "ｺﾋﾟｰ"},
    {kIdEditCut, "選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存", "切り取り"},
    {kIdEditPaste, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を貼り付け", "貼り付け"},
    {kIdEditUndo, "直前に行った動作を元に戻す", "元に戻す"},
    {kIdWindowNew, "作業中のｳｨﾝﾄﾞｳを複写して表示", "新規ｳｨﾝﾄﾞｳ"},
    {kIdWindowArrange, "ｳｨﾝﾄﾞｳの下部にｱｲｺﾝを整列", "ｱｲｺﾝの整列"},
    {kIdWindowCascade, "ｳｨﾝﾄﾞｳを重ねて表示", "重ねて表示"},
    {kIdWindowTileHorz, "ｳｨﾝﾄﾞｳを並べて表示", "並べて表示"},
    {kIdAppAbout, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示", "ﾊﾞｰｼﾞｮﾝ情報"},
    {kIdAppExit, "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示", "終了"},
    {kIdNextPane, "次のｳｨﾝﾄﾞｳに切り替える", "次のﾍﾟｲﾝ"},
    {kIdPrevPane, "前のｳｨﾝﾄﾞｳに切り替える", "前のﾍﾟｲﾝ"},
    {kIdViewToolbar, "ﾂｰﾙ ﾊﾞｰの 表示/非表示", "ﾂｰﾙ ﾊﾞｰの表示切り替え"},
    {kIdViewStatusBar, "ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示", "ｽﾃｰﾀｽ ﾊﾞｰの表示切り替え"},
    {kIdTraceContents, "ﾄﾚｰｽ内容の変更", "ﾄﾚｰｽ内容の切り替え"},
    {kIdTimingResults, "時間計測結果の 表示/非表示", "時間計測結果の表示切り替え"},
    {kIdBreakPoints, "ﾌﾞﾚｲｸﾎﾟｲﾝﾄ", "ﾌﾞﾚｲｸﾎﾟｲﾝﾄの切り替え"},
    {kIdSettings, "環境の設定", "環境を設定する"},
    {kIdRules, "通信を止める、ここで応答する、遮断する、遅らせるﾙｰﾙの設定", "ﾙｰﾙの設定"},
    {kIdEditFind, "文字列を検索し、一致をすべて強調表示", "検索"},
    {kIdEditFindNext, "次の一致する文字列を検索", "次を検索"},
    {kIdEditFindPrevious, "前の一致する文字列を検索", "前を検索"},
    {kIdFileSaveImage, "ｸﾞﾗﾌを PNG 画像として保存", "画像として保存"},
    {kIdRequestList, "ﾌﾞﾗｳｻﾞの全通信の一覧の 表示/非表示", "通信一覧の表示切り替え"},
    {kIdEditCopyAsCurl, "選択した要求を送信したままの cURL ｺﾏﾝﾄﾞとしてｺﾋﾟｰ", "cURL形式でｺﾋﾟｰ"},
    {kIdRequestResend, "選択した要求を編集して同じｳｨﾝﾄﾞｳから再送信", "再送信"},
    {kIdNetworkThrottle, "このｳｨﾝﾄﾞｳの通信速度を制限", "通信速度の制限"},
};

// Menu item texts; the text after a tab is shown as the accelerator.
struct MenuText {
    int id;
    const char* text;
};

constexpr MenuText kMenuTexts[] = {
    {kIdFileNew, "新規にＩＥを起動する(&N)\tCtrl+N"},
    {kIdFileOpen, "ログファイルを開く(&O)..."},
    {kIdFileClose, "閉じる(&C)"},
    {kIdFileSave, "上書き保存(&S)\tCtrl+S"},
    {kIdFileSaveAs, "名前を付けて保存(&A)..."},
    {kIdFileSaveHar, "HAR形式で保存(&H)..."},
    {kIdFileSaveImage, "画像として保存(&I)..."},
    {kIdRequestList, "通信一覧(&L)"},
    {kIdEditCopyAsCurl, "cURL形式でｺﾋﾟｰ(&U)"},
    {kIdRequestResend, "再送信(&R)..."},
    {kIdFilePrint, "印刷(&P)...\tCtrl+P"},
    {kIdFilePrintPreview, "印刷ﾌﾟﾚﾋﾞｭｰ(&V)"},
    {kIdFilePrintSetup, "ﾌﾟﾘﾝﾀの設定(&R)..."},
    {kIdAppExit, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"},
    {kIdEditUndo, "元に戻す(&U)\tCtrl+Z"},
    {kIdEditCut, "切り取り(&T)\tCtrl+X"},
    {kIdEditCopy, "ｺﾋﾟｰ(&C)\tCtrl+C"},
    {kIdEditPaste, "貼り付け(&P)\tCtrl+V"},
    {kIdEditFind, "検索(&F)...\tCtrl+F"},
    {kIdEditFindNext, "次を検索(&N)\tF3"},
    {kIdEditFindPrevious, "前を検索(&V)\tShift+F3"},
    {kIdTraceContents, "ﾄﾚｰｽ内容(&T)..."},
    {kIdBreakPoints, "ﾌﾞﾚｲｸﾎﾟｲﾝﾄの設定(&B)..."},
    {kIdSettings, "環境設定(&E)..."},
    {kIdRules, "ﾙｰﾙの設定(&R)..."},
    {kIdNetworkThrottle, "通信速度の制限(&N)..."},
    {kIdViewToolbar, "ﾂｰﾙ ﾊﾞｰ(&T)"},
    {kIdViewStatusBar, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)"},
    {kIdTimingResults, "時間計測結果(&R)"},
    {kIdWindowNew, "新しいｳｨﾝﾄﾞｳを開く(&N)"},
    {kIdWindowCascade, "重ねて表示(&C)"},
    {kIdWindowTileHorz, "並べて表示(&T)"},
    {kIdWindowArrange, "ｱｲｺﾝの整列(&A)"},
    {kIdAppAbout, "Mirelo のﾊﾞｰｼﾞｮﾝ情報(&A)..."},
    {kIdNextPane, "次のｳｨﾝﾄﾞｳ"},
    {kIdPrevPane, "前のｳｨﾝﾄﾞｳ"},
};

// Accelerators 128.
struct Accelerator {
    int id;
    std::vector<QKeySequence> keys;
};

const std::vector<Accelerator>& Accelerators() {
    static const std::vector<Accelerator> table = {
        {kIdFileNew, {QKeySequence(Qt::CTRL | Qt::Key_N)}},
        {kIdFileOpen, {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {kIdFileSave, {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {kIdFilePrint, {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        {kIdEditUndo,
         {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
        {kIdEditCut,
         {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {kIdEditCopy,
         {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
        {kIdEditPaste,
         {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
        {kIdEditFind, {QKeySequence(Qt::CTRL | Qt::Key_F)}},
        {kIdEditFindNext, {QKeySequence(Qt::Key_F3)}},
        {kIdEditFindPrevious, {QKeySequence(Qt::SHIFT | Qt::Key_F3)}},
        {kIdNextPane, {QKeySequence(Qt::Key_F6)}},
        {kIdPrevPane, {QKeySequence(Qt::SHIFT | Qt::Key_F6)}},
    };
    return table;
}

const char* MenuTextOf(int id) {
    for (const MenuText& m : kMenuTexts) {
        if (m.id == id) return m.text;
    }
    return "";
}

constexpr int kSeparator = 0;

// A lock key's state from the keyboard's LED (0 off, 1 on, -1 unknown).
int LedState(const char* ledSuffix) {
    std::error_code error;
    std::filesystem::directory_iterator it("/sys/class/leds", error);
    if (error) return -1;
    int state = -1;
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        if (name.size() < std::char_traits<char>::length(ledSuffix) ||
            name.compare(name.size() - std::char_traits<char>::length(ledSuffix), std::string::npos,
                         ledSuffix) != 0) {
            continue;
        }
        std::ifstream in(entry.path() / "brightness");
        int brightness = 0;
        if (in >> brightness) {
            if (brightness > 0) return 1;
            state = 0;
        }
    }
    return state;
}

}  // namespace

MainWindow::MainWindow() {
    setWindowIcon(ProgramIcon());
    SetAppTitle(QLit("Quorvix"));
    resize(1280, 860);
    CreateActions();
    CreateMenus();

    // Command 32774: the timing-results window and its check mark.
    MapCommand(kIdTimingResults, [] {
        QuorvixApp* app = QuorvixApp::Current();
        if (!app) return;
        if (app->timingDocument) {
            app->CloseTimingResults();
        } else {
            app->OpenTimingResults();
        }
    });
    MapUpdate(kIdTimingResults, [](CmdUI& ui) {
        QuorvixApp* app = QuorvixApp::Current();
        ui.SetCheck(app && app->timingDocument != nullptr);
    });
    // The settings dialogs need no document; their owner is this frame.
    MapCommand(kIdTraceContents, [] {
        if (QuorvixApp* app = QuorvixApp::Current()) app->EditTraceDescriptions(nullptr);
    });
    MapCommand(kIdBreakPoints, [] {
        if (QuorvixApp* app = QuorvixApp::Current()) app->EditBreakPoints(nullptr);
    });
    MapCommand(kIdRules, [] {
        if (QuorvixApp* app = QuorvixApp::Current()) app->EditRules(nullptr);
    });
    MapCommand(kIdSettings, [] {
        if (QuorvixApp* app = QuorvixApp::Current()) app->EditSettings(nullptr);
    });
    // Finding: the active window's find bar. Next and previous open the bar while it has
    // nothing to look for.
    MapCommand(kIdEditFind, [this] {
        if (FindBar* bar = ActiveFindBar()) bar->Open();
    });
    MapCommand(kIdEditFindNext, [this] {
        if (FindBar* bar = ActiveFindBar()) bar->FindNext();
    });
    MapCommand(kIdEditFindPrevious, [this] {
        if (FindBar* bar = ActiveFindBar()) bar->FindPrevious();
    });
    for (int id : {kIdEditFind, kIdEditFindNext, kIdEditFindPrevious}) {
        MapUpdate(id, [this](CmdUI& ui) { ui.Enable(ActiveView() != nullptr); });
    }
    // The picture of the active window's waterfall.
    MapCommand(kIdFileSaveImage, [this] {
        if (WaterfallView* waterfall = ActiveWaterfall()) waterfall->SaveImageAs();
    });
    MapUpdate(kIdFileSaveImage, [this](CmdUI& ui) { ui.Enable(ActiveWaterfall() != nullptr); });
    // The request list below the active trace window, and its current request.
    MapCommand(kIdRequestList, [this] {
        if (MdiChild* child = ActiveChild()) ToggleRequestList(*child);
        RequestCommandUIUpdate();
    });
    MapUpdate(kIdRequestList, [this](CmdUI& ui) {
        ui.Enable(CanShowRequestList(ActiveChild()));
        ui.SetCheck(ShownRequestList(ActiveChild()) != nullptr);
    });
    MapCommand(kIdEditCopyAsCurl, [this] {
        if (RequestListPane* list = ShownRequestList(ActiveChild())) list->CopyCurrentAsCurl();
    });
    MapCommand(kIdRequestResend, [this] {
        if (RequestListPane* list = ShownRequestList(ActiveChild()))
            list->ResendAction()->trigger();
    });
    for (int id : {kIdEditCopyAsCurl, kIdRequestResend}) {
        MapUpdate(id, [this](CmdUI& ui) {
            RequestListPane* list = ShownRequestList(ActiveChild());
            ui.Enable(list && list->CurrentEntry());
        });
    }
}

WaterfallView* MainWindow::ActiveWaterfall() const {
    MdiChild* child = ActiveChild();
    return child ? qobject_cast<WaterfallView*>(child->SidePane()) : nullptr;
}

FindBar* MainWindow::ActiveFindBar() {
    MdiChild* child = ActiveChild();
    if (!child) return nullptr;
    // In the request list, its details text is the one searched.
    if (RequestListPane* list = ShownRequestList(child)) {
        const QWidget* focus = QApplication::focusWidget();
        if (focus && list->isAncestorOf(focus)) return list->GetFindBar();
    }
    return child->GetFindBar();
}

MainWindow::~MainWindow() = default;

void MainWindow::CreateActions() {
    const std::vector<int> checkable{kIdViewToolbar, kIdViewStatusBar, kIdTimingResults,
                                     kIdRequestList};
    for (const CommandText& c : kCommandTexts) {
        bool check = std::find(checkable.begin(), checkable.end(), c.id) != checkable.end();
        QAction* action = AddCommandAction(c.id, QLit(MenuTextOf(c.id)), QLit(c.statusTip),
                                           QLit(c.toolTip), check);
        action->setIcon(ToolBarIcon(c.id));
        // The tool-bar images are for the tool bar; menus show texts alone.
        action->setIconVisibleInMenu(false);
    }
    // The accelerator table is apart from the menus, whose texts show exactly what they say.
    for (const Accelerator& a : Accelerators()) {
        for (const QKeySequence& key : a.keys) {
            auto* shortcut = new QShortcut(key, this);
            shortcut->setContext(Qt::WindowShortcut);
            const int id = a.id;
            connect(shortcut, &QShortcut::activated, this, [this, id] { ExecuteCommand(id); });
        }
    }
}

QMenu* MainWindow::NewMenu(const char* titleUtf8, const std::vector<int>& ids) {
    auto* menu = new QMenu(QLit(titleUtf8), this);
    for (int id : ids) {
        if (id == kSeparator) {
            menu->addSeparator();
        } else {
            menu->addAction(CommandAction(id));
        }
    }
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
    connect(menu, &QMenu::aboutToHide, this, [this] { SetMessageText(QString()); });
    return menu;
}

void MainWindow::CreateMenus() {
    auto traceMenu = [this](bool window) {
        std::vector<int> ids{kIdTraceContents, kIdBreakPoints, kIdRules, kIdSettings};
        // A window's own network: only where there are windows.
        if (window) ids.insert(ids.end(), {kSeparator, kIdNetworkThrottle});
        return NewMenu("ﾄﾚｰｽ(&T)", ids);
    };
    auto viewMenu = [this] {
        return NewMenu("表示(&V)", {kIdViewToolbar, kIdViewStatusBar, kIdTimingResults});
    };
    auto helpMenu = [this] { return NewMenu("ﾍﾙﾌﾟ(&H)", {kIdAppAbout}); };

    menu128_ = {NewMenu("ﾌｧｲﾙ(&F)", {kIdFileNew, kIdFileOpen, kSeparator, kIdFilePrintSetup,
                                     kSeparator, kIdAppExit}),
                traceMenu(false), viewMenu(), helpMenu()};
    QMenu* windowMenu = NewMenu(
        "ｳｨﾝﾄﾞｳ(&W)", {kIdWindowNew, kIdWindowCascade, kIdWindowTileHorz, kIdWindowArrange});
    connect(windowMenu, &QMenu::aboutToShow, this,
            [this, windowMenu] { FillWindowList(windowMenu); });
    menu129_ = {
        NewMenu("ﾌｧｲﾙ(&F)", {kIdFileNew, kIdFileOpen, kIdFileClose, kIdFileSave, kIdFileSaveAs,
                             kIdFileSaveHar, kIdFileSaveImage, kSeparator, kIdFilePrint,
                             kIdFilePrintPreview, kIdFilePrintSetup, kSeparator, kIdAppExit}),
        NewMenu("編集(&E)", {kIdEditUndo, kSeparator, kIdEditCut, kIdEditCopy, kSeparator,
                             kIdEditFind, kIdEditFindNext, kIdEditFindPrevious, kSeparator,
                             kIdEditCopyAsCurl, kIdRequestResend}),
        traceMenu(true),
        NewMenu("表示(&V)", {kIdViewToolbar, kIdViewStatusBar, kIdTimingResults, kIdRequestList}),
        windowMenu,
        helpMenu()};
    ShowMenu(kIdrMainFrame);
}

const std::vector<QMenu*>& MainWindow::Menus(int menuId) const {
    return menuId == kIdrDocumentType ? menu129_ : menu128_;
}

void MainWindow::ShowMenu(int menuId) {
    if (currentMenu_ == menuId) return;
    currentMenu_ = menuId;
    menuBar()->clear();
    for (QMenu* menu : Menus(menuId)) menuBar()->addMenu(menu);
}

void MainWindow::OnChildrenChanged() {
    ShowMenu(Children().empty() ? kIdrMainFrame : kIdrDocumentType);
}

void MainWindow::FillWindowList(QMenu* menu) {
    for (QAction* action : windowListActions_) {
        menu->removeAction(action);
        delete action;
    }
    windowListActions_.clear();
    std::vector<MdiChild*> children = Children();
    if (children.empty()) return;
    windowListActions_.push_back(menu->addSeparator());
    MdiChild* active = ActiveChild();
    int number = 1;
    for (MdiChild* child : children) {
        QString text = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(child->windowTitle())
                                   : QStringLiteral("%1 %2").arg(number).arg(child->windowTitle());
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(child == active);
        connect(action, &QAction::triggered, this,
                [this, child] { MdiArea()->setActiveSubWindow(child); });
        windowListActions_.push_back(action);
        ++number;
    }
}

bool MainWindow::Create() { return CreateToolBar() && CreateStatusBar(); }

bool MainWindow::CreateToolBar() {
    // The rebar band: a movable tool bar at the top, whose handle is the band's gripper.
    auto* toolBar = new QToolBar(QLit("Quorvix"), this);
    toolBar->setObjectName(QString::number(kIdrMainFrame));
    toolBar->setIconSize(QSize(kToolBarImageSize, kToolBarImageSize));
    toolBar->setMovable(true);
    toolBar->setFloatable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const int buttons[] = {kIdFileNew,     kIdFileOpen,      kIdFileSave, kSeparator,
                           kIdEditCut,     kIdEditCopy,      kSeparator,  kIdFilePrint,
                           kSeparator,     kIdTraceContents, kIdSettings, kIdBreakPoints,
                           kIdRequestList, kSeparator,       kIdAppAbout};
    for (int id : buttons) {
        if (id == kSeparator) {
            toolBar->addSeparator();
        } else {
            toolBar->addAction(CommandAction(id));
        }
    }
    addToolBar(Qt::TopToolBarArea, toolBar);
    SetToolBar(toolBar);
    return true;
}

bool MainWindow::CreateStatusBar() {
    SetIdleMessage(QLit("ﾚﾃﾞｨ"));
    for (const char* text : {"ｶﾅ", "CAP", "NUM", "SCRL"}) {
        auto* label = new QLabel(QLit(text), this);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QLit(text)) + 12);
        statusBar()->addPermanentWidget(label);
        indicators_.push_back(label);
    }
    UpdateLockIndicators();
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this] {
        if (isVisible()) UpdateLockIndicators();
    });
    poll->start(500);
    return true;
}

void MainWindow::UpdateLockIndicators() {
    // A lock that is on shows its text; one that is off (or unknown) shows it greyed.
    const char* leds[] = {"::kana", "::capslock", "::numlock", "::scrolllock"};
    for (size_t i = 0; i < indicators_.size(); ++i) {
        indicators_[i]->setEnabled(LedState(leds[i]) == 1);
    }
}
