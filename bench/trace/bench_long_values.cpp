// Long values in the trace, side by side with their peers in one run:
//
// - TraceViewAppend/N/W: one flushed block (separator, heading, a value of N bytes, a short line)
// appended to a trace view of 1000 x 700 pixels, wrapped at its
//   width, by the view's batch append (line limit 2048), then painted. Peer PlainTextEditAppend/N:
//   a plain QPlainTextEdit of the same size and wrapping that appends the same text (already a
//   QString) with appendPlainText and is painted. Each with text (words, spaces, Japanese) and with
//   one word that has no place to break. The peer stops at 256 KB: a wrapped megabyte word takes
//   it a minute and more.
// - PostBodyTraced/kind: a 50 MB POST body traced at BeforeNavigate2 in a trace window with its log
//   file on (decoding, the lines, CP932, the file, the view), from a fake browser; the time and the
//   peak resident memory above what was resident before (the body itself included there). Peer
//   PostBodyWritten: the same body written to a file once with write(2).
//
// Run (offscreen, or under Xvfb):
//   QT_QPA_PLATFORM=offscreen build/bench/trace/bench_long_values

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "core/codec/cp932.h"
#include "fakes/fake_browser.h"
#include "gui/app/quorvix_app.h"
#include "gui/framework/doc_template.h"
#include "gui/framework/edit_view.h"
#include "gui/framework/qt_text.h"
#include "gui/trace/trace_document.h"
#include "gui/trace/trace_view.h"
#include "gui/trace/view_append.h"
#include "gui/windows/main_window.h"
#include "window_bench.h"

namespace {

QuorvixApp* app = nullptr;
FakeBrowserFactory* browsers = nullptr;
QTemporaryDir* logFolder = nullptr;

// n bytes of a decoded value. Text: kana, kanji, ASCII words and spaces, as a long form field
// gives it. One word: letters and digits without a place to break the line (a token, base64),
// which Qt's line layout takes longest over.
std::string Value(std::size_t n, bool oneWord) {
    const std::string words[] = {Sjis("あいうえお"),
                                 Sjis("漢字の送信"),
                                 "abc",
                                 " ",
                                 Sjis("カタカナ"),
                                 "12345",
                                 Sjis("、"),
                                 "xyz "};
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string text = "data=";
    for (std::size_t k = 0; text.size() < n; ++k)
        text += oneWord ? letters : words[(k * 7 + k / 3) % 8];
    text.resize(n);
    if (n > 0 && IsCp932Lead(static_cast<unsigned char>(text.back()))) text.back() = 'z';
    return text;
}

std::string Block(const benchmark::State& state) {
    return "----------\r\n<POST DATA> Decode=U\r\n" +
           Value(static_cast<std::size_t>(state.range(0)), state.range(1) != 0) + "\r\nnext=1\r\n";
}

void Paint(QWidget& widget) {
    widget.repaint();
    QCoreApplication::processEvents();
}

void TraceViewAppend(benchmark::State& state) {
    const std::string block = Block(state);
    TraceView view;
    view.setReadOnly(true);
    view.resize(1000, 700);
    view.show();
    Paint(view);
    for (auto _ : state) {
        AppendWithLineLimit(view, block, 4, 2048);
        Paint(view);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

void PlainTextEditAppend(benchmark::State& state) {
    std::string block = Block(state);
    block.resize(block.size() - 2);  // appendPlainText adds the line break
    const QString text = ToQString(block).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QPlainTextEdit view;
    view.setReadOnly(true);
    view.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view.resize(1000, 700);
    view.show();
    Paint(view);
    for (auto _ : state) {
        view.appendPlainText(text);
        Paint(view);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

// VmRSS or VmHWM of this process in bytes.
std::int64_t Status(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::strlen(key))) * 1024;
    }
    return 0;
}

// Forgets the peak so far: VmHWM starts again from the resident size.
void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

constexpr std::size_t kBodyBytes = 50u << 20;

// The bodies: one field of plain text (an upload as text), one field of escaped UTF-8 Japanese,
// and form data of 1 KB fields.
std::string Body(int kind) {
    std::string body;
    body.reserve(kBodyBytes);
    if (kind == 0) {
        body = "file=";
        while (body.size() < kBodyBytes) body += "abcdefghijklmnopqrstuvwxyz0123456789+/";
    } else if (kind == 1) {
        body = "text=";
        while (body.size() < kBodyBytes) body += "%E3%81%82%E6%BC%A2%E5%AD%97+abc";
    } else {
        for (int field = 0; body.size() < kBodyBytes; ++field) {
            body += "f" + std::to_string(field) + "=";
            body.append(1000, 'v');
            body += '&';
        }
    }
    body.resize(kBodyBytes);
    return body;
}

void PostBodyTraced(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    app->TraceMode = 1;
    app->DecodeFlag = 1;
    double peakAbove = 0;
    std::int64_t logBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app->MainFrame()->ExecuteCommand(57600);
        std::shared_ptr<FakeBrowser> browser = browsers->Last();
        TraceDocument* doc = qobject_cast<TraceDocument*>(app->Template(0)->Documents().back());
        doc->lastCharset = 'U';  // as after a UTF-8 page: the body is decoded from UTF-8
        // The event as the adapter gives it: the body moved in, the body itself counted before.
        BeforeNavigate2Event event;
        event.dispatch = browser->Self();
        event.url = "http://127.0.0.1/upload";
        event.targetFrameName = std::string();
        event.headers = std::string("Content-Type: application/x-www-form-urlencoded\r\n");
        event.postData = Body(kind);
        const std::int64_t before = Status("VmRSS:");
        ResetPeak();
        state.ResumeTiming();

        browser->Fire(std::move(event));

        state.PauseTiming();
        peakAbove = static_cast<double>(Status("VmHWM:") - before);
        const std::string path = logFolder->path().toStdString() + "/" +
                                 TraceDocument::LogFileName(doc ? doc->windowNumber : 0);
        std::ifstream log(path, std::ios::binary | std::ios::ate);
        logBytes = static_cast<std::int64_t>(log.tellg());
        if (doc) doc->OnCloseDocument();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        std::remove(path.c_str());
        state.ResumeTiming();
    }
    state.counters["peak_above_MB"] = peakAbove / (1 << 20);
    state.counters["log_MB"] = static_cast<double>(logBytes) / (1 << 20);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodyBytes));
}

void PostBodyWritten(benchmark::State& state) {
    const std::string body = Body(0);
    const std::string path = logFolder->path().toStdString() + "/peer.txt";
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::size_t done = 0;
        while (done < body.size()) {
            ssize_t n = ::write(fd, body.data() + done, body.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

}  // namespace

// Arguments: the value's bytes, and 1 for one word.
BENCHMARK(TraceViewAppend)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgsProduct({{1 << 10, 8 << 10, 64 << 10, 256 << 10, 1 << 20, 10 << 20}, {0, 1}});
BENCHMARK(PlainTextEditAppend)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgsProduct({{1 << 10, 8 << 10, 64 << 10, 256 << 10}, {0, 1}})
    ->Iterations(3);
BENCHMARK(PostBodyTraced)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3);
BENCHMARK(PostBodyWritten)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, "bench_long_values", /*showMainFrame=*/false,
                               [](const WindowBench& bench) {
                                   app = &bench.app;
                                   browsers = &bench.browsers;
                                   logFolder = &bench.logFolder;
                               });
}
