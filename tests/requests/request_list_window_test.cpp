// The request list of a trace window in the program: the command and tool-bar button that show
// and hide it below the trace, the find commands in its details, and a request sent again
// through the break dialog (a document as a navigation of its frame, a subresource from the
// page). Real widgets offscreen, the fake browser.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include "gui/app_fixture.h"
#include "gui/editing/break_dialog.h"
#include "gui/framework/find_bar.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/modal.h"
#include "gui/requests/request_details.h"
#include "gui/requests/request_list_model.h"
#include "gui/requests/request_list_pane.h"
#include "gui/res/resource_ids.h"
#include "requests/fake_traffic.h"

namespace {

class RequestListWindowTest : public AppTest {
protected:
    // A trace window whose browser's traffic is the test's.
    TraceDocument* OpenWindowWithTraffic() {
        TraceDocument* doc = OpenTraceWindow();
        if (doc) browsers.Last()->traffic = &traffic;
        return doc;
    }
    MdiChild* Window() { return Frame().ActiveChild(); }
    RequestListPane* Pane() { return RequestListPane::Of(*Window(), false); }
    void Select(int row) {
        Pane()->Model().Flush();
        Pane()->Table()->setCurrentIndex(Pane()->Proxy().index(row, 0));
    }

    FakeTraffic traffic;
};

HarEntry Request(const std::string& method, const std::string& url, const std::string& type) {
    HarEntry e;
    e.request.method = method;
    e.request.url = url;
    e.resourceType = type;
    e.request.headers = {{"Accept", "*/*"}, {"X-Test", "1"}};
    e.complete = true;
    e.response.status = 200;
    return e;
}

TEST_F(RequestListWindowTest, TheCommandShowsTheListBelowTheTraceAndHidesIt) {
    TraceDocument* doc = OpenWindowWithTraffic();
    ASSERT_NE(doc, nullptr);
    traffic.Add(Request("GET", "http://a/", "Document"));
    QAction* action = Frame().CommandAction(kIdRequestList);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QString::fromUtf8("通信一覧(&L)"));
    EXPECT_FALSE(action->toolTip().isEmpty());
    EXPECT_FALSE(action->statusTip().isEmpty());
    EXPECT_TRUE(Frame().findChild<QToolBar*>()->actions().contains(action));
    Frame().UpdateCommandUI();
    EXPECT_TRUE(action->isEnabled());
    EXPECT_FALSE(action->isChecked());

    Frame().ExecuteCommand(kIdRequestList);
    RequestListPane* pane = Pane();
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->isHidden());
    EXPECT_EQ(Window()->Splitter()->orientation(), Qt::Vertical);
    EXPECT_EQ(pane->Model().rowCount(), 1);  // what the browser kept before
    Frame().UpdateCommandUI();
    EXPECT_TRUE(action->isChecked());

    Frame().ExecuteCommand(kIdRequestList);
    EXPECT_TRUE(pane->isHidden());
    Frame().UpdateCommandUI();
    EXPECT_FALSE(action->isChecked());
    Frame().ExecuteCommand(kIdRequestList);
    EXPECT_EQ(Pane(), pane);  // one list a window, shown again
    EXPECT_FALSE(pane->isHidden());
}

TEST_F(RequestListWindowTest, FindWorksInTheDetailsWhileTheListHasTheFocus) {
    ASSERT_NE(OpenWindowWithTraffic(), nullptr);
    traffic.Add(Request("GET", "http://a/needle", "Document"));
    Frame().ExecuteCommand(kIdRequestList);
    Select(0);
    QPlainTextEdit* headers = Pane()->Details()->Text(RequestDetails::kHeaders);
    Frame().show();
    Frame().activateWindow();
    headers->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == headers; }));
    FindBar* bar = Frame().ActiveFindBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar, Pane()->GetFindBar());
    EXPECT_NE(bar, Window()->FindBarIfMade());
    Frame().ExecuteCommand(kIdEditFind);
    bar->Field()->setText(QStringLiteral("needle"));
    bar->Refresh();
    EXPECT_EQ(bar->MatchCount(), 1);
}

TEST_F(RequestListWindowTest, AResentDocumentGoesAsANavigationOfItsFrame) {
    ASSERT_NE(OpenWindowWithTraffic(), nullptr);
    HarEntry form = Request("POST", "http://a/post.cgi?x=1", "Document");
    form.frameName = "main";
    form.request.body = "word=%A4%A2";
    form.charset = "EUC-JP";
    traffic.Add(form);
    Frame().ExecuteCommand(kIdRequestList);
    Select(0);
    FakeBrowser& browser = *browsers.Last();
    const std::size_t before = browser.navigations.size();
    QueueModalAction([](QDialog& d) {
        auto& dialog = static_cast<BreakDialog&>(d);
        EXPECT_EQ(dialog.postText, "word=%A4%A2");
        EXPECT_EQ(dialog.targetFrame, "main");
        dialog.Control<QPushButton>(kIdOk)->click();
    });
    Frame().ExecuteCommand(kIdRequestResend);
    EXPECT_EQ(PendingModalActions(), 0);
    ASSERT_TRUE(WaitFor([&] { return browser.navigations.size() > before; }, 3000));
    const NavigateRequest& sent = browser.navigations.back();
    EXPECT_EQ(sent.url, "http://a/post.cgi?x=1");
    EXPECT_EQ(sent.targetFrame, "main");
    EXPECT_EQ(sent.postData.value_or(""), "word=%A4%A2");
    EXPECT_TRUE(browser.fetches.empty());
}

TEST_F(RequestListWindowTest, AResentSubresourceIsFetchedByThePage) {
    ASSERT_NE(OpenWindowWithTraffic(), nullptr);
    HarEntry api = Request("PUT", "http://a/api?id=7", "Fetch");
    api.request.body = "{\"a\":1}";
    api.frameName = "left";
    traffic.Add(api);
    HarEntry image = Request("GET", "http://a/i.png", "Image");
    image.topFrame = true;
    traffic.Add(image);
    Frame().ExecuteCommand(kIdRequestList);
    FakeBrowser& browser = *browsers.Last();
    const std::size_t navigations = browser.navigations.size();

    struct Case {
        int row;
        std::string method, url;
        std::optional<std::string> body;
        std::string frame;  // the frame whose document fetches it; empty: the top document
    } cases[] = {
        {0, "PUT", "http://a/api?id=7", "{\"a\":1}", "left"},
        {1, "GET", "http://a/i.png", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        Select(c.row);
        QueueModalAction(
            [](QDialog& d) { static_cast<BreakDialog&>(d).Control<QPushButton>(kIdOk)->click(); });
        browser.fetches.clear();
        Pane()->ResendAction()->trigger();
        ASSERT_EQ(browser.fetches.size(), 1u) << c.url;
        const PageFetchRequest& f = browser.fetches[0];
        EXPECT_EQ(f.method, c.method);
        EXPECT_EQ(f.url, c.url);
        EXPECT_EQ(f.body, c.body) << c.url;
        EXPECT_EQ(f.frameName, c.frame) << c.url;
        ASSERT_EQ(f.headers.size(), 2u);
        EXPECT_EQ(f.headers[1].first, "X-Test");
    }
    // A cancelled dialog sends nothing.
    QueueModalAction([](QDialog& d) { d.reject(); });
    browser.fetches.clear();
    Pane()->ResendAction()->trigger();
    EXPECT_TRUE(browser.fetches.empty());
    QTest::qWait(1200);
    EXPECT_EQ(browser.navigations.size(), navigations);
}

}  // namespace
