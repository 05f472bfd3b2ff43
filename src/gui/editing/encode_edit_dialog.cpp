#include "gui/editing/encode_edit_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/codec/cp932.h"
#include "core/codec/escaped_text.h"
#include "core/platform/prompt.h"
#include "gui/framework/qt_text.h"

namespace {

constexpr char kLetters[5] = {' ', 'E', 'S', 'J', 'U'};
constexpr const char* kEncodingLabels[5] = {"7Bit", "EUC", "Shift-JIS", "JIS", "UTF-8"};

std::string Decode(char letter, bool keepAmpersand, const std::string& value) {
    std::string text;
    DecodeEscapedText(letter, keepAmpersand, value, text);
    return text;
}

std::string Encode(char letter, bool keepPrintable, bool lineBreaksAllowed,
                   const std::string& text) {
    std::string value;
    EncodeEscapedText(letter, keepPrintable, lineBreaksAllowed, text, value);
    return value;
}

}  // namespace

char EncodeEditDialog::LetterOfIndex(int index) {
    return index >= 0 && index < 5 ? kLetters[index] : ' ';
}

int EncodeEditDialog::IndexOfLetter(char letter) {
    for (int i = 0; i < 5; ++i)
        if (kLetters[i] == letter) return i;
    return 0;
}

EncodeEditDialog::EncodeEditDialog(QWidget* parent) : Dialog(parent) {
    setWindowTitle(QLit("ｴﾝｺｰﾄﾞ文字列編集"));

    auto* encodings = new QGroupBox(QLit("ｴﾝｺｰﾄﾞ:"), this);
    auto* radios = new QHBoxLayout(encodings);
    for (int i = 0; i < 5; ++i) {
        auto* radio =
            WithId(new QRadioButton(QLit(kEncodingLabels[i]), encodings), kEncodingIds[i]);
        encodingRadios_[static_cast<size_t>(i)] = radio;
        radios->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, i] { OnEncodingClicked(i); });
    }
    radios->addStretch();

    textBox_ = WithId(new QPlainTextEdit(this), kIdText);
    textBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textBox_->setMinimumSize(420, 160);

    auto* ok = AddButton(kIdOk, QStringLiteral("OK"), [this] { OnOK(); });
    ok->setDefault(true);
    // Enter in the text box makes a new line; it does not press OK.
    ok->setAutoDefault(false);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    auto* cancel = AddButton(kIdCancel, QLit("ｷｬﾝｾﾙ"), [this] { OnCancel(); });
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(encodings, 1);
    lineBreaksBox_ = WithId(new QCheckBox(QLit("改行許可"), this), kIdLineBreaks);
    top->addWidget(lineBreaksBox_);

    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(textBox_, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
}

void EncodeEditDialog::DoDataExchange(bool save) {
    DdxRadio(save,
             {encodingRadios_[0], encodingRadios_[1], encodingRadios_[2], encodingRadios_[3],
              encodingRadios_[4]},
             encoding);
    DdxCheck(save, lineBreaksBox_, lineBreaks);
}

void EncodeEditDialog::SetEditText(const std::string& textCp932) {
    QString text = ToQString(textCp932);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    textBox_->setPlainText(text);
    SetModified(textBox_, false);
}

std::string EncodeEditDialog::EditText() const {
    QString text = textBox_->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return FromQString(text);
}

bool EncodeEditDialog::OnInitDialog() {
    Dialog::OnInitDialog();
    const char letter = LetterOfIndex(encoding);
    SetEditText(Decode(letter, lineBreaks != 0, value));
    // A cookie value's line-break rule is fixed by what it holds.
    if (keepPrintable) lineBreaksBox_->setEnabled(false);
    lineBreaksBox_->setChecked(lineBreaks != 0);
    // Compared with what the box gives back, so that a line end the box cannot keep (a lone CR
    // or LF) counts as a difference too. Computed once, whatever is clicked later.
    const std::string again =
        Encode(letter, keepPrintable != 0, lineBreaksBox_->isChecked(), EditText());
    rulesDiffer = again != value ? 1 : 0;
    return true;
}

void EncodeEditDialog::OnEncodingClicked(int index) {
    if (IsModified(textBox_)) ShowMessage(Sjis("編集が一度クリアされます"));
    SetModified(textBox_, false);
    const bool keepAmpersand = lineBreaksBox_->isChecked();
    SetEditText(Decode(LetterOfIndex(index), keepAmpersand, value));
}

void EncodeEditDialog::OnOK() {
    if (!UpdateData(true)) return;
    if (rulesDiffer == 1) {
        PromptRequest question;
        question.text = Sjis(
            "エンコードのルールが異なるので、元と同じ様にコード化されません.\r\n"
            "変更を有効としますか？");
        question.caption = std::string(kProgramTitle);
        question.buttons = PromptButtons::YesNo;
        question.icon = PromptIcon::Question;
        question.defaultAnswer = PromptAnswer::No;
        if (ShowPrompt(question) != PromptAnswer::Yes) return;
    }
    value = Encode(LetterOfIndex(encoding), keepPrintable != 0, lineBreaks != 0, EditText());
    EndDialog(kIdOk);
}

int EditEncodedValue(std::string& value, char& charset, bool keepPrintable, QWidget* parent) {
    EncodeEditDialog dlg(parent);
    dlg.value = value;
    dlg.encoding = EncodeEditDialog::IndexOfLetter(charset);
    dlg.keepPrintable = keepPrintable ? 1 : 0;
    dlg.lineBreaks = HasEscapedLineBreak(value) ? 1 : 0;
    if (dlg.DoModal() != kIdOk) return 0;
    value = dlg.value;
    charset = EncodeEditDialog::LetterOfIndex(dlg.encoding);
    return 1;
}
