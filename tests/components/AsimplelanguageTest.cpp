/*
 * Tests for the simple language component. Each test builds a form that carries every kind of
 * control the component translates, writes INI files into its own folder, and checks loading,
 * saving, event order, hand-off from the primary form, byte-encoding handling and language-name
 * lookup. Keys follow the owner path: the form's section holds the texts of components it owns
 * directly, a "Form.Owner" section holds those of a nested owner, and lists live in
 * "Form.Component.Items", ".Columns" or ".Strings" sections. Setting a file name loads at once and
 * fires BeforeTranslation, AfterTranslation and OnLanguageChanged in that order, while Save writes
 * the current texts back.
 */
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "components/Asimplelanguage.h"
#include "components/Astringtable.h"
#include "os/LanguageNames.h"
#include "rtl/IniFiles.h"
#include "rtl/StringList.h"
#include "rtl/Timer.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace {

// Creates a T owned by owner and names it; owner and parent may differ. The if constexpr drops the
// SetParent call for non-controls such as menu items and string tables, and a null parent leaves a
// control unparented.
template <class T, class Owner>
T* Add(Owner* owner, TWinControl* parent, const std::string& name)
{
    auto* component = new T(owner);
    component->SetName(name);
    if constexpr (std::is_base_of_v<TControl, T>)
        if (parent)
            component->SetParent(parent);
    return component;
}

// A form with every kind the translation handles, a password edit, a string table and
// components owned by a panel rather than by the form.
class TTestForm : public TForm {
public:
    // FormName picks the section this form reads, so two forms can share a name or differ.
    explicit TTestForm(TComponent* Owner, const std::string& FormName = "TestForm") : TForm(Owner)
    {
        SetName(FormName);
        SetCaption("Form");
        Menu = new TMainMenu(this);
        Menu->SetName("MainMenu");
        FileMenu = Add<TMenuItem>(this, nullptr, "FileMenu");
        FileMenu->SetCaption("&Datei");
        Menu->Items().Add(FileMenu);
        for (const char* name : {"OpenItem", "Separator", "ExitItem"}) {
            auto* item = Add<TMenuItem>(this, nullptr, name);
            // The separator's caption is "-"; it must survive loading and is never saved.
            item->SetCaption(std::string(name) == "Separator" ? "-" : name);
            FileMenu->Add(item);
        }
        Label = Add<TLabel>(this, this, "NameLabel");
        Label->SetCaption("Name");
        Button = Add<TButton>(this, this, "OkButton");
        Check = Add<TCheckBox>(this, this, "AdjustCheck");
        Radio = Add<TRadioButton>(this, this, "FastRadio");
        Group = Add<TGroupBox>(this, this, "OptionsGroup");
        Host = Add<TEdit>(this, this, "HostEdit");
        Password = Add<TEdit>(this, this, "PassEdit");
        // The password char marks this edit as a password. Loading leaves "secret" in place
        // despite the PassEdit key, and Save writes neither key nor text.
        Password->SetPasswordChar('*');
        Password->SetText("secret");
        Memo = Add<TMemo>(this, this, "NotesMemo");
        Combo = Add<TComboBox>(this, this, "UnitCombo");
        for (const char* item : {"Millisekunden", "Sekunden", "Minuten"})
            Combo->Items().Add(item);
        // Item 1 is selected so the test can check that the selection and the combo's text survive
        // translation of the items.
        Combo->SetItemIndex(1);
        // Counts OnChange, which translating the items must not fire.
        Combo->OnChange = [this](TObject*) { ++ComboChanges; };
        List = Add<TListBox>(this, this, "HostList");
        List->Items().Add("old");
        View = Add<TListView>(this, this, "ServerView");
        View->Columns().Add()->SetCaption("Server");
        View->Columns().Add()->SetCaption("Zeit");
        Pages = Add<TPageControl>(this, this, "Pages");
        Sheet = Add<TTabSheet>(this, nullptr, "GeneralSheet");
        // The sheet has no parent of its own and joins the page control through SetPageControl.
        Sheet->SetPageControl(Pages);
        Sheet->SetCaption("Allgemein");
        Status = Add<TStatusBar>(this, this, "StatusBar");
        Add<TTimer>(this, nullptr, "Timer");
        Strings = Add<TAStringTable>(this, nullptr, "StringTable");
        Strings->Data().Add("OLD=old");
        Panel = Add<TPanel>(this, this, "DetailPanel");
        // Owned by the panel, so its text is read from the "TestForm.DetailPanel" section. The
        // "DetailLabel" key in the form's own section is ignored.
        InnerLabel = Add<TLabel>(Panel, Panel, "DetailLabel");
        InnerStrings = Add<TAStringTable>(Panel, nullptr, "Messages");
        // Its owner has no name, so no owner path reaches HiddenLabel. It keeps "untouched" even
        // though the form section has a key for it.
        auto* unnamed = new TComponent(this);
        HiddenLabel = Add<TLabel>(unnamed, this, "HiddenLabel");
        HiddenLabel->SetCaption("untouched");
        Language = Add<TASimpleLanguage>(this, nullptr, "Language");
    }

