/*
 * Builds the host editor in code and keeps its OK button and its closing in step with the fields.
 * SetEntry fills the controls, and EditChange enables OK from the untrimmed name and the protocol
 * choice. Entry reads the trimmed values back. On OK only, FormCloseQuery checks that trimmed
 * entry against the file's rules and CheckEntry before the form may close.
 */
#include "Edithost.h"

#include "HostsFile.h"

#include "PanelMessages.h"
#include "components/Asimplelanguage.h"
#include "rtl/Strings.h"
#include "ui/Dialogs.h"
#include "ui/StdCtrls.h"

namespace {

// Works like the about box's Place but takes a separate parent, so the fields sit inside HostGroup
// while the form owns them.
template <class T>
T* Place(TEditHostForm* Form, TWinControl* Parent, const char* Name, int Left, int Top, int Width, int Height)
{
    auto* control = new T(Form);
    control->SetName(Name);
    control->SetParent(Parent);
    control->SetBounds(Left, Top, Width, Height);
    return control;
}

} // namespace

TEditHostForm::TEditHostForm(TComponent* Owner) : TForm(Owner)
{
    SetName("EditHostForm");
    SetCaption("Edit Host");
    SetBorderStyle(bsSingle);
    SetBorderIcons({biSystemMenu});
    Position = poMainFormCenter;
    SetClientSize(394, 214);

    HostGroup = Place<TGroupBox>(this, this, "HostGroup", 8, 6, 378, 166);
    HostGroup->SetCaption("Host Properties");
    const auto row = [&](TLabel*& Label, const char* LabelName, const char* Caption, int Top) {
        // The label sits 4 pixels below its field's top so it lines up with the edit's text.
        Label = Place<TLabel>(this, HostGroup, LabelName, 12, Top + 4, 90, 14);
        Label->SetCaption(Caption);
    };
    row(NameLabel, "NameLabel", "Hostname:", 22);
    NameEdit = Place<TEdit>(this, HostGroup, "NameEdit", 104, 22, 262, 21);
    row(DescLabel, "DescLabel", "Description:", 50);
    DescEdit = Place<TEdit>(this, HostGroup, "DescEdit", 104, 50, 262, 21);
    row(ProtocolLabel, "ProtocolLabel", "Protocol:", 78);
    ProtocolCombo = Place<TComboBox>(this, HostGroup, "ProtocolCombo", 104, 78, 262, 21);
    ProtocolCombo->SetStyle(csDropDownList);
    // The entry's index is the host protocol code.
    for (const char* protocol : HostProtocolTitles)
        ProtocolCombo->Items().Add(protocol);
    row(CountryLabel, "CountryLabel", "Country:", 106);
    CountryEdit = Place<TEdit>(this, HostGroup, "CountryEdit", 104, 106, 262, 21);
    row(StateLabel, "StateLabel", "State:", 134);
    StateEdit = Place<TEdit>(this, HostGroup, "StateEdit", 104, 134, 262, 21);

    OkBtn = Place<TButton>(this, this, "OkBtn", 230, 180, 75, 25);
    OkBtn->SetCaption("OK");
    OkBtn->ModalResult = mrOk;
    OkBtn->SetDefault(true);
    // OK stays disabled until EditChange sees a name and a protocol.
    OkBtn->SetEnabled(false);
    CancelBtn = Place<TButton>(this, this, "CancelBtn", 311, 180, 75, 25);
    CancelBtn->SetCaption("Cancel");
    CancelBtn->ModalResult = mrCancel;
    CancelBtn->Cancel = true;

    Language = new TASimpleLanguage(this);
    Language->SetName("Language");

    // Any field's change re-evaluates OK, not only a change to the name or protocol.
    for (TEdit* edit : {NameEdit, DescEdit, CountryEdit, StateEdit})
        edit->OnChange = [this](TObject* Sender) { EditChange(Sender); };
    ProtocolCombo->OnChange = [this](TObject* Sender) { EditChange(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
}

// A window shown again gives the focus back to where it was (the protocol list, say, which the
// user's typing would then change).
void TEditHostForm::FormShow(TObject*)
{
    // Each showing puts the cursor in the name and selects it, so typing replaces the whole name.
    NameEdit->SetFocus();
    NameEdit->SelectAll();
}

void TEditHostForm::EditChange(TObject*)
{
    // This tests the text as typed: a name of only blanks enables OK, but Entry trims it to "" and
    // FormCloseQuery then refuses it.
    OkBtn->SetEnabled(!NameEdit->Text().empty() && ProtocolCombo->ItemIndex() >= 0);
}

void TEditHostForm::SetEntry(const THostEntry& Entry)
{
    NameEdit->SetText(Entry.Name);
    DescEdit->SetText(Entry.Description);
    // A code outside 0..HostProtocolCount-1 leaves no protocol chosen. For example, 6 gives -1 and
    // OK stays disabled.
    ProtocolCombo->SetItemIndex(Entry.Code >= 0 && Entry.Code < HostProtocolCount ? Entry.Code : -1);
    CountryEdit->SetText(Entry.Country);
    StateEdit->SetText(Entry.State);
    // Called directly so that OK's state follows the values just filled in.
    EditChange(this);
}

THostEntry TEditHostForm::Entry() const
{
    return {Trim(NameEdit->Text()), Trim(DescEdit->Text()), ProtocolCombo->ItemIndex(), Trim(CountryEdit->Text()),
            Trim(StateEdit->Text())};
}

void TEditHostForm::FormCloseQuery(TObject*, bool& CanClose)
{
    // Cancel and the close button close the editor without any checks.
    if (ModalResult() != mrOk)
        return;
    const THostEntry entry = Entry();
    std::string refusal;
    // The checks run in order (name, then ";" in the place, then CheckEntry), and only the first
    // refusal is shown.
    if (!IsValidHostName(entry.Name)) {
        refusal = PanelMessage("HOST_INVALID_NAME");
    } else if ((entry.Country + entry.State).find(';') != std::string::npos) {
        refusal = PanelMessage("HOST_INVALID_PLACE");
    } else if (CheckEntry) {
        refusal = CheckEntry(entry);
    }
    if (refusal.empty())
        return;
    // Setting CanClose to false keeps the editor open with the entries as typed.
    CanClose = false;
    MessageBox(this, refusal, Caption(), MB_OK | MB_ICONWARNING);
}
