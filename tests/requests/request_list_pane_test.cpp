// The request list on real widgets (offscreen): rows that arrive live from a window's traffic, the
// table that follows them only from its end, the filter bar, the details of a request, the copy
// as cURL, and a traffic whose browser goes first.

#include "gui/requests/request_list_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "core/requests/curl_command.h"
#include "gui/layout_checks.h"
#include "gui/requests/request_details.h"
#include "gui/requests/request_list_model.h"
#include "requests/fake_traffic.h"

namespace {

HarEntry Entry(const std::string& url, const std::string& type, int status,
               const std::string& frame = {}) {
    HarEntry e;
    e.pageRef = "page_1";
    e.request.method = "GET";
    e.request.url = url;
    e.request.httpVersion = "HTTP/1.1";
    e.request.headers = {{"Host", "h"}, {"Accept", "*/*"}};
    e.resourceType = type;
    e.response.status = status;
    e.complete = status != 0;
    e.topFrame = frame.empty();
    e.frameName = frame;
    return e;
}

class RequestListPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        pane = std::make_unique<RequestListPane>();
        pane->resize(1000, 600);
        pane->show();
        keeper = std::make_shared<int>(0);
    }
    void Watch() { pane->Watch(&traffic, keeper); }
    void Flush() { pane->Model().Flush(); }
    int Shown() const { return pane->Proxy().rowCount(); }

    FakeTraffic traffic;
    std::shared_ptr<int> keeper;
    std::unique_ptr<RequestListPane> pane;
};

TEST_F(RequestListPaneTest, RowsComeLiveAndTheTableFollowsOnlyFromItsEnd) {
    traffic.Add(Entry("http://h/", "Document", 200));  // kept before the list opened
    Watch();
    EXPECT_EQ(pane->Model().rowCount(), 1);
    const std::uint64_t image = traffic.Add(Entry("http://h/a.png", "Image", 0));
    // News is read a moment later, many entries in one go.
    EXPECT_EQ(pane->Model().rowCount(), 1);
    QElapsedTimer waited;
    waited.start();
    while (pane->Model().rowCount() < 2 && waited.elapsed() < 2000) QTest::qWait(5);
    ASSERT_EQ(pane->Model().rowCount(), 2);
    const QModelIndex status = pane->Model().index(1, RequestListModel::kStatus);
    EXPECT_EQ(status.data().toString(), QString::fromUtf8("待機中"));
    HarEntry answered = Entry("http://h/a.png", "Image", 404);
    traffic.Change(image, answered);
    Flush();
    EXPECT_EQ(status.data().toString(), QStringLiteral("404"));
    EXPECT_FALSE(status.data(Qt::BackgroundRole).isValid());  // no rule acted on it
    // A rule that blocked a request marks its status cell and names itself in the tool tip.
    answered.rule = "no images";
    answered.ruleAction = "block";
    traffic.Change(image, answered);
    Flush();
    EXPECT_TRUE(status.data(Qt::BackgroundRole).isValid());
    EXPECT_TRUE(
        status.data(Qt::ToolTipRole).toString().contains(QString::fromUtf8("遮断 ﾙｰﾙ=no images")));

    for (int i = 0; i < 300; ++i)
        traffic.Add(Entry("http://h/" + std::to_string(i), "Script", 200));
    Flush();
    QScrollBar* bar = pane->Table()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());  // it stood at the end: it follows
    bar->setValue(10);
    traffic.Add(Entry("http://h/later", "Script", 200));
    Flush();
    EXPECT_EQ(bar->value(), 10);  // moved away: it stays
    EXPECT_FALSE(pane->Following());
    bar->setValue(bar->maximum());
    traffic.Add(Entry("http://h/last", "Script", 200));
    Flush();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(pane->CountLabel()->text(), QStringLiteral("304 / 304"));
}

