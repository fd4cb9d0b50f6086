/*
 * Translates the owner form's texts from an INI language file and writes them back. Load and Save
 * open the file into ini_ for their duration only, and a TOpenFile resets it when they end, so the
 * Read, Keys and Save helpers do nothing outside those calls. WalkControls recurses through the
 * owned components, builds one section name per ownership level, and hands each component to the
 * loader or saver that ControlKind picks. After a load, a Primary instance passes its file name to
 * the other forms' instances through UpdateFormLanguage. FindLanguageName and GetOSLanguage read
 * language names and the user's locale from the registry.
 */
#include "Asimplelanguage.h"

#include "Astringtable.h"
#include "os/LanguageNames.h"
#include "os/Registry.h"
#include "rtl/IniFiles.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"
#include "rtl/TextEncoding.h"
#include "ui/ComCtrls.h"
#include "ui/Forms.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace {

// Keyboard layouts are looked up under this key followed by the full 8-digit id.
const char* const KeyboardLayoutsKey = "\\System\\CurrentControlSet\\Control\\Keyboard Layouts\\";

std::string LanguageTagsKey() { return std::string("\\") + LanguageTagsPath; }

// The first Count characters (not bytes) of a UTF-8 text.
std::string FirstCharacters(const std::string& S, size_t Count)
{
    // end moves one byte and then past every continuation byte (bit pattern 10xxxxxx), so a
    // two-byte character counts once. With Count 2 on a text of one two-byte and one one-byte
    // character, end stops at 3.
    size_t end = 0;
    for (size_t n = 0; end < S.size() && n < Count; ++n)
        do
            ++end;
        while (end < S.size() && (static_cast<unsigned char>(S[end]) & 0xC0) == 0x80);
    return S.substr(0, end);
}

bool IsPasswordEdit(const TControl* Control)
{
    const auto* edit = dynamic_cast<const TEdit*>(Control);
    return edit && edit->PasswordChar() != 0;
}

// A text an INI value cannot hold: it would end at the line break.
bool HasLineBreak(const std::string& S) { return S.find_first_of("\r\n") != std::string::npos; }

// Closes the open file whatever happens.
struct TOpenFile {
    // A reference to the owner's pointer, so the reset also empties the member that Read and Keys
    // test.
    std::unique_ptr<TIniFile>& Ini;
    ~TOpenFile() { Ini.reset(); }
};

} // namespace

std::string CheckedLanguageId(const std::string& Id)
{
    // "0000040c" passes unchanged, while "../x" or a 9-digit id gives the default.
    const bool valid = Id.size() == 8 && Id.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    return valid ? Id : "00000409";
}

TASimpleLanguage::TASimpleLanguage(TComponent* Owner) : TComponent(Owner) {}

TASimpleLanguage::~TASimpleLanguage() = default;

void TASimpleLanguage::SetFileName(const std::string& Value)
{
    // Because an unchanged name returns here, handing every form the same file cannot loop.
    if (Value.empty() || Value == fileName_)
        return;
    fileName_ = Value;
    // The load runs before the event, so handlers already see the translated texts.
    Load();
    if (OnLanguageChanged)
        OnLanguageChanged(this);
}

std::string TASimpleLanguage::FormName() const { return Owner() ? Owner()->Name() : ""; }

void TASimpleLanguage::Load()
{
    {
        // The braces limit TOpenFile's life, so the file is closed before the other forms load
        // theirs.
        ini_ = std::make_unique<TIniFile>(fileName_);
        const TOpenFile open{ini_};
        if (BeforeTranslation)
            BeforeTranslation(this);
        auto* form = dynamic_cast<TCustomForm*>(Owner());
        // The form's own title is under the key "Caption" in the section named after the form. An
        // empty value leaves the title as it is.
        const std::string caption = Read(FormName(), "Caption");
        if (form && !caption.empty())
            form->SetCaption(caption);
        if (Owner())
            LoadControls(FormName(), Owner());
        if (AfterTranslation)
            AfterTranslation(this);
    }
    // Forms whose name equals the owner's are skipped. Each other form's components get this file
    // through SetFileName.
    if (Primary && !Designing()) {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i)->Name() != FormName())
                UpdateFormLanguage(Screen->Forms(i));
    }
}