    TMainMenu* Menu;
    TMenuItem* FileMenu;
    TLabel* Label;
    TButton* Button;
    TCheckBox* Check;
    TRadioButton* Radio;
    TGroupBox* Group;
    TEdit* Host;
    TEdit* Password;
    TMemo* Memo;
    TComboBox* Combo;
    TListBox* List;
    TListView* View;
    TPageControl* Pages;
    TTabSheet* Sheet;
    TStatusBar* Status;
    TAStringTable* Strings;
    TPanel* Panel;
    TLabel* InnerLabel;
    TAStringTable* InnerStrings;
    TLabel* HiddenLabel;
    TASimpleLanguage* Language;
    int ComboChanges = 0;
};

// The HostList keys a, b and c are read in file order whatever their names, and the empty b is
// dropped, giving "first" and "second". Column2 lies beyond the two columns and is ignored, and
// the empty EMPTY entry is left out of the string table.
const char* const SampleFile = R"([TestForm]
Caption=Settings
NameLabel=&Name:
NameLabel.Hint=Name|The name of the server
OkButton=OK
AdjustCheck=Adjust the clock
FastRadio=Fast
OptionsGroup=Options
HostEdit=pool.example
PassEdit=not a password
NotesMemo=Notes
ServerView=ignored
GeneralSheet=General
StatusBar=Ready
FileMenu=&File
OpenItem=&Open
OpenItem.Hint=Open|Opens a file
ExitItem=E&xit
DetailLabel=wrong section
HiddenLabel=translated
[TestForm.UnitCombo.Items]
Item0=Milliseconds
Item1=Seconds
Item2=Minutes
[TestForm.HostList.Items]
a=first
b=
c=second
[TestForm.ServerView.Columns]
Column0=Server
Column1=Time
Column2=beyond the last column
[TestForm.StringTable.Strings]
SAVE_CAPTION=Save
ALL_ADDRESSES=Use all addresses
EMPTY=
[TestForm.DetailPanel]
DetailLabel=Details
[TestForm.DetailPanel.Messages.Strings]
DONE=Done
)";

void WriteFile(const std::string& Path, const std::string& Text)
{
    // Binary mode writes the text byte for byte, which the encoding test relies on.
    std::ofstream(Path, std::ios::binary) << Text;
}

class Language : public GuiTest {
protected:
    // Each test works in a folder of its own.
    Language() : folder_(MakeTestFolder("language")) {}
    std::string Path(const std::string& Name) const { return folder_ + "/" + Name; }

private:
    std::string folder_;
};

