/*
 * Drives several headless Chromiums over DevTools and returns once as many load events have
 * arrived as there are URLs. The processes start first, then each gets its windows, and last one
 * navigation per window sets off the run. From there the load events carry it: each is matched to
 * its window, counted, and answered with the next URL. The position in the list and the count are
 * shared by all windows.
 */
#include "plain_chromium.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "chromium/chromium_host.h"
#include "chromium/chromium_ports.h"
#include "chromium/devtools_connection.h"

namespace {

QString S(const char* text) { return QString::fromLatin1(text); }

}  // namespace

bool LoadInPlainChromium(const std::vector<std::string>& urls, const PlainRun& run) {
    const int jobs = std::max(1, run.jobs);
    const int group = std::max(1, run.windowsPerBrowser);
    // Rounds up, so 5 jobs in groups of 2 give (5 + 2 - 1) / 2 = 3 processes.
    const int browsers = (jobs + group - 1) / group;
    std::vector<std::unique_ptr<DevToolsConnection>> connections;
    // Every Chromium starts before any is waited for: their start-ups overlap.
    for (int b = 0; b < browsers; ++b) {
        ChromiumOptions options;
        options.profileDir = run.profileRoot + "/plain-" + std::to_string(b);
        auto connection = std::make_unique<DevToolsConnection>();
        if (!connection->Start(ResolveChromiumOptions(options).argv, nullptr)) return false;
        connections.push_back(std::move(connection));
    }
    struct Window {
        DevToolsConnection* connection;
        QString session;
    };
    std::vector<Window> windows;
    std::size_t next = 0, loaded = 0;
    std::function<void()> done;
    // The URL is taken when it is sent, so no two windows get the same entry; once the list is
    // used up, the window stays idle.
    auto navigate = [&](const Window& w) {
        if (next < urls.size())
            w.connection->Send(S("Page.navigate"),
                               {{S("url"), QString::fromStdString(urls[next++])}}, w.session);
    };
    for (int b = 0; b < browsers; ++b) {
        DevToolsConnection& connection = *connections[static_cast<std::size_t>(b)];
        connection.onEvent = [&, c = &connection](const QString& method, const QJsonObject&,
                                                  const QString& session) {
            if (method != S("Page.loadEventFired")) return;
            auto w = std::find_if(windows.begin(), windows.end(), [&](const Window& x) {
                return x.connection == c && x.session == session;
            });
            if (w == windows.end()) return;
            ++loaded;
            navigate(*w);
            if (done) done();
        };
        // The last process takes what is left: with 5 jobs in groups of 2, the windows are 2, 2
        // and 1.
        for (int i = 0; i < std::min(group, jobs - b * group); ++i) {
            auto created =
                connection.Call(S("Target.createTarget"),
                                {{S("url"), S("about:blank")}, {S("newWindow"), true}}, {}, 20000);
            if (!created) return false;
            auto attached = connection.Call(
                S("Target.attachToTarget"),
                {{S("targetId"), created->value(S("targetId")).toString()}, {S("flatten"), true}});
            if (!attached) return false;
            windows.push_back({&connection, attached->value(S("sessionId")).toString()});
            connection.Call(S("Page.enable"), {}, windows.back().session);
        }
    }
    // Waits in the event loop, not by polling it: a driver that spins takes a core from the
    // Chromiums it is measured beside.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(600000);
    done = [&] {
        if (loaded >= urls.size()) loop.quit();
    };
    for (const Window& w : windows) navigate(w);
    // A quit before exec has no effect, so the count is checked first; an empty list skips the
    // wait too.
    if (loaded < urls.size()) loop.exec();
    // Still short here means that the timer ended the loop.
    if (loaded < urls.size()) return false;
    for (const auto& connection : connections) connection->Close(5000);
    return true;
}
