// The log files of the program end to end, with real Chromium: a log folder that cannot be used
// (missing, a file, read-only, removed or made read-only while the files are open) under a
// frameset whose frame navigates itself again and again. Each file's message is shown once, in the
// program's own message boxes that the modal hook answers and counts, and the trace goes on in the
// window.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/codec/cp932.h"
#include "e2e/page_server.h"
#include "e2e/program_e2e.h"
#include "gui/framework/edit_view.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"

namespace {

namespace fs = std::filesystem;

// Real Chromium answers in its own time, slower than the fakes.
bool WaitForChromium(const std::function<bool()>& condition) { return WaitFor(condition, 20000); }

// Root may write into any folder; without CAP_DAC_OVERRIDE it obeys a folder's mode as every
// other user does. Capabilities belong to the thread: this one is the test's and the program's.
class FolderModesObeyed {
public:
    FolderModesObeyed() {
        if (::geteuid() != 0) return;
        header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~FolderModesObeyed() {
        if (lowered_) ::syscall(SYS_capset, &header_, saved_);
    }
    FolderModesObeyed(const FolderModesObeyed&) = delete;
    FolderModesObeyed& operator=(const FolderModesObeyed&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

enum class LogFolderKind { Missing, AFile, ReadOnly, RemovedWhileOpen, MadeReadOnlyWhileOpen };

void PrintTo(LogFolderKind kind, std::ostream* out) {
    switch (kind) {
        case LogFolderKind::Missing:
            *out << "Missing";
            return;
        case LogFolderKind::AFile:
            *out << "AFile";
            return;
        case LogFolderKind::ReadOnly:
            *out << "ReadOnly";
            return;
        case LogFolderKind::RemovedWhileOpen:
            *out << "RemovedWhileOpen";
            return;
        case LogFolderKind::MadeReadOnlyWhileOpen:
            *out << "MadeReadOnlyWhileOpen";
            return;
    }
    *out << "?";
}

class LogFolderE2eTest : public ProgramE2eTest,
                         public ::testing::WithParamInterface<LogFolderKind> {
protected:
    // Answers up to ten boxes, keeping their texts; the first stays open for a while, as a user
    // reads it, while the page goes on.
    void AnswerBoxes() {
        for (int i = 0; i < 10; ++i) {
            QueueModalAction([this](QDialog& dialog) {
                auto& box = static_cast<QMessageBox&>(dialog);
                boxes.push_back(FromQString(box.text()));
                if (boxes.size() == 1) {
                    const int before = server.Count("/b.html");
                    QElapsedTimer open;
                    open.start();
                    while (open.elapsed() < 1500 || server.Count("/b.html") < before + 10) {
                        if (open.elapsed() > 20000) break;
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                    }
                    framesWhileOpen = server.Count("/b.html") - before;
                }
                box.button(QMessageBox::Ok)->click();
            });
        }
    }

    PageServer server{SelfNavigatingFrameset()};
    std::vector<std::string> boxes;  // CP932
    int framesWhileOpen = 0;
};

TEST_P(LogFolderE2eTest, EachFileIsReportedOnceAndTheTraceGoesOnInTheWindow) {
    const fs::path root = Folder() / "logs";
    const LogFolderKind kind = GetParam();
    std::unique_ptr<FolderModesObeyed> obeyed;
    switch (kind) {
        case LogFolderKind::Missing:
            break;
        case LogFolderKind::AFile:
            std::ofstream(root) << "x";
            break;
        case LogFolderKind::ReadOnly:
            fs::create_directory(root);
            ::chmod(root.c_str(), 0555);
            obeyed = std::make_unique<FolderModesObeyed>();
            break;
        case LogFolderKind::RemovedWhileOpen:
        case LogFolderKind::MadeReadOnlyWhileOpen:
            fs::create_directory(root);
            break;
    }
    const bool removed = kind == LogFolderKind::RemovedWhileOpen;
    const bool madeReadOnly = kind == LogFolderKind::MadeReadOnlyWhileOpen;
    if (!removed && !madeReadOnly) AnswerBoxes();
    Start(server.Url("/frames.html"),
          "LogRootDir=" + root.string() + "\r\nLogSubDir=" + (removed ? "1" : "0") + "\r\n",
          /*realPrompt=*/true);
    const std::string unusable = Sjis("ﾛｸﾞﾃﾞｨﾚｸﾄﾘ[") + root.string() + Sjis("]が存在しません.");
    std::vector<std::string> expected(2, unusable);
    std::uintmax_t logSizeBefore = 0;
    if (madeReadOnly) {
        // The open files go on: a folder's mode does not reach a file that is open. A second
        // window's file cannot be made there: its message once, and its trace in its window.
        const fs::path log = root / "Mirelo00.txt";
        ASSERT_TRUE(WaitForChromium([&] {
            return fs::exists(log) && fs::exists(root / Cp932ToUtf8(app->ResultFileName)) &&
                   server.Count("/b.html") > 3;
        }));
        obeyed = std::make_unique<FolderModesObeyed>();
        ::chmod(root.c_str(), 0555);
        logSizeBefore = fs::file_size(log);
        AnswerBoxes();
        app->NewBrowserWindow();
        ASSERT_NE(app->lastBrowser, nullptr);
        NavigateRequest request;
        request.url = server.Url("/frames.html");
        app->lastBrowser->Navigate2(request);
        expected = {unusable};
    }
    if (removed) {
        // The files are open and written; then their folder goes.
        ASSERT_TRUE(WaitForChromium([&] {
            const fs::path folder = root / app->runFolderName;
            return !app->runFolderName.empty() && fs::exists(folder / "Mirelo00.txt") &&
                   fs::exists(folder / Cp932ToUtf8(app->ResultFileName)) &&
                   server.Count("/b.html") > 3;
        }));
        const fs::path run = root / app->runFolderName;
        AnswerBoxes();
        fs::remove_all(run);
        expected = {
            Sjis("ﾛｸﾞﾌｧｲﾙ[") + Sjis(run.string()) + "/Mirelo00.txt" + Sjis("]が削除されました."),
            Sjis("ﾛｸﾞﾌｧｲﾙ[") + Sjis(run.string()) + "/" + app->ResultFileName +
                Sjis("]が削除されました.")};
    }
    ASSERT_TRUE(WaitForChromium([&] { return boxes.size() >= expected.size(); })) << boxes.size();
    // A while longer, with the frame still loading: no box comes again.
    const int before = server.Count("/b.html");
    ASSERT_TRUE(WaitForChromium([&] { return server.Count("/b.html") >= before + 10; }));
    // One box per file, in whichever order their next blocks came.
    std::sort(boxes.begin(), boxes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(boxes, expected);
    EXPECT_GE(framesWhileOpen, 10);
    EXPECT_EQ(PendingModalActions(), 10 - static_cast<int>(expected.size()));
    ClearModalActions();

    // The windows traced every load of the frame, those while the box was open included.
    const std::vector<TraceDocument*> docs = TraceDocs();
    ASSERT_EQ(docs.size(), madeReadOnly ? 2u : 1u);
    int frameLoads = 0;
    for (TraceDocument* doc : docs) {
        for (const std::string& line : SplitLines(doc->FirstView()->GetTextCp932()))
            if (line.rfind("[ﾌﾚｰﾑ更新開始] : URL=" + server.Url("/b.html"), 0) == 0) ++frameLoads;
    }
    EXPECT_GE(frameLoads, framesWhileOpen + 5);
    EXPECT_EQ(docs[0]->HasLogFile(), removed || madeReadOnly);
    if (madeReadOnly) {
        EXPECT_FALSE(docs[1]->HasLogFile());
        EXPECT_GT(fs::file_size(root / "Mirelo00.txt"), logSizeBefore);
        EXPECT_FALSE(fs::exists(root / "Mirelo01.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, LogFolderE2eTest,
                         ::testing::Values(LogFolderKind::Missing, LogFolderKind::AFile,
                                           LogFolderKind::ReadOnly, LogFolderKind::RemovedWhileOpen,
                                           LogFolderKind::MadeReadOnlyWhileOpen),
                         [](const ::testing::TestParamInfo<LogFolderKind>& param) {
                             return ::testing::PrintToString(param.param);
                         });

}  // namespace