TEST_F(Language, LoadAppliesTheFileToEveryKindByOwnerPath)
{
    TTestForm* form = NewForm<TTestForm>(App.get());
    WriteFile(Path("sample.ini"), SampleFile);
    std::vector<std::string> events;
    // Each event records the caption it sees: the old one before translation and the new one
    // after.
    form->Language->BeforeTranslation = [&](TObject*) { events.push_back("before " + form->Caption()); };
    form->Language->AfterTranslation = [&](TObject*) { events.push_back("after " + form->Caption()); };
    form->Language->OnLanguageChanged = [&](TObject*) { events.push_back("changed"); };

    form->Language->SetFileName(Path("sample.ini"));

    EXPECT_EQ(events, (std::vector<std::string>{"before Form", "after Settings", "changed"}));
    struct Text {
        std::string Actual, Expected;
    };
    const Text texts[] = {
        {form->Caption(), "Settings"},
        {form->Label->Caption(), "&Name:"},
        {form->Label->Hint(), "Name|The name of the server"},
        {form->Button->Caption(), "OK"},
        {form->Check->Caption(), "Adjust the clock"},
        {form->Radio->Caption(), "Fast"},
        {form->Group->Caption(), "Options"},
        {form->Host->Text(), "pool.example"},
        {form->Password->Text(), "secret"},
        {form->Memo->Text(), "Notes"},
        {form->Sheet->Caption(), "General"},
        {form->FileMenu->Caption(), "&File"},
        {form->FileMenu->Items(0)->Caption(), "&Open"},
        {form->FileMenu->Items(0)->Hint(), "Open|Opens a file"},
        {form->FileMenu->Items(1)->Caption(), "-"},
        {form->FileMenu->Items(2)->Caption(), "E&xit"},
        {form->Combo->Items().Text(), "Milliseconds\r\nSeconds\r\nMinutes\r\n"},
        {form->Combo->Text(), "Seconds"},
        {form->List->Items().Text(), "first\r\nsecond\r\n"},
        {form->View->Columns().Items(0)->Caption(), "Server"},
        {form->View->Columns().Items(1)->Caption(), "Time"},
        {form->Strings->Data().Text(), "ALL_ADDRESSES=Use all addresses\r\nSAVE_CAPTION=Save\r\n"},
        {form->InnerLabel->Caption(), "Details"},
        {form->InnerStrings->Data().Values("done"), "Done"},
        {form->HiddenLabel->Caption(), "untouched"},
    };
    for (const Text& text : texts)
        EXPECT_EQ(text.Actual, text.Expected);
    // The selection is kept and OnChange never fired.
    EXPECT_EQ(form->Combo->ItemIndex(), 1);
    EXPECT_EQ(form->ComboChanges, 0);

    // What is drawn is what was set: the translated label looks like one given the text itself.
    auto* direct = new TLabel(form);
    direct->SetParent(form);
    direct->SetCaption("&Name:");
    // Both labels must render the same image.
    EXPECT_EQ(form->Label->Grab(), direct->Grab());
}

TEST_F(Language, MissingSectionsAndEmptyValuesKeepOrClearAsTheFileSays)
{
    TTestForm* form = NewForm<TTestForm>(App.get());
    // Only list sections exist. The combo's items are all empty and get cleared; the table's only
    // entry is empty, which empties it despite "OLD=old"; only Column0 is given.
    WriteFile(Path("sparse.ini"), "[TestForm.UnitCombo.Items]\nItem0=\nItem1=\n"
                                  "[TestForm.StringTable.Strings]\nA=\n"
                                  "[TestForm.ServerView.Columns]\nColumn0=Host\n");
    form->Language->SetFileName(Path("sparse.ini"));
    EXPECT_EQ(form->Combo->Items().Count(), 0);
    // No items left, so nothing can be selected.
    EXPECT_EQ(form->Combo->ItemIndex(), -1);
    EXPECT_EQ(form->Strings->Data().Count(), 0);
    // No HostList section, so the list keeps its old item.
    EXPECT_EQ(form->List->Items().Text(), "old\r\n");
    EXPECT_EQ(form->View->Columns().Items(0)->Caption(), "Host");
    // The second column keeps its original caption because the file names only Column0.
    EXPECT_EQ(form->View->Columns().Items(1)->Caption(), "Zeit");
    EXPECT_EQ(form->InnerStrings->Data().Count(), 0);
    // No [TestForm] section, so the caption is unchanged.
    EXPECT_EQ(form->Caption(), "Form");

    // A missing file changes nothing but still reports.
    int events = 0;
    // Chained assignment gives all three events the same counter.
    form->Language->BeforeTranslation = form->Language->AfterTranslation = form->Language->OnLanguageChanged =
        [&](TObject*) { ++events; };
    form->Language->SetFileName(Path("missing.ini"));
    EXPECT_EQ(events, 3);
    EXPECT_EQ(form->Label->Caption(), "Name");
}

TEST_F(Language, SameOrEmptyNameDoesNothingAndReloadReportsNoChange)
{
    TTestForm* form = NewForm<TTestForm>(App.get());
    WriteFile(Path("sample.ini"), SampleFile);
    form->Language->SetFileName(Path("sample.ini"));
    int loads = 0, changes = 0;
    form->Language->BeforeTranslation = [&](TObject*) { ++loads; };
    form->Language->OnLanguageChanged = [&](TObject*) { ++changes; };
    // The current file name and an empty name are both ignored: no load happens, and FileName
    // stays as it was.
    form->Language->SetFileName(Path("sample.ini"));
    form->Language->SetFileName("");
    EXPECT_EQ(loads, 0);
    // Reload loads again, firing BeforeTranslation, but OnLanguageChanged stays silent because the
    // file did not change.
    form->Language->Reload();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(form->Language->FileName(), Path("sample.ini"));
}

