#pragma once
// Dialog: the base of the program's modal dialogs. The caller copies values into the dialog's
// members, runs it with DoModal and reads the members after OK. A dialog holds its controls as
// typed members; DoDataExchange moves values between the value members and those controls. Each
// control also carries its resource number as object name, so that tests can name it. The dialog
// owns its controls (Qt parent-child); it lives on the stack of whoever runs it. UI thread only.

#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <functional>
#include <initializer_list>
#include <string>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// Dialog result codes, the numbers of the buttons that end a dialog.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;

// Gives a control its resource number (its object name), by which tests find it, and returns it.
template <typename T>
T* WithId(T* control, int id) {
    control->setObjectName(QString::number(id));
    return control;
}

class Dialog : public QDialog {
    Q_OBJECT
public:
    explicit Dialog(QWidget* owner = nullptr);

    // Runs the dialog modally through RunModal (so that tests can answer it). OnInitDialog runs
    // when the dialog is shown, on every run. Returns kIdOk, kIdCancel or the code given to
    // EndDialog.
    int DoModal();

    // Moves values between members and controls: false fills the controls from the members,
    // true reads and validates the controls into the members. Returns false when a control's text
    // was refused (its message has been shown and the control has the focus).
    bool UpdateData(bool saveAndValidate = true);

    // Ends the modal run with the given result.
    void EndDialog(int result);

    // The control with the given resource number, or nullptr: for tests, which name controls by
    // their numbers. The dialog's own code uses its typed members.
    QWidget* Control(int id) const;
    template <typename T>
    T* Control(int id) const {
        return findChild<T*>(QString::number(id));
    }

    // The modified flag of an edit control: set by the user's typing, cleared when the program
    // sets the text.
    static bool IsModified(const QLineEdit* box);
    static bool IsModified(const QPlainTextEdit* box);
    static void SetModified(QLineEdit* box, bool modified);
    static void SetModified(QPlainTextEdit* box, bool modified);

    // A push button with the given number and label, child of this dialog, calling onClick.
    QPushButton* AddButton(int id, const QString& label, std::function<void()> onClick);
    // The dialogs' column of buttons: "OK" (the default, OnOK) above "ｷｬﾝｾﾙ" (OnCancel). The caller
    // adds what else it needs and the stretch, then places the column.
    QVBoxLayout* AddOkCancelColumn();

protected:
    // After the dialog is shown: the default fills the controls from the members. Returns true
    // when Qt should put the focus on the first control, false when the dialog has set it.
    virtual bool OnInitDialog();
    // OK (the default button, Enter): the default reads the controls and ends with kIdOk when
    // they are valid; otherwise the dialog stays open.
    virtual void OnOK();
    // Cancel and Escape: the default ends with kIdCancel.
    virtual void OnCancel();
    virtual void DoDataExchange(bool saveAndValidate);

    // Exchange helpers for DoDataExchange, on the dialog's own controls. Once one of them has
    // refused a text, the rest of the pass does nothing.
    // A line edit or multi-line edit with CP932 text (CR LF in the value, '\n' in the box).
    void DdxText(bool save, QLineEdit* box, std::string& value);
    void DdxText(bool save, QPlainTextEdit* box, std::string& value);
    // A line edit with a 32-bit integer; a text that is not one is refused with a message.
    void DdxInt(bool save, QLineEdit* box, int& value);
    // A check box: 0 unticked, 1 ticked (any non-zero value ticks it).
    void DdxCheck(bool save, QAbstractButton* box, int& value);
    // A group of radio buttons: the index of the checked one in radios, -1 for none.
    void DdxRadio(bool save, std::initializer_list<QAbstractButton*> radios, int& value);
    // A drop-down list: the index of the selected item, -1 for none.
    void DdxComboIndex(bool save, QComboBox* combo, int& value);

    void accept() override;
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void Refuse(QWidget* control, const std::string& messageCp932);

    bool initPending_ = false;
    bool exchangeFailed_ = false;
};
