#pragma once
// "HAR形式で保存(&H)...": the save dialog of a trace window's archive and the saving. The dialog
// is the framework's file dialog with two check boxes more, off unless the user ticks them, that
// keep the cookies and credentials and the response bodies in the file; the archive is the window's
// browser's capture, written by the core's HAR writer, owner-only and whole. UI thread only.

#include <QFileDialog>
#include <string>

class TraceDocument;
class QCheckBox;

class HarSaveDialog : public QFileDialog {
    Q_OBJECT
public:
    // Proposes fileName (CP932) in the current folder.
    explicit HarSaveDialog(const std::string& fileName);
    // Whether the file keeps the values of cookies and credentials.
    bool KeepSensitive() const;
    QCheckBox* KeepSensitiveBox() const { return keep_; }
    // Whether the file holds the response bodies kept (content.text).
    bool IncludeContent() const;
    QCheckBox* IncludeContentBox() const { return content_; }

private:
    QCheckBox* keep_ = nullptr;
    QCheckBox* content_ = nullptr;
};

// The proposed file name of a window's archive: "Mirelo%02d.har".
std::string HarFileName(int windowNumber);
// Runs the dialog for the document's window and saves the archive; false when cancelled or the
// file could not be written (after its message).
bool SaveTraceWindowHar(TraceDocument& document);
