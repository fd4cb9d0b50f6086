#pragma once
// The language component: put on each form that is translated from language profiles (XML or
// binary, see AlanguageProfile.h). It lists the profiles of its folder, applies the profile of
// its language to its owner form, keeps the profile's named parameters, stores the language
// in the registry and writes its form into the profile on request.
//
// One component per program is Primary: a change of its language (or folder) reaches the
// components of every other open form, and with EditMode it lets the user pick any control
// with Shift+Ctrl and a click and edit its caption and hint (TALanguageForm).
//
// A language only ever names a profile as a plain file name in the profile folder, wherever
// it came from (the program, the registry or another component). The primary component a
// component copies from, and the edit-mode hook, end with their component. Main thread only.

#include <memory>
#include <string>

#include "os/Registry.h"
#include "rtl/Component.h"
#include "rtl/StringList.h"
#include "components/Asimplelanguage.h"
#include "xmllang/Axmlparser.h"

class TAStringTable;
class TComboBox;
class TControl;
class TCustomForm;
class TListBox;
class TListView;
class TMenuItem;
class TWinControl;
struct TMsg;
struct TPoint;

class TALanguage : public TComponent {
public:
    explicit TALanguage(TComponent* Owner);
    ~TALanguage() override;

    // Marks the form as made and installs the edit-mode hook when asked for.
    void Loaded() override;

    bool Primary = false;
    bool EditMode() const { return editMode_; }
    void SetEditMode(bool Value);
    // Save writes XML, else binary.
    bool XmlMode = false;
    // The folder of the profile folders; kept without trailing separators. A change (to a
    // path that is not empty) lists the profiles again and reloads.
    const std::string& ProfilePath() const { return profilePath_; }
    void SetProfilePath(const std::string& Value);
    // The folder below ProfilePath that holds the ".lng" files; a change lists and reloads.
    const std::string& LocalePath() const { return localePath_; }
    void SetLocalePath(const std::string& Value);
    // Taken when a language asked for has no profile.
    std::string DefaultLanguage;
    // The current language: the base name of its profile. Setting another one at run time
    // takes it when it has a profile, else DefaultLanguage; then it loads and fires
    // OnLanguageChanged.
    const std::string& Language() const { return language_; }
    void SetLanguage(const std::string& Value);
    // Selects the application in a profile.
    std::string AppName;
    // The primary component this one takes its settings from (copied when set); null once
    // that component is gone.
    TALanguage* PrimaryLanguage() const;
    void SetPrimaryLanguage(TALanguage* Value);
    // The languages that have a profile in the folder.
    const TStringList& Profiles() const { return profiles_; }
    void SetProfiles(const TStrings& Value) { profiles_.Assign(Value); }
    // The current profile's parameters, lines name=value.
    const TStringList& Parameters() const { return parameters_; }
    void SetParameters(const TStrings& Value) { parameters_.Assign(Value); }

    // Around the applying of a profile to the owner form.
    TNotifyEvent BeforeTranslation;
    TNotifyEvent AfterTranslation;
    TNotifyEvent OnLanguageChanged;
    // The XML parser's progress, with this component as Sender.
    TAXmlProgressEvent OnProgress;

    // The form data text (binary profiles) of the form being applied or collected.
    std::string FormData;
    // The registry key and root of the last LoadFromRegistry that found a language.
    const std::string& RegKey() const { return regKey_; }
    HKEY RegRoot() const { return regRoot_; }
    // Shift and Ctrl are held in edit mode: the hand cursor shows and the next click edits.
    bool EditCursor() const { return editCursor_; }
    bool IsLoaded() const { return isLoaded_; }
    TAXmlParser& Parser() const { return *parser_; }

    // Fills Profiles from the folder.
    void LoadProfiles();
    // Load, applying unless at design time.
    void Reload();
    // Reads the parameters of the current profile and, when applying, applies it to the owner
    // form; a primary component then hands its settings to the other open forms. A missing or
    // unreadable profile changes no text and leaves the parameters empty.
    void Load(bool Apply);
    // Writes the owner form into the profile of Language (XML with XmlMode, else binary),
    // keeping the profile's other forms. False when nothing was written.
    bool Save();
    // For every TALanguage owned by Component (at every depth): give mode (Take false) hands
    // it this component's settings, each of which may make it load; take mode copies the
    // settings of this component's PrimaryLanguage (of any TALanguage without one) into this
    // component without loading.
    void UpdateFormLanguage(TComponent* Component, bool Take);

    std::string GetParameterValue(const std::string& Name) const;
    std::string GetParameterList(const std::string& Name, const std::string& Separator) const;
    std::string FormatAddress(const std::string& Company, const std::string& Name, const std::string& Street,
                              const std::string& Zip, const std::string& City, const std::string& Country,
                              const std::string& State) const;

