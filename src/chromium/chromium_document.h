#pragma once
// The document model of one committed document of a frame (one loader), read from our isolated
// world in the page (never the page's own world) and from the response the browser received.
// The properties are read as the document's completion happens and kept, so that a receiver
// that asks later still gets this document's values, never those of a page that replaced it; a
// document already gone before they were read has none. UI thread only.

#include <QJsonObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chromium/frame_tree.h"
#include "core/platform/browser.h"

class ChromiumBrowser;

class ChromiumDocument final : public HtmlDocument {
public:
    // The properties that the page itself gives.
    struct Snapshot {
        std::optional<std::string> title, charset, mimeType, url, windowName, fileSize;
    };
    // A frame of the document as it was at the document's completion.
    struct FrameEntry {
        QString id;
        std::string name;
        std::shared_ptr<ChromiumDocument> document;
    };

    ChromiumDocument(std::weak_ptr<ChromiumBrowser> browser, QString frameId, QString loaderId,
                     std::optional<ResponseInfo> response);

    // The expression, evaluated in our world, whose value ParseSnapshot reads.
    static QString SnapshotExpression();
    static Snapshot ParseSnapshot(const QJsonObject& value);
    // The script that has a new document report its properties once it has loaded.
    static QString ReportingScript();

    const QString& FrameId() const { return frameId_; }
    const QString& LoaderId() const { return loaderId_; }
    // The properties as read when the document completed; nothing: none could be read. The
    // first one given stays.
    void SetSnapshot(std::optional<Snapshot> snapshot);
    // The properties as the document reported them itself (each report replaces the one before;
    // loaded: its load event had begun).
    void Report(Snapshot snapshot, bool loaded);
    // Whether the document reported from its load event.
    bool LoadReported() const { return loaded_; }
    // Runs once the document has its properties (at once when it has them).
    void WhenSnapshot(std::function<void()> then);
    bool HasSnapshot() const { return snapshot_.has_value(); }
    // The properties are being read for an event.
    bool Reading() const { return reading_; }
    void SetReading() { reading_ = true; }
    // The frames as they were when the document completed.
    void SetFrames(std::vector<FrameEntry> frames) { frames_ = std::move(frames); }

    std::optional<std::string> Title() override;
    std::optional<std::string> Charset() override;
    std::optional<std::string> Security() override;
    std::optional<std::string> FileSize() override;
    std::optional<std::string> MimeType() override;
    std::optional<std::string> FileUpdatedDate() override;
    std::optional<std::string> Url() override;
    std::shared_ptr<HtmlWindow> ParentWindow() override;
    std::shared_ptr<FramesCollection> Frames() override;
    std::uint32_t Advise(DocumentEvents& events) override;
    bool Unadvise(std::uint32_t cookie) override;

    // A click in this document: every advised receiver gets onclick.
    void DeliverClick();

private:
    // Whether the frame still shows this document.
    bool Current();
    const Snapshot& Read();

    std::weak_ptr<ChromiumBrowser> browser_;
    QString frameId_;
    QString loaderId_;
    std::optional<ResponseInfo> response_;
    std::optional<Snapshot> snapshot_;
    std::vector<std::function<void()>> snapshotWaiters_;
    bool reading_ = false;
    bool loaded_ = false;
    std::optional<std::vector<FrameEntry>> frames_;
    std::map<std::uint32_t, DocumentEvents*> sinks_;
    std::uint32_t nextCookie_ = 1;
};
