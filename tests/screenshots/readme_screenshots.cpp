// Takes the README's pictures (docs/*.png) from the program itself: the real application object
// with real Chromium, a local server of its own (a frameset whose frame gets "q=日本", an EUC-JP
// form that posts itself), the windows and dialogs grabbed as they stand. scripts/screenshots.sh
// runs it under Xvfb; it is no test and ctest does not run it.
// Usage: readme_screenshots OUTPUT-FOLDER

#include <httplib.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTextDocument>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/codec/cp932.h"
#include "core/platform/browser.h"
#include "gui/app/quorvix_app.h"
#include "gui/app_fixture.h"
#include "gui/editing/break_dialog.h"
#include "gui/editing/encode_edit_dialog.h"
#include "gui/framework/doc_template.h"
#include "gui/framework/edit_view.h"
#include "gui/framework/find_bar.h"
#include "gui/framework/mdi_frame.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"
#include "gui/requests/request_details.h"
#include "gui/requests/request_list_model.h"
#include "gui/requests/request_list_pane.h"
#include "gui/res/resource_ids.h"
#include "gui/rules/rules_dialog.h"
#include "gui/timing/timing_results_document.h"
#include "gui/trace/trace_document.h"
#include "gui/windows/main_window.h"

namespace {

// The head comes before the title, so a meta charset is read before the first text it applies to.
// The parts are joined as raw bytes and nothing is escaped: the caller passes finished HTML, in
// the encoding that the page declares.
std::string Page(const std::string& title, const std::string& body, const std::string& head = {}) {
    return "<!DOCTYPE html><html><head>" + head + "<title>" + title + "</title></head><body>" +
           body + "</body></html>";
}

// The pages of the pictures, on 127.0.0.1 and (the main frame) on localhost: two origins.
class PictureServer {
public:
    // The handlers are set first, then the port is bound, and only then does the thread begin to
    // answer, so no request can meet a half-built server.
    PictureServer() {
        // Holds this, not the port's number: port_ is still 0 when the handler is set, and it is
        // read when a request comes.
        server_.Get("/index.html", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>サンプル"
                "</title></head><frameset cols=\"30%,70%\"><frame name=\"menu\" "
                "src=\"/menu.html\"><frame name=\"main\" src=\"http://localhost:" +
                    std::to_string(port_) + "/main.html\"></frameset></html>",
                "text/html; charset=utf-8");
        });
        // Once the page is there, the menu sends the main frame "q=日本": a request of a UTF-8
        // document the program knows, decoded in the trace; a frame finished after the table.
        server_.Get("/menu.html", [this](const httplib::Request&, httplib::Response& res) {
            // The delay of 400 ms after the menu's load lets the frameset finish first. The query
            // is percent-encoded already, as the UTF-8 bytes E6 97 A5 and E6 9C AC of the two
            // characters.
            res.set_content(
                Page("メニュー",
                     "<p>menu</p><script>addEventListener('load', () => setTimeout(() => "
                     "{ parent.frames['main'].location = 'http://localhost:" +
                         std::to_string(port_) +
                         "/main.html?q=%E6%97%A5%E6%9C%AC'; }, 400))</script>",
                     "<meta charset=\"utf-8\">"),
                "text/html; charset=utf-8");
        });
        server_.Get("/main.html", [](const httplib::Request&, httplib::Response& res) {
            // Slow enough to show in the waterfall.
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            // The query is not looked at, so the frameset's own load and the menu's later request
            // get the same page.
            res.set_content(Page("本文", "<p>本文 Test</p>", "<meta charset=\"utf-8\">"),
                            "text/html; charset=utf-8");
        });
        // "日本語" in EUC-JP; the form posts itself once it has loaded.
        server_.Get("/form.html", [](const httplib::Request&, httplib::Response& res) {
            // The word is written as its EUC-JP bytes (C6 FC, CB DC, B8 EC), because this source
            // file is UTF-8. The second value is "a b&c" once the HTML is read, and the form sends
            // it as a+b%26c, so both fields have something to decode.
            res.set_content(Page("EUC form",
                                 "<form method=\"post\" action=\"/submit\"><input name=\"word\" "
                                 "value=\"\xC6\xFC\xCB\xDC\xB8\xEC\"><input name=\"n\" "
                                 "value=\"a b&amp;c\"></form><script>addEventListener('load', "
                                 "() => document.forms[0].submit())</script>",
                                 "<meta charset=\"EUC-JP\">"),
                            "text/html; charset=EUC-JP");
        });
        server_.Post("/submit", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(Page("Submitted", "<p>ok</p>"), "text/html; charset=utf-8");
        });
        // Any free port will do, so that several runs can go on side by side. Binding here, and
        // not in the thread, means that Url is right as soon as the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PictureServer() {
        // listen_after_bind returns only after stop, so the join would wait for ever the other way
        // round. Without the join, destroying the running std::thread would end the program.
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

