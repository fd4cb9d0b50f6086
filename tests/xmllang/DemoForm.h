#pragma once
// The form of the language tests and of the demo program: a control of each kind a profile
// has texts for, a panel that owns a label, a button, a combo box, a list view and a string
// table, and a language component.

#include <string>
#include <vector>

#include "ui/Forms.h"

class TALanguage;
class TAStringTable;
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;
class TListBox;
class TListView;
class TMainMenu;
class TMemo;
class TMenuItem;
class TPanel;

class TDemoForm : public TForm {
public:
    explicit TDemoForm(TComponent* Owner, const std::string& FormName = "DemoForm");

    // German texts everywhere (the combo box keeps its selected index), as a translator
    // would give them.
    void SetGermanTexts();

    TMainMenu* MainMenu;
    TMenuItem* FileMenu;
    TMenuItem* OpenItem;
    TMenuItem* Separator;
    TPanel* Panel1;
    TLabel* Label1;
    TButton* Button1;
    TComboBox* ComboBox1;
    TListView* ListView1;
    TAStringTable* StringTable1;
    TEdit* Edit1;
    TEdit* PassEdit;
    TCheckBox* CheckBox1;
    TGroupBox* GroupBox1;
    TListBox* ListBox1;
    TMemo* Memo1;
    TALanguage* Language1;
};

// Every text of the form and of the components it owns (at every depth), one line each:
// name, class, text, hint, items, columns or message lines.
std::vector<std::string> FormTexts(TCustomForm* Form);
