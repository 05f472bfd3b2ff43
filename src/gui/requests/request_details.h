#pragma once
// The details of the request selected in the request list, in tabs: the headers as sent and as
// received, the cookies sent and those the response set (with their flags), the URL arguments
// and POST data decoded as the trace decodes them (the charset letter of the document that sent
// them) beside their raw text, the response body (decoded by its charset, JSON pretty-printed,
// an image as an image, other bytes as a hex view), the messages of a WebSocket or EventSource
// connection, the phases, and what initiated the request.
// Each tab is a read-only text, so that the find bar and the clipboard work in it as in the
// trace; a value of the web longer than the widgets should hold is shown cut, with its length.
// Owned by the list's pane; UI thread only.

#include <QTabWidget>
#include <vector>

#include "core/har/har_log.h"

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

class RequestDetails : public QTabWidget {
    Q_OBJECT
public:
    enum Tab { kHeaders, kCookies, kParameters, kBody, kMessages, kTimings, kInitiator, kTabCount };

    explicit RequestDetails(QWidget* parent = nullptr);

    // Shows the entry; nullptr empties every tab.
    void Show(const HarEntry* entry);
    // The texts of the tabs; the parameters tab has two, decoded and raw.
    QPlainTextEdit* Text(Tab tab) const { return texts_[tab]; }
    QPlainTextEdit* RawParameters() const { return rawParameters_; }
    // The body tab shows an image here instead of its text.
    QLabel* BodyImage() const { return bodyImage_; }
    bool ShowsBodyImage() const;
    // The text of the tab shown now (the decoded one of the parameters).
    QPlainTextEdit* CurrentText() const;

private:
    void ShowBody(const HarResponse& response);

    std::vector<QPlainTextEdit*> texts_;
    QPlainTextEdit* rawParameters_ = nullptr;
    QStackedWidget* bodyStack_ = nullptr;
    QLabel* bodyImage_ = nullptr;
};