TEST_F(RequestListPaneTest, TheFilterBarNarrowsTheRows) {
    Watch();
    traffic.Add(Entry("http://h/", "Document", 200));
    traffic.Add(Entry("http://h/left.html", "Document", 200, "left"));
    traffic.Add(Entry("http://h/a.png", "Image", 404, "left"));
    traffic.Add(Entry("http://h/api?x=1", "XHR", 500));
    HarEntry refused = Entry("http://127.0.0.1:9/x.js", "Script", 0);
    refused.complete = true;
    refused.response.error = "net::ERR_CONNECTION_REFUSED";
    traffic.Add(refused);
    Flush();
    ASSERT_EQ(Shown(), 5);
    // The frames named so far are offered.
    ASSERT_EQ(pane->FrameBox()->count(), 3);
    EXPECT_EQ(pane->FrameBox()->itemText(2), QStringLiteral("left"));

    struct Case {
        const char* name;
        std::function<void()> set;
        int shown;
    } cases[] = {
        {"text", [&] { pane->FilterField()->setText(QStringLiteral("PNG")); }, 1},
        {"text excluded", [&] { pane->FilterField()->setText(QStringLiteral("-.html h/")); }, 3},
        {"expression", [&] { pane->FilterField()->setText(QStringLiteral("/\\?x=\\d$/")); }, 1},
        {"invalid expression", [&] { pane->FilterField()->setText(QStringLiteral("/(/")); }, 0},
        {"documents", [&] { pane->GroupButton(ResourceGroup::Document)->setChecked(true); }, 2},
        {"documents and images",
         [&] {
             pane->GroupButton(ResourceGroup::Document)->setChecked(true);
             pane->GroupButton(ResourceGroup::Image)->setChecked(true);
         },
         3},
        {"4xx and failed",
         [&] {
             pane->StatusButton(StatusClass::Client4xx)->setChecked(true);
             pane->StatusButton(StatusClass::Failed)->setChecked(true);
         },
         2},
        {"frame left", [&] { pane->FrameBox()->setCurrentIndex(2); }, 2},
        {"top frame", [&] { pane->FrameBox()->setCurrentIndex(1); }, 3},
        {"navigations only", [&] { pane->NavigationsOnly()->setChecked(true); }, 2},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(Shown(), c.shown) << c.name;
        // Back to everything.
        pane->FilterField()->clear();
        for (int g = 0; g < kResourceGroupCount; ++g)
            pane->GroupButton(static_cast<ResourceGroup>(g))->setChecked(false);
        for (int s = 0; s < 5; ++s)
            pane->StatusButton(static_cast<StatusClass>(s))->setChecked(false);
        pane->FrameBox()->setCurrentIndex(0);
        pane->NavigationsOnly()->setChecked(false);
        ASSERT_EQ(Shown(), 5) << c.name;
    }
    // A row that comes while a filter stands is filtered as it comes.
    pane->FilterField()->setText(QStringLiteral("png"));
    traffic.Add(Entry("http://h/b.png", "Image", 200));
    traffic.Add(Entry("http://h/b.css", "Stylesheet", 200));
    Flush();
    EXPECT_EQ(Shown(), 2);
    EXPECT_EQ(pane->CountLabel()->text(), QStringLiteral("2 / 7"));
}

// In a tiled trace window (about 470 px) the type buttons were cut ("ｷｭﾒ", "ﾘ/Fe") and the text
// field shrank to "...": at every width the bar's widgets keep their full size apart from one
// another, narrow by two menu buttons in place of the type and status buttons, whatever the count
// says; the choices made stay the same in either form.
TEST_F(RequestListPaneTest, TheFilterBarFitsNarrowWindowsWithNothingCutOrOverlapping) {
    Watch();
    traffic.Add(Entry("http://h/a.html", "Document", 200));
    traffic.Add(Entry("http://h/f.html", "Document", 200, "left"));
    traffic.Add(Entry("http://h/b.png", "Image", 404));
    Flush();
    QWidget* bar = pane->FilterBar();
    // A new arrangement of the bar asks its window for another pass of the layout.
    const auto Settle = [] {
        for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
    };
    struct Width {
        int px;
        bool collapsed;
    };
    for (const Width width : {Width{400, true}, Width{600, true}, Width{1000, false}}) {
        for (const char* count : {"short", "long"}) {
            SCOPED_TRACE(std::to_string(width.px) + " px, a " + count + " count");
            pane->resize(width.px, 600);
            if (std::string(count) == "long")
                pane->CountLabel()->setText(QString::fromUtf8("100000 / 100000 (破棄 1234567)"));
            Settle();
            ASSERT_LE(bar->width(), width.px);
            const std::vector<QWidget*> shown = ExpectUncutAndApart(*bar, {pane->FilterField()});
            EXPECT_EQ(pane->GroupMenuButton()->isVisible(), width.collapsed);
            EXPECT_EQ(pane->GroupButton(ResourceGroup::Font)->isVisible(), !width.collapsed);
            EXPECT_EQ(shown.size(), width.collapsed ? 6u : 18u);
            // The field's hint is shown whole, not cut to "...".
            const QLineEdit* field = pane->FilterField();
            EXPECT_GT(field->width(),
                      field->fontMetrics().horizontalAdvance(field->placeholderText()) + 8);
            for (const QWidget* w : shown) {
                EXPECT_FALSE(w->toolTip().isEmpty()) << w->metaObject()->className();
                EXPECT_FALSE(w->statusTip().isEmpty()) << w->metaObject()->className();
            }
            // The table keeps its room: the bar takes whole rows, and no more than it must.
            EXPECT_LE(pane->FilterRowCount(), width.px >= 1000 ? 2 : 3);
        }
        pane->CountLabel()->clear();
    }

    // Narrow, a menu item is the button it stands for.
    pane->resize(400, 600);
    Settle();
    ASSERT_TRUE(pane->StatusMenuButton()->isVisible());
    const QList<QAction*> statuses = pane->StatusMenuButton()->menu()->actions();
    ASSERT_EQ(statuses.size(), 5);
    statuses[static_cast<int>(StatusClass::Client4xx)]->trigger();
    EXPECT_TRUE(pane->StatusButton(StatusClass::Client4xx)->isChecked());
    EXPECT_EQ(Shown(), 1);
    EXPECT_EQ(pane->StatusMenuButton()->text(), QString::fromUtf8("ｽﾃｰﾀｽ (1)"));
    pane->GroupButton(ResourceGroup::Image)->setChecked(true);
    EXPECT_TRUE(pane->GroupMenuButton()
                    ->menu()
                    ->actions()[static_cast<int>(ResourceGroup::Image)]
                    ->isChecked());
    // Wide again, the buttons show what was chosen in the menus.
    pane->resize(1400, 600);
    Settle();
    EXPECT_TRUE(pane->StatusButton(StatusClass::Client4xx)->isVisible());
    EXPECT_TRUE(pane->StatusButton(StatusClass::Client4xx)->isChecked());
    EXPECT_EQ(Shown(), 1);
    EXPECT_EQ(pane->FilterRowCount(), 1);
}

