// "ログファイルを開く" on the program's own log while real Chromium keeps writing it: a frameset
// whose frame navigates itself again and again. The opened window shows the file as it was read
// (a start of what the file holds later), stays as it was while the file grows, and its find bar
// counts what the text holds; the live window goes on tracing. The timing results of the same run
// open with their waterfall.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <filesystem>
#include <functional>
#include <string>

#include "core/codec/cp932.h"
#include "e2e/page_server.h"
#include "e2e/program_e2e.h"
#include "gui/framework/command_ids.h"
#include "gui/framework/edit_view.h"
#include "gui/framework/file_view.h"
#include "gui/framework/find_bar.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"
#include "gui/windows/main_window.h"

namespace {

namespace fs = std::filesystem;

bool WaitForChromium(const std::function<bool()>& condition) { return WaitFor(condition, 20000); }

int Occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class OpenLogE2eTest : public ProgramE2eTest {
protected:
    // "ログファイルを開く" with the file chosen in its dialog; the document it opened.
    Document* OpenThroughTheMenu(const fs::path& path) {
        const std::size_t before = app->Template(0)->Documents().size();
        QueueModalAction([path](QDialog& dialog) {
            auto& files = static_cast<QFileDialog&>(dialog);
            files.selectFile(QString::fromStdString(path.string()));
            QMetaObject::invokeMethod(&files, "accept");
        });
        EXPECT_TRUE(app->MainFrame()->ExecuteCommand(kIdFileOpen));
        const auto& docs = app->Template(0)->Documents();
        return docs.size() > before ? docs.back() : nullptr;
    }

    PageServer server{SelfNavigatingFrameset()};
};

TEST_F(OpenLogE2eTest, TheRunsOwnGrowingLogOpensAsItWasReadWhileTheTraceGoesOn) {
    Start(server.Url("/frames.html"), "");
    const fs::path log = Folder() / "Mirelo00.txt";
    const std::string frameLine = Sjis("[ﾌﾚｰﾑ更新開始] : URL=") + server.Url("/b.html");
    ASSERT_TRUE(WaitForChromium([&] { return Occurrences(ReadBytes(log), frameLine) >= 5; }));

    Document* opened = OpenThroughTheMenu(log);
    ASSERT_NE(opened, nullptr);
    FileView* view = opened->FirstView()->ShownFile();
    ASSERT_NE(view, nullptr);
    const std::string read = opened->FirstView()->GetTextCp932();
    const std::int64_t lines = view->LineCount();
    EXPECT_GE(Occurrences(read, frameLine), 5);

    // The frame goes on loading and the live window's file grows; the opened one stays.
    const int loads = server.Count("/b.html");
    ASSERT_TRUE(WaitForChromium([&] { return server.Count("/b.html") >= loads + 5; }));
    ASSERT_TRUE(WaitForChromium([&] { return ReadBytes(log).size() > read.size(); }));
    const std::string now = ReadBytes(log);
    EXPECT_EQ(now.compare(0, read.size(), read), 0) << "the window shows no start of the file";
    EXPECT_EQ(view->LineCount(), lines);
    EXPECT_EQ(opened->FirstView()->GetTextCp932(), read);

    // Its find bar counts what it holds.
    app->MainFrame()->MdiArea()->setActiveSubWindow(opened->FirstView()->GetParentFrame());
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(32800));
    FindBar* bar = opened->FirstView()->GetParentFrame()->FindBarIfMade();
    ASSERT_NE(bar, nullptr);
    bar->CaseToggle()->setChecked(true);
    bar->Field()->setText(ToQString(frameLine));
    bar->Refresh();
    EXPECT_EQ(bar->MatchCount(), Occurrences(read, frameLine));
    EXPECT_EQ(view->SelectedText(), ToQString(frameLine));

    // The live window traced every load, those after the opening too.
    ASSERT_FALSE(TraceDocs().empty());
    EXPECT_GT(Occurrences(TraceDocs().front()->FirstView()->GetTextCp932(), frameLine),
              Occurrences(read, frameLine));

    // The run's timing results open as their text, beside their waterfall.
    const fs::path results = Folder() / Cp932ToUtf8(app->ResultFileName);
    ASSERT_TRUE(WaitForChromium([&] { return fs::exists(results) && fs::file_size(results) > 0; }));
    Document* timing = OpenThroughTheMenu(results);
    ASSERT_NE(timing, nullptr);
    EXPECT_EQ(timing->FirstView()->ShownFile(), nullptr);
    EXPECT_NE(timing->FirstView()->GetParentFrame()->SidePane(), nullptr);
    EXPECT_EQ(PendingModalActions(), 0);
}

}  // namespace
