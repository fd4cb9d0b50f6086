// The language component: folder, language and its fallback, loading and saving the owner
// form, the hand-over between the primary component and the other forms, parameters and the
// registry. Edit mode is in AlanguageEdit.cpp, the walks over the form's components in
// AlanguageTranslation.cpp.

#include "xmllang/Alanguage.h"

#include "components/Asimplelanguage.h"
#include "os/LanguageNames.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "xmllang/AlanguageParameters.h"
#include "xmllang/AlanguageProfile.h"
#include "xmllang/BinaryProfile.h"

namespace {

// Names compare exactly, as file names do.
bool HasProfile(const TStrings& Profiles, const std::string& Language)
{
    // An empty list finds nothing, so at run time SetLanguage then falls back to DefaultLanguage.
    for (int i = 0; i < Profiles.Count(); ++i)
        if (Profiles.Strings(i) == Language)
            return true;
    return false;
}

// Every other open form, by name as the screen lists them.
template <class Act>
void ForOtherForms(const TCustomForm* Own, Act&& Action)
{
    // Forms are told apart by name: another form named like Own is skipped too, and with no Own
    // every unnamed form is.
    const std::string own = Own ? Own->Name() : "";
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i)->Name() != own)
            Action(Screen->Forms(i));
}

} // namespace

TALanguage::TALanguage(TComponent* Owner) : TComponent(Owner), parser_(new TAXmlParser(this))
{
    parser_->OnProgress = [this](TObject* Sender, int Index) { OnXmlProgress(Sender, Index); };
}

TALanguage::~TALanguage()
{
    // The hook goes with the component; the handler it replaced comes back.
    editMode_ = false;
    // With edit mode cleared, EnableHook removes the hook whatever Primary is; a copy kept in
    // another handler's chain then passes everything on.
    EnableHook();
}

void TALanguage::Loaded()
{
    // Set first: SetLanguage takes the primary component's settings only while this is false, that
    // is while the form is being made.
    isLoaded_ = true;
    // Primary is streamed by now; EnableHook checks its token, so a hook is never installed twice.
    EnableHook();
}

// The form this component is on, also when a component of the form owns it.
TCustomForm* TALanguage::OwnerForm() const
{
    for (TComponent* owner = Owner(); owner; owner = owner->Owner())
        if (auto* form = dynamic_cast<TCustomForm*>(owner))
            return form;
    return nullptr;
}

std::string TALanguage::ProfileFile(const std::string& LanguageName) const
{
    return ProfileFileName(profilePath_, localePath_, LanguageName);
}

void TALanguage::SetProfilePath(const std::string& Value)
{
    // Stripped before comparing, so a path with a final separator counts as unchanged; an empty
    // path is ignored and cannot clear the folder.
    const std::string path = WithoutTrailingSeparators(Value);
    if (path.empty() || path == profilePath_)
        return;
    profilePath_ = path;
    LoadProfiles();
    Reload();
}

void TALanguage::SetLocalePath(const std::string& Value)
{
    if (Value == localePath_)
        return;
    localePath_ = Value;
    LoadProfiles();
    Reload();
}

void TALanguage::SetLanguage(const std::string& Value)
{
    // Take mode: a component that is not primary copies, while being made, the settings of a
    // language component on another form.
    if (!Primary && !isLoaded_) {
        // A component whose form is still being made takes the primary component's settings.
        ForOtherForms(OwnerForm(), [this](TCustomForm* Form) { UpdateFormLanguage(Form, true); });
        // A copied language wins and Value is ignored; Value counts only when nothing was copied.
        if (!language_.empty()) {
            Reload();
            if (OnLanguageChanged)
                OnLanguageChanged(this);
            return;
        }
    }
    // An empty Value never clears the language; the same one is not reloaded.
    if (Value == language_ || Value.empty())
        return;
    std::string language = Value;
    if (!Designing()) {
        LoadProfiles();
        // For example, with profiles en and fr and DefaultLanguage en, asking for de gives en;
        // with DefaultLanguage empty or current, nothing changes and no event fires.
        if (!HasProfile(profiles_, Value))
            language.clear();
    }
    if (language.empty())
        language = DefaultLanguage;
    if (language.empty() || language == language_)
        return;
    language_ = language;
    Reload();
    if (OnLanguageChanged)
        OnLanguageChanged(this);
}

