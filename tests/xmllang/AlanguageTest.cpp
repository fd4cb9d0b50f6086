// The language component: its folder, language and fallback, the hand-over between the
// primary component and the other forms, parameters and the registry.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DemoForm.h"
#include "LanguageTestSupport.h"
#include "os/Registry.h"
#include "support/TestEnvironment.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/StdCtrls.h"
#include "xmllang/Alanguage.h"

namespace {

// Counts what a component's events report.
struct TEventCounts {
    int Before = 0;
    int After = 0;
    int Changed = 0;
    // Each handler replaces whatever the component had and captures this, so the counts object
    // must outlive every translation the component runs in the test.
    explicit TEventCounts(TALanguage* Language)
    {
        Language->BeforeTranslation = [this](TObject*) { ++Before; };
        Language->AfterTranslation = [this](TObject*) { ++After; };
        Language->OnLanguageChanged = [this](TObject*) { ++Changed; };
    }
};

// Each test builds its profiles through SaveProfile first and only then makes the forms under
// test, so a component always finds finished files.
class LanguageComponent : public LanguageTest {
protected:
    // A profile of Language whose form FormName has Caption on its label, and the parameter
    // Greeting=Caption.
    void SaveProfile(const std::string& Language, const std::string& FormName, const std::string& Caption, bool Xml)
    {
        // The form exists only to write the file: once the label caption and the Greeting
        // parameter are set, Save writes the profile and the form is deleted. A failing
        // ASSERT_TRUE returns from this helper only, so the calling test goes on.
        auto* form = NewForm<TDemoForm>(App.get(), FormName);
        Use(form->Language1, Language, Xml);
        form->Label1->SetCaption(Caption);
        TStringList parameters;
        parameters.Add("Greeting=" + Caption);
        form->Language1->SetParameters(parameters);
        ASSERT_TRUE(form->Language1->Save());
        delete form;
    }
};

TEST_F(LanguageComponent, ProfilesAndTheFallbackToTheDefaultLanguage)
{
    for (const char* name : {"English", "German"})
        SaveProfile(name, "DemoForm", name, false);
    // Neither file may show up in Profiles: the text file does not have the profile form, and
    // German.lng lies beside the locale folder rather than in it.
    WriteFile(Folder() + "/Language/readme.txt", "not a profile");
    WriteFile(Folder() + "/German.lng", "outside the folder");
    auto* form = NewForm<TDemoForm>(App.get());
    TALanguage* language = form->Language1;
    language->AppName = "Demo";
    language->DefaultLanguage = "English";
    // The trailing separators are dropped, so ProfilePath equals Folder() exactly.
    language->SetProfilePath(Folder() + "//");
    EXPECT_EQ(language->ProfilePath(), Folder());
    language->SetLocalePath("Language");
    // Only the two saved profiles are listed, each followed by a CRLF.
    EXPECT_EQ(language->Profiles().Text(), "English\r\nGerman\r\n");

    // Made only after the profiles are listed, so the first step's change is the first
    // OnLanguageChanged counted.
    const TEventCounts events(language);
    const struct {
        const char* value;
        const char* language; // after setting it
        int changes;          // OnLanguageChanged so far
    } steps[] = {
        {"German", "German", 1},
        {"German", "German", 1}, // the current one: nothing
        {"", "German", 1},
        {"French", "English", 2},         // no profile: the default
        {"german", "English", 2},         // names compare exactly; the default is current
        {"../German", "English", 2},      // never a path
        {"Language/../German", "English", 2},
    };
    // The steps run in order and each one starts from the state the previous one left. "French"
    // falls back to English and fires the second change. After that, "german" and both path forms
    // also land on the default, which is already current, so the count stays at 2. In every step
    // the label shows the language reached, because each profile was saved with its own name as
    // the caption.
    for (const auto& s : steps) {
        language->SetLanguage(s.value);
        EXPECT_EQ(language->Language(), s.language) << s.value;
        EXPECT_EQ(events.Changed, s.changes) << s.value;
        EXPECT_EQ(form->Label1->Caption(), s.language) << s.value;
    }
    // Parameter names match without regard to case, and the value is the English profile's because
    // English is current.
    EXPECT_EQ(language->GetParameterValue("GREETING"), "English");
    // With no default, an unknown name leaves the component on its current language instead of
    // falling back.
    language->DefaultLanguage.clear();
    language->SetLanguage("French");
    EXPECT_EQ(language->Language(), "English") << "without a default the language stays";
}

TEST_F(LanguageComponent, ThePrimarysLanguageReachesEveryOpenFormOnce)
{
    // The profiles are rewritten for each mode, so the XML pass never reads the binary pass's
    // files.
    for (const bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML" : "binary");
        for (const char* language : {"English", "German"})
            for (const char* form : {"MainForm", "SecondForm", "ThirdForm", "FourthForm"})
                SaveProfile(language, form, std::string(language) + " " + form, xml);
        auto* main = NewForm<TDemoForm>(App.get(), "MainForm");
        main->Language1->Primary = true;
        Use(main->Language1, "English", xml);

        struct Other {
            const char* what;
            TDemoForm* form;
            TALanguage* language;
            // Zero for the fourth component, which is already on German, so the switch must not
            // reload it or fire its events.
            int loads; // of the switch to German
        };
        std::vector<Other> others;
        auto* second = NewForm<TDemoForm>(App.get(), "SecondForm");
        others.push_back({"a component that knows nothing yet", second, second->Language1, 1});
        auto* third = NewForm<TDemoForm>(App.get(), "ThirdForm");
        // The form's own component is removed, so the nested one below a panel is the only one the
        // primary can reach on this form.
        delete third->Language1;
        auto* holder = new TPanel(third);
        holder->SetName("Holder");
        auto* nested = new TALanguage(holder);
        nested->SetName("Nested");
        // Called by hand because a component made with new does not get Loaded on its own.
        nested->Loaded(); // as the form's making would
        others.push_back({"one owned by a panel, of another name, without an application", third, nested, 1});
        auto* fourth = NewForm<TDemoForm>(App.get(), "FourthForm");
        Use(fourth->Language1, "German", xml);
        others.push_back({"one on that language already", fourth, fourth->Language1, 0});
        std::vector<std::unique_ptr<TEventCounts>> events;
        for (const Other& other : others)
            events.push_back(std::make_unique<TEventCounts>(other.language));

        // Switching only the primary must carry German to every other open form's component.
        main->Language1->SetLanguage("German");
        EXPECT_EQ(main->Label1->Caption(), "German MainForm");
        for (size_t i = 0; i < others.size(); ++i) {
            const Other& other = others[i];
            EXPECT_EQ(other.form->Label1->Caption(), "German " + other.form->Name()) << other.what;
            EXPECT_EQ(events[i]->Before, other.loads) << other.what;
            EXPECT_EQ(events[i]->After, other.loads) << other.what;
            EXPECT_EQ(events[i]->Changed, other.loads) << other.what;
            EXPECT_EQ(other.language->Language(), "German") << other.what;
            // AppName and XmlMode come over from the primary along with the language.
            EXPECT_EQ(other.language->AppName, "Demo") << other.what;
            EXPECT_EQ(other.language->XmlMode, xml) << other.what;
            // The same value is expected on every form: the last SaveProfile call, German with
            // FourthForm, wrote this parameter into the German profile, so parameters belong to
            // the profile, not the form.
            EXPECT_EQ(other.language->GetParameterValue("Greeting"), "German FourthForm") << other.what; // the profile's
        }
        for (const Other& other : others)
            delete other.form;
        delete main;
    }
}

// A form made without AfterConstruction: its component's Loaded has not come yet.
class TUnloadedForm : public TForm {
public:
    // The component is made in the constructor without any later Loaded call, which is the state
    // the next tests need.
    explicit TUnloadedForm(TComponent* Owner) : TForm(Owner)
    {
        SetName("UnloadedForm");
        Language = new TALanguage(this);
        Language->SetName("Language1");
    }
    TALanguage* Language;
};

TEST_F(LanguageComponent, AComponentStillBeingMadeTakesThePrimarysSettings)
{
    for (const char* name : {"English", "German"})
        SaveProfile(name, "UnloadedForm", name, false);
    // Form A: a panel that owns a language component, then one of its own; form B: one.
    auto* a = NewForm<TForm>(App.get());
    a->SetName("FormA");
    auto* panel = new TPanel(a);
    panel->SetName("Panel");
    auto* inner = new TALanguage(panel);
    inner->SetName("Inner");
    Use(inner, "English", false);
    inner->AppName = "Inner";
    auto* own = new TALanguage(a);
    own->SetName("Own");
    Use(own, "English", false);
    auto* b = NewForm<TDemoForm>(App.get(), "FormB");
    Use(b->Language1, "German", false);
    b->Language1->AppName = "Other";

    const struct {
        const char* what;
        TALanguage* primary;
        const char* appName; // taken
        const char* language;
    } cases[] = {
        {"without a primary the last one found wins", nullptr, "Other", "German"},
        {"with one, only it gives, wherever it is", inner, "Inner", "English"},
    };
    // A fresh unloaded form is made for each case. SetLanguage on it takes the language, AppName,
    // ProfilePath and LocalePath from another component rather than using "anything". Without a
    // primary, form B's component, found last, supplies them. With inner set as the primary, it is
    // the only source, even though a panel owns it.
    for (const auto& c : cases) {
        auto* form = new TUnloadedForm(App.get());
        if (c.primary)
            form->Language->SetPrimaryLanguage(c.primary);
        form->Language->SetLanguage("anything");
        EXPECT_EQ(form->Language->AppName, c.appName) << c.what;
        EXPECT_EQ(form->Language->Language(), c.language) << c.what;
        EXPECT_EQ(form->Language->ProfilePath(), Folder()) << c.what;
        EXPECT_EQ(form->Language->LocalePath(), "Language") << c.what;
        delete form;
    }
    // The language taken is loaded at once.
    b->Language1->AppName = "Demo";
    auto* form = new TUnloadedForm(App.get());
    const TEventCounts events(form->Language);
    form->Language->SetLanguage("anything");
    // The form's caption comes from the German profile saved for "UnloadedForm".
    EXPECT_EQ(form->Caption(), "Language demo");
    EXPECT_EQ(events.Changed, 1);
    EXPECT_EQ(events.After, 1);
    EXPECT_EQ(form->Language->GetParameterValue("Greeting"), "German");
    delete form;
    delete b;
    delete a;
}

TEST_F(LanguageComponent, ALanguageFromAnotherComponentIsNoPath)
{
    // A designer may set any language; components that copy it still only use plain names.
    SaveProfile("German", "UnloadedForm", "German", false);
    // A real German.lng one level above the locale folder would be found if "../German" were used
    // as a path; the check at the end shows it is never read or overwritten.
    std::filesystem::copy_file(Profile("German"), Folder() + "/German.lng");
    auto* designed = NewForm<TDemoForm>(App.get(), "Designed");
    Use(designed->Language1, "English", false);
    designed->Language1->SetDesigning(true);
    // Only at design time is a path-like name accepted, as the ASSERT confirms.
    designed->Language1->SetLanguage("../German");
    ASSERT_EQ(designed->Language1->Language(), "../German");

    // Without a primary, this component takes its settings from designed, the last one found.
    auto* taking = new TUnloadedForm(App.get());
    const TEventCounts taken(taking->Language);
    taking->Language->SetLanguage("x");
    auto* copying = NewForm<TUnloadedForm>(App.get());
    const TEventCounts copied(copying->Language);
    copying->Language->SetPrimaryLanguage(designed->Language1);
    copying->Language->Reload();
    // Both components show the copied name but read nothing from it. Their Save fails, and
    // AfterTranslation never fires.
    for (TALanguage* language : {taking->Language, copying->Language}) {
        EXPECT_EQ(language->Language(), "../German");
        EXPECT_EQ(language->Parameters().Count(), 0) << "nothing read";
        EXPECT_FALSE(language->Save());
    }
    EXPECT_EQ(taken.After + copied.After, 0);
    EXPECT_EQ(ReadFile(Folder() + "/German.lng"), ReadFile(Profile("German")));
    delete copying;
    delete taking;
    delete designed;
}

TEST_F(LanguageComponent, ClosingThePrimarysFormLeavesTheOthersWorking)
{
    SaveProfile("English", "MainForm", "main", true);
    SaveProfile("English", "SecondForm", "second", true);
    auto* main = NewForm<TDemoForm>(App.get(), "MainForm");
    main->Language1->Primary = true;
    // Edit mode on the primary is set before Use, like the other settings, so that the second form
    // can later reload through the primary's tree.
    main->Language1->SetEditMode(true);
    Use(main->Language1, "English", true);
    auto* second = NewForm<TDemoForm>(App.get(), "SecondForm");
    second->Language1->SetPrimaryLanguage(main->Language1);
    // The caption is changed by hand so that the Reload below must restore it from a profile.
    second->Label1->SetCaption("changed");
    second->Language1->Reload(); // through the primary's tree
    EXPECT_EQ(second->Label1->Caption(), "second");

    main->Close();
    delete main;
    // Deleting the primary clears the second component's pointer to it, so the following Reload
    // reads its own XML profile.
    EXPECT_EQ(second->Language1->PrimaryLanguage(), nullptr);
    second->Label1->SetCaption("changed");
    const TEventCounts events(second->Language1);
    second->Language1->Reload(); // its own profile now
    EXPECT_EQ(second->Label1->Caption(), "second");
    EXPECT_EQ(events.After, 1);
    delete second;
}

TEST_F(LanguageComponent, TheLanguageInTheRegistry)
{
    for (const char* name : {"English", "German"})
        SaveProfile(name, "DemoForm", name, false);
    const std::string key = "Software\\Tikkora\\LanguageDemo";
    // Reports "(none)" when the key cannot be opened or has no Language value, which keeps an
    // absent value apart from any stored name.
    const auto storedLanguage = [&](const std::string& Key) {
        TRegistry registry;
        return registry.OpenKeyReadOnly(Key) && registry.ValueExists("Language") ? registry.ReadString("Language")
                                                                                  : std::string("(none)");
    };
    auto* form = NewForm<TDemoForm>(App.get());
    TALanguage* language = form->Language1;
    Use(language, "English", false);

    // With an empty argument and no key read yet, nothing is written, as the check under the
    // registry root shows.
    language->SaveToRegistry(""); // no key yet: nothing anywhere
    EXPECT_EQ(storedLanguage("\\"), "(none)");
    // Nothing is stored under the key, so the call falls back to the user's locale, which has no
    // profile. It returns false, keeps English and leaves RegKey empty.
    EXPECT_FALSE(language->LoadFromRegistry(key, HKEY_CURRENT_USER)); // the user's locale: no profile
    EXPECT_EQ(language->Language(), "English");
    EXPECT_EQ(language->RegKey(), "");

    language->SetLanguage("German");
    language->SaveToRegistry(key);
    EXPECT_EQ(storedLanguage("\\" + key), "German");
    language->SetLanguage("English");
    // Returns true once a stored name exists; the German profile is applied, and the key read is
    // kept in RegKey.
    EXPECT_TRUE(language->LoadFromRegistry(key, HKEY_CURRENT_USER));
    EXPECT_EQ(language->Language(), "German");
    EXPECT_EQ(form->Label1->Caption(), "German");
    EXPECT_EQ(language->RegKey(), key);
    language->SetLanguage("English");
    // An empty key now means RegKey, so English overwrites the German stored before.
    language->SaveToRegistry(""); // the key it read from
    EXPECT_EQ(storedLanguage("\\" + key), "English");

    // A stored name that is no profile (or a path) gives the default.
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\" + key, true));
    // A path is written straight into the registry, bypassing SaveToRegistry.
    registry.WriteString("Language", "../German");
    language->SetLanguage("German");
    // Still returns true because a value was read, but the path is refused and the default,
    // English, becomes current.
    EXPECT_TRUE(language->LoadFromRegistry(key, HKEY_CURRENT_USER));
    EXPECT_EQ(language->Language(), "English");
    delete form;
}

TEST_F(LanguageComponent, AtDesignTimeReloadingAsksFirst)
{
    SaveProfile("English", "DemoForm", "from the profile", false);
    auto* form = NewForm<TDemoForm>(App.get());
    Use(form->Language1, "English", false);
    form->Language1->SetDesigning(true);
    // The queued answer is the one the message box gives during the next Load(true). With IDNO the
    // designed caption stays, and with IDYES the profile overwrites it.
    for (const int answer : {IDNO, IDYES}) {
        form->Label1->SetCaption("designed");
        SetNextMessageBoxAnswer(answer);
        form->Language1->Load(true);
        EXPECT_EQ(form->Label1->Caption(), answer == IDYES ? "from the profile" : "designed");
    }
    form->Label1->SetCaption("designed");
    // At design time Reload leaves the controls alone and shows no message box, yet the profile's
    // parameters are read again.
    form->Language1->Reload(); // at design time: the parameters only, without asking
    EXPECT_EQ(form->Label1->Caption(), "designed");
    EXPECT_EQ(form->Language1->GetParameterValue("Greeting"), "from the profile");
    delete form;
}

} // namespace
