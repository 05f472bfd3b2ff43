// The request list of a window holding 100,000 requests, side by side with Qt's own model and
// filter in one run:
//
// - FilterKeystroke: "page99999" typed key by key into the list's text filter, each key followed
//   by a repaint of the table (1000 x 700), as the user waits for it. One iteration is one key.
// - FilterRegexKeystroke: the same with a whole /regular expression/ each key
//   ("/page9{1}\.js/" to "/page9{5}\.js/").
// - QtFilterKeystroke: the peer: a QSortFilterProxyModel over a QStandardItemModel of the same
//   URLs, filtered by setFilterFixedString of the same prefixes, each followed by a repaint.
// - Append1000: 1,000 requests appended in one go to a list that holds 100,000 (the oldest 1,000
//   dropped to keep its bound), with the proxy and the shown table following the end.
// - QtAppend1000: the peer: 1,000 rows of ten columns appended to a QStandardItemModel of
//   100,000 rows behind a proxy and a shown table (none removed).
// - Answer1000: the last 1,000 of 100,000 requests get their answers from the window's traffic
//   in one reading of its news (the rows told changed as runs of neighbours), sorted by status
//   as the user may have asked.
// - Answer1000RowByRow: the peer: the same answers told row by row (ChangeEntry each).
//
// Run (offscreen, or under Xvfb):
//   QT_QPA_PLATFORM=offscreen build/bench/requests/bench_request_list

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <memory>

#include "gui/requests/request_list_model.h"
#include "gui/requests/request_list_pane.h"
#include "requests/fake_traffic.h"

namespace {

constexpr int kRows = 100'000;
const char* const kTypes[] = {"Document", "Script", "Image", "XHR", "Stylesheet", "Font"};

HarEntry EntryOf(int n) {
    HarEntry e;
    e.pageRef = "page_" + std::to_string(n / 100 + 1);
    e.startedEpochMs = 1.7e12 + n * 10.0;
    e.request.method = n % 7 == 0 ? "POST" : "GET";
    e.request.url = "http://127.0.0.1:8080/site/page" + std::to_string(n) +
                    (n % 3 == 0   ? ".js"
                     : n % 3 == 1 ? ".png"
                                  : ".html") +
                    "?q=" + std::to_string(n);
    e.request.headers = {{"Host", "127.0.0.1:8080"}, {"Accept", "*/*"}};
    e.resourceType = kTypes[n % 6];
    e.response.status = n % 50 == 0 ? 404 : 200;
    e.response.contentSize = 1000 + n % 5000;
    e.timings = {1, -1, -1, -1, 0.5, 20, 5};
    e.complete = true;
    e.topFrame = n % 4 != 0;
    e.frameName = e.topFrame ? "" : "frame" + std::to_string(n % 5);
    return e;
}

std::vector<std::pair<std::uint64_t, HarEntry>> Entries(int from, int count) {
    std::vector<std::pair<std::uint64_t, HarEntry>> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (int n = from; n < from + count; ++n)
        entries.emplace_back(static_cast<std::uint64_t>(n), EntryOf(n));
    return entries;
}

RequestListPane& Pane() {
    static auto* pane = [] {
        auto* p = new RequestListPane(nullptr, kRows);
        p->resize(1000, 900);
        p->Model().AddEntries(Entries(0, kRows));
        p->show();
        QCoreApplication::processEvents();
        return p;
    }();
    return *pane;
}

void TypeKeys(benchmark::State& state, const QString& pattern) {
    RequestListPane& pane = Pane();
    int key = 0;
    for (auto _ : state) {
        key = key % static_cast<int>(pattern.size()) + 1;
        pane.FilterField()->setText(pattern.left(key));
        pane.Table()->viewport()->repaint();
    }
    state.counters["shown"] = pane.Proxy().rowCount();
    pane.FilterField()->clear();
}

void FilterKeystroke(benchmark::State& state) { TypeKeys(state, QStringLiteral("page99999")); }
// A whole expression each key, as the user edits one: "/page9{1}\.js/" to "/page9{5}\.js/".
void FilterRegexKeystroke(benchmark::State& state) {
    RequestListPane& pane = Pane();
    int key = 0;
    for (auto _ : state) {
        key = key % 5 + 1;
        pane.FilterField()->setText(QStringLiteral("/page9{%1}\\.js/").arg(key));
        pane.Table()->viewport()->repaint();
    }
    state.counters["shown"] = pane.Proxy().rowCount();
    pane.FilterField()->clear();
}

struct QtPeer {
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
    QTableView table;
    QtPeer() {
        model.setColumnCount(10);
        for (int n = 0; n < kRows; ++n) model.appendRow(Row(n));
        proxy.setSourceModel(&model);
        proxy.setFilterKeyColumn(6);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        table.setModel(&proxy);
        table.resize(1000, 700);
        table.show();
    }
    static QList<QStandardItem*> Row(int n) {
        const HarEntry e = EntryOf(n);
        QList<QStandardItem*> row;
        for (const QString& text :
             {QString::number(n), QStringLiteral("00:00:00.000"),
              QString::fromStdString(e.request.method), QString::number(e.response.status),
              QString::fromStdString(e.resourceType), QString::fromStdString(e.frameName),
              QString::fromStdString(e.request.url), QString::number(e.response.contentSize),
              QStringLiteral("26 ms"), QString()})
            row.append(new QStandardItem(text));
        return row;
    }
};

QtPeer& Peer() {
    static auto* peer = new QtPeer;
    return *peer;
}

void QtFilterKeystroke(benchmark::State& state) {
    QtPeer& peer = Peer();
    const QString pattern = QStringLiteral("page99999");
    int key = 0;
    for (auto _ : state) {
        key = key % static_cast<int>(pattern.size()) + 1;
        peer.proxy.setFilterFixedString(pattern.left(key));
        peer.table.viewport()->repaint();
    }
    state.counters["shown"] = peer.proxy.rowCount();
    peer.proxy.setFilterFixedString(QString());
}

void Append1000(benchmark::State& state) {
    RequestListPane& pane = Pane();
    int next = kRows;
    for (auto _ : state) {
        state.PauseTiming();
        auto entries = Entries(next, 1000);
        next += 1000;
        state.ResumeTiming();
        pane.Model().AddEntries(entries);
        pane.Table()->viewport()->repaint();
    }
    state.counters["rows"] = pane.Model().rowCount();
}

void QtAppend1000(benchmark::State& state) {
    QtPeer& peer = Peer();
    int next = kRows;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QList<QStandardItem*>> rows;
        for (int n = next; n < next + 1000; ++n) rows.push_back(QtPeer::Row(n));
        next += 1000;
        state.ResumeTiming();
        for (auto& row : rows) peer.model.appendRow(row);
        peer.table.scrollToBottom();
        peer.table.viewport()->repaint();
    }
    state.counters["rows"] = peer.model.rowCount();
}

