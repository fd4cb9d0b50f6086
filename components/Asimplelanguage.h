#pragma once
// Form translation from language files. A language file is an INI file: section [Form] holds
// "Caption" and, per component C, "C" (its text or caption) and "C.Hint";
// [Form.C.Strings] the lines of string table C, [Form.C.Items] the items of combo or list box
// C, [Form.C.Columns] the column titles of list view C. Components owned by a component D
// (not by the form) are in [Form.D], [Form.D.C.Strings], and so on down the ownership.
//
// Files are read as UTF-8, where a byte that is no part of UTF-8 is read as Windows-1252 (files
// of older versions, a stray byte in a UTF-8 file); Save writes UTF-8. Edits that mask their input (passwords) are neither written
// nor filled.
//
// The Primary instance (on a program's main form) hands each file it loads to the
// TASimpleLanguage of every other form. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "rtl/Component.h"

class TControl;
class TIniFile;
class TMenuItem;

// A language id from the settings as it may go into a language file's name: the id when it
// is 8 hexadecimal digits, else "00000409" (English), so that no stored value can name
// another path.
std::string CheckedLanguageId(const std::string& Id);

// The kinds of components a language file has texts for, tested in this order: combo box, list
// box, list view, message table, any other control, menu item; the rest takes no part.
enum TControlKind { ckNone = 0, ckControl = 1, ckStringTable = 2, ckMenuItem = 3, ckComboBox = 4, ckListBox = 5,
                    ckListView = 6 };
TControlKind ControlKind(TComponent* Component);

// The name of a language id (8 hexadecimal digits) from the registry's keyboard layouts or
// language tags; with Short a two-letter upper-case code.
std::string FindLanguageName(const std::string& Id, bool Short);

class TASimpleLanguage : public TComponent {
public:
    explicit TASimpleLanguage(TComponent* Owner);
    ~TASimpleLanguage() override;

    bool Primary = false;
    const std::string& FileName() const { return fileName_; }
    // A name that is empty or equal to the stored one changes nothing; another is stored,
    // loaded, and reported by OnLanguageChanged.
    void SetFileName(const std::string& Value);

    TNotifyEvent BeforeTranslation;
    TNotifyEvent AfterTranslation;
    TNotifyEvent OnLanguageChanged;

    // Loads the stored file again, without OnLanguageChanged.
    void Reload() { Load(); }
    // Applies the file to the owner form; a missing file changes nothing.
    void Load();
    // Writes the owner form's texts into the file.
    void Save();
    std::string FindLanguageName(const std::string& Id, bool Short) { return ::FindLanguageName(Id, Short); }
    // The user's locale id (8 hexadecimal digits), empty when unknown.
    std::string GetOSLanguage();

protected:
    void LoadControls(const std::string& Section, TComponent* Owner);
    void LoadControl(const std::string& Section, TControl* Control);
    void LoadStringTable(const std::string& Section, TComponent* Table);
    void LoadMenuItem(const std::string& Section, TMenuItem* Item);
    void LoadComboBox(const std::string& Section, TComponent* Combo);
    void LoadListBox(const std::string& Section, TComponent* List);
    void LoadListView(const std::string& Section, TComponent* View);
    void SaveControls(const std::string& Section, TComponent* Owner);
    void SaveControl(const std::string& Section, TControl* Control);
    void SaveStringTable(const std::string& Section, TComponent* Table);
    void SaveMenuItem(const std::string& Section, TMenuItem* Item);
    void SaveComboBox(const std::string& Section, TComponent* Combo);
    void SaveListBox(const std::string& Section, TComponent* List);
    void SaveListView(const std::string& Section, TComponent* View);
    TControlKind GetControlType(TComponent* Component) { return ControlKind(Component); }
    void UpdateFormLanguage(TComponent* Component);

private:
    void WalkControls(const std::string& Section, TComponent* Owner, bool Saving);
    void LoadComponent(const std::string& Section, TComponent* Component);
    void SaveComponent(const std::string& Section, TComponent* Component);
    // Reads of the open file, in UTF-8 whatever the file's encoding.
    std::string Read(const std::string& Section, const std::string& Key) const;
    std::vector<std::string> Keys(const std::string& Section) const;
    // The items of a string list from [Section]: false when the section has no key.
    bool LoadItems(const std::string& Section, class TStrings& Items);
    void SaveItems(const std::string& Section, const class TStrings& Items);
    std::string FormName() const;

    std::string fileName_;
    std::unique_ptr<TIniFile> ini_; // only during Load and Save
};
