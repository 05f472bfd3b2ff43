// The batch run on the program's real windows and documents with the fake browser, for what the
// end-to-end tests cannot stage: a browser that goes away in the middle of a page, events of the
// page before arriving after the next one was asked for, and lines that wait for a slower page
// before them.
#include "gui/batch/batch_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>
#include <fstream>
#include <map>
#include <sstream>

#include "gui/app_fixture.h"

namespace {

// What a fake page does once it is asked for.
struct Script {
    int delayMs = 1;          // until its events come
    bool quits = false;       // the browser goes away instead
    bool strayFirst = false;  // the page before completes once more first
};

class BatchRunTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        out_ = LogFolder() + "/out";
        // Every browser loads what it is asked for as the script says.
        browsers.onCreate = [this](FakeBrowser& created) {
            created.onGoHome = [this](FakeBrowser& b) { Load(b, urls_.front()); };
            created.onNavigate2 = [this](FakeBrowser& b, const NavigateRequest& r) {
                Load(b, r.url);
            };
        };
    }

    void Load(FakeBrowser& browser, const std::string& url) {
        const Script script = scripts_[url];
        std::weak_ptr<FakeBrowser> weak = browser.weak_from_this();
        const std::string before = current_[&browser];
        current_[&browser] = url;
        QTimer::singleShot(script.delayMs, app.get(), [this, weak, url, script, before] {
            auto b = weak.lock();
            if (!b) return;
            if (script.quits) {
                b->FireQuit();
                return;
            }
            if (script.strayFirst && !before.empty()) b->FireDocumentComplete(b->Self(), before);
            QTimer::singleShot(30, app.get(), [this, weak, url] {
                auto again = weak.lock();
                if (!again) return;
                pages_.push_back(MakeFakePage(url, {{"f", url + "?frame"}}));
                again->LoadPage(pages_.back());
            });
        });
    }

    // Runs the batch on the URLs; the lines it printed.
    std::vector<std::string> Run(const std::vector<std::string>& extra) {
        std::vector<std::string> args{"quorvix", "--batch", "--out", out_, "--settle", "20"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), urls_.begin(), urls_.end());
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        auto parsed = ParseBatchOptions(static_cast<int>(argv.size()), argv.data());
        EXPECT_TRUE(std::holds_alternative<BatchOptions>(parsed));
        run_ = std::make_unique<BatchRun>(*app, std::get<BatchOptions>(parsed));
        run_->useChromium = false;

        // The standard output into a file for the run.
        const std::string captured = LogFolder() + "/stdout.txt";
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDOUT_FILENO);
        close(file);
        exitStatus_ = run_->Exec();
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);

        std::vector<std::string> lines;
        std::ifstream in(captured);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    static std::string Field(const std::string& line, int index) {
        std::stringstream in(line);
        std::string field;
        for (int i = 0; i <= index; ++i) std::getline(in, field, '\t');
        return field;
    }

    std::string out_;
    std::vector<std::string> urls_;
    std::map<std::string, Script> scripts_;
    std::map<FakeBrowser*, std::string> current_;
    std::vector<FakePage> pages_;
    std::unique_ptr<BatchRun> run_;
    int exitStatus_ = -1;
};

TEST_F(BatchRunTest, ABrowserThatGoesAwayFailsItsPageAndTheRestLoadInANewWindow) {
    urls_ = {"http://a/1.html", "http://a/2.html", "http://a/3.html"};
    scripts_[urls_[1]].quits = true;
    const std::vector<std::string> lines = Run({});
    EXPECT_EQ(exitStatus_, 1);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Field(lines[0], 1), "ok");
    EXPECT_EQ(lines[1], urls_[1] + "\tfailed\t-\t-\t0\tbrowser closed");
    EXPECT_EQ(Field(lines[2], 1), "ok");
    const std::vector<BatchPageResult>& pages = run_->Pages();
    EXPECT_EQ(pages[0].traceLog, "Mirelo00.txt");
    EXPECT_EQ(pages[1].traceLog, "Mirelo00.txt");
    EXPECT_EQ(pages[2].traceLog, "Mirelo01.txt");
    EXPECT_EQ(browsers.Browsers().size(), 2u);
}

TEST_F(BatchRunTest, ThePageBeforeCompletingLateDoesNotEndTheNextOne) {
    urls_ = {"http://a/1.html", "http://a/2.html"};
    scripts_[urls_[1]].strayFirst = true;
    const std::vector<std::string> lines = Run({});
    EXPECT_EQ(exitStatus_, 0);
    ASSERT_EQ(lines.size(), 2u);
    const BatchPageResult& second = run_->Pages()[1];
    ASSERT_TRUE(second.table);
    EXPECT_EQ(second.table->rows.front().url, urls_[1]);
    EXPECT_EQ(second.finalUrl, urls_[1]);
    EXPECT_EQ(second.FrameCount(), 1);
    EXPECT_EQ(second.requests, 2);  // its own page and frame, not the one before
}

TEST_F(BatchRunTest, LinesKeepTheInputOrderWhenALaterPageIsDoneFirst) {
    urls_ = {"http://a/1.html", "http://a/slow.html", "http://a/fast.html", "http://a/4.html"};
    scripts_[urls_[1]].delayMs = 300;
    const std::vector<std::string> lines = Run({"--jobs", "2"});
    EXPECT_EQ(exitStatus_, 0);
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Field(lines[i], 0), urls_[i]);
    // The fast page and the one after it loaded in the second window while the slow one loaded.
    const std::vector<BatchPageResult>& pages = run_->Pages();
    EXPECT_EQ(pages[1].traceLog, "Mirelo00.txt");
    EXPECT_EQ(pages[2].traceLog, "Mirelo01.txt");
    EXPECT_EQ(pages[3].traceLog, "Mirelo01.txt");
}

}  // namespace
