/*
 * Builds the language edit dialog entirely in code, with no form resource. A group box holds bold
 * navy value labels for the picked control's name and class, plus memos for its caption and hint.
 * Three buttons on one row below the box close the modal dialog with their own results. Every
 * control is owned by the form, so the form frees them, while each control's parent decides where
 * it is drawn.
 */
#include "xmllang/Alanguageform.h"

namespace {

// The owner and the parent are passed separately: labels and memos are drawn inside the group box,
// but the form still owns and frees them.
template <class T>
T* Place(TForm* Form, TWinControl* Parent, const char* Name, int Left, int Top, int Width, int Height)
{
    auto* control = new T(Form);
    control->SetName(Name);
    control->SetParent(Parent);
    control->SetBounds(Left, Top, Width, Height);
    return control;
}

TLabel* PlaceLabel(TForm* Form, TWinControl* Parent, const char* Name, int Left, int Top, const char* Caption)
{
    auto* label = Place<TLabel>(Form, Parent, Name, Left, Top, 40, 13);
    label->SetCaption(Caption);
    return label;
}

// The name and the class stand out in bold navy.
TLabel* PlaceValueLabel(TForm* Form, TWinControl* Parent, const char* Name, int Left, int Top)
{
    auto* label = Place<TLabel>(Form, Parent, Name, Left, Top, 100, 13);
    label->Font().SetColor(clNavy);
    label->Font().SetStyle({fsBold});
    return label;
}

TButton* PlaceButton(TForm* Form, const char* Name, int Left, int Width, const char* Caption, TModalResult Result)
{
    // Every button sits at top 180, below the group box, which ends at 4 + 168 = 172, and inside
    // the client height of 213.
    auto* button = Place<TButton>(Form, Form, Name, Left, 180, Width, 25);
    button->SetCaption(Caption);
    // A click closes the modal dialog with this result; "Save Profile" returns mrYes, so the
    // caller can tell it apart from OK (mrOk).
    button->ModalResult = Result;
    return button;
}

} // namespace

TALanguageForm::TALanguageForm(TComponent* Owner) : TForm(Owner)
{
    SetName("ALanguageForm");
    SetCaption("Language");
    SetBorderStyle(bsDialog);
    SetBorderIcons({biSystemMenu});
    Position = poMainFormCenter;
    Font().SetName("MS Sans Serif");
    Font().SetSize(8);
    // 384 wide leaves an 8-pixel margin on each side of the group box (8 + 368 = 376); Cancel's
    // right edge (301 + 75) lines up with the box.
    SetClientSize(384, 213);

    GroupBox1 = Place<TGroupBox>(this, this, "GroupBox1", 8, 4, 368, 168);
    GroupBox1->SetCaption("Control Properties");
    // Name and class each have a row of their own: component and class names run long.
    Label3 = PlaceLabel(this, GroupBox1, "Label3", 12, 20, "Name:");
    NameLabel = PlaceValueLabel(this, GroupBox1, "NameLabel", 60, 20);
    Label4 = PlaceLabel(this, GroupBox1, "Label4", 12, 37, "Class:");
    ClassLabel = PlaceValueLabel(this, GroupBox1, "ClassLabel", 60, 37);
    Label1 = PlaceLabel(this, GroupBox1, "Label1", 12, 58, "Caption:");
    CaptionMemo = Place<TMemo>(this, GroupBox1, "CaptionMemo", 60, 56, 296, 48);
    Label2 = PlaceLabel(this, GroupBox1, "Label2", 12, 114, "Hint:");
    HintMemo = Place<TMemo>(this, GroupBox1, "HintMemo", 60, 112, 296, 48);
    SaveBtn = PlaceButton(this, "SaveBtn", 8, 97, "Save Profile", mrYes);
    OBtn = PlaceButton(this, "OBtn", 220, 75, "OK", mrOk);
    CancelBtn = PlaceButton(this, "CancelBtn", 301, 75, "Cancel", mrCancel);
    // With Cancel set, pressing Escape clicks this button, so the dialog closes with mrCancel.
    CancelBtn->Cancel = true;
}
