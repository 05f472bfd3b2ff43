#pragma once
// EncodeEditDialog: one escaped request value shown decoded in a chosen character set, edited, and
// encoded again on OK. EditEncodedValue runs it for the break dialog. UI thread only.

#include <array>
#include <string>

#include "gui/framework/dialog.h"

class QCheckBox;
class QPlainTextEdit;
class QRadioButton;

class EncodeEditDialog : public Dialog {
    Q_OBJECT
public:
    static constexpr int kIdd = 137;
    // Radio buttons in index order: "7Bit", "EUC", "Shift-JIS", "JIS", "UTF-8".
    static constexpr std::array<int, 5> kEncodingIds = {1028, 1026, 1027, 1031, 1029};
    static constexpr int kIdLineBreaks = 1068;
    static constexpr int kIdText = 1030;

    explicit EncodeEditDialog(QWidget* parent = nullptr);

    int encoding = -1;
    int lineBreaks = 0;
    std::string value;  // escaped: the incoming value, the newly encoded one after OK
    int keepPrintable = 0;
    int rulesDiffer = 0;  // re-encoding the incoming value does not give its bytes back

    // The charset letter of a radio index (' ' for any other index), and the index of a letter
    // (0 for any other letter).
    static char LetterOfIndex(int index);
    static int IndexOfLetter(char letter);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(bool saveAndValidate) override;

private:
    void OnEncodingClicked(int index);
    void SetEditText(const std::string& textCp932);
    std::string EditText() const;

    std::array<QRadioButton*, 5> encodingRadios_{};  // in index order
    QCheckBox* lineBreaksBox_ = nullptr;
    QPlainTextEdit* textBox_ = nullptr;
};

// Edits value (escaped) in the editor. On OK, value and charset (a charset letter, normally the
// record's) take the new value and the chosen letter and 1 is returned; otherwise both are left
// as they were and 0 is returned. keepPrintable is set for cookie values.
int EditEncodedValue(std::string& value, char& charset, bool keepPrintable, QWidget* parent);
