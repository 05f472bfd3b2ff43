// "HAR形式で保存(&H)..." of a trace window on the real widgets: its place in the menu, the dialog
// that proposes the window's file name with the sensitive values and the response bodies left
// out unless ticked, the
// file it writes, and what happens when the file cannot be written or there is no browser.

#include <sys/stat.h>

#include <QCheckBox>
#include <QMenu>
#include <nlohmann/json.hpp>

#include "gui/app_fixture.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"
#include "gui/res/resource_ids.h"
#include "gui/trace/har_save_dialog.h"
#include "gui/trace/trace_event_sink.h"

namespace {

using HarSaveTest = AppTest;

// One page with one entry. The word "secret" stands in the Cookie and Set-Cookie values only, so
// the saving test can tell a sanitized file from a full one by searching for that word.
HarLog LogWithSecrets() {
    HarLog log;
    log.pages.push_back({"page_1", "Top", "http://127.0.0.1/", 1079343012000.0, 10, 20});
    HarEntry e;
    e.pageRef = "page_1";
    e.request.method = "GET";
    // The query bytes are EUC-JP like the body, so the expected argument "q=日" comes out only when
    // the entry's charset is applied to the URL too.
    e.request.url = "http://127.0.0.1/?q=%C6%FC";
    e.request.headers = {{"Cookie", "sid=secret-session"}, {"Authorization", "Basic c2VjcmV0"}};
    e.response.status = 200;
    e.response.headers = {{"Set-Cookie", "sid=secret-session; Path=/"},
                          {"Content-Type", "text/plain; charset=EUC-JP"}};
    e.response.mimeType = "text/plain";
    e.response.bodyState = HarBodyState::kKept;
    // "本文" in EUC-JP.
    e.response.body = std::make_shared<const std::string>("\xCB\xDC\xCA\xB8");
    e.charset = "EUC-JP";
    e.frameName = "main";
    e.complete = true;
    log.entries.push_back(e);
    return log;
}

// Answers the next dialog: checks what it proposes, ticks the box if asked, saves to path.
void AnswerSaveDialog(const std::string& path, bool keep, std::string* proposed = nullptr,
                      bool content = false) {
    // The action runs later, when the dialog opens, so path and the flags are captured by copy.
    // The proposed pointer is copied as well, and its string must live until the command has run.
    QueueModalAction([=](QDialog& d) {
        auto* dialog = qobject_cast<HarSaveDialog*>(&d);
        ASSERT_NE(dialog, nullptr) << "not the archive's dialog";
        EXPECT_EQ(dialog->windowTitle(), QLit("HAR形式で保存"));
        QCheckBox* box = dialog->findChild<QCheckBox*>(QLit("keepSensitive"));
        ASSERT_NE(box, nullptr);
        // isVisibleTo leaves aside whether the dialog itself is on screen and asks only that the
        // box is not hidden within it.
        EXPECT_TRUE(box->isVisibleTo(dialog));
        EXPECT_FALSE(box->isChecked()) << "sensitive values are left out unless asked";
        // Read before selectFile below replaces the selection. With no selection the string stays
        // empty, and the caller's name check then fails instead of front() reading an empty list.
        if (proposed && !dialog->selectedFiles().isEmpty())
            *proposed = dialog->selectedFiles().front().toStdString();
        box->setChecked(keep);
        QCheckBox* bodies = dialog->findChild<QCheckBox*>(QLit("includeContent"));
        ASSERT_NE(bodies, nullptr);
        EXPECT_EQ(bodies->text(), QLit("応答本文を含める(&B)"));
        EXPECT_TRUE(bodies->isVisibleTo(dialog));
        EXPECT_FALSE(bodies->toolTip().isEmpty());
        EXPECT_FALSE(bodies->isChecked()) << "bodies are left out unless asked";
        bodies->setChecked(content);
        dialog->selectFile(QString::fromStdString(path));
        // Called by name through the meta-object, which reaches the slot whatever its C++ access.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

TEST_F(HarSaveTest, TheCommandStandsAfterSaveAsWithItsTexts) {
    ASSERT_NE(OpenTraceWindow(), nullptr);
    QMenu* file = Frame().Menus(kIdrDocumentType).front();
    EXPECT_EQ(file->title(), QLit("ﾌｧｲﾙ(&F)"));
    const QList<QAction*> actions = file->actions();
    const auto at = std::find(actions.begin(), actions.end(), Frame().CommandAction(kIdFileSaveAs));
    ASSERT_NE(at, actions.end());
    // The entry after "save as" is dereferenced next, so the test has to stop here if that command
    // is the menu's last.
    ASSERT_NE(at + 1, actions.end());
    QAction* har = *(at + 1);
    EXPECT_EQ(har, Frame().CommandAction(kIdFileSaveHar));
    EXPECT_EQ(har->text(), QLit("HAR形式で保存(&H)..."));
    EXPECT_EQ(har->statusTip(), QLit("ﾌﾞﾗｳｻﾞの全ﾘｸｴｽﾄをHAR形式のﾌｧｲﾙに保存"));
    EXPECT_FALSE(har->toolTip().isEmpty());
}

// Two windows are open and only the second one's browser gets a log. The command must go to the
// window opened last, which the proposed name and the snapshot counts both confirm.
TEST_F(HarSaveTest, SavesTheWindowsArchiveSanitizedUnlessTheBoxIsTicked) {
    TraceDocument* first = OpenTraceWindow();
    TraceDocument* second = OpenTraceWindow();
    ASSERT_TRUE(first && second);
    browsers.Browsers()[1]->harLog = LogWithSecrets();
    struct Case {
        bool keep, content;
        const char* file;
        // The third case ticks only the bodies box, which shows that asking for bodies does not
        // bring the sensitive values back.
        bool secretsInFile;
    } cases[] = {{false, false, "clean.har", false},
                 {true, false, "full.har", true},
                 {false, true, "bodies.har", false}};
    for (const Case& c : cases) {
        const std::string path = LogPath(c.file).string();
        std::string proposed;
        AnswerSaveDialog(path, c.keep, &proposed, c.content);
        ASSERT_TRUE(Frame().ExecuteCommand(kIdFileSaveHar));
        // Zero means the queued answer was used up, so the dialog did open.
        EXPECT_EQ(PendingModalActions(), 0);
        // Only the part after the last slash is compared. Without a slash, rfind gives npos, and
        // npos + 1 wraps to 0, so the whole string is taken.
        EXPECT_EQ(proposed.substr(proposed.rfind('/') + 1), "Mirelo01.har");
        EXPECT_TRUE(prompt.Shown().empty());
        const std::string text = ReadBytes(path);
        const nlohmann::json har = nlohmann::json::parse(text);  // UTF-8 JSON
        EXPECT_EQ(har["log"]["version"], "1.2");
        EXPECT_EQ(har["log"]["creator"]["name"], "Quorvix");
        EXPECT_EQ(har["log"]["entries"][0]["_frameName"], "main");
        EXPECT_EQ(har["log"]["entries"][0]["_urlArguments"][0], "q=日");
        // The raw text is searched, not chosen fields, so a secret left anywhere in the file
        // counts.
        EXPECT_EQ(text.find("secret") != std::string::npos, c.secretsInFile) << c.file;
        const nlohmann::json& content = har["log"]["entries"][0]["response"]["content"];
        if (c.content) {
            // value() falls back to "" when the key is missing, so a left-out body fails the
            // comparison without throwing.
            EXPECT_EQ(content.value("text", ""), "本文") << c.file;  // read by its charset
        } else {
            EXPECT_FALSE(content.contains("text")) << c.file;
        }
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits; what remains must be read and write for the owner
        // alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(browsers.Browsers()[0]->harSnapshotCalls, 0);
    // One snapshot for each of the three cases.
    EXPECT_EQ(browsers.Browsers()[1]->harSnapshotCalls, 3);
}

TEST_F(HarSaveTest, CancelledOrUnwritableOrWithoutABrowser) {
    TraceDocument* doc = OpenTraceWindow();
    ASSERT_NE(doc, nullptr);
    // Cancelled: nothing asked of the browser, nothing written.
    QueueModalAction([](QDialog& d) { QMetaObject::invokeMethod(&d, "reject"); });
    Frame().ExecuteCommand(kIdFileSaveHar);
    // The count is still 0 because the snapshot is taken only after the dialog is accepted.
    EXPECT_EQ(browsers.Last()->harSnapshotCalls, 0);

    // A folder that is not there: one message naming the file, and no file.
    const std::string path = LogPath("missing/x.har").string();
    AnswerSaveDialog(path, false);
    Frame().ExecuteCommand(kIdFileSaveHar);
    // Exactly one message, asserted because its text is indexed below.
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_NE(prompt.Shown()[0].text.find(Sjis("HAR形式で保存できませんでした.")),
              std::string::npos);
    EXPECT_NE(prompt.Shown()[0].text.find(path), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path));

    // A window without a browser (its sink gone) offers no archive.
    doc->sink.reset();
    // Only the command's state is queried, so no dialog answer is queued for it.
    EXPECT_FALSE(RouteUpdate({doc}, kIdFileSaveHar).enabled);
}

}  // namespace
