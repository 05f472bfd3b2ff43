/*
 * Passes trace lines on to the document and timing results to the running program; without a
 * current program the results are dropped, while the trace goes on.
 */
#include "trace/trace_document_output.h"

#include "app/mirelo_app.h"
#include "trace/mirelo_doc.h"

TraceDocumentOutput::TraceDocumentOutput(CMireloDoc& document) : document_(document) {}

void TraceDocumentOutput::AppendTraceLine(const std::string& line) {
    document_.AppendTraceLine(line);
}

void TraceDocumentOutput::FlushTrace() { document_.FlushTrace(); }

void TraceDocumentOutput::AppendResultLine(const std::string& line) {
    if (CMireloApp* app = CMireloApp::Current()) app->AppendResultLine(line);
}

void TraceDocumentOutput::TimingTableWritten(const TimingTable& table) {
    // The program has the table before the signal's receivers run.
    if (CMireloApp* app = CMireloApp::Current()) app->AppendResultTable(table);
    emit document_.TimingTableWritten(table);
}
