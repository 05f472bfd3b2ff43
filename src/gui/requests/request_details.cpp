#include "gui/requests/request_details.h"

#include <QPlainTextEdit>
#include <QSplitter>

#include "core/requests/request_texts.h"
#include "gui/framework/qt_text.h"

namespace {

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPlainTextEdit* NewText(QWidget* parent) {
    auto* text = new QPlainTextEdit(parent);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setUndoRedoEnabled(false);
    return text;
}

}  // namespace

RequestDetails::RequestDetails(QWidget* parent) : QTabWidget(parent) {
    texts_.resize(kTabCount, nullptr);
    static const char* const kTitles[kTabCount] = {"ﾍｯﾀﾞｰ",    "ｸｯｷｰ",   "ﾊﾟﾗﾒｰﾀ",
                                                   "応答本文", "ﾀｲﾐﾝｸﾞ", "発信元"};
    for (int tab = 0; tab < kTabCount; ++tab) {
        if (tab == kParameters) {
            // Decoded beside raw, as the break dialog shows a request's data.
            auto* beside = new QSplitter(Qt::Horizontal, this);
            texts_[tab] = NewText(beside);
            rawParameters_ = NewText(beside);
            beside->addWidget(texts_[tab]);
            beside->addWidget(rawParameters_);
            addTab(beside, QLit(kTitles[tab]));
        } else {
            texts_[tab] = NewText(this);
            addTab(texts_[tab], QLit(kTitles[tab]));
        }
    }
    Show(nullptr);
}

QPlainTextEdit* RequestDetails::CurrentText() const {
    const int tab = currentIndex();
    return tab >= 0 && tab < kTabCount ? texts_[static_cast<std::size_t>(tab)] : nullptr;
}

void RequestDetails::Show(const HarEntry* entry) {
    if (!entry) {
        for (QPlainTextEdit* text : texts_) text->clear();
        rawParameters_->clear();
        return;
    }
    texts_[kHeaders]->setPlainText(Utf8(HeadersText(*entry)));
    texts_[kCookies]->setPlainText(Utf8(CookiesText(*entry)));
    texts_[kParameters]->setPlainText(Utf8(DecodedParametersText(*entry)));
    rawParameters_->setPlainText(Utf8(RawParametersText(*entry)));
    texts_[kBody]->setPlainText(QLit("(応答本文は保持していません)"));
    texts_[kTimings]->setPlainText(Utf8(TimingsText(*entry)));
    texts_[kInitiator]->setPlainText(Utf8(InitiatorText(*entry)));
}
