/*
 * Wraps Qt widgets as the class library's standard controls. Each control creates its Qt widget,
 * hands it to TWinControl through SetWidget, and later reaches it again with a static_cast of
 * Widget(). Item lists of the combo box, list box and memo go through TItemStrings subclasses that
 * map its Widget* hooks onto Qt calls, so a program edits Items or Lines and the widget follows.
 * User actions reach the program through Qt signals connected to OnChange or Click. Changes made
 * by the program are wrapped in QSignalBlocker where they must not fire events.
 */
#include "StdCtrls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "Forms.h"
#include "Guard.h"
#include "rtl/Strings.h"

namespace {

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& S) { return QString::fromStdString(S); }

// Items of a combo box. Every change is made with the combo's signals blocked. On an editable
// combo, the typed text is saved and written back, so inserting or clearing items leaves the
// edited text as it was.
class TComboItems : public TItemStrings {
public:
    explicit TComboItems(QComboBox& Combo) : combo_(Combo) {}

protected:
    int WidgetCount() const override { return combo_.count(); }
    std::string WidgetItem(int Index) const override { return combo_.itemText(Index).toStdString(); }
    void WidgetSetItem(int Index, const std::string& S) override { combo_.setItemText(Index, Q(S)); }
    void WidgetInsert(int Index, const std::string& S) override
    {
        const QSignalBlocker blocker(combo_);
        // Saved before the insert, which may change the current item and with it the shown text.
        const QString text = combo_.currentText();
        combo_.insertItem(Index, Q(S));
        // For example, an empty editable combo gets "A": Qt makes it current, index -1 undoes
        // that, and the saved text is then written back.
        if (combo_.isEditable() && combo_.count() == 1) // Qt selects a first item; the class library does not
            combo_.setCurrentIndex(-1);
        if (combo_.isEditable())
            combo_.setEditText(text);
    }
    void WidgetDelete(int Index) override
    {
        const QSignalBlocker blocker(combo_);
        combo_.removeItem(Index);
    }
    void WidgetClear() override
    {
        const QSignalBlocker blocker(combo_);
        // clear() empties the edit text as well, so the saved text is put back for an editable
        // combo.
        const QString text = combo_.currentText();
        combo_.clear();
        if (combo_.isEditable())
            combo_.setEditText(text);
    }

private:
    QComboBox& combo_;
};

// Items of a list widget, one QListWidgetItem per string.
class TListItems : public TItemStrings {
public:
    explicit TListItems(QListWidget& List) : list_(List) {}

protected:
    int WidgetCount() const override { return list_.count(); }
    // item(Index) is dereferenced unchecked, so Index must lie in 0..count-1.
    std::string WidgetItem(int Index) const override { return list_.item(Index)->text().toStdString(); }
    void WidgetSetItem(int Index, const std::string& S) override { list_.item(Index)->setText(Q(S)); }
    void WidgetInsert(int Index, const std::string& S) override { list_.insertItem(Index, Q(S)); }
    // takeItem removes the item and passes its ownership here, so it is deleted; clear() below
    // deletes all items itself.
    void WidgetDelete(int Index) override { delete list_.takeItem(Index); }
    void WidgetClear() override { list_.clear(); }

private:
    QListWidget& list_;
};

// The memo's lines, each change written back as the whole text.
class TMemoLines : public TItemStrings {
public:
    explicit TMemoLines(QPlainTextEdit& Editor) : editor_(Editor) {}

protected:
    // Count and item reads split the whole text on every call, so reading N lines one by one
    // splits the full text N times.
    int WidgetCount() const override { return static_cast<int>(Lines().size()); }
    std::string WidgetItem(int Index) const override { return Lines()[static_cast<size_t>(Index)]; }
    void WidgetSetItem(int Index, const std::string& S) override { Change([&](auto& lines) { lines[Index] = S; }); }
    void WidgetInsert(int Index, const std::string& S) override
    {
        Change([&](auto& lines) { lines.insert(lines.begin() + Index, S); });
    }
    void WidgetDelete(int Index) override { Change([&](auto& lines) { lines.erase(lines.begin() + Index); }); }
    void WidgetClear() override { editor_.clear(); }

private:
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        const std::string text = editor_.toPlainText().toStdString();
        for (std::string_view line : SplitLines(text))
            lines.emplace_back(line);
        return lines;
    }
    // Reads the lines, applies Edit, joins them with "\n" and replaces the whole text. For
    // example, lines {"a","b"} with "x" inserted at 1 become "a\nx\nb". setPlainText fires the
    // editor's textChanged, so TMemo's OnChange runs once per change.
    template <class F>
    void Change(F Edit)
    {
        std::vector<std::string> lines = Lines();
        Edit(lines);
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i)
            text += (i ? "\n" : "") + lines[i];
        editor_.setPlainText(Q(text));
    }

    QPlainTextEdit& editor_;
};

} // namespace