std::string TASimpleLanguage::Read(const std::string& Section, const std::string& Key) const
{
    if (!ini_)
        return "";
    const std::string value = ini_->ReadString(Section, Key, "");
    // Every value read passes through here, so callers always get UTF-8 whether the file holds
    // UTF-8 or Windows-1252 bytes.
    return Utf8OrWindows1252ToUtf8(value);
}

// Returns the key names of a section in the file's order. Positional loaders such as list view
// columns depend on that order.
std::vector<std::string> TASimpleLanguage::Keys(const std::string& Section) const
{
    std::vector<std::string> keys;
    if (!ini_)
        return keys;
    TStringList names;
    ini_->ReadSection(Section, names);
    for (int i = 0; i < names.Count(); ++i)
        keys.push_back(names.Strings(i));
    return keys;
}

TControlKind ControlKind(TComponent* Component)
{
    // The specific kinds come before TControl because combo boxes, list boxes and list views are
    // also controls. Tested later, they would only get their text and never their items or
    // columns.
    if (dynamic_cast<TComboBox*>(Component))
        return ckComboBox;
    if (dynamic_cast<TListBox*>(Component))
        return ckListBox;
    if (dynamic_cast<TListView*>(Component))
        return ckListView;
    if (dynamic_cast<TAStringTable*>(Component))
        return ckStringTable;
    if (dynamic_cast<TControl*>(Component))
        return ckControl;
    if (dynamic_cast<TMenuItem*>(Component))
        return ckMenuItem;
    return ckNone;
}

void TASimpleLanguage::LoadControls(const std::string& Section, TComponent* Owner)
{
    WalkControls(Section, Owner, false);
}

void TASimpleLanguage::SaveControls(const std::string& Section, TComponent* Owner)
{
    WalkControls(Section, Owner, true);
}

// Both directions walk the owned components alike: components without a name, and this
// component, are skipped with everything they own.
void TASimpleLanguage::WalkControls(const std::string& Section, TComponent* Owner, bool Saving)
{
    if (!ini_)
        return;
    for (int i = 0; i < Owner->ComponentCount(); ++i) {
        TComponent* component = Owner->Components(i);
        // Skipping this component also skips everything it owns, because the recursion below is
        // never reached for it.
        if (component->Name().empty() || component->Name() == Name())
            continue;
        if (Saving)
            SaveComponent(Section, component);
        else
            LoadComponent(Section, component);
        // Children of "Edit1" on form "Main" use section "Main.Edit1".
        WalkControls(Section + "." + component->Name(), component, Saving);
    }
}

void TASimpleLanguage::LoadComponent(const std::string& Section, TComponent* Component)
{
    switch (GetControlType(Component)) {
    case ckComboBox: LoadComboBox(Section, Component); break;
    case ckListBox: LoadListBox(Section, Component); break;
    case ckListView: LoadListView(Section, Component); break;
    case ckStringTable: LoadStringTable(Section, Component); break;
    case ckControl: LoadControl(Section, static_cast<TControl*>(Component)); break;
    case ckMenuItem: LoadMenuItem(Section, static_cast<TMenuItem*>(Component)); break;
    case ckNone: break;
    }
}

void TASimpleLanguage::SaveComponent(const std::string& Section, TComponent* Component)
{
    switch (GetControlType(Component)) {
    case ckComboBox: SaveComboBox(Section, Component); break;
    case ckListBox: SaveListBox(Section, Component); break;
    case ckListView: SaveListView(Section, Component); break;
    case ckStringTable: SaveStringTable(Section, Component); break;
    case ckControl: SaveControl(Section, static_cast<TControl*>(Component)); break;
    case ckMenuItem: SaveMenuItem(Section, static_cast<TMenuItem*>(Component)); break;
    case ckNone: break;
    }
}

void TASimpleLanguage::LoadControl(const std::string& Section, TControl* Control)
{
    if (!ini_)
        return;
    // An empty or absent value keeps the design-time text, and masked edits are never filled.
    const std::string text = Read(Section, Control->Name());
    if (!text.empty() && !IsPasswordEdit(Control))
        Control->SetText(text);
    const std::string hint = Read(Section, Control->Name() + ".Hint");
    if (!hint.empty())
        Control->SetHint(hint);
}

void TASimpleLanguage::LoadMenuItem(const std::string& Section, TMenuItem* Item)
{
    if (!ini_)
        return;
    const std::string caption = Read(Section, Item->Name());
    if (!caption.empty())
        Item->SetCaption(caption);
    const std::string hint = Read(Section, Item->Name() + ".Hint");
    if (!hint.empty())
        Item->SetHint(hint);
}

