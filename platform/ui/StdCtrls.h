#pragma once
// The standard controls: button, check box, radio button, group box, edit, memo, combo box,
// list box. As in the class library, a program's change of an edit's text fires OnChange and
// a change of a check box's Checked fires OnClick, while setting a combo box's ItemIndex
// fires nothing.

#include <memory>

#include "Controls.h"
#include "ItemStrings.h"

class QAbstractButton;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

// A control whose text is a Qt button's ("&" marks the mnemonic, as in the class library).
class TButtonControl : public TWinControl {
public:
    std::string Text() const override;
    void SetText(const std::string& Value) override;

protected:
    TButtonControl(TComponent* Owner, QAbstractButton* Button);
    QAbstractButton* Button() const;
};

// A push button. Clicked, it gives its ModalResult to its form (a modal form then closes with
// it). The Default button is the one Enter presses, the Cancel button the one Esc presses (the
// form sees to both); the default button is drawn as such.
class TButton : public TButtonControl {
public:
    explicit TButton(TComponent* Owner);

    bool Default() const;
    void SetDefault(bool Value);

    TModalResult ModalResult = mrNone;
    bool Cancel = false;

protected:
    void Click() override;
};

class TCheckBox : public TButtonControl {
public:
    explicit TCheckBox(TComponent* Owner);
    bool Checked() const;
    void SetChecked(bool Value);
};

// Radio buttons with the same parent exclude each other; the program may also clear the
// checked one, leaving none checked.
class TRadioButton : public TButtonControl {
public:
    explicit TRadioButton(TComponent* Owner);
    bool Checked() const;
    void SetChecked(bool Value);
};

class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* Owner);
    std::string Text() const override;
    void SetText(const std::string& Value) override;

protected:
    // Aligned children go below the caption, inside the frame.
    void AdjustClientRect(TRect& Rect) const override;

private:
    QGroupBox* Box() const;
};

class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* Owner);
    std::string Text() const override;
    // Shows the text from its beginning, with the caret there.
    void SetText(const std::string& Value) override;
    // Selects the whole text, with the caret at its end.
    void SelectAll();
    // Not 0: the edit masks what is typed (a password edit).
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char Value);
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    TNotifyEvent OnChange;

protected:
    QLineEdit* Edit() const;

private:
    char passwordChar_ = 0;
};

class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* Owner);
    ~TMemo() override;
    std::string Text() const override;
    void SetText(const std::string& Value) override;
    TStrings& Lines() { return *lines_; }

    TNotifyEvent OnChange;

private:
    QPlainTextEdit* Editor() const;
    std::unique_ptr<TStrings> lines_;
};

// csDropDown: the text can be edited; csDropDownList: the text is the selected item.
enum TComboBoxStyle { csDropDown, csDropDownList };

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* Owner);
    ~TComboBox() override;

    // The edited text, or the selected item's. Setting it on a drop-down list selects the
    // item of that text (none when there is none).
    std::string Text() const override;
    void SetText(const std::string& Value) override;
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle Value);
    TStrings& Items() { return *items_; }
    // -1: none. Setting it fires no OnChange.
    int ItemIndex() const;
    void SetItemIndex(int Value);

    // When the user picks an item or edits the text.
    TNotifyEvent OnChange;

private:
    QComboBox* Combo() const;
    std::unique_ptr<TStrings> items_;
    TComboBoxStyle style_ = csDropDown;
};

class TListBox : public TWinControl {
public:
    explicit TListBox(TComponent* Owner);
    ~TListBox() override;
    TStrings& Items() { return *items_; }
    int ItemIndex() const;
    void SetItemIndex(int Value);

private:
    QListWidget* List() const;
    std::unique_ptr<TStrings> items_;
};
