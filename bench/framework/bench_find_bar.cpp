// The find bar over a trace window's 200,000 lines, side by side with Qt's own find in one run:
//
// - FindBarKeystroke: the pattern "page24999" typed key by key into the bar (each key searches
//   from the top of what is shown: its first match is a little further down with every key, the
//   last one near the end), each key followed by a repaint of the view, as the user waits for it.
//   The view is 1000 x 700 pixels, read-only and wrapped at its width, as a trace view is. The
//   count of all matches that the bar finishes later, from the event loop, is not in this time.
// - FindBarKeystrokeAndCount: the same, each key followed by the whole count (FindBar::Refresh),
//   so that the work left for later is seen too.
// - PlainTextEditFind: the peer: the same keys as QPlainTextEdit::find from the top of the same
//   text in a view of the same size and kind, each followed by a repaint.
// - TextDocumentFind: QTextDocument::find of each prefix from the start of the same text.
//
// Run (offscreen, or under Xvfb):
//   QT_QPA_PLATFORM=offscreen build/bench/framework/bench_find_bar

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

#include "gui/framework/find_bar.h"
#include "gui/framework/qt_text.h"

namespace {

constexpr int kGroups = 25'000;  // of eight lines each
const QString kPattern = QStringLiteral("page24999");

// A trace log's lines: the separator, the request, its cookies, the document's title.
QString LogText() {
    QString text;
    for (int g = 0; g < kGroups; ++g) {
        const QString n = QString::number(g);
        text += QStringLiteral("----------\n");
        text +=
            QLit("[全体更新開始] : URL=http://127.0.0.1:8080/page") + n + QStringLiteral(".html\n");
        text += QStringLiteral("TargetFrame=\n");
        text += QStringLiteral("<Cookie> Decode=U\n");
        text += QStringLiteral("SID=abc") + n + QStringLiteral("; theme=dark\n");
        text += QLit("[全体受信] 2004/03/15 09:30:12.345\n");
        text += QLit("DocTitle=ﾄｯﾌﾟﾍﾟｰｼﾞ ") + n + QStringLiteral("\n");
        text += QStringLiteral("DocSize=12345 Mime=text/html\n");
    }
    text.chop(1);
    return text;
}

std::unique_ptr<QPlainTextEdit> MakeView(const QString& text) {
    auto view = std::make_unique<QPlainTextEdit>();
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setReadOnly(true);
    view->resize(1000, 700);
    view->setPlainText(text);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

void FindBarKeys(benchmark::State& state, bool count) {
    const QString text = LogText();
    QWidget frame;
    frame.resize(1000, 740);
    std::unique_ptr<QPlainTextEdit> view = MakeView(text);
    FindBar bar(view.get(), &frame);
    frame.show();
    bar.Open();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        bar.Field()->clear();
        view->moveCursor(QTextCursor::Start);
        bar.Refresh();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        for (int k = 1; k <= kPattern.size(); ++k) {
            bar.Field()->setText(kPattern.left(k));
            if (count) bar.Refresh();
            view->viewport()->repaint();
        }
    }
    bar.Refresh();
    if (bar.MatchCount() != 1) state.SkipWithError("the bar did not find the one match");
    state.SetItemsProcessed(state.iterations() * kPattern.size());
}

void FindBarKeystroke(benchmark::State& state) { FindBarKeys(state, false); }
void FindBarKeystrokeAndCount(benchmark::State& state) { FindBarKeys(state, true); }

void PlainTextEditFind(benchmark::State& state) {
    std::unique_ptr<QPlainTextEdit> view = MakeView(LogText());
    for (auto _ : state) {
        for (int k = 1; k <= kPattern.size(); ++k) {
            view->moveCursor(QTextCursor::Start);
            if (!view->find(kPattern.left(k))) state.SkipWithError("Qt found nothing");
            view->viewport()->repaint();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPattern.size());
}

void TextDocumentFind(benchmark::State& state) {
    QTextDocument document;
    document.setPlainText(LogText());
    for (auto _ : state) {
        for (int k = 1; k <= kPattern.size(); ++k)
            benchmark::DoNotOptimize(document.find(kPattern.left(k), 0));
    }
    state.SetItemsProcessed(state.iterations() * kPattern.size());
}

}  // namespace

BENCHMARK(FindBarKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(FindBarKeystrokeAndCount)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PlainTextEditFind)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(TextDocumentFind)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QApplication application(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
