#pragma once
// The framework's edit view: a plain-text edit control that shows a document, with the edit
// commands (undo, cut, copy, paste), printing and print preview, and commands posted to itself.
// Lines are the text blocks, so the empty line after the last line break counts as one. Owned by
// its child frame. UI thread only.

#include <QPlainTextEdit>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gui/framework/command_target.h"

class Document;
class FileText;
class FileView;
class MdiChild;
class QPrinter;

class EditView : public QPlainTextEdit, public CommandTarget {
    Q_OBJECT
public:
    EditView();
    ~EditView() override;

    Document* GetDocument() const { return document_; }
    MdiChild* GetParentFrame() const;

    // Framework steps that views override.
    virtual void OnInitialUpdate() {}
    virtual void OnUpdate(EditView* sender);

    // Runs the command later, from the event loop, routed from this view.
    void PostCommand(int id);

    // The text in CP932 with CR LF line ends, and the reverse (CR LF or LF accepted). Lines longer
    // than kShownLineBytes are shown shortened (gui/framework/shown_lines.h); GetTextCp932 gives
    // them whole.
    std::string GetTextCp932() const;
    void SetTextCp932(std::string_view textCp932);
    // The same a slice of whole lines at a time (about sliceBytes each), calling step with the
    // bytes put in so far after each; a step that returns false stops it (the text is then
    // partly in). False when stopped.
    bool SetTextCp932InSlices(std::string_view textCp932, std::size_t sliceBytes,
                              const std::function<bool(std::size_t)>& step);
    int LineCount() const;

    // Shows a file opened for reading in a FileView in this view's place in its window (the view
    // itself stays the window's command target and hands its commands to it). The text is the
    // file's: GetTextCp932 gives it with CR LF, the view's own text stays empty.
    void ShowFile(std::shared_ptr<const FileText> text);
    FileView* ShownFile() const { return fileView_; }
    // Whether text is selected, in the view or the file view in its place.
    bool HasSelection() const;

    void PrintTo(QPrinter* printer);

private:
    friend class Document;
    void OnFilePrint();
    void OnFilePrintPreview();

    Document* document_ = nullptr;
    FileView* fileView_ = nullptr;  // owned by the window
};