TEST_F(RequestListPaneTest, DetailsOfTheSelectedRequestAndItsCopyAsCurl) {
    Watch();
    HarEntry form = Entry("http://h/post?q=%A4%A2", "Document", 200);
    form.request.method = "POST";
    form.charset = "EUC-JP";
    form.request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    form.request.headers.push_back({"Cookie", "sid=1"});
    form.request.body = "name=%A4%A4%A4%ED&x=a+b";
    form.request.storedCookies = {{"sid", "1", "h", "/", -1, true, false, "Lax"}};
    form.response.headers = {{"Set-Cookie", "t=2; Path=/p; Secure"}};
    form.initiator = {"parser", "http://h/form.html", 12};
    traffic.Add(form);
    Flush();
    pane->Table()->setCurrentIndex(pane->Proxy().index(0, 0));
    RequestDetails& details = *pane->Details();
    const QString headers = details.Text(RequestDetails::kHeaders)->toPlainText();
    EXPECT_TRUE(headers.contains(QStringLiteral("Cookie: sid=1"))) << headers.toStdString();
    const QString cookies = details.Text(RequestDetails::kCookies)->toPlainText();
    EXPECT_TRUE(cookies.contains(QStringLiteral("sid=1; Domain=h; Path=/; HttpOnly; SameSite=Lax")))
        << cookies.toStdString();
    EXPECT_TRUE(cookies.contains(QStringLiteral("t=2; Path=/p; Secure"))) << cookies.toStdString();
    // Decoded by the document's charset, beside the raw text.
    const QString decoded = details.Text(RequestDetails::kParameters)->toPlainText();
    EXPECT_TRUE(decoded.contains(QString::fromUtf8("q=あ"))) << decoded.toStdString();
    EXPECT_TRUE(decoded.contains(QString::fromUtf8("name=いろ"))) << decoded.toStdString();
    EXPECT_TRUE(
        details.RawParameters()->toPlainText().contains(QStringLiteral("name=%A4%A4%A4%ED&x=a+b")));
    EXPECT_TRUE(details.Text(RequestDetails::kInitiator)
                    ->toPlainText()
                    .contains(QStringLiteral("http://h/form.html:12")));

    ASSERT_TRUE(pane->CopyCurrentAsCurl());
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), CurlCommand(form));
    // The row's response comes: the details follow it.
    form.response.status = 302;
    traffic.Change(0, form);
    Flush();
    EXPECT_TRUE(
        details.Text(RequestDetails::kHeaders)->toPlainText().contains(QStringLiteral("302")));
}

