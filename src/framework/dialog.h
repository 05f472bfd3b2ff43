#pragma once
// CDialog: the base of the program's modal dialogs. The caller copies values into the dialog's
// members, runs it with DoModal and reads the members after OK. Controls carry their resource
// number as object name; DoDataExchange moves values between members and controls. The dialog
// owns its controls (Qt parent-child); it lives on the stack of whoever runs it. UI thread only.

#include <QDialog>
#include <QPushButton>
#include <QString>
#include <functional>
#include <initializer_list>
#include <string>

class QWidget;

// Dialog result codes, the numbers of the buttons that end a dialog.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;

// Gives a control its resource number (its object name) and returns it.
template <typename T>
T* WithId(T* control, int id) {
    control->setObjectName(QString::number(id));
    return control;
}

class CDialog : public QDialog {
    Q_OBJECT
public:
    explicit CDialog(QWidget* owner = nullptr);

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

    // The control with the given number, or nullptr.
    QWidget* Control(int id) const;
    template <typename T>
    T* Control(int id) const {
        return findChild<T*>(QString::number(id));
    }
    void EnableControl(int id, bool enable);
    void ShowControl(int id, bool show);

    // The modified flag of an edit control (a line edit, or a multi-line edit's document).
    bool IsModified(int id) const;
    void SetModified(int id, bool modified);

    // A push button with the given number and label, child of this dialog, calling onClick.
    QPushButton* AddButton(int id, const QString& label, std::function<void()> onClick);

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

    // Exchange helpers for DoDataExchange. Once one of them has refused a text, the rest of the
    // pass does nothing.
    // A line edit or multi-line edit with CP932 text.
    void DdxText(bool save, int id, std::string& value);
    // A line edit with a 32-bit integer; a text that is not one is refused with a message.
    void DdxInt(bool save, int id, int& value);
    // A check box: 0 unticked, 1 ticked (any non-zero value ticks it).
    void DdxCheck(bool save, int id, int& value);
    // A group of radio buttons: the index of the checked one in ids, -1 for none.
    void DdxRadio(bool save, std::initializer_list<int> ids, int& value);
    // A drop-down list: the index of the selected item, -1 for none.
    void DdxComboIndex(bool save, int id, int& value);

    void accept() override;
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void Refuse(int id, const std::string& messageCp932);

    bool m_initPending = false;
    bool m_exchangeFailed = false;
};
