/*
 * Builds the form that the language tests and the demo use and lists every text it shows. The
 * constructor creates each component through Add with English texts. SetGermanTexts overwrites
 * those texts in place on the same components. FormTexts walks the ownership tree through
 * AddTexts, so the two states can be compared line by line.
 */
#include "DemoForm.h"

#include "components/Astringtable.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "xmllang/Alanguage.h"

namespace {

// Creates a T owned by Owner and names it. Only controls get Parent and bounds, so menu items are
// passed nullptr. A negative Width or Height keeps the size the new control already has.
template <class T>
T* Add(TComponent* Owner, TWinControl* Parent, const std::string& Name, int Left = 0, int Top = 0, int Width = -1,
       int Height = -1)
{
    auto* component = new T(Owner);
    component->SetName(Name);
    if constexpr (std::is_base_of_v<TControl, T>) {
        component->SetParent(Parent);
        component->SetBounds(Left, Top, Width < 0 ? component->Width() : Width,
                             Height < 0 ? component->Height() : Height);
    }
    return component;
}

// Joins the lines with "|", for example "Minutes|Hours|Days". An empty list gives "".
std::string Joined(const TStrings& Lines)
{
    std::string joined;
    for (int i = 0; i < Lines.Count(); ++i)
        joined += (i > 0 ? "|" : "") + Lines.Strings(i);
    return joined;
}

// Adds one line per component in Owner's component order, then recurses into that component's own
// components. A panel's children therefore follow right after the panel's line.
void AddTexts(TComponent* Owner, std::vector<std::string>& Lines)
{
    for (int i = 0; i < Owner->ComponentCount(); ++i) {
        TComponent* c = Owner->Components(i);
        std::string line = c->Name() + "." + c->ClassName();
        // These checks are independent ifs, so a component matching several types gets each
        // matching section on its line.
        if (auto* control = dynamic_cast<TControl*>(c))
            line += " text=[" + control->Text() + "] hint=[" + control->Hint() + "]";
        if (auto* item = dynamic_cast<TMenuItem*>(c))
            line += " caption=[" + item->Caption() + "] hint=[" + item->Hint() + "]";
        if (auto* combo = dynamic_cast<TComboBox*>(c))
            line += " items=[" + Joined(combo->Items()) + "]";
        if (auto* list = dynamic_cast<TListBox*>(c))
            line += " items=[" + Joined(list->Items()) + "]";
        if (auto* view = dynamic_cast<TListView*>(c)) {
            line += " columns=[";
            for (int k = 0; k < view->Columns().Count(); ++k)
                line += (k > 0 ? "|" : "") + view->Columns().Items(k)->Caption();
            line += "]";
        }
        if (auto* table = dynamic_cast<TAStringTable*>(c))
            line += " lines=[" + Joined(table->Data()) + "]";
        Lines.push_back(line);
        AddTexts(c, Lines);
    }
}

} // namespace