// primaryAlive_ watches the primary's alive_, which goes with that component, so a dangling
// pointer is never returned.
TALanguage* TALanguage::PrimaryLanguage() const { return primaryAlive_.expired() ? nullptr : primaryLanguage_; }

void TALanguage::SetPrimaryLanguage(TALanguage* Value)
{
    primaryLanguage_ = Value;
    primaryAlive_ = Value ? Value->alive_ : std::weak_ptr<char>();
    if (Value)
        TakeSettings(*Value);
}

void TALanguage::TakeSettings(const TALanguage& Source)
{
    // Assigned directly, not through the setters: nothing is listed, loaded or announced, and
    // Profiles is not copied.
    localePath_ = Source.localePath_;
    profilePath_ = Source.profilePath_;
    language_ = Source.language_;
    AppName = Source.AppName;
    XmlMode = Source.XmlMode;
    parameters_.Assign(Source.parameters_);
}

void TALanguage::SetEditMode(bool Value)
{
    if (Value == editMode_)
        return;
    editMode_ = Value;
    EnableHook();
}

void TALanguage::LoadProfiles()
{
    profiles_.Clear();
    for (const std::string& name : ListProfiles(profilePath_, localePath_))
        profiles_.Add(name);
}

void TALanguage::Reload() { Load(!Designing()); }