TButtonControl::TButtonControl(TComponent* Owner, QAbstractButton* Button) : TWinControl(Owner)
{
    SetWidget(Button);
    // The click runs inside Guarded rather than straight from the Qt signal.
    QObject::connect(Button, &QAbstractButton::clicked, [this] { Guarded([this] { Click(); }); });
}

QAbstractButton* TButtonControl::Button() const { return static_cast<QAbstractButton*>(Widget()); }

std::string TButtonControl::Text() const { return Button()->text().toStdString(); }

void TButtonControl::SetText(const std::string& Value) { Button()->setText(Q(Value)); }

// Default sizes are in pixels, 75×25 for a push button; each control below sets its own.
TButton::TButton(TComponent* Owner) : TButtonControl(Owner, new QPushButton) { SetBounds(0, 0, 75, 25); }

bool TButton::Default() const { return static_cast<QPushButton*>(Button())->isDefault(); }

void TButton::SetDefault(bool Value) { static_cast<QPushButton*>(Button())->setDefault(Value); }

void TButton::Click()
{
    // Setting the modal result can close the form. If that deletes the widget, the QPointer turns
    // null and the base Click, with the program's handler, is skipped.
    const QPointer<QWidget> alive = Widget();
    if (TCustomForm* form = GetParentForm(this))
        form->SetModalResult(ModalResult);
    if (alive)
        TButtonControl::Click();
}

TCheckBox::TCheckBox(TComponent* Owner) : TButtonControl(Owner, new QCheckBox) { SetBounds(0, 0, 97, 17); }

bool TCheckBox::Checked() const { return Button()->isChecked(); }

void TCheckBox::SetChecked(bool Value)
{
    // An unchanged value returns early, so OnClick fires only on a real change. setChecked from
    // code emits no clicked signal, hence the explicit Click.
    if (Value == Checked())
        return;
    Button()->setChecked(Value);
    Click();
}

TRadioButton::TRadioButton(TComponent* Owner) : TButtonControl(Owner, new QRadioButton) { SetBounds(0, 0, 113, 17); }

bool TRadioButton::Checked() const { return Button()->isChecked(); }

void TRadioButton::SetChecked(bool Value)
{
    if (Value == Checked())
        return;
    // Checking goes through Qt's auto-exclusion, which unchecks the group's other button; Click
    // then fires as it does for a check box.
    if (Value) {
        Button()->setChecked(true);
        Click();
        return;
    }
    // Qt keeps one of a group checked; the class library lets the program clear it.
    Button()->setAutoExclusive(false);
    Button()->setChecked(false);
    Button()->setAutoExclusive(true);
}

TGroupBox::TGroupBox(TComponent* Owner) : TWinControl(Owner)
{
    SetWidget(new QGroupBox);
    SetBounds(0, 0, 185, 105);
}

QGroupBox* TGroupBox::Box() const { return static_cast<QGroupBox*>(Widget()); }

std::string TGroupBox::Text() const { return Box()->title().toStdString(); }

void TGroupBox::SetText(const std::string& Value) { Box()->setTitle(Q(Value)); }

void TGroupBox::AdjustClientRect(TRect& Rect) const
{
    // For example, a font height of 13 and a rect of {0,0,185,105} give a top of 13, then a
    // 2-pixel inset gives {2,15,183,103}.
    Rect.Top += Box()->fontMetrics().height();
    Rect = {Rect.Left + 2, Rect.Top + 2, Rect.Right - 2, Rect.Bottom - 2};
}

TEdit::TEdit(TComponent* Owner) : TWinControl(Owner)
{
    auto* edit = new QLineEdit;
    SetWidget(edit);
    SetDefaultColor(clWindow);
    SetBounds(0, 0, 121, 21);
    // textChanged fires for the program's setText as well as for typing, so OnChange fires for
    // both.
    QObject::connect(edit, &QLineEdit::textChanged, [this] {
        if (OnChange)
            OnChange(this);
    });
}

QLineEdit* TEdit::Edit() const { return static_cast<QLineEdit*>(Widget()); }

