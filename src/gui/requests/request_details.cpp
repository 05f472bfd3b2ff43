/*
 * Fills a set of tabs with the texts of one captured request. The constructor builds the widgets
 * once, and each later call of Show replaces their contents, so nothing of the entry before is
 * left. Most tabs take a ready-made text from the core functions. The body goes through ShowBody,
 * which picks an image, indented JSON, plain text or a hex dump, and falls back to a plainer form
 * when decoding fails.
 */
#include "gui/requests/request_details.h"

#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>

#include "core/har/har_body.h"
#include "core/requests/request_texts.h"
#include "gui/framework/qt_text.h"

namespace {

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A body is shown up to this many characters; the capture keeps it whole.
constexpr qsizetype kShownBodyChars = 1 << 20;

// Cuts after the limit and adds the full length on a line of its own: a text of 1500000 characters
// keeps its first 1048576 and ends with "... (1500000 文字)". The length is taken before truncate,
// which would otherwise make it the shortened one. It counts QString's UTF-16 units, not bytes.
QString Shortened(QString text) {
    if (text.size() <= kShownBodyChars) return text;
    const qsizetype whole = text.size();
    text.truncate(kShownBodyChars);
    return text + QLit("\n... (%1 文字)").arg(whole);
}

QPlainTextEdit* NewText(QWidget* parent) {
    auto* text = new QPlainTextEdit(parent);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setUndoRedoEnabled(false);
    return text;
}

}  // namespace

// Tabs are added in the order of the Tab enum, so a tab's index is also its index in texts_ and in
// kTitles. CurrentText relies on this: a new tab needs its enum value, its title and its place in
// the loop to agree.
RequestDetails::RequestDetails(QWidget* parent) : QTabWidget(parent) {
    texts_.resize(kTabCount, nullptr);
    static const char* const kTitles[kTabCount] = {"ﾍｯﾀﾞｰ",  "ｸｯｷｰ",   "ﾊﾟﾗﾒｰﾀ", "応答本文",
                                                   "ﾒｯｾｰｼﾞ", "ﾀｲﾐﾝｸﾞ", "発信元"};
    for (int tab = 0; tab < kTabCount; ++tab) {
        if (tab == kParameters) {
            // Decoded beside raw, as the break dialog shows a request's data.
            auto* beside = new QSplitter(Qt::Horizontal, this);
            texts_[tab] = NewText(beside);
            rawParameters_ = NewText(beside);
            beside->addWidget(texts_[tab]);
            beside->addWidget(rawParameters_);
            addTab(beside, QLit(kTitles[tab]));
        } else if (tab == kBody) {
            bodyStack_ = new QStackedWidget(this);
            texts_[tab] = NewText(bodyStack_);
            auto* scroll = new QScrollArea(bodyStack_);
            bodyImage_ = new QLabel(scroll);
            bodyImage_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            scroll->setWidget(bodyImage_);
            scroll->setWidgetResizable(true);
            // The text is page 0 and the image page 1; ShowsBodyImage, Show and ShowBody use these
            // numbers.
            bodyStack_->addWidget(texts_[tab]);
            bodyStack_->addWidget(scroll);
            addTab(bodyStack_, QLit(kTitles[tab]));
        } else {
            texts_[tab] = NewText(this);
            addTab(texts_[tab], QLit(kTitles[tab]));
        }
    }
    Show(nullptr);
}

bool RequestDetails::ShowsBodyImage() const { return bodyStack_->currentIndex() == 1; }

// Null when no tab is current. With an image in the body tab this is still the text behind it,
// which is empty then.
QPlainTextEdit* RequestDetails::CurrentText() const {
    const int tab = currentIndex();
    return tab >= 0 && tab < kTabCount ? texts_[static_cast<std::size_t>(tab)] : nullptr;
}

void RequestDetails::Show(const HarEntry* entry) {
    // Back to the text page first, since ShowBody only ever switches to the image. Without this, a
    // text body chosen after an image would stay hidden behind it.
    bodyStack_->setCurrentIndex(0);
    bodyImage_->clear();
    if (!entry) {
        for (QPlainTextEdit* text : texts_) text->clear();
        rawParameters_->clear();
        return;
    }
    texts_[kHeaders]->setPlainText(Utf8(HeadersText(*entry)));
    texts_[kCookies]->setPlainText(Utf8(CookiesText(*entry)));
    texts_[kParameters]->setPlainText(Utf8(DecodedParametersText(*entry)));
    rawParameters_->setPlainText(Utf8(RawParametersText(*entry)));
    ShowBody(entry->response);
    texts_[kMessages]->setPlainText(Utf8(MessagesText(*entry)));
    texts_[kTimings]->setPlainText(Utf8(TimingsText(*entry)));
    texts_[kInitiator]->setPlainText(Utf8(InitiatorText(*entry)));
}

// Tries the special forms first and leaves the switch by break only for bytes that are to be shown
// as hex; each other path sets its text and returns.
void RequestDetails::ShowBody(const HarResponse& response) {
    QPlainTextEdit* text = texts_[kBody];
    const std::string state = BodyStateText(response);
    // A state text stands in place of a body. The image and hex paths below dereference
    // response.body without a test, so they count on a non-empty state for a response that has
    // none.
    if (!state.empty()) {
        text->setPlainText(Utf8(state));
        return;
    }
    const HarBodyText body = ReadHarBody(response);
    switch (body.kind) {
        case HarBodyKind::kImage: {
            QImage image;
            if (image.loadFromData(reinterpret_cast<const uchar*>(response.body->data()),
                                   static_cast<int>(response.body->size()))) {
                bodyImage_->setPixmap(QPixmap::fromImage(image));
                bodyStack_->setCurrentIndex(1);
                // Empties the hidden text, or it would still hold the body of the entry shown
                // before.
                text->setPlainText(QString());
                return;
            }
            break;  // an image Qt cannot read: its bytes
        }
        case HarBodyKind::kJson: {
            const QJsonDocument json =
                QJsonDocument::fromJson(QByteArray::fromStdString(body.text));
            // A null document means the text did not parse, for example JSON that was cut off; it
            // is then shown as it came.
            if (!json.isNull()) {
                text->setPlainText(
                    Shortened(QString::fromUtf8(json.toJson(QJsonDocument::Indented))));
                return;
            }
            text->setPlainText(Shortened(Utf8(body.text)));
            return;
        }
        case HarBodyKind::kText:
            text->setPlainText(Shortened(Utf8(body.text)));
            return;
        case HarBodyKind::kBinary:
            break;
    }
    text->setPlainText(Utf8(HexDumpText(*response.body)));
}