void TALanguage::Load(bool Apply)
{
    // Cleared before any check, so the parameters are empty too when nothing is set or the
    // designer says No.
    parameters_.Clear();
    if (language_.empty() || profilePath_.empty())
        return;
    // Only an explicit Load(true) asks at design time; Reload passes false there.
    if (Designing() && Apply &&
        MessageBox(nullptr, "Reloading the language profile will overwrite all properties. Continue ?",
                   "Load Profile ?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    TCustomForm* form = OwnerForm();
    const std::string file = ProfileFile(language_);
    // A damaged binary profile gives what could be read of it.
    std::string readError;
    if (!file.empty() && IsXmlProfile(file)) {
        TALanguage* primary = PrimaryLanguage();
        // Another primary applies its own parsed tree to this form; this component's parameters
        // stay empty and its translation events do not fire.
        if (primary && primary != this) {
            if (form)
                primary->LoadXmlControls(form);
        } else {
            if (BeforeTranslation)
                BeforeTranslation(this);
            // Parameters are read even without Apply; controls change only on a successful read
            // with Apply and a form.
            if (ReadXmlProfile(*parser_, file, parameters_) && Apply && form)
                LoadXmlControls(form);
            if (AfterTranslation)
                AfterTranslation(this);
        }
    } else if (TABinaryProfile profile; !file.empty() && ReadBinaryProfile(file, profile, readError)) {
        if (BeforeTranslation)
            BeforeTranslation(this);
        if (!profile.Parameters.empty())
            parameters_.SetText(profile.Parameters);
        // Without a matching record, or without Apply or a form, the form keeps its texts while
        // the parameters still come from the profile and both events fire.
        const TALanguageRecord* record = Apply && form ? FindProfileRecord(profile, AppName, form->Name()) : nullptr;
        if (record) {
            form->SetCaption(record->RecordCaption);
            form->SetHint(record->RecordHint);
            FormData = record->Data;
            LoadControls(form);
        }
        if (AfterTranslation)
            AfterTranslation(this);
    }
    // Also with Apply false or a failed read: the other forms' language components get this
    // component's settings and may load.
    if (Primary && !Designing())
        ForOtherForms(form, [this](TCustomForm* Other) { UpdateFormLanguage(Other, false); });
}

bool TALanguage::Save()
{
    TCustomForm* form = OwnerForm();
    const std::string file = ProfileFile(language_);
    if (!form || file.empty())
        return false;
    const TAFormTexts head{form->Name(), form->ClassName(), form->Caption(), form->Hint()};
    if (XmlMode)
        return WriteXmlProfile(*parser_, file, language_, parameters_, AppName, head,
                               [&](TAXmlNodeList& FormNodes) { SaveXmlControls(FormNodes, form); });
    // SaveControls appends, so the last applied record's text is cleared or it would be written
    // again.
    FormData.clear();
    SaveControls(form);
    return WriteBinaryProfile(file, language_, parameters_, AppName, head, FormData);
}

void TALanguage::UpdateFormLanguage(TComponent* Component, bool Take)
{
    // An unnamed component is skipped with everything it owns, as the recursion below is not
    // reached for it.
    for (int i = 0; i < Component->ComponentCount(); ++i) {
        TComponent* component = Component->Components(i);
        if (component->Name().empty())
            continue;
        auto* other = dynamic_cast<TALanguage*>(component);
        // The return ends only this level of the walk: the caller's loop and the remaining forms
        // go on, so a later match copies over this one.
        if (other && other != this && Take && (!PrimaryLanguage() || other == PrimaryLanguage())) {
            TakeSettings(*other);
            return;
        }
        if (other && other != this && !Take) {
            // The application and the kind go first, so that the loads the other settings
            // cause find this application's texts.
            other->AppName = AppName;
            other->XmlMode = XmlMode;
            other->SetLocalePath(localePath_);
            other->SetProfilePath(profilePath_);
            other->SetLanguage(language_);
            // Last, because each load the setters above cause clears the other's parameters.
            other->parameters_.Assign(parameters_);
        }
        UpdateFormLanguage(component, Take);
    }
}

std::string TALanguage::GetParameterValue(const std::string& Name) const
{
    // Reads the parameters of the last Load, which that Load cleared first.
    return ::GetParameterValue(parameters_, Name);
}

std::string TALanguage::GetParameterList(const std::string& Name, const std::string& Separator) const
{
    return ::GetParameterList(parameters_, Name, Separator);
}

std::string TALanguage::FormatAddress(const std::string& Company, const std::string& Name, const std::string& Street,
                                      const std::string& Zip, const std::string& City, const std::string& Country,
                                      const std::string& State) const
{
    return ::FormatAddress(parameters_, {Company, Name, Street, Zip, City, Country, State});
}

std::string TALanguage::GetOSLanguage()
{
    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    // The Locale value is returned as read; SetLanguage at run time accepts it only when a profile
    // has that name.
    if (registry.OpenKeyReadOnly(std::string("\\") + InternationalPath) && registry.ValueExists("Locale"))
        return registry.ReadString("Locale");
    return DefaultLanguage;
}

bool TALanguage::LoadFromRegistry(const std::string& Key, HKEY Root)
{
    TRegistry registry;
    registry.SetRootKey(Root);
    // Key and root are remembered only on success, for SaveToRegistry.
    if (registry.OpenKeyReadOnly(Key) && registry.ValueExists("Language")) {
        SetLanguage(registry.ReadString("Language"));
        regKey_ = Key;
        regRoot_ = Root;
        return true;
    }
    SetLanguage(GetOSLanguage());
    return false;
}

void TALanguage::SaveToRegistry(const std::string& Key)
{
    // The root is regRoot_, the current user until a LoadFromRegistry succeeded, even for a given
    // Key.
    const std::string key = Key.empty() ? regKey_ : Key;
    if (key.empty())
        return;
    TRegistry registry;
    registry.SetRootKey(regRoot_);
    if (registry.OpenKey(key, true))
        registry.WriteString("Language", language_);
}

std::string TALanguage::FindLanguageName(const std::string& Id, bool Short) { return ::FindLanguageName(Id, Short); }

void TALanguage::OnXmlProgress(TObject*, int Index)
{
    if (OnProgress)
        OnProgress(this, Index);
}

bool TALanguage::ConvertToXml(const std::string& LanguageName) const
{
    const std::string file = ProfileFile(LanguageName);
    // An empty file name gives false without trying a conversion.
    return !file.empty() && ::ConvertFileToXml(file);
}

bool TALanguage::ConvertToBinary(const std::string& LanguageName) const
{
    const std::string file = ProfileFile(LanguageName);
    return !file.empty() && ::ConvertFileToBinary(file);
}

bool TALanguage::ConvertFileToXml(const std::string& FileName) { return ::ConvertFileToXml(FileName); }

bool TALanguage::ConvertFileToBinary(const std::string& FileName) { return ::ConvertFileToBinary(FileName); }
