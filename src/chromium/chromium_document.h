#pragma once
// The document model of one committed document of a frame, read from our isolated world in the
// page (never the page's own world) and from the response the browser received. Properties are
// read once, at the first question, and kept. UI thread only.

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/browser.h"

class ChromiumBrowser;

class ChromiumDocument final : public HtmlDocument {
public:
    ChromiumDocument(std::weak_ptr<ChromiumBrowser> browser, QString frameId);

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
    struct Snapshot {
        std::optional<std::string> title, charset, mimeType, url, windowName, fileSize;
    };
    const Snapshot& Read();

    std::weak_ptr<ChromiumBrowser> browser_;
    QString frameId_;
    std::optional<Snapshot> snapshot_;
    std::map<std::uint32_t, DocumentEvents*> sinks_;
    std::uint32_t nextCookie_ = 1;
};
