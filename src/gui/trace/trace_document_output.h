#pragma once
// The TraceOutput of a trace window: trace lines go to its document, timing rows to the
// program's timing results (nowhere while that window is closed), and each table in values to
// the timing results too (for their waterfall) and to the document's TimingTableWritten signal.
// Lives for one event handler. UI thread only.

#include <string>

#include "core/trace/trace_writing.h"

class TraceDocument;

class TraceDocumentOutput : public TraceOutput {
public:
    explicit TraceDocumentOutput(TraceDocument& document);
    void AppendTraceLine(const std::string& line) override;
    void FlushTrace() override;
    void AppendResultLine(const std::string& line) override;
    void TimingTableWritten(const TimingTable& table) override;

private:
    TraceDocument& document_;
};