// A list of 100,000 rows watching a traffic of the same entries, the last 1,000 under way.
struct Answering {
    FakeTraffic traffic;
    RequestListPane pane{nullptr, kRows};
    Answering() {
        for (int n = 0; n < kRows; ++n) {
            HarEntry e = EntryOf(n);
            if (n >= kRows - 1000) {
                e.complete = false;
                e.response.status = 0;
            }
            traffic.Add(std::move(e));
        }
        pane.resize(1000, 900);
        pane.Watch(&traffic, keeper);
        pane.Table()->sortByColumn(RequestListModel::kStatus, Qt::AscendingOrder);
        pane.show();
        QCoreApplication::processEvents();
    }
    std::shared_ptr<int> keeper = std::make_shared<int>(0);
};

void Answer(benchmark::State& state, bool rowByRow) {
    Answering a;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        std::vector<std::pair<std::uint64_t, HarEntry>> answers;
        for (int n = kRows - 1000; n < kRows; ++n) {
            HarEntry e = EntryOf(n);
            e.response.status = round % 2 ? 200 : 0;
            e.complete = round % 2 != 0;
            answers.emplace_back(static_cast<std::uint64_t>(n), std::move(e));
        }
        state.ResumeTiming();
        if (rowByRow) {
            for (auto& [id, e] : answers) a.pane.Model().ChangeEntry(id, e);
        } else {
            for (auto& [id, e] : answers) a.traffic.Change(id, std::move(e));
            a.pane.Model().Flush();
        }
        a.pane.Table()->viewport()->repaint();
    }
}

void Answer1000(benchmark::State& state) { Answer(state, false); }
void Answer1000RowByRow(benchmark::State& state) { Answer(state, true); }

BENCHMARK(FilterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(18);
BENCHMARK(FilterRegexKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(QtFilterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(18);
BENCHMARK(Append1000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(QtAppend1000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(Answer1000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Answer1000RowByRow)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
