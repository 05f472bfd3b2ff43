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
        m_encodingRadios[static_cast<size_t>(i)] = radio;
        radios->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, i] { OnEncodingClicked(i); });
    }
    radios->addStretch();

    m_textBox = WithId(new QPlainTextEdit(this), kIdText);
    m_textBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_textBox->setMinimumSize(420, 160);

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
    m_lineBreaksBox = WithId(new QCheckBox(QLit("改行許可"), this), kIdLineBreaks);
    top->addWidget(m_lineBreaksBox);

    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(m_textBox, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
}

void EncodeEditDialog::DoDataExchange(bool save) {
    DdxRadio(save,
             {m_encodingRadios[0], m_encodingRadios[1], m_encodingRadios[2], m_encodingRadios[3],
              m_encodingRadios[4]},
             m_encoding);
    DdxCheck(save, m_lineBreaksBox, m_lineBreaks);
}

void EncodeEditDialog::SetEditText(const std::string& textCp932) {
    QString text = ToQString(textCp932);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_textBox->setPlainText(text);
    SetModified(m_textBox, false);
}

std::string EncodeEditDialog::EditText() const {
    QString text = m_textBox->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return FromQString(text);
}

bool EncodeEditDialog::OnInitDialog() {
    Dialog::OnInitDialog();
    const char letter = LetterOfIndex(m_encoding);
    SetEditText(Decode(letter, m_lineBreaks != 0, m_value));
    // A cookie value's line-break rule is fixed by what it holds.
    if (m_keepPrintable) m_lineBreaksBox->setEnabled(false);
    m_lineBreaksBox->setChecked(m_lineBreaks != 0);
    // Compared with what the box gives back, so that a line end the box cannot keep (a lone CR
    // or LF) counts as a difference too. Computed once, whatever is clicked later.
    const std::string again =
        Encode(letter, m_keepPrintable != 0, m_lineBreaksBox->isChecked(), EditText());
    m_rulesDiffer = again != m_value ? 1 : 0;
    return true;
}

void EncodeEditDialog::OnEncodingClicked(int index) {
    if (IsModified(m_textBox)) ShowMessage(Sjis("編集が一度クリアされます"));
    SetModified(m_textBox, false);
    const bool keepAmpersand = m_lineBreaksBox->isChecked();
    SetEditText(Decode(LetterOfIndex(index), keepAmpersand, m_value));
}

void EncodeEditDialog::OnOK() {
    if (!UpdateData(true)) return;
    if (m_rulesDiffer == 1) {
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
    m_value =
        Encode(LetterOfIndex(m_encoding), m_keepPrintable != 0, m_lineBreaks != 0, EditText());
    EndDialog(kIdOk);
}

int EditEncodedValue(std::string& value, char& charset, bool keepPrintable, QWidget* parent) {
    EncodeEditDialog dlg(parent);
    dlg.m_value = value;
    dlg.m_encoding = EncodeEditDialog::IndexOfLetter(charset);
    dlg.m_keepPrintable = keepPrintable ? 1 : 0;
    dlg.m_lineBreaks = HasEscapedLineBreak(value) ? 1 : 0;
    if (dlg.DoModal() != kIdOk) return 0;
    value = dlg.m_value;
    charset = EncodeEditDialog::LetterOfIndex(dlg.m_encoding);
    return 1;
}
