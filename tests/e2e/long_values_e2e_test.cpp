// Long values end to end: the program as a user starts it, real headless Chromium and a local
// server. A page with a megabyte title and a frame with a megabyte name leaves the window
// answering: the plain page that follows is traced within seconds, the log has both values whole
// and the view shows them shortened. A 50 MB POST body reaches the log file whole.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QTextBlock>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/codec/cp932.h"
#include "e2e/local_server.h"
#include "e2e/program_e2e.h"
#include "e2e/test_server.h"
#include "gui/framework/edit_view.h"
#include "gui/framework/qt_text.h"
#include "gui/framework/shown_lines.h"

namespace {

constexpr std::size_t kLongValue = 1 << 20;
constexpr std::size_t kPostBody = 50u << 20;

// About n bytes of UTF-8: Japanese at both ends, between them one word of letters and digits
// without a place to break it (the case that Qt's line layout takes longest over).
std::string LongUtf8(std::size_t n, const std::string& tag) {
    std::string text = tag + "日本語ｶﾀｶﾅ";
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    while (text.size() < n) text += letters;
    return text + "終わり" + tag;
}

// The pages: /big.html with the long title and a frame of the long name, which goes on to
// /plain.html once loaded; /post.html, which posts a 50 MB form field to /upload.
class LongValuesServer {
public:
    LongValuesServer() : title(LongUtf8(kLongValue, "T")), frameName(LongUtf8(kLongValue, "N")) {
        server_.Get("/big.html", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                                "</title></head><body><iframe name=\"" + frameName +
                                "\" src=\"/frame.html\"></iframe><script>window.addEventListener("
                                "'load', () => setTimeout(() => location.href = '/plain.html', "
                                "300));</script></body></html>",
                            "text/html; charset=utf-8");
        });
        server_.Get("/frame.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>frame</title></head><body>f</body></html>",
                            "text/html; charset=utf-8");
        });
        server_.Get("/plain.html", [this](const httplib::Request&, httplib::Response& res) {
            plainAskedAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
            res.set_content("<html><head><title>plain</title></head><body>p</body></html>",
                            "text/html; charset=utf-8");
        });
        // The field's value: 'x' up to 50 MB of body, then "END日本" (escaped by the browser).
        server_.Get("/post.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>post</title></head>"
                "<body><form method=\"post\" action=\"/upload\"><input type=\"hidden\" "
                "name=\"data\"></form><script>window.addEventListener('load', () => "
                "setTimeout(() => { const f = document.forms[0]; f.data.value = 'x'.repeat(" +
                    std::to_string(kPostBody - PostTail().size() - 5) +
                    ") + 'END\\u65E5\\u672C'; f.submit(); }, 300));</script></body></html>",
                "text/html; charset=utf-8");
        });
        ServeCountedUploads(server_, "/upload", [this](std::size_t size) { uploaded.store(size); });
        ServeLikeAPlainServer(server_);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LongValuesServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The end of the posted body as the browser escapes it.
    static std::string PostTail() { return "END%E6%97%A5%E6%9C%AC"; }

    const std::string title;
    const std::string frameName;
    std::atomic<std::chrono::steady_clock::rep> plainAskedAt{0};  // 0 until asked
    std::atomic<std::size_t> uploaded{0};

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

class LongValuesE2eTest : public ProgramE2eTest {
protected:
    // The program with every trace item but clicks and windows and no break.
    void Start(const std::string& home) {
        ProgramE2eTest::Start(home, "TraceDescriptions=3FFF\r\nBreakPoints=0\r\n");
    }
    bool LogHas(const std::string& text) const {
        return LogBytes(0).find(text) != std::string::npos;
    }
    EditView* View() const {
        return TraceDocs().empty() ? nullptr : TraceDocs().front()->FirstView();
    }
    // Whether some block of the view shows the line shortened, and none shows it whole.
    bool ShownShortened(const std::string& line) const {
        const QString shown = ToQString(ShownLine(line));
        bool found = false;
        for (QTextBlock b = View()->document()->begin(); b.isValid(); b = b.next()) {
            if (static_cast<std::size_t>(b.length()) > 2 * kShownLineBytes) return false;
            found = found || b.text() == shown;
        }
        return found;
    }

    LongValuesServer server;
};

}  // namespace

TEST_F(LongValuesE2eTest, MegabyteTitleAndFrameNameLeaveTheWindowAnswering) {
    Start(server.Url("/big.html"));
    const std::string plainDone = Sjis("[ｺﾝﾃﾝﾂ展開完了] : URL=") + server.Url("/plain.html");
    ASSERT_TRUE(WaitFor([&] { return LogHas(plainDone); }, 120000))
        << "the plain page was not traced";
    // From the plain page's request to its trace: the generous bound only catches a window that
    // stopped answering (a megabyte line laid out whole took half a minute and more); the costs
    // themselves are measured in bench/.
    ASSERT_NE(server.plainAskedAt.load(), 0);
    const auto traced = std::chrono::steady_clock::now().time_since_epoch().count();
    EXPECT_LT(std::chrono::steady_clock::duration(traced - server.plainAskedAt.load()),
              std::chrono::seconds(10));

    // The log has both values whole, the view shows them shortened.
    const std::string titleLine = "DocTitle=" + Utf8ToCp932(server.title);
    const std::string frameLine = "TargetFrame=" + Utf8ToCp932(server.frameName);
    EXPECT_TRUE(LogHas(titleLine + "\r\n")) << "the title is not whole in the log";
    EXPECT_TRUE(LogHas(frameLine + "\r\n")) << "the frame name is not whole in the log";
    ASSERT_NE(View(), nullptr);
    EXPECT_TRUE(ShownShortened(titleLine));
    EXPECT_TRUE(ShownShortened(frameLine));
    EXPECT_NE(View()->GetTextCp932().find(titleLine + "\r\n"), std::string::npos);
}

TEST_F(LongValuesE2eTest, FiftyMegabytePostBodyIsTracedWholeIntoTheLog) {
    Start(server.Url("/post.html"));
    ASSERT_TRUE(WaitFor([&] { return server.uploaded.load() > 0; }, 90000))
        << "the form was not posted";
    EXPECT_EQ(server.uploaded.load(), kPostBody);
    const std::string decoded =
        "data=" + std::string(kPostBody - LongValuesServer::PostTail().size() - 5, 'x') + "END" +
        Sjis("日本");
    const std::string block = Sjis("<POST DATA> Decode=U") + "\r\n" + decoded + "\r\n";
    ASSERT_TRUE(WaitFor([&] { return LogHas(block); }, 60000))
        << "the log does not hold the whole body";
    EXPECT_TRUE(ShownShortened(decoded));
}
