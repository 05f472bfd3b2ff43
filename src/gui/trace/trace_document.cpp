#include "gui/trace/trace_document.h"

#include <cstdio>

#include "core/codec/cp932.h"
#include "core/platform/browser.h"
#include "core/platform/prompt.h"
#include "core/trace/timing_table_reader.h"
#include "gui/app/quorvix_app.h"
#include "gui/framework/doc_template.h"
#include "gui/framework/line_ends.h"
#include "gui/res/resource_ids.h"
#include "gui/trace/har_save_dialog.h"
#include "gui/trace/network_throttle_dialog.h"
#include "gui/trace/trace_event_sink.h"
#include "gui/trace/trace_view.h"

TraceDocument::TraceDocument() {
    MapCommand(kIdRepeatNavigation, [this] { OnRepeatNavigation(); });
    // A window opened from a saved log has no browser and so no archive.
    MapCommand(kIdFileSaveHar, [this] { SaveTraceWindowHar(*this); });
    MapUpdate(kIdFileSaveHar, [this](CmdUI& ui) { ui.Enable(sink && sink->browser); });
    MapCommand(kIdNetworkThrottle, [this] { EditNetworkThrottle(); });
    MapUpdate(kIdNetworkThrottle, [this](CmdUI& ui) { ui.Enable(sink && sink->browser); });
}

void TraceDocument::SetNetworkThrottle(const std::optional<NetworkThrottle>& throttle) {
    networkThrottle_ = throttle;
    if (sink && sink->browser) sink->browser->SetNetworkThrottle(throttle);
    SetCaptionNote(throttle ? Sjis("(通信制限: ") + ThrottleLabel(*throttle) + ")" : std::string());
}

void TraceDocument::EditNetworkThrottle() {
    NetworkThrottleDialog dialog;
    dialog.throttle = networkThrottle_;
    if (dialog.DoModal() != kIdOk) return;
    // The dialog's nested loop may have closed the window.
    if (IsClosing() || !sink || !sink->browser) return;
    SetNetworkThrottle(dialog.throttle);
}

TraceDocument* TraceDocument::OfBrowser(const Browser* browser) {
    QuorvixApp* app = QuorvixApp::Current();
    DocTemplate* traces = app ? app->Template(0) : nullptr;
    if (!browser || !traces) return nullptr;
    for (Document* d : traces->Documents()) {
        auto* trace = qobject_cast<TraceDocument*>(d);
        if (trace && !trace->IsClosing() && trace->sink && trace->sink->browser.get() == browser)
            return trace;
    }
    return nullptr;
}

TraceDocument::~TraceDocument() = default;

std::string TraceDocument::LogFileName(std::int32_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "Mirelo%02d.txt", static_cast<int>(number));
    return name;
}

bool TraceDocument::OnNewDocument() {
    if (!Document::OnNewDocument()) return false;
    AppCore& app = AppCore::Current();

    std::string reason;
    std::shared_ptr<Browser> browser = CurrentBrowserFactory().CreateBrowser(&reason);
    if (!browser) {
        if (!reason.empty()) std::fprintf(stderr, "quorvix: %s\n", reason.c_str());
        ShowMessage(Sjis("Comオブジェクトとして、ブラウザを起動できませんでした."));
        return false;
    }
    if (!app.firstBrowser) app.firstBrowser = browser;
    app.lastBrowser = browser;

    // Events of the starting browser raise no breaks until it is bound.
    const std::uint32_t breakPoints = app.BreakPoints;
    app.BreakPoints = 0;
    sink = std::make_unique<TraceEventSink>();
    sink->Connect(browser);
    sink->traceDocument = this;
    browser->SetVisible(true);
    if (app.windowCounter == 0) browser->GoHome();
    app.BreakPoints = breakPoints;

    windowNumber = app.windowCounter;
    app.windowCounter += 1;
    if (app.TraceMode == 1) logFileReopen = 1;
    return true;
}

void TraceDocument::AppendTraceLine(const std::string& text) {
    AppendLineCrLf(pendingText, text);
    pendingLines += 1;

    // A file removed with its folder is made again, in the folder that the log folder gives now.
    if (logFile.NoticeRemoval()) logFileReopen = 1;
    if (logFileReopen == 1) {
        // Cleared first: the folder's message runs a loop that delivers the next events, and
        // they must not ask again.
        logFileReopen = 0;
        // A folder that cannot be prepared has shown its message: this window writes no log
        // until its mode is set again; the other windows and the modes are left as they are.
        AppCore& app = AppCore::Current();
        if (app.TraceMode == 1) logFile.OpenInLogFolder(app, LogFileName(windowNumber));
    }
    logFile.WriteLine(text);
}

void TraceDocument::FlushTrace() {
    UpdateAllViews(nullptr);
    ClearBatch(pendingText);
    pendingLines = 0;
    logFile.Flush();
}

void TraceDocument::SetTraceFileMode(std::int32_t mode) {
    logFile.Close();
    logFileReopen = mode == 1 ? 1 : 0;
}

bool TraceDocument::ShowsFileAsText(std::string_view bytesCp932) const {
    return bytesCp932.size() <= kTableTextBytes && HoldsTimingTable(bytesCp932);
}

void TraceDocument::DeleteContents() {
    // The sink's destructor disconnects and, with CloseSync on, quits the browser.
    sink.reset();
    ReleaseNavigationArguments();
    Document::DeleteContents();
}

void TraceDocument::OnCloseDocument() {
    logFile.Close();
    Document::OnCloseDocument();
}

bool TraceDocument::SaveModified() {
    if (AppCore::Current().TraceCloseNoSave) return true;
    return Document::SaveModified();
}