// Ownership decides nesting in FormTexts: Panel1 owns the label, button, combo box, list view and
// string table, and GroupBox1 owns ListBox1. The form owns the rest.
TDemoForm::TDemoForm(TComponent* Owner, const std::string& FormName) : TForm(Owner)
{
    SetName(FormName);
    SetCaption("Language demo");
    SetHint("Demo|The form of the language demo");
    SetClientSize(520, 330);
    MainMenu = new TMainMenu(this);
    MainMenu->SetName("MainMenu");
    // Menu items get no parent. They join the menu tree through Items().Add and FileMenu->Add, not
    // through SetParent.
    FileMenu = Add<TMenuItem>(this, nullptr, "FileMenu");
    FileMenu->SetCaption("&File");
    MainMenu->Items().Add(FileMenu);
    OpenItem = Add<TMenuItem>(this, nullptr, "OpenItem");
    OpenItem->SetCaption("&Open...");
    OpenItem->SetHint("Open|Opens a profile");
    FileMenu->Add(OpenItem);
    Separator = Add<TMenuItem>(this, nullptr, "Separator");
    Separator->SetCaption("-");
    FileMenu->Add(Separator);

    Panel1 = Add<TPanel>(this, this, "Panel1", 8, 8, 504, 200);
    Panel1->SetCaption("");
    Label1 = Add<TLabel>(Panel1, Panel1, "Label1", 16, 16);
    Label1->SetCaption("Name:");
    Label1->SetHint("Name|The name of the time server");
    Button1 = Add<TButton>(Panel1, Panel1, "Button1", 400, 12, 88, 25);
    Button1->SetCaption("&Apply");
    Button1->SetHint("Apply|Applies the settings");
    ComboBox1 = Add<TComboBox>(Panel1, Panel1, "ComboBox1", 100, 12, 150);
    for (const char* item : {"Minutes", "Hours", "Days"})
        ComboBox1->Items().Add(item);
    // Index 1 selects "Hours".
    ComboBox1->SetItemIndex(1);
    ListView1 = Add<TListView>(Panel1, Panel1, "ListView1", 16, 48, 472, 136);
    for (const char* caption : {"Server", "Address", "Time"})
        ListView1->Columns().Add()->SetCaption(caption);
    // The string table's data lines hold KEY=text pairs.
    StringTable1 = Add<TAStringTable>(Panel1, nullptr, "StringTable1");
    StringTable1->Data().Add("MSG_FAILED=The profile could not be saved.");
    StringTable1->Data().Add("MSG_SAVED=Profile saved.");

    Edit1 = Add<TEdit>(this, this, "Edit1", 8, 216, 160);
    Edit1->SetText("pool.example");
    Edit1->SetHint("The time server");
    PassEdit = Add<TEdit>(this, this, "PassEdit", 8, 244, 160);
    PassEdit->SetPasswordChar('*');
    PassEdit->SetText("secret");
    CheckBox1 = Add<TCheckBox>(this, this, "CheckBox1", 8, 272, 160);
    CheckBox1->SetCaption("Adjust the clock");
    GroupBox1 = Add<TGroupBox>(this, this, "GroupBox1", 180, 212, 160, 110);
    GroupBox1->SetCaption("Options");
    ListBox1 = Add<TListBox>(GroupBox1, GroupBox1, "ListBox1", 8, 20, 144, 80);
    ListBox1->Items().Add("alpha");
    ListBox1->Items().Add("beta");
    Memo1 = Add<TMemo>(this, this, "Memo1", 352, 216, 160, 100);
    Memo1->SetText("Line one\nLine two");
    // The language component is created last, after every component whose texts it handles.
    Language1 = Add<TALanguage>(this, nullptr, "Language1");
}

// PassEdit, MainMenu and Separator keep their texts.
void TDemoForm::SetGermanTexts()
{
    SetCaption("Sprachdemo");
    SetHint("Demo|Das Formular der Sprachdemo");
    FileMenu->SetCaption("&Datei");
    OpenItem->SetCaption("Ö&ffnen...");
    OpenItem->SetHint("Öffnen|Öffnet ein Profil");
    Label1->SetCaption("Name des\r\nServers:");
    Label1->SetHint("Name|Der Name des Zeitservers");
    Button1->SetCaption("Ü&bernehmen");
    Button1->SetHint("Übernehmen|Übernimmt die Einstellungen");
    // The selected index is read before Clear and set again after the new items are added. A
    // selection of 1 ("Hours") therefore becomes "Stunden".
    const int index = ComboBox1->ItemIndex();
    ComboBox1->Items().Clear();
    for (const char* item : {"Minuten", "Stunden", "Tage"})
        ComboBox1->Items().Add(item);
    ComboBox1->SetItemIndex(index);
    const char* const columns[] = {"Server", "Adresse", "Zeit"};
    // The loop relies on the three columns made by the constructor, one for each entry of columns.
    for (int i = 0; i < ListView1->Columns().Count(); ++i)
        ListView1->Columns().Items(i)->SetCaption(columns[i]);
    // The old message lines are removed first, so the table holds only the two German lines
    // afterwards.
    StringTable1->Data().Clear();
    StringTable1->Data().Add("MSG_FAILED=Das Profil ließ sich nicht speichern.");
    StringTable1->Data().Add("MSG_SAVED=Profil gespeichert.");
    Edit1->SetText("pool.beispiel");
    Edit1->SetHint("Der Zeitserver");
    CheckBox1->SetCaption("Uhr stellen");
    GroupBox1->SetCaption("Optionen");
    ListBox1->Items().Clear();
    ListBox1->Items().Add("eins");
    ListBox1->Items().Add("zwei");
    Memo1->SetText("Zeile eins\nZeile zwei");
}

// The form's own line comes first, then every owned component at any depth.
std::vector<std::string> FormTexts(TCustomForm* Form)
{
    std::vector<std::string> lines{Form->Name() + " text=[" + Form->Text() + "] hint=[" + Form->Hint() + "]"};
    AddTexts(Form, lines);
    return lines;
}
