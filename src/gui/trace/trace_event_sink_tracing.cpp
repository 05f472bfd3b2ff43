// The tracing handlers of TraceEventSink: what a trace window writes and where it breaks when its
// browser is about to send a request, has received the response, has laid out a document, or
// asks for a new window. The lines themselves are composed in trace_writing.
//
// A break runs a modal dialog inside the browser's event; meanwhile further events arrive, and
// the user may close the trace window, which deletes this sink. After every dialog the handler
// therefore checks that its document still holds it before it touches a member again.
#include <QPointer>

#include "core/app/settings_bits.h"
#include "core/trace/trace_lines.h"
#include "core/trace/trace_writing.h"
#include "gui/app/quorvix_app.h"
#include "gui/editing/break_dialog.h"
#include "gui/editing/window_break_dialog.h"
#include "gui/trace/trace_click_sink.h"
#include "gui/trace/trace_document.h"
#include "gui/trace/trace_document_output.h"
#include "gui/trace/trace_event_sink.h"

namespace {

// Whether a break of bits 0-2 applies to the record: "親ﾌﾚｰﾑのみ" keeps it to top-level ones.
bool BreakApplies(std::uint32_t breakPoints, std::uint32_t bit, const NavigationRecord& record) {
    if ((breakPoints & bit) == 0) return false;
    return (breakPoints & break_bits::kTopLevelOnly) == 0 || record.topLevel != 0;
}

// Whether the document still exists and still holds the sink: a break dialog's nested loop may
// have closed the window, deleting the sink whose handler runs the dialog. Only the pointer value
// of the sink is compared.
bool StillHeld(const QPointer<TraceDocument>& document, const TraceEventSink* sink) {
    return document && document->sink.get() == sink;
}

}  // namespace

std::int32_t TraceEventSink::OnBeforeNavigate2(const std::shared_ptr<Dispatch>& dispatch,
                                               const std::optional<std::string>& url,
                                               std::int32_t flags,
                                               const std::optional<std::string>& targetFrameName,
                                               const std::optional<std::string>& postData,
                                               const std::optional<std::string>& headers,
                                               bool& cancel) {
    AppCore& app = AppCore::Current();
    const std::uint32_t traceDescriptions = app.TraceDescriptions;
    const std::uint32_t breakPoints = app.BreakPoints;

    std::shared_ptr<NavigationRecord> record;
    const std::int32_t result =
        BeginNavigation(dispatch, url, flags, targetFrameName, postData, headers, cancel, record);
    if (!record || !traceDocument) return result;
    TraceDocument& doc = *traceDocument;
    if (record->charset == ' ') record->charset = doc.lastCharset;

    TraceDocumentOutput out(doc);
    WriteNavigationStart(traceDescriptions, *record, out);

    if (doc.suppressSendBreak == 0 && BreakApplies(breakPoints, break_bits::kBeforeSend, *record)) {
        const QPointer<TraceDocument> guard(&doc);
        BreakDialog dialog;
        dialog.record = record;
        dialog.breakKind = BreakDialog::kBeforeSending;
        const int answer = dialog.DoModal();
        if (answer != kIdOk) {
            cancel = true;
            return 0;
        }
        if (!StillHeld(guard, this)) {
            // The window closed meanwhile: an edited request has nowhere to be sent from.
            if (dialog.modified) cancel = true;
            return 0;
        }
        if (dialog.modified) {
            std::string editedUrl = dialog.urlPath;
            if (!dialog.argumentText.empty()) editedUrl += "?" + dialog.argumentText;
            doc.suppressSendBreak = 1;
            cancel = true;
            doc.StoreEditedRequest(editedUrl, dialog.targetFrame, dialog.postText, dialog.headers,
                                   dialog.cookieText, dialog.cookiesModified);
            return 0;
        }
    }

    // The letter is taken now: the encoded-string editor may have changed it at the break.
    WriteRequestItems(traceDescriptions, *record, DecodeLetter(*record, app.DecodeFlag != 0), out);
    doc.FlushTrace();
    return result;
}

std::int32_t TraceEventSink::OnNavigateComplete2(const std::shared_ptr<Dispatch>& dispatch,
                                                 const std::optional<std::string>& url) {
    return TraceResponse(dispatch, url, 0);
}

std::int32_t TraceEventSink::OnNavigationEnded(const std::shared_ptr<Dispatch>& dispatch,
                                               const std::optional<std::string>& url,
                                               std::int32_t why) {
    return TraceResponse(dispatch, url, why);
}

