#pragma once
// The request list "通信一覧" of one trace window: the filter bar (the text, the resource-type
// and status-class buttons, the frame, "ﾅﾋﾞｹﾞｰｼｮﾝのみ"), the table of every request of the
// window's browser, and the details of the selected one below it. Rows arrive live; the table
// follows them only while it stands at its end, as the trace does. The context menu copies a
// request as a cURL command and resends it. The find bar of the trace window works in the text
// of the details tab shown. Shown below its trace window's text (the window's side pane);
// owned by that window. UI thread only.

#include <QPointer>
#include <QWidget>
#include <array>
#include <map>
#include <memory>
#include <optional>

#include "core/requests/request_row.h"

class FindBar;
class HarTraffic;
class MdiChild;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTableView;
class QToolButton;
class QVBoxLayout;
class RequestDetails;
class RequestFilterProxy;
class RequestListModel;

class RequestListPane : public QWidget {
    Q_OBJECT
public:
    explicit RequestListPane(QWidget* parent = nullptr, std::size_t limit = 10000);
    ~RequestListPane() override;

    // Lists the traffic of a browser from now on (what it kept already first). keeper is the
    // owner of the traffic: once it is gone the list keeps its rows and reads no more.
    void Watch(HarTraffic* traffic, std::weak_ptr<const void> keeper);
    // Stops listing (the browser is going); the rows stay.
    void Unwatch();

    // The pane of a trace window, made (below its text) at the first call when make is set.
    static RequestListPane* Of(MdiChild& window, bool make);

    RequestListModel& Model() const { return *model_; }
    RequestFilterProxy& Proxy() const { return *proxy_; }
    QTableView* Table() const { return table_; }
    RequestDetails* Details() const { return details_; }
    QLineEdit* FilterField() const { return filterField_; }
    QToolButton* GroupButton(ResourceGroup group) const {
        return groupButtons_[static_cast<std::size_t>(group)];
    }
    QToolButton* StatusButton(StatusClass status) const {
        return statusButtons_.at(static_cast<std::size_t>(status));
    }
    // Narrow, the buttons above give way to these two, with menus of the same choices.
    QToolButton* GroupMenuButton() const { return groupMenuButton_; }
    QToolButton* StatusMenuButton() const { return statusMenuButton_; }
    QComboBox* FrameBox() const { return frameBox_; }
    QCheckBox* NavigationsOnly() const { return navigationsOnly_; }
    QLabel* CountLabel() const { return countLabel_; }
    QWidget* FilterBar() const { return filterBar_; }
    // The rows the filter bar takes now (1 where it all fits).
    int FilterRowCount() const { return filterRowCount_; }
    QMenu* ContextMenu() const { return contextMenu_; }
    QAction* CopyAsCurlAction() const { return copyAsCurl_; }
    QAction* ResendAction() const { return resend_; }

    // The request of the current row, or nullptr.
    const HarEntry* CurrentEntry() const;
    // Copies the current request as a cURL command to the clipboard; false without one.
    bool CopyCurrentAsCurl();
    // Whether the table follows the rows that come (it stands at its end).
    bool Following() const { return following_; }
    // The find bar of the details text shown (made at its first use).
    FindBar* GetFindBar();

signals:
    // The user asked to send the request again (再送信).
    void ResendRequested(const HarEntry& entry);
    // A text for the status bar's message pane.
    void Message(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildFilterBar(QVBoxLayout* layout);
    void ArrangeFilterBar();
    void ApplyFilter();
    void FillFrames();
    void ShowCount();
    void OnCurrentChanged();

    RequestListModel* model_;
    RequestFilterProxy* proxy_;
    std::weak_ptr<const void> keeper_;
    bool watching_ = false;
    QTableView* table_ = nullptr;
    RequestDetails* details_ = nullptr;
    QVBoxLayout* detailsLayout_ = nullptr;
    QLineEdit* filterField_ = nullptr;
    std::array<QToolButton*, kResourceGroupCount> groupButtons_{};
    std::array<QToolButton*, 5> statusButtons_{};
    QToolButton* groupMenuButton_ = nullptr;
    QToolButton* statusMenuButton_ = nullptr;
    QWidget* filterBar_ = nullptr;
    std::array<QHBoxLayout*, 3> filterRows_{};
    int filterArrangement_ = -1;
    int filterRowCount_ = 0;
    QComboBox* frameBox_ = nullptr;
    QCheckBox* navigationsOnly_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    QAction* copyAsCurl_ = nullptr;
    QAction* resend_ = nullptr;
    std::map<QPlainTextEdit*, FindBar*> findBars_;
    bool following_ = true;
};
