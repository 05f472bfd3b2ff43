#include "gui/framework/dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <charconv>
#include <limits>

#include "core/codec/cp932.h"
#include "core/platform/prompt.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"

namespace {

// Multi-line edits keep '\n'; the program's text has CR LF.
QString ToEditText(const std::string& cp932) {
    QString text = ToQString(cp932);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

std::string FromEditText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return FromQString(text);
}

// An optional sign and decimal digits, blanks around them allowed; nothing else, and within
// 32 bits.
bool ParseInt32(const QString& text, int& value) {
    const QByteArray bytes = text.trimmed().toLatin1();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    long long parsed = 0;
    auto [end, error] = std::from_chars(first, last, parsed);
    if (error != std::errc() || end != last) return false;
    if (parsed < std::numeric_limits<int>::min() || parsed > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace

Dialog::Dialog(QWidget* owner) : QDialog(owner) {
    // No context-help button in the title bar.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

int Dialog::DoModal() {
    initPending_ = true;
    setResult(kIdCancel);
    return RunModal(*this);
}

void Dialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (initPending_) {
        initPending_ = false;
        OnInitDialog();
    }
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::OnOK() {
    if (!UpdateData(true)) return;
    EndDialog(kIdOk);
}

void Dialog::OnCancel() { EndDialog(kIdCancel); }

void Dialog::DoDataExchange(bool) {}

bool Dialog::UpdateData(bool saveAndValidate) {
    exchangeFailed_ = false;
    DoDataExchange(saveAndValidate);
    const bool ok = !exchangeFailed_;
    exchangeFailed_ = false;
    return ok;
}

void Dialog::EndDialog(int result) { QDialog::done(result); }

void Dialog::accept() { OnOK(); }

void Dialog::reject() { OnCancel(); }

QWidget* Dialog::Control(int id) const { return Control<QWidget>(id); }

bool Dialog::IsModified(const QLineEdit* box) { return box->isModified(); }

bool Dialog::IsModified(const QPlainTextEdit* box) { return box->document()->isModified(); }

void Dialog::SetModified(QLineEdit* box, bool modified) { box->setModified(modified); }

void Dialog::SetModified(QPlainTextEdit* box, bool modified) {
    box->document()->setModified(modified);
}

QPushButton* Dialog::AddButton(int id, const QString& label, std::function<void()> onClick) {
    auto* button = WithId(new QPushButton(label, this), id);
    connect(button, &QPushButton::clicked, this, [onClick = std::move(onClick)]() { onClick(); });
    return button;
}

QVBoxLayout* Dialog::AddOkCancelColumn() {
    QPushButton* ok = AddButton(kIdOk, QStringLiteral("OK"), [this] { OnOK(); });
    ok->setDefault(true);
    auto* column = new QVBoxLayout;
    column->addWidget(ok);
    column->addWidget(AddButton(kIdCancel, QLit("ｷｬﾝｾﾙ"), [this] { OnCancel(); }));
    return column;
}

void Dialog::Refuse(QWidget* control, const std::string& messageCp932) {
    exchangeFailed_ = true;
    ShowMessage(messageCp932, PromptIcon::Warning);
    control->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(control)) line->selectAll();
}

// Setting a text clears the modified flag, as a program-set text is no user edit.
void Dialog::DdxText(bool save, QLineEdit* box, std::string& value) {
    if (exchangeFailed_) return;
    if (save) {
        value = FromQString(box->text());
    } else {
        box->setText(ToQString(value));
    }
}

void Dialog::DdxText(bool save, QPlainTextEdit* box, std::string& value) {
    if (exchangeFailed_) return;
    if (save) {
        value = FromEditText(box->toPlainText());
    } else {
        box->setPlainText(ToEditText(value));
        box->document()->setModified(false);
    }
}

void Dialog::DdxInt(bool save, QLineEdit* box, int& value) {
    if (exchangeFailed_) return;
    if (!save) {
        box->setText(QString::number(value));
        return;
    }
    int parsed = 0;
    if (!ParseInt32(box->text(), parsed)) {
        Refuse(box, Sjis("整数を入力してください."));
        return;
    }
    value = parsed;
}

void Dialog::DdxCheck(bool save, QAbstractButton* box, int& value) {
    if (exchangeFailed_) return;
    if (save) {
        value = box->isChecked() ? 1 : 0;
    } else {
        box->setChecked(value != 0);
    }
}

void Dialog::DdxRadio(bool save, std::initializer_list<QAbstractButton*> radios, int& value) {
    if (exchangeFailed_) return;
    if (save) {
        value = -1;
        int index = 0;
        for (QAbstractButton* radio : radios) {
            if (radio->isChecked()) {
                value = index;
                break;
            }
            ++index;
        }
        return;
    }
    int index = 0;
    for (QAbstractButton* radio : radios) {
        // Exclusive buttons cannot be unchecked one by one; none checked is a valid state.
        const bool exclusive = radio->autoExclusive();
        radio->setAutoExclusive(false);
        radio->setChecked(index == value);
        radio->setAutoExclusive(exclusive);
        ++index;
    }
}

void Dialog::DdxComboIndex(bool save, QComboBox* combo, int& value) {
    if (exchangeFailed_) return;
    if (save) {
        value = combo->currentIndex();
    } else {
        combo->setCurrentIndex(value >= -1 && value < combo->count() ? value : -1);
    }
}
