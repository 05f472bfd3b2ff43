#pragma once
// TraceDocument: the trace document of one browser window. Creating it starts a browser through the
// browser factory and binds a TraceEventSink to it; the tracing handlers hand their lines to
// AppendTraceLine and show them with FlushTrace. The document keeps its view below `LogLimit`
// lines and, while `TraceMode` is 1, appends the same lines to its log file "Mirelo%02d.txt" in
// the log folder. A document opened from a saved log has no browser and no sink.
// Owns its sink and its log file; owned by the trace template. UI thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/log_file.h"
#include "core/platform/network_throttle.h"
#include "core/trace/repeated_navigation.h"
#include "core/trace/trace_writing.h"
#include "gui/framework/document.h"

class Browser;
class TraceEventSink;

// The largest saved timing table that opens with its waterfall.
inline constexpr std::size_t kTableTextBytes = std::size_t{8} << 20;

class TraceDocument : public Document {
    Q_OBJECT
public:
    TraceDocument();
    ~TraceDocument() override;

    // Adds one line (CP932; it may hold line breaks of its own) and writes it to the log file.
    void AppendTraceLine(const std::string& text);
    // Shows the pending lines in the views and flushes the log file.
    void FlushTrace();
    // Closes the log file; mode 1 arms it to be opened again at the next line.
    void SetTraceFileMode(std::int32_t mode);

    bool OnNewDocument() override;
    void DeleteContents() override;
    void OnCloseDocument() override;
    bool SaveModified() override;
    // A saved timing table up to kTableTextBytes goes into the view's text, where its waterfall
    // finds its rows; any other file, and a larger table, into a file view.
    bool ShowsFileAsText(std::string_view bytesCp932) const override;

    // The log file's name for a window number: "Mirelo%02d.txt".
    static std::string LogFileName(std::int32_t number);
    bool HasLogFile() const { return logFile.IsOpen(); }

    // The repeated navigation of an edited request: command and timer 32776 (1000 ms on the first
    // view) run it; the held arguments are released with the contents.
    void StartRepeatNavigationTimer();
    void OnRepeatNavigation();
    void ReleaseNavigationArguments();
    // Keeps a request edited at the break before sending (the cookie list expired first when it
    // was edited) and sends it a second later through timer 32776.
    void StoreEditedRequest(const std::string& url, const std::string& targetFrame,
                            const std::string& postData, const std::string& headers,
                            const std::string& cookies, std::int32_t cookiesChanged);
    // Command 32776: sends the kept request on the window's top-level browser; nothing once the
    // browser has quit.
    void NavigateEditedRequest();

    // The network of the window's browser, for every later navigation of the window and its
    // frames, and for the popups it opens; its captions say so while it is limited. Command
    // kIdNetworkThrottle asks for it in the dialog "通信速度の制限".
    void SetNetworkThrottle(const std::optional<NetworkThrottle>& throttle);
    const std::optional<NetworkThrottle>& NetworkThrottleOf() const { return networkThrottle_; }
    void EditNetworkThrottle();
    // The live trace document whose window is the browser; nullptr when none is.
    static TraceDocument* OfBrowser(const Browser* browser);

    std::unique_ptr<TraceEventSink> sink;  // none before creation succeeds, after DeleteContents
    std::string pendingText;               // lines since the last flush, each with CR LF
    std::int32_t pendingLines = 0;         // AppendTraceLine calls since the last flush
    // 1 from an edited request's storing to the window's next response: no break before sending.
    std::int32_t suppressSendBreak = 0;
    RepeatedNavigation repeatedNavigation;  // the edited request and its held arguments
    std::int32_t windowNumber = 0;          // 0 for the first trace window of the run
    LogFile logFile;
    std::int32_t logFileReopen = 1;  // the next line (re)opens the log file when TraceMode is 1
    char lastCharset = ' ';          // charset letter that new records of this window inherit

private:
    std::optional<NetworkThrottle> networkThrottle_;

signals:
    // A page table or a late-frame entry of this window has gone to the timing results; raised
    // inside the browser's event, so a receiver only takes note.
    void TimingTableWritten(const TimingTable& table);
};