    // The user's locale id from the registry, else DefaultLanguage.
    std::string GetOSLanguage();
    // Sets the language stored as "Language" under Key of Root and remembers both (true);
    // without one, sets the user's locale (false).
    bool LoadFromRegistry(const std::string& Key, HKEY Root);
    // Writes Language as "Language" under Key (RegKey when Key is empty) of RegRoot; without
    // a key, or when the key cannot be opened, nothing is written.
    void SaveToRegistry(const std::string& Key);
    // The name of a language id (see TASimpleLanguage).
    std::string FindLanguageName(const std::string& Id, bool Short);

    // Installs the edit-mode hook (EditMode on) or removes it (off); only a primary component
    // at run time hooks.
    void EnableHook();
    // The application's input in edit mode: Shift+Ctrl shows the hand cursor, the next left
    // click edits the control under it. What it leaves goes on to the handler it replaced.
    void OnWindowHook(TMsg& Msg, bool& Handled);
    // Opens the edit dialog for the control of the owner form under Point (on the screen),
    // Window being the windowed control clicked; the form itself when no control is there.
    void EditControl(TWinControl* Window, const TPoint& Point);
    void OnXmlProgress(TObject* Sender, int Index);

    // Convert the profile of a language (a plain name) or a profile file in place; false when
    // it cannot be read, is damaged or already has that kind.
    bool ConvertToXml(const std::string& LanguageName) const;
    bool ConvertToBinary(const std::string& LanguageName) const;
    static bool ConvertFileToXml(const std::string& FileName);
    static bool ConvertFileToBinary(const std::string& FileName);

    // The kind of a component (see TControlKind in Asimplelanguage.h).
    static TControlKind GetControlType(TComponent* Component) { return ControlKind(Component); }

    // Applies the form element of Form in Parser's tree (found by AppName and the form's
    // name) to Form and its components.
    void LoadXmlControls(TCustomForm* Form);
    // The first node of List named Element (without regard to case) whose name attribute
    // equals NameValue (without regard to case) when NameValue is not empty; else none.
    static TAXmlNode* GetXmlNode(const TAXmlNodeList& List, const std::string& Element, const std::string& NameValue);

protected:
    // Binary profiles: the owned components' entries appended to FormData, and applied from it.
    void SaveControls(TComponent* Component);
    void SaveControl(TControl* Control);
    void SaveStringTable(TAStringTable* Table);
    void SaveMenuItem(TMenuItem* Item);
    void SaveComboBox(TComboBox* Combo);
    void SaveListBox(TListBox* List);
    void SaveListView(TListView* View);
    void LoadControls(TComponent* Component);
    void LoadControl(TControl* Control);
    void LoadStringTable(TAStringTable* Table);
    void LoadMenuItem(TMenuItem* Item);
    void LoadComboBox(TComboBox* Combo);
    void LoadListBox(TListBox* List);
    void LoadListView(TListView* View);
    // XML profiles: control elements for the owned components added to List, and applied from
    // the "controls" element of List.
    void SaveXmlControls(TAXmlNodeList& List, TComponent* Component);
    void LoadXmlSubControls(const TAXmlNodeList& List, TComponent* Component);
    // SaveControls and LoadControls: each kind's save or load over the owned components.
    void WalkBinary(TComponent* Component, bool Saving);

private:
    class THook;
    TCustomForm* OwnerForm() const;
    std::string ProfileFile(const std::string& LanguageName) const;
    // A control's text as profiles and the edit dialog have it: none for a password edit,
    // whose text is neither written nor replaced.
    static std::string ControlText(const TControl* Control);
    static void SetControlText(TControl* Control, const std::string& Text);
    // Whether a walk over Component's owned components visits Component.
    bool Visited(const TComponent* Component) const;
    // Copies the settings of Source without loading.
    void TakeSettings(const TALanguage& Source);
    // Binary entries and applying of a control's text and hint.
    void SaveTexts(TControl* Control);
    void LoadTexts(TControl* Control);
    // Writes the control element of one component and those of its own components; false
    // when it wrote nothing.
    bool SaveXmlControl(TAXmlNodeList& Controls, TComponent* Component);
    void LoadXmlControl(const TAXmlNode& Element, TComponent* Component);
    void SetEditCursor(bool Value);
    // The control of Form under Point (on the screen) in Window, else Form.
    static TControl* ControlToEdit(TCustomForm* Form, TWinControl* Window, const TPoint& Point);

    std::shared_ptr<char> alive_ = std::make_shared<char>(); // watched by those that point here
    TAXmlParser* parser_;                                    // owned
    std::string profilePath_;
    std::string localePath_;
    std::string language_;
    std::string regKey_;
    HKEY regRoot_ = HKEY_CURRENT_USER;
    TALanguage* primaryLanguage_ = nullptr;
    std::weak_ptr<char> primaryAlive_;
    TStringList profiles_;
    TStringList parameters_;
    bool editMode_ = false;
    bool editCursor_ = false;
    bool isLoaded_ = false;
    std::shared_ptr<char> hookToken_; // while the hook is installed
};