// Every section of a file with its lines, for comparing files whatever their order.
std::map<std::string, std::string> Sections(const std::string& Path)
{
    // Keying each section to the text of its values makes two files compare equal whatever their
    // section order.
    const TIniFile ini(Path);
    TStringList sections, lines;
    ini.ReadSections(sections);
    std::map<std::string, std::string> contents;
    for (int i = 0; i < sections.Count(); ++i) {
        ini.ReadSectionValues(sections.Strings(i), lines);
        contents[sections.Strings(i)] = lines.Text();
    }
    return contents;
}

TEST_F(Language, SaveWritesTheLayoutWithoutPasswordsAndLoadingItBackChangesNothing)
{
    TTestForm* form = NewForm<TTestForm>(App.get());
    WriteFile(Path("sample.ini"), SampleFile);
    form->Language->SetFileName(Path("sample.ini"));
    // saved.ini does not exist yet, so switching to it keeps the texts loaded from sample.ini.
    form->Language->SetFileName(Path("saved.ini"));
    // Written after the switch. Save must replace the whole file, so "Stale" disappears.
    WriteFile(Path("saved.ini"), "[TestForm]\nStale=gone\n");
    form->Language->Save();

    const std::string saved = ReadFile(Path("saved.ini"));
    EXPECT_EQ(saved.find("secret"), std::string::npos);
    EXPECT_EQ(saved.find("PassEdit="), std::string::npos);
    EXPECT_EQ(saved.find("Separator"), std::string::npos);
    EXPECT_EQ(saved.find("Stale"), std::string::npos);
    const TIniFile ini(Path("saved.ini"));
    struct Entry {
        const char *Section, *Key, *Value;
    };
    // Save numbers keys as Item<n> and Column<n> whatever keys were loaded, so the second HostList
    // item lands in Item1. The combo's selected text is saved under the combo's own name.
    const Entry entries[] = {
        {"TestForm", "Caption", "Settings"},
        {"TestForm", "NameLabel", "&Name:"},
        {"TestForm", "NameLabel.Hint", "Name|The name of the server"},
        {"TestForm", "OpenItem.Hint", "Open|Opens a file"},
        {"TestForm", "GeneralSheet", "General"},
        {"TestForm", "UnitCombo", "Seconds"},
        {"TestForm.UnitCombo.Items", "Item2", "Minutes"},
        {"TestForm.HostList.Items", "Item1", "second"},
        {"TestForm.ServerView.Columns", "Column1", "Time"},
        {"TestForm.StringTable.Strings", "SAVE_CAPTION", "Save"},
        {"TestForm.DetailPanel", "DetailLabel", "Details"},
        {"TestForm.DetailPanel.Messages.Strings", "DONE", "Done"},
    };
    for (const Entry& entry : entries)
        EXPECT_EQ(ini.ReadString(entry.Section, entry.Key, "<none>"), entry.Value) << entry.Key;

    // Another form of the same name loads it and saves the same again.
    const auto before = Sections(Path("saved.ini"));
    // A second form with the same name reads the same sections, and saving again must reproduce
    // the file exactly.
    TTestForm* other = NewForm<TTestForm>(App.get(), "TestForm");
    other->Language->SetFileName(Path("saved.ini"));
    other->Language->Save();
    EXPECT_EQ(Sections(Path("saved.ini")), before);
    EXPECT_EQ(other->Label->Caption(), "&Name:");
    EXPECT_EQ(other->Combo->ItemIndex(), 1);

    // Items are written one for one, empty ones included; a text of several lines, which an
    // INI value cannot hold, is left out.
    other->List->Items().Add("");
    other->Memo->SetText("two\nlines");
    other->Language->Save();
    // The memo text now spans two lines, so its key is left out.
    EXPECT_FALSE(ini.ValueExists("TestForm", "NotesMemo"));
    TStringList keys;
    ini.ReadSection("TestForm.HostList.Items", keys);
    // The appended empty item is still written, as Item2.
    EXPECT_EQ(keys.Text(), "Item0\r\nItem1\r\nItem2\r\n");
}