void TASimpleLanguage::LoadStringTable(const std::string& Section, TComponent* Table)
{
    // For table "T" in section "Main", this reads [Main.T.Strings].
    const std::string section = Section + "." + Table->Name() + ".Strings";
    const std::vector<std::string> keys = Keys(section);
    // With no keys the table keeps its data. Once keys exist, the old lines are all replaced.
    if (keys.empty())
        return;
    TStringList& data = static_cast<TAStringTable*>(Table)->Data();
    data.Clear();
    for (const std::string& key : keys) {
        const std::string value = Read(section, key);
        // Empty values are dropped, so the table gets no entry for that key.
        if (!value.empty())
            data.Add(key + "=" + value);
    }
}

// Keys are read in file order and their names are ignored; an empty value skips the item, so later
// items move up.
bool TASimpleLanguage::LoadItems(const std::string& Section, TStrings& Items)
{
    const std::vector<std::string> keys = Keys(Section);
    if (keys.empty())
        return false;
    Items.Clear();
    for (const std::string& key : keys) {
        const std::string value = Read(Section, key);
        if (!value.empty())
            Items.Add(value);
    }
    return true;
}

void TASimpleLanguage::LoadComboBox(const std::string& Section, TComponent* Combo)
{
    auto* combo = static_cast<TComboBox*>(Combo);
    LoadControl(Section, combo);
    // Clearing the items would lose the selection, so the index is remembered and set again
    // afterwards.
    const int index = combo->ItemIndex();
    LoadItems(Section + "." + combo->Name() + ".Items", combo->Items());
    combo->SetItemIndex(index);
}

void TASimpleLanguage::LoadListBox(const std::string& Section, TComponent* List)
{
    auto* list = static_cast<TListBox*>(List);
    LoadControl(Section, list);
    LoadItems(Section + "." + list->Name() + ".Items", list->Items());
}

void TASimpleLanguage::LoadListView(const std::string& Section, TComponent* View)
{
    auto* view = static_cast<TListView*>(View);
    LoadControl(Section, view);
    const std::string section = Section + "." + view->Name() + ".Columns";
    const std::vector<std::string> keys = Keys(section);
    // Columns are matched by position, not by key name. Keys beyond the view's column count are
    // ignored, and an empty value keeps the column's title.
    for (size_t i = 0; i < keys.size() && static_cast<int>(i) < view->Columns().Count(); ++i) {
        const std::string value = Read(section, keys[i]);
        if (!value.empty())
            view->Columns().Items(static_cast<int>(i))->SetCaption(value);
    }
}

void TASimpleLanguage::UpdateFormLanguage(TComponent* Component)
{
    for (int i = 0; i < Component->ComponentCount(); ++i) {
        TComponent* component = Component->Components(i);
        if (component->Name().empty())
            continue;
        // Recursion goes only through named components, so a language component owned by an
        // unnamed one is never reached.
        if (auto* language = dynamic_cast<TASimpleLanguage*>(component))
            language->SetFileName(fileName_);
        UpdateFormLanguage(component);
    }
}

void TASimpleLanguage::Save()
{
    ini_ = std::make_unique<TIniFile>(fileName_);
    const TOpenFile open{ini_};
    // Only the form's own section is cleared. The Items and Columns sections are cleared by their
    // savers, while Strings sections are overwritten key by key.
    ini_->EraseSection(FormName());
    auto* form = dynamic_cast<TCustomForm*>(Owner());
    if (form && !form->Caption().empty())
        ini_->WriteString(FormName(), "Caption", form->Caption());
    if (Owner())
        SaveControls(FormName(), Owner());
}

void TASimpleLanguage::SaveControl(const std::string& Section, TControl* Control)
{
    if (!ini_)
        return;
    const std::string text = Control->Text();
    // A text with a line break would be cut at the break, so it is left out and the design-time
    // text stays when the file is loaded again.
    if (!text.empty() && !IsPasswordEdit(Control) && !HasLineBreak(text))
        ini_->WriteString(Section, Control->Name(), text);
    if (!Control->Hint().empty())
        ini_->WriteString(Section, Control->Name() + ".Hint", Control->Hint());
}

void TASimpleLanguage::SaveMenuItem(const std::string& Section, TMenuItem* Item)
{
    if (!ini_)
        return;
    const std::string caption = Item->Caption();
    // A caption of a single "-" is not written.
    if (!caption.empty() && caption != "-")
        ini_->WriteString(Section, Item->Name(), caption);
    if (!Item->Hint().empty())
        ini_->WriteString(Section, Item->Name() + ".Hint", Item->Hint());
}

