#pragma once
// CLumoTimeDoc: the timing-results document, one for all browsers (at most one exists; the
// application holds it in `timingDocument`). It shows the load-time tables in batches, keeps its
// view below `LogLimit` lines and, while `ResultMode` is 1, appends every line to the results
// file `ResultFileName` in the log folder. Owns its results file; owned by the timing template.
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "framework/document.h"

class TextFileWriter;

class CLumoTimeDoc : public Document {
    Q_OBJECT
public:
    CLumoTimeDoc();
    ~CLumoTimeDoc() override;

    void AppendResultLine(const std::string& text);
    void FlushResults();
    // Closes the results file; mode 1 arms it to be opened again at the next line.
    void SetResultFileMode(std::int32_t mode);

    void OnCloseDocument() override;
    bool SaveModified() override;
    bool HasResultFile() const { return resultFile != nullptr; }

    std::string pendingText;        // lines since the last flush, each with CR LF
    std::int32_t pendingLines = 0;  // AppendResultLine calls since the last flush
    std::unique_ptr<TextFileWriter> resultFile;
    std::int32_t resultFileReopen = 1;
};