TEST_F(Language, ThePrimaryHandsTheFileToEveryOtherFormOnce)
{
    TTestForm* main = NewForm<TTestForm>(App.get(), "TestForm");
    // Only the primary form hands its file to the others.
    main->Language->Primary = true;
    TTestForm* second = NewForm<TTestForm>(App.get(), "SecondForm");
    int secondLoads = 0;
    second->Language->OnLanguageChanged = [&](TObject*) { ++secondLoads; };
    WriteFile(Path("sample.ini"), SampleFile + std::string("[SecondForm]\nCaption=Second\n"));

    // Loading in the primary also sets the second form's file and applies its section.
    main->Language->SetFileName(Path("sample.ini"));
    EXPECT_EQ(second->Caption(), "Second");
    EXPECT_EQ(second->Language->FileName(), Path("sample.ini"));
    main->Language->Reload();
    // One change for the hand-off. The reload that follows does not report a change on the second
    // form.
    EXPECT_EQ(secondLoads, 1);

    // In design mode nothing is handed on.
    main->Language->SetDesigning(true);
    WriteFile(Path("other.ini"), "[SecondForm]\nCaption=Other\n");
    main->Language->SetFileName(Path("other.ini"));
    EXPECT_EQ(second->Caption(), "Second");
}

TEST_F(Language, FilesInTheOldCodePageOrWithStrayBytesAreReadAndSavedAsUtf8)
{
    TTestForm* form = NewForm<TTestForm>(App.get());
    // These bytes are not valid UTF-8, so they are converted to UTF-8 on reading.
    WriteFile(Path("legacy.ini"), "[TestForm]\nCaption=Einstellungen f\xFCr \x80\n");
    form->Language->SetFileName(Path("legacy.ini"));
    EXPECT_EQ(form->Caption(), "Einstellungen f\xC3\xBCr \xE2\x82\xAC");
    WriteFile(Path("utf8.ini"), "[TestForm]\nCaption=f\xC3\xBCr\n");
    // A valid UTF-8 file is read unchanged.
    form->Language->SetFileName(Path("utf8.ini"));
    EXPECT_EQ(form->Caption(), "f\xC3\xBCr");
    // A UTF-8 file with one stray byte (a Windows-1252 "ß" typed into it) keeps its umlauts.
    WriteFile(Path("stray.ini"), "[TestForm]\nCaption=Gr\xDF\x65 f\xC3\xBCr \xC3\xA4\n");
    form->Language->SetFileName(Path("stray.ini"));
    // Only the stray byte is converted, and the valid sequences around it are kept.
    EXPECT_EQ(form->Caption(), "Gr\xC3\x9F\x65 f\xC3\xBCr \xC3\xA4");
    form->Language->Save();
    EXPECT_NE(ReadFile(Path("utf8.ini")).find("Caption=f\xC3\xBCr"), std::string::npos);
}

TEST_F(Language, LanguageNamesComeFromTheRegistryProviders)
{
    // No owner is needed for name lookups.
    TASimpleLanguage language(nullptr);
    struct Case {
        const char* Id;
        bool Short;
        const char* Name;
    };
    const Case cases[] = {
        {"00000409", false, "US"},                        // keyboard layout
        {"00000409", true, "EN"},                         // language tag
        {"00000407", false, "German"},
        {"00000407", true, "DE"},
        {"00000807", false, "Swiss German"},
        {"00000807", true, "DE"},
        {"00000C0A", false, "Spanish (Spain)"},           // no keyboard layout: the tag's name
        {"00000C0A", true, "ES"},
        {"0000ABCD", false, "0000ABCD"},                  // unknown: the id itself
        {"0000ABCD", true, "00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(language.FindLanguageName(c.Id, c.Short), c.Name) << c.Id << " " << c.Short;
}

TEST(LanguageIds, LocaleNamesAndStoredIds)
{
    struct Locale {
        const char* Posix;
        const char* Id;
    };
    // Encoding and modifier suffixes are ignored, a bare language uses its default region, and an
    // unknown region falls back to the language's id. C, POSIX and an empty name give an empty id.
    const Locale locales[] = {{"de_DE.UTF-8", "00000407"}, {"en_US", "00000409"}, {"de_AT@euro", "00000C07"},
                              {"de", "00000407"},          {"fr_XX", "0000040C"}, {"C", ""},
                              {"POSIX", ""},               {"", ""}};
    for (const Locale& locale : locales)
        EXPECT_EQ(WindowsLocaleId(locale.Posix), locale.Id) << locale.Posix;

    // Only an id of exactly eight hex digits is kept, in the case it was given. A path, seven or
    // nine characters, an empty id or a non-hex digit all fall back to 00000409.
    const std::pair<const char*, const char*> stored[] = {
        {"00000407", "00000407"}, {"0000040c", "0000040c"}, {"../../x", "00000409"}, {"0000040", "00000409"},
        {"000004070", "00000409"}, {"", "00000409"}, {"0000G407", "00000409"}};
    for (const auto& [id, checked] : stored)
        EXPECT_EQ(CheckedLanguageId(id), checked) << id;
}

} // namespace