std::filesystem::path g_out;
// Counts the failures that do not end the run: the remaining pictures are still taken, and the
// exit code tells of the failure.
int g_failures = 0;

// The widget is drawn into a pixmap as it stands at this moment, so callers let pending events run
// with Settle first. Qt takes the picture's format from the ending of the name.
void Save(QWidget& widget, const char* name) {
    const QString path = QString::fromStdString((g_out / name).string());
    if (widget.grab().save(path)) {
        std::cout << "wrote " << path.toStdString() << "\n";
    } else {
        std::cerr << "could not write " << path.toStdString() << "\n";
        ++g_failures;
    }
}

bool Wait(const std::function<bool()>& condition) { return WaitFor(condition, 30000); }

// There may be no timing document yet; that counts as "not there yet", so the function can be
// polled from the start. The view gives CP932 text, and what is converted to match it.
bool ResultsHold(QuorvixApp& app, const std::string& what) {
    return app.timingDocument &&
           app.timingDocument->FirstView()->GetTextCp932().find(Sjis(what)) != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: readme_screenshots OUTPUT-FOLDER\n";
        return 2;
    }
    // Made absolute before the working folder is changed below; a relative name such as "docs"
    // would otherwise end up inside the temporary log folder.
    g_out = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(g_out);
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("quorvix-pictures-" + std::to_string(::getpid()));
    // Removes what an earlier run with the same process id may have left, so that no old profile
    // or settings get into the pictures.
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work / "logs");
    std::filesystem::create_directories(work / "profile");
    // Set before the application object is made, so that the profile and the state are kept in the
    // temporary folder and the user's own are left alone.
    setenv("QUORVIX_PROFILE", (work / "profile").c_str(), 1);
    setenv("XDG_STATE_HOME", (work / "state").c_str(), 1);

    // The file dialogs open in the working folder: the log folder, not the developer's.
    std::filesystem::current_path(work / "logs");
    PictureServer server;
    const std::string ini = (work / "Quorvix.ini").string();
    std::ofstream(ini, std::ios::binary)
        << "LogRootDir=" << (work / "logs").string()
        << "\r\nLogSubDir=0\r\nTraceDescriptions=3FFF\r\nBreakPoints=0\r\n";
    // These strings, the pointers to them and argcApp live until the end of main: Qt goes on using
    // argc and argv for as long as the application object exists.
    std::vector<std::string> args = {"quorvix", "-p", ini, "-home", server.Url("/index.html")};
    std::vector<char*> argvApp;
    // The pointers lead into the strings of args, so args must not grow or change from here on.
    for (std::string& a : args) argvApp.push_back(a.data());
    argvApp.push_back(nullptr);
    int argcApp = static_cast<int>(args.size());
    auto app = std::make_unique<QuorvixApp>(argcApp, argvApp.data());
    app->watchSignals = false;
    if (!app->InitInstance()) {
        std::cerr << "the program did not start\n";
        return 1;
    }
    MainWindow& frame = *app->MainFrame();
    TraceDocument* trace = nullptr;
    // Keeps the result for the last document only. It is null when there is no document or the
    // last one is of another type, and the check below then ends the run.
    for (Document* d : app->Template(0)->Documents()) trace = qobject_cast<TraceDocument*>(d);
    // Both texts are needed before going on. Without the timing results or the trace there is
    // nothing to show, so this failure ends the run, unlike the later ones.
    if (!trace ||
        !Wait([&] { return ResultsHold(*app, "最大通信待数=") && ResultsHold(*app, "[1](完)"); })) {
        std::cerr << "the frameset page was not timed\n";
        return 1;
    }
    // The menu's request of the main frame, decoded, and its late row in the timing results.
    if (!Wait([&] {
            // The decoded text in the trace and the late row in the results come separately, so
            // both are waited for. If they do not come, the failure is counted and the pictures
            // are taken all the same.
            return trace->FirstView()->toPlainText().contains(QLit("q=日本")) &&
                   ResultsHold(*app, "ﾌﾚｰﾑ(完)");
        })) {
        std::cerr << "the main frame's second load was not traced\n";
        ++g_failures;
    }
    Settle();
    MdiChild* traceWindow = trace->FirstView()->GetParentFrame();
    MdiChild* timingWindow = app->timingDocument->FirstView()->GetParentFrame();
    // The trace from the menu's request of "q=日本" on, which the program decodes.
    {
        EditView& view = *trace->FirstView();
        // Looks for the encoded form, as it was sent in the URL, and not for the decoded text that
        // was waited for above.
        const QTextCursor at =
            view.document()->find(QStringLiteral("main.html?q=%E6%97%A5%E6%9C%AC"));
        view.moveCursor(QTextCursor::Start);
        if (!at.isNull()) view.verticalScrollBar()->setValue(std::max(0, at.blockNumber() - 1));
    }
    // The trace window is made the active one before the first pictures, so that it is not the
    // timing window that stands in front.
    frame.MdiArea()->setActiveSubWindow(traceWindow);
    Settle();
    Save(frame, "main_window.png");
    Save(*frame.MdiArea(), "trace_window_timing.png");
    Save(*timingWindow, "timing_waterfall.png");

    // The find bar on "localhost", the second match current.
    frame.ExecuteCommand(32800);
    if (FindBar* bar = traceWindow->FindBarIfMade()) {
        // The order matters: Refresh brings the matches up to date for the new text, and FindNext
        // then moves on to the second one.
        bar->Field()->setText(QStringLiteral("localhost"));
        bar->Refresh();
        bar->FindNext();
        Settle();
        Save(*traceWindow, "find_bar.png");
        // Closed again, because the same window is used for the request list below.
        bar->Close();
    }

    // The request list below the trace window, the menu's request of "q=日本" selected with its
    // data decoded beside the raw text.
    {
        traceWindow->showMaximized();
        frame.MdiArea()->setActiveSubWindow(traceWindow);
        traceWindow->raise();
        Settle();
        frame.ExecuteCommand(kIdRequestList);
        if (RequestListPane* list = RequestListPane::Of(*traceWindow, false)) {
            // Flushed before the rows are searched, so that requests the model has not yet passed
            // on to the table are found too.
            list->Model().Flush();
            // QSplitter shares out the real height in the proportion of these numbers: a quarter
            // for the trace, three quarters for the list.
            if (QSplitter* split = traceWindow->Splitter()) split->setSizes({250, 750});
            for (int row = 0; row < list->Proxy().rowCount(); ++row) {
                // Rows are taken from the proxy, not the model behind it, because that is what the
                // table shows: an index of the model itself would not be valid in setCurrentIndex.
                const QModelIndex index = list->Proxy().index(row, RequestListModel::kUrl);
                if (index.data().toString().contains(QStringLiteral("main.html?q="))) {
                    list->Table()->setCurrentIndex(index);
                    break;
                }
            }
            // The tab is chosen after the row, and Settle then lets the details of the selected
            // request be drawn before the picture is taken.
            list->Details()->setCurrentIndex(RequestDetails::kParameters);
            Settle();
            Save(frame, "request_list.png");
            frame.ExecuteCommand(kIdRequestList);
        } else {
            std::cerr << "the request list did not open\n";
            ++g_failures;
        }
        traceWindow->showNormal();
        Settle();
    }

    // The rules of the README's example, the second one shown (the dialog is cancelled: nothing
    // is saved).
    {
        RequestRule block;
        block.name = "解析を止める";
        block.match.url = "*://*/collect*";
        block.match.resourceTypes = {"XHR", "Ping"};
        block.action.kind = RuleActionKind::Block;
        RequestRule answer;
        answer.name = "API を手元で";
        answer.match.url = "*/api/items*";
        answer.match.methods = "GET";
        answer.action.kind = RuleActionKind::Respond;
        answer.action.answer.source = RuleAnswerSource::Archive;
        answer.action.answer.path = "/home/me/items.har";
        answer.action.answer.ignoredQuery = {"_"};
        RequestRule delay;
        delay.name = "遅い画像";
        delay.match.resourceTypes = {"Image"};
        delay.action.kind = RuleActionKind::Delay;
        delay.action.delayMs = 800;
        // Put straight into the running application, with no file read or written. The path below
        // lies in the temporary folder, so even a save would not touch the user's rules.
        app->rules.rules = {block, answer, delay};
        app->rules.path = (work / "Quorvix.rules.json").string();
        // Queued before the command, since the command opens a modal dialog and comes back only
        // when this action has closed it.
        QueueModalAction([](QDialog& dialog) {
            // The controls carry their id in decimal as the object name, which is how the list is
            // found without a cast to RulesDialog.
            if (auto* list = dialog.findChild<QListWidget*>(QString::number(RulesDialog::kIdList)))
                list->setCurrentRow(1);
            Settle();
            Save(dialog, "rules_dialog.png");
            dialog.reject();
        });
        frame.ExecuteCommand(kIdRules);
        Settle();
    }

    // The dialogs, grabbed while they are open.
    for (const auto& [id, name] : {std::pair{kIdSettings, "settings_dialog.png"},
                                   std::pair{kIdTraceContents, "trace_contents_dialog.png"},
                                   std::pair{kIdFileSaveHar, "har_save_dialog.png"}}) {
        // The name is copied under its own name because C++17 does not let a lambda capture a
        // structured binding directly.
        QueueModalAction([name = name](QDialog& dialog) {
            Settle();
            Save(dialog, name);
            // Rejected, so that taking the picture changes no settings and writes no archive.
            dialog.reject();
        });
        // Activated anew for every dialog, so that the command meets the trace window and not
        // whichever window the last dialog left active.
        frame.MdiArea()->setActiveSubWindow(traceWindow);
        frame.ExecuteCommand(id);
        Settle();
    }

    // A break before sending: the EUC-JP form's POST, its first variable in the editor.
    app->BreakPoints = 0x1001;
    // Called after the change to BreakPoints and before the form is opened, so that the form's
    // requests already meet the new setting.
    app->ApplyRequestHolding();
    bool broke = false;
    // A named std::function, because the action has to queue itself again. It holds references to
    // broke, app and server, so no copy of it may stay queued once these are gone.
    std::function<void(QDialog&)> onBreak = [&](QDialog& d) {
        auto* dialog = qobject_cast<BreakDialog*>(&d);
        // Another dialog that happens to open is dismissed. The action is not queued again in that
        // case, so the wait below then fails and is counted.
        if (!dialog) {
            d.reject();
            return;
        }
        // Other requests can break before the form's POST, such as the one that loads form.html.
        // They are let through with OK. The action is queued again before the click, because the
        // next break may open as soon as this one is answered.
        if (dialog->urlPath != Sjis(server.Url("/submit"))) {
            QueueModalAction(onBreak);
            dialog->Control<QPushButton>(kIdOk)->click();
            return;
        }
        // Set here, when the right request has come, and not after the pictures. The wait below
        // tells only whether the break came; Save counts its own failures.
        broke = true;
        Settle();
        Save(*dialog, "break_dialog.png");
        // Queued before the button is clicked: the click opens the editor as a modal dialog and
        // returns only when this action has rejected it.
        QueueModalAction([](QDialog& editor) {
            Settle();
            Save(editor, "encoded_string_editor.png");
            editor.reject();
        });
        auto* list = dialog->Control<QTreeWidget>(BreakDialog::kIdList);
        // The button works on the current row, and row 0 is the field "word" with its EUC-JP
        // value.
        list->setCurrentItem(list->topLevelItem(0));
        dialog->Control<QPushButton>(BreakDialog::kIdEditValue)->click();
        // Switched off before OK sends the POST on, so that what the browser requests next is not
        // meant to stop at a dialog that nobody would answer.
        app->BreakPoints = 0;
        dialog->Control<QPushButton>(kIdOk)->click();
    };
    QueueModalAction(onBreak);
    // Without a browser nothing is opened. No break can come then, and the wait below reports it.
    if (std::shared_ptr<Browser> browser = app->firstBrowser) {
        NavigateRequest request;
        request.url = server.Url("/form.html");
        browser->Navigate2(request);
    }
    if (!Wait([&] { return broke; })) {
        std::cerr << "no break came for the form\n";
        ++g_failures;
    }
    Settle();
    // The action may still be queued if the break never came. It refers to variables of main and
    // must not answer a dialog that opens while the program shuts down.
    ClearModalActions();
    app->CloseAllDocuments();
    app->ExitInstance();
    // The application is destroyed before its folder is deleted, so that it is no longer using the
    // profile, settings and logs in there.
    app.reset();
    // The working folder is still the log folder inside work; the process leaves it before the
    // folder is removed.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(work);
    // 0 only when the pictures were written and the waits succeeded, so that the script calling
    // this can tell a partial set from a full one.
    return g_failures == 0 ? 0 : 1;
}