void TASimpleLanguage::SaveStringTable(const std::string& Section, TComponent* Table)
{
    if (!ini_)
        return;
    const TStringList& data = static_cast<TAStringTable*>(Table)->Data();
    const std::string section = Section + "." + Table->Name() + ".Strings";
    for (int i = 0; i < data.Count(); ++i) {
        const std::string line = data.Strings(i);
        // Each line is split at its first '='. A line without one is skipped.
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            ini_->WriteString(section, line.substr(0, equals), line.substr(equals + 1));
    }
}

void TASimpleLanguage::SaveItems(const std::string& Section, const TStrings& Items)
{
    // The section is erased first, so a list that has become shorter leaves no stale keys behind.
    // Keys are written as Item0, Item1 and so on.
    ini_->EraseSection(Section);
    for (int i = 0; i < Items.Count(); ++i)
        ini_->WriteString(Section, "Item" + std::to_string(i), Items.Strings(i));
}

void TASimpleLanguage::SaveComboBox(const std::string& Section, TComponent* Combo)
{
    auto* combo = static_cast<TComboBox*>(Combo);
    SaveControl(Section, combo);
    if (ini_)
        SaveItems(Section + "." + combo->Name() + ".Items", combo->Items());
}

void TASimpleLanguage::SaveListBox(const std::string& Section, TComponent* List)
{
    auto* list = static_cast<TListBox*>(List);
    SaveControl(Section, list);
    if (ini_)
        SaveItems(Section + "." + list->Name() + ".Items", list->Items());
}

void TASimpleLanguage::SaveListView(const std::string& Section, TComponent* View)
{
    auto* view = static_cast<TListView*>(View);
    SaveControl(Section, view);
    if (!ini_)
        return;
    const std::string section = Section + "." + view->Name() + ".Columns";
    ini_->EraseSection(section);
    for (int i = 0; i < view->Columns().Count(); ++i)
        ini_->WriteString(section, "Column" + std::to_string(i), view->Columns().Items(i)->Caption());
}

std::string FindLanguageName(const std::string& Id, bool Short)
{
    std::string result = Id;
    // The registry's language tags are looked up by the last four digits of the id: "00000409"
    // gives "0409".
    const std::string code = Id.size() > 4 ? Id.substr(Id.size() - 4) : Id;
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // The keyboard layout's text takes precedence. Otherwise the language tag's text after its
    // first ';' is used, and if neither exists the id itself is returned.
    if (registry.OpenKeyReadOnly(KeyboardLayoutsKey + Id)) {
        result = registry.ReadString("Layout Text");
    } else if (registry.OpenKeyReadOnly(LanguageTagsKey()) && registry.ValueExists(code)) {
        result = registry.ReadString(code);
        if (const size_t semicolon = result.find(';'); semicolon != std::string::npos)
            result = result.substr(semicolon + 1);
    }
    registry.CloseKey();
    if (!Short)
        return result;

    std::string letters;
    // The short form prefers the first two characters of the tag's text before its first ';'.
    if (registry.OpenKeyReadOnly(LanguageTagsKey()) && registry.ValueExists(code)) {
        const std::string text = registry.ReadString(code);
        letters = FirstCharacters(text.substr(0, text.find(';')), 2);
    }
    if (letters.empty()) {
        size_t count = 0;
        // Failing that, it takes the initials of the name's words up to a word starting with '(':
        // "Swiss German (x)" gives "SG".
        for (std::string rest = Trim(result); !rest.empty() && rest[0] != '(';) {
            const std::string initial = FirstCharacters(rest, 1);
            letters += initial;
            ++count;
            const size_t blank = rest.find(' ');
            rest = blank == std::string::npos ? "" : Trim(rest.substr(blank + 1));
        }
        // A single-word name such as "Dutch" gives no second initial, so its first two characters
        // are used instead: "DU".
        if (count < 2)
            letters = result;
    }
    return UpperCase(FirstCharacters(letters, 2));
}

std::string TASimpleLanguage::GetOSLanguage()
{
    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    // Returns empty when the key cannot be opened.
    if (!registry.OpenKeyReadOnly(std::string("\\") + InternationalPath))
        return "";
    return registry.ReadString("Locale");
}