std::string TEdit::Text() const { return Edit()->text().toStdString(); }

void TEdit::SetText(const std::string& Value)
{
    Edit()->setText(Q(Value));
    // Cursor position 0 scrolls a long text back to its start.
    Edit()->setCursorPosition(0);
}

void TEdit::SelectAll() { Edit()->selectAll(); }

void TEdit::SetPasswordChar(char Value)
{
    passwordChar_ = Value;
    // Any non-zero char turns on Qt's password echo, which draws Qt's own mask; Value is kept for
    // PasswordChar().
    Edit()->setEchoMode(Value ? QLineEdit::Password : QLineEdit::Normal);
}

bool TEdit::ReadOnly() const { return Edit()->isReadOnly(); }

void TEdit::SetReadOnly(bool Value) { Edit()->setReadOnly(Value); }

TMemo::TMemo(TComponent* Owner) : TWinControl(Owner)
{
    auto* editor = new QPlainTextEdit;
    SetWidget(editor);
    SetDefaultColor(clWindow);
    SetBounds(0, 0, 185, 89);
    lines_ = std::make_unique<TMemoLines>(*editor);
    QObject::connect(editor, &QPlainTextEdit::textChanged, [this] {
        if (OnChange)
            OnChange(this);
    });
}

TMemo::~TMemo() = default;

QPlainTextEdit* TMemo::Editor() const { return static_cast<QPlainTextEdit*>(Widget()); }

std::string TMemo::Text() const { return Editor()->toPlainText().toStdString(); }

void TMemo::SetText(const std::string& Value) { Editor()->setPlainText(Q(Value)); }

TComboBox::TComboBox(TComponent* Owner) : TWinControl(Owner)
{
    auto* combo = new QComboBox;
    // The combo starts editable, matching style_'s default of csDropDown. NoInsert keeps Enter
    // from adding the typed text as an item.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    SetWidget(combo);
    SetDefaultColor(clWindow);
    SetBounds(0, 0, 145, 21);
    items_ = std::make_unique<TComboItems>(*combo);
    const auto changed = [this] {
        if (OnChange)
            OnChange(this);
    };
    // activated fires only when the user picks an item and textEdited only when the user types, so
    // program changes of the index or text never reach OnChange.
    QObject::connect(combo, &QComboBox::activated, changed);
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, changed);
}

TComboBox::~TComboBox() = default;

QComboBox* TComboBox::Combo() const { return static_cast<QComboBox*>(Widget()); }

std::string TComboBox::Text() const { return Combo()->currentText().toStdString(); }

void TComboBox::SetText(const std::string& Value)
{
    const QSignalBlocker blocker(Combo());
    // In a drop-down the text is free. In a drop-down list it can only be an item, so the matching
    // index is selected, and -1 selects none.
    if (style_ == csDropDown)
        Combo()->setEditText(Q(Value));
    else
        Combo()->setCurrentIndex(Items().IndexOf(Value));
}

void TComboBox::SetStyle(TComboBoxStyle Value)
{
    const QSignalBlocker blocker(Combo());
    style_ = Value;
    Combo()->setEditable(Value == csDropDown);
    // Switching to csDropDown connects textEdited on the line edit the combo then has, so typing
    // fires OnChange.
    if (Value == csDropDown) {
        Combo()->setInsertPolicy(QComboBox::NoInsert);
        QObject::connect(Combo()->lineEdit(), &QLineEdit::textEdited, [this] {
            if (OnChange)
                OnChange(this);
        });
    }
}

int TComboBox::ItemIndex() const { return Combo()->currentIndex(); }

void TComboBox::SetItemIndex(int Value)
{
    const QSignalBlocker blocker(Combo());
    // Out-of-range values select none; with 3 items, both 5 and -2 become -1.
    Combo()->setCurrentIndex(Value >= 0 && Value < Combo()->count() ? Value : -1);
}

TListBox::TListBox(TComponent* Owner) : TWinControl(Owner)
{
    auto* list = new QListWidget;
    SetWidget(list);
    SetDefaultColor(clWindow);
    SetBounds(0, 0, 121, 97);
    items_ = std::make_unique<TListItems>(*list);
}

TListBox::~TListBox() = default;

QListWidget* TListBox::List() const { return static_cast<QListWidget*>(Widget()); }

// currentRow is -1 when no row is current.
int TListBox::ItemIndex() const { return List()->currentRow(); }

void TListBox::SetItemIndex(int Value) { List()->setCurrentRow(Value); }
