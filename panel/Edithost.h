#pragma once
// The host editor: one entry of the server list (name, description, protocol, country, state).
// It keeps no data of its own: its caller fills it (SetEntry), shows it and reads it back (Entry)
// after OK.
//
// It opens with the host name selected and the cursor in it, wherever the focus was when it last
// closed. OK is enabled while the name is not empty and a protocol is chosen. Closing with OK is
// refused, with a message box and the editor left open, for what hosts.dat could not hold as it
// stands: a name that is no valid key (see IsValidHostName; blanks at the ends of any field are
// dropped) or a country or state with ";" (the value is split at its last two). CheckEntry, when
// set, may refuse more (the server list refuses duplicates).

#include <functional>
#include <string>

#include "HostsFile.h"
#include "ui/Forms.h"

class TASimpleLanguage;
class TButton;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;

class TEditHostForm : public TForm {
public:
    explicit TEditHostForm(TComponent* Owner);

    TGroupBox* HostGroup;
    TLabel* NameLabel;
    TEdit* NameEdit;
    TLabel* DescLabel;
    TEdit* DescEdit;
    TLabel* ProtocolLabel;
    TComboBox* ProtocolCombo;
    TLabel* CountryLabel;
    TEdit* CountryEdit;
    TLabel* StateLabel;
    TEdit* StateEdit;
    TButton* OkBtn;
    TButton* CancelBtn;
    TASimpleLanguage* Language;

    void EditChange(TObject* Sender);

    // Fills the controls (the protocol entry by the code; none outside 0..5) and sets OK's state.
    void SetEntry(const THostEntry& Entry);
    // The controls' values, without blanks at their ends; Code is the protocol entry (-1: none).
    THostEntry Entry() const;

    // Asked when OK would close the editor: the text of a message that refuses the entry, or "".
    std::function<std::string(const THostEntry& Entry)> CheckEntry;

private:
    void FormShow(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
};
