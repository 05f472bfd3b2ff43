#pragma once
// A document of the framework: a title, a path, a modified flag and the edit views that show it.
// Its text lives in its views; saving writes the first view's text as CP932 with CR LF, opening
// puts a file's text into it. Owned by its template; OnCloseDocument destroys its windows and
// then the document itself (later, from the event loop). UI thread only.

#include <QObject>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/framework/command_target.h"

class DocTemplate;
class EditView;
class MdiChild;

class Document : public QObject, public CommandTarget {
    Q_OBJECT
public:
    Document();
    ~Document() override;

    const std::string& GetTitle() const { return title_; }  // CP932
    virtual void SetTitle(const std::string& titleCp932);
    const std::string& GetPathName() const { return pathName_; }
    void SetPathName(const std::string& path, bool setTitle = true);
    // Whether the document was opened from a file (a log), rather than being a live window's.
    bool FromFile() const { return fromFile_; }
    // What its windows and the main window's caption call it, long parts shortened: a live
    // window its own title, with the name of the file it was saved to beside it when that
    // differs ("ページ [trace.txt]"); a file its name and folder ("trace.txt (/home/u/logs)"),
    // so that a live window and the file it wrote never read the same; then the caption note.
    QString Caption() const;
    // A state of the document said after its name in every caption (CP932; empty: none).
    void SetCaptionNote(const std::string& noteCp932);
    bool IsModified() const { return modified_; }
    // ModifiedChanged follows when the flag changes.
    void SetModifiedFlag(bool modified = true);
    // Emits CommandStateChanged.
    void NotifyCommandStateChanged() { emit CommandStateChanged(); }

    DocTemplate* GetDocTemplate() const { return template_; }
    const std::vector<EditView*>& Views() const { return views_; }
    EditView* FirstView() const { return views_.empty() ? nullptr : views_.front(); }
    void AddView(EditView* view);
    void RemoveView(EditView* view);
    // Calls OnUpdate of every view except sender.
    void UpdateAllViews(EditView* sender);

    // Framework steps that documents override.
    virtual bool OnNewDocument();
    // Reads the file and shows it in the first view: in a file view over its bytes (read-only,
    // at about the file's size in memory), or as the view's own text when ShowsFileAsText says
    // so.
    virtual bool OnOpenDocument(const std::string& path);
    // Whether an opened file goes into the view's own text (for what needs its text blocks),
    // rather than into a file view. None by default.
    virtual bool ShowsFileAsText(std::string_view bytesCp932) const {
        (void)bytesCp932;
        return false;
    }
    virtual bool OnSaveDocument(const std::string& path);
    virtual void DeleteContents() {}
    virtual void OnCloseDocument();
    // Asks whether to save a changed text; false when the close is to be cancelled.
    virtual bool SaveModified();
    // Whether the frame may close: when it is the document's last one, asks SaveModified.
    virtual bool CanCloseFrame(MdiChild* frame);

    // Save (to the path, or through the save dialog when there is none) and Save As.
    bool DoFileSave();
    bool DoSave(const std::string& path, bool replace);
    // The close command: SaveModified, then OnCloseDocument.
    void OnFileClose();
    // True once OnCloseDocument ran: the document is on its way out.
    bool IsClosing() const { return closing_; }

signals:
    void TitleChanged();
    void ModifiedChanged(bool modified);
    // Something that one of the document's update handlers reads has changed (the browser of a
    // trace window gone, say): the main frame asks the handlers again.
    void CommandStateChanged();

private:
    friend class DocTemplate;
    void UpdateFrameTitles();
    QString NamedCaption() const;

    DocTemplate* template_ = nullptr;
    std::vector<EditView*> views_;
    std::string title_;
    std::string pathName_;
    std::string captionNote_;
    bool modified_ = false;
    bool closing_ = false;
    bool fromFile_ = false;
};

// The largest file that "ログファイルを開く" opens; above kQuietOpenBytes it shows its progress, a
// slice of kOpenSliceBytes at a time (read, then indexed or put into the view's text).
inline constexpr std::size_t kMaxOpenBytes = std::size_t{256} << 20;
inline constexpr std::size_t kQuietOpenBytes = std::size_t{4} << 20;
inline constexpr std::size_t kOpenSliceBytes = std::size_t{1} << 20;

// Reads a text file of the program (CP932, CR LF or LF). nullopt when it cannot be read.
std::optional<std::string> ReadTextFile(const std::string& path);
// Writes a text file of the program (CP932, CR LF), readable by its owner only.
bool WriteTextFile(const std::string& path, const std::string& textCp932);