std::int32_t TraceEventSink::TraceResponse(const std::shared_ptr<Dispatch>& dispatch,
                                           const std::optional<std::string>& url,
                                           std::int32_t why) {
    AppCore& app = AppCore::Current();
    const std::uint32_t traceDescriptions = app.TraceDescriptions;
    const std::uint32_t breakPoints = app.BreakPoints;

    // Any response of the window ends the held state of a repeated navigation.
    if (traceDocument) {
        traceDocument->suppressSendBreak = 0;
        traceDocument->ReleaseNavigationArguments();
    }
    std::shared_ptr<NavigationRecord> record;
    if (why != 0) {
        EndNavigation(dispatch, url, why, record);
    } else {
        ReceiveNavigation(dispatch, url, record);
    }
    if (!traceDocument) return 0;
    TraceDocument& doc = *traceDocument;

    if (traceDescriptions & (trace_bits::kReceived | trace_bits::kStatus)) {
        TraceDocumentOutput out(doc);
        WriteReceptionLines(traceDescriptions, url.value_or(std::string()), record.get(), out);
        doc.FlushTrace();
    }
    if (record && BreakApplies(breakPoints, break_bits::kAfterReceive, *record)) {
        BreakDialog dialog;
        dialog.record = record;
        dialog.breakKind = BreakDialog::kAfterReceiving;
        dialog.DoModal();  // shown only: the navigation goes on whatever the answer
    }
    return 0;
}

std::int32_t TraceEventSink::OnDocumentComplete(const std::shared_ptr<Dispatch>& dispatch,
                                                const std::optional<std::string>& url) {
    AppCore& app = AppCore::Current();
    const std::uint32_t traceDescriptions = app.TraceDescriptions;
    const std::uint32_t breakPoints = app.BreakPoints;
    const bool decodeFlag = app.DecodeFlag != 0;

    std::shared_ptr<NavigationRecord> record;
    if (!traceDocument) return CompleteNavigation(dispatch, url, record);
    TraceDocument* doc = traceDocument;
    TraceDocumentOutput out(*doc);
    WriteContentStart(traceDescriptions, url.value_or(std::string()), out);

    const std::int32_t result = CompleteNavigation(dispatch, url, record);
    if (!record) return result;
    doc->lastCharset = record->charset;

    if (BreakApplies(breakPoints, break_bits::kAfterLayout, *record)) {
        const QPointer<TraceDocument> guard(doc);
        BreakDialog dialog;
        dialog.record = record;
        dialog.breakKind = BreakDialog::kAfterLayout;
        dialog.DoModal();
        if (!StillHeld(guard, this)) return 0;
        // A top-level navigation during the dialog emptied the list: this page is gone, and its
        // table would misreport the new one.
        if (record->sink != this) return 0;
    }

    if (!dispatch || !dispatch->IsWebBrowser()) return 0;
    std::shared_ptr<HtmlDocument> document = dispatch->Document();
    if (!document) return 0;

    WriteDocumentProperties(traceDescriptions, *record, *document,
                            DecodeLetter(*record, decodeFlag), out);
    doc->FlushTrace();

    if (browser && dispatch.get() == static_cast<Dispatch*>(browser.get())) {
        WritePageTable(*this, *record, *document, out);
    } else if (liveStart > 0) {
        WriteLateFrameEntry(*record, out);
    }
    if (QuorvixApp* program = QuorvixApp::Current()) program->FlushResults();
    return 0;
}

std::int32_t TraceEventSink::OnNewWindow2(std::shared_ptr<Browser>& newWindow, bool& cancel) {
    AppCore& app = AppCore::Current();
    if ((app.TraceDescriptions & trace_bits::kWindowCreation) && traceDocument) {
        TraceDocumentOutput out(*traceDocument);
        out.AppendTraceLine(trace_lines::Separator());
        out.AppendTraceLine(trace_lines::WindowCreated());
        out.FlushTrace();
    }
    if (app.BreakPoints & break_bits::kBeforeNewWindow) {
        WindowBreakDialog dialog;
        if (dialog.DoModal() != kIdOk) {
            cancel = true;
            return 0;
        }
    }
    QuorvixApp* program = QuorvixApp::Current();
    std::shared_ptr<Browser> created = program ? program->NewBrowserForWindow() : nullptr;
    // A popup sees the network of the window that opened it, from its first request on.
    if (created && traceDocument && traceDocument->NetworkThrottleOf()) {
        if (TraceDocument* popup = TraceDocument::OfBrowser(created.get()))
            popup->SetNetworkThrottle(traceDocument->NetworkThrottleOf());
    }
    if (created)
        newWindow = std::move(created);
    else
        cancel = true;
    return 0;
}

std::int32_t TraceEventSink::OnRuleActed(const std::string& ruleName, const std::string& action,
                                         const std::string& detail, const std::string& url) {
    if (!traceDocument) return 0;
    TraceDocumentOutput out(*traceDocument);
    out.AppendTraceLine(trace_lines::Separator());
    out.AppendTraceLine(trace_lines::RuleActed(ruleName, action, detail, url));
    out.FlushTrace();
    return 0;
}

std::int32_t TraceEventSink::OnNavigationsLeftOut(std::int32_t count) {
    if (!traceDocument || count <= 0) return 0;
    TraceDocumentOutput out(*traceDocument);
    out.AppendTraceLine(trace_lines::Separator());
    out.AppendTraceLine(trace_lines::NavigationsLeftOut(count));
    out.FlushTrace();
    return 0;
}

std::shared_ptr<DocumentClickSink> TraceEventSink::CreateClickSink(NavigationRecord& record) {
    return std::make_shared<TraceClickSink>(this, &record);
}
