/*
 * Passes each call straight on without buffering, so trace lines wait in the document until
 * FlushTrace.
 */
#include "gui/trace/trace_document_output.h"

#include "gui/app/quorvix_app.h"
#include "gui/trace/trace_document.h"

TraceDocumentOutput::TraceDocumentOutput(TraceDocument& document) : document_(document) {}

void TraceDocumentOutput::AppendTraceLine(const std::string& line) {
    document_.AppendTraceLine(line);
}

void TraceDocumentOutput::FlushTrace() { document_.FlushTrace(); }

void TraceDocumentOutput::AppendResultLine(const std::string& line) {
    if (QuorvixApp* app = QuorvixApp::Current()) app->AppendResultLine(line);
}

void TraceDocumentOutput::TimingTableWritten(const TimingTable& table) {
    // The results take the table before the signal goes out; without a program object, only the
    // signal is raised.
    if (QuorvixApp* app = QuorvixApp::Current()) app->AppendResultTable(table);
    emit document_.TimingTableWritten(table);
}
