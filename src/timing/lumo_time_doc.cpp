#include "timing/lumo_time_doc.h"

#include "app/mirelo_app.h"
#include "framework/line_ends.h"
#include "platform/text_file.h"

CLumoTimeDoc::CLumoTimeDoc() = default;

CLumoTimeDoc::~CLumoTimeDoc() = default;

void CLumoTimeDoc::AppendResultLine(const std::string& text) {
    AppendLineCrLf(pendingText, text);
    pendingLines += 1;

    if (resultFileReopen == 1) {
        MireloAppCore& app = MireloAppCore::Current();
        if (app.ResultMode == 1) {
            resultFile.reset();
            std::string folder;
            if (app.GetLogFolder(folder) == 0) {
                resultFile = OpenLogFileForAppend(JoinPath(folder, app.ResultFileName));
            } else {
                // In memory only: no results file until the settings are confirmed again.
                app.ResultMode = 0;
            }
        }
        resultFileReopen = 0;
    }
    if (resultFile) resultFile->WriteLine(text);
}

void CLumoTimeDoc::FlushResults() {
    UpdateAllViews(nullptr);
    ClearBatch(pendingText);
    pendingLines = 0;
    if (resultFile) resultFile->Flush();
}

void CLumoTimeDoc::SetResultFileMode(std::int32_t mode) {
    resultFile.reset();
    resultFileReopen = mode == 1 ? 1 : 0;
}

void CLumoTimeDoc::OnCloseDocument() {
    if (CMireloApp* app = CMireloApp::Current(); app && app->timingDocument == this) {
        app->timingDocument = nullptr;
    }
    resultFile.reset();
    Document::OnCloseDocument();
}

bool CLumoTimeDoc::SaveModified() {
    if (MireloAppCore::Current().ResultCloseNoSave != 0) return true;
    return Document::SaveModified();
}