TEST_F(RequestListPaneTest, TheBodyTabShowsEachKindOfBodyAndTheMessagesTabAConnection) {
    QByteArray png;
    {
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    struct Case {
        const char* name;
        std::string contentType;
        std::optional<std::string> body;
        HarBodyState state;
        std::string shown;  // a part of the text shown; empty: the image
    } cases[] = {
        {"json pretty-printed", "application/json", "{\"a\":[1,2]}", HarBodyState::kKept,
         "{\n    \"a\": [\n        1,"},
        {"shift_jis text", "text/plain; charset=Shift_JIS", "\x82\xA0\x82\xA2", HarBodyState::kKept,
         "あい"},
        {"euc-jp page by its meta", "text/html", "<meta charset=\"EUC-JP\"><p>\xA4\xA2</p>",
         HarBodyState::kKept, "<p>あ</p>"},
        {"bytes as hex", "application/octet-stream", std::string("\x00\x01\xFFz", 4),
         HarBodyState::kKept, "00000000  00 01 ff 7a"},
        {"image", "image/png", png.toStdString(), HarBodyState::kKept, ""},
        {"too large", "text/plain", std::nullopt, HarBodyState::kTooLarge, "大きすぎる"},
        {"still reading", "text/plain", std::nullopt, HarBodyState::kReading, "読み込み中"},
    };
    Watch();
    for (const Case& c : cases) {
        HarEntry e = Entry("http://h/body", "XHR", 200);
        e.response.headers = {{"Content-Type", c.contentType}};
        e.response.mimeType = c.contentType.substr(0, c.contentType.find(';'));
        e.response.bodyState = c.state;
        if (c.body) e.response.body = std::make_shared<const std::string>(*c.body);
        traffic.Add(e);
    }
    HarEntry socket = Entry("ws://h/echo", "WebSocket", 101);
    socket.messages = {{true, 1.7e12, 1, "hello\nthere", "", ""},
                       {false, 1.7e12, 2, "\x01\x02", "", ""}};
    socket.messagesDropped = 3;
    traffic.Add(socket);
    Flush();
    RequestDetails& details = *pane->Details();
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        const Case& c = cases[row];
        pane->Table()->setCurrentIndex(pane->Proxy().index(row, 0));
        EXPECT_EQ(details.ShowsBodyImage(), c.shown.empty()) << c.name;
        if (c.shown.empty()) {
            EXPECT_EQ(details.BodyImage()->pixmap().size(), QSize(3, 2)) << c.name;
        } else {
            const QString text = details.Text(RequestDetails::kBody)->toPlainText();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.shown)))
                << c.name << ": " << text.toStdString();
        }
    }
    pane->Table()->setCurrentIndex(pane->Proxy().index(static_cast<int>(std::size(cases)), 0));
    const QString messages = details.Text(RequestDetails::kMessages)->toPlainText();
    EXPECT_TRUE(messages.contains(QString::fromUtf8("3 件は破棄"))) << messages.toStdString();
    EXPECT_TRUE(messages.contains(QString::fromUtf8("送信\t"))) << messages.toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("hello\\x0Athere"))) << messages.toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("01 02"))) << messages.toStdString();
}

TEST_F(RequestListPaneTest, ABrowserThatGoesFirstLeavesTheRows) {
    Watch();
    traffic.Add(Entry("http://h/", "Document", 200));
    Flush();
    EXPECT_EQ(traffic.Watchers(), 1u);
    traffic.Add(Entry("http://h/late", "Image", 200));
    keeper.reset();  // the browser, and its traffic with it, is gone
    Flush();
    EXPECT_EQ(pane->Model().rowCount(), 1);
    pane.reset();  // never unwatches a traffic that is gone
    EXPECT_EQ(traffic.Watchers(), 1u);
}

TEST_F(RequestListPaneTest, MoreRowsThanTheBoundKeepTheNewestAndCountTheRest) {
    pane = std::make_unique<RequestListPane>(nullptr, 100);
    Watch();
    for (int i = 0; i < 250; ++i) traffic.Add(Entry("http://h/" + std::to_string(i), "Image", 200));
    Flush();
    ASSERT_EQ(pane->Model().rowCount(), 100);
    EXPECT_EQ(pane->Model().Row(0).number, 151u);
    EXPECT_EQ(pane->Model().index(99, RequestListModel::kUrl).data().toString(),
              QStringLiteral("http://h/249"));
    EXPECT_EQ(pane->CountLabel()->text(), QString::fromUtf8("100 / 100 (破棄 150)"));
    for (int i = 0; i < 30; ++i) traffic.Add(Entry("http://h/n" + std::to_string(i), "Image", 200));
    Flush();
    EXPECT_EQ(pane->Model().Row(0).number, 181u);
    EXPECT_EQ(pane->Model().rowCount(), 100);
}

}  // namespace
