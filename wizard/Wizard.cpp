/*
 * Implements the setup wizard's form. The constructor wires every control's events to
 * EnableControls and the page handlers. FormCreate loads the settings, picks the language file and
 * fills the pages from the stored choices. FormActivate shows any load warning once and opens the
 * first page. Every change recomputes the controls' state from Choices through WizardControls, and
 * a forward step asks NextWizardPage where to go. A finishing step runs ApplySettings: each of its
 * system steps records a failure in failures_ instead of stopping the rest, and ShowFailures
 * reports them at the end. Uninstall uses the same failure list.
 */
#include "Wizard.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "Awizard.h"
#include "Hostlist.h"
#include "TimeDaemon.h"
#include "WizardMessages.h"
#include "WizardSettings.h"
#include "base/Paths.h"
#include "components/Asimplelanguage.h"
#include "components/Aservicehandler.h"
#include "components/Astringtable.h"
#include "components/Dialupprofiles.h"
#include "components/LanguageFiles.h"
#include "os/Systemd.h"
#include "os/WindowMessages.h"
#include "panel/HostListSorting.h"
#include "rtl/Strings.h"
#include "settings/PanelAutostart.h"
#include "settings/SettingsAccess.h"
#include "settings/Settings.h"
#include "ui/ComCtrls.h"
#include "ui/ListView.h"
#include "ui/Dialogs.h"
#include "ui/StdCtrls.h"

namespace {

// The panel's window class.
constexpr char PanelClass[] = "TTikkoraPanel";

// Blocks the calling thread for the given time; used as a fixed wait after a daemon or service has
// been stopped, installed or started.
void Pause(int Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds)); }

// The hourglass over the form while it lasts.
class THourGlass {
public:
    // Saves the cursor on construction and restores it in the destructor, so every return path of
    // ApplySettings and Uninstall gets the old cursor back, even on an exception.
    explicit THourGlass(TControl& Control) : control_(Control), old_(Control.Cursor())
    {
        control_.SetCursor(crHourGlass);
    }
    ~THourGlass() { control_.SetCursor(old_); }

private:
    TControl& control_;
    TCursor old_;
};

} // namespace

// Only the first 7 characters count, lower-cased, so "-INSTALL" and "-install" both set Install,
// and a shorter argument never matches. The flags are only ever ORed in, so a later argument never
// clears an earlier one, and both flags can be set together.
TWizardMode ReadWizardMode(const std::vector<std::string>& Arguments)
{
    TWizardMode mode;
    for (const std::string& argument : Arguments) {
        const std::string start = LowerCase(argument.substr(0, 7));
        mode.Install = mode.Install || start == "-instal";
        mode.Uninstall = mode.Uninstall || start == "-uninst";
    }
    return mode;
}

TWizardForm::TWizardForm(TComponent* Owner, std::vector<std::string> Arguments, std::string ProgramDir,
                         std::string DataFolder)
    : TForm(Owner), AppDir(std::move(ProgramDir)), DataDir(std::move(DataFolder)),
      Settings(std::make_unique<TATikkoraSettings>()), arguments_(std::move(Arguments))
{
    // The handlers below are attached to the page controls, so they are set only after MakePages.
    MakePages();
    // One handler serves buttons, combos, edits and page changes, so any edit recomputes which
    // controls are enabled.
    const auto changed = [this](TObject* Sender) { EnableControls(Sender); };
    for (TButtonControl* button : std::initializer_list<TButtonControl*>{
             LanBtn, DialupBtn, UnicastBtn, AnycastBtn, MulticastBtn, SelectHostBtn, EnterHostBtn, NoServerBtn,
             InstallServerBtn, SendMulticastBtn})
        button->OnClick = changed;
    ProfileCombo->OnChange = changed;
    ProtocolCombo->OnChange = changed;
    LoginEdit->OnChange = changed;
    PasswordEdit->OnChange = changed;
    HostNameEdit->OnChange = changed;
    Wizard->OnChange = changed;
    Wizard->OnNextPage = [this](TObject* Sender, int OldIndex, int& NewIndex) { WizardNextPage(Sender, OldIndex, NewIndex); };
    HostList->OnSelectItem = [this](TObject* Sender, TListItem*, bool) { EnableControls(Sender); };
    HostList->OnColumnClick = [this](TObject* Sender, TListColumn* Column) { HostListColumnClick(Sender, Column); };
    HostList->OnCompare = [this](TObject* Sender, TListItem* A, TListItem* B, int Data, int& Compare) {
        HostListCompare(Sender, A, B, Data, Compare);
    };
    HostList->OnCustomDrawItem = [this](TListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw) {
        HostListCustomDrawItem(Sender, Item, State, DefaultDraw);
    };
    HostList->OnDblClick = [this](TObject* Sender) { HostListDblClick(Sender); };
    NextBtn->OnClick = [this](TObject*) { Wizard->Next(); };
    BackBtn->OnClick = [this](TObject*) { Wizard->Back(); };
    CancelBtn->OnClick = [this](TObject*) { Close(); };
    ExitBtn->OnClick = [this](TObject*) { Close(); };
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnActivate = [this](TObject* Sender) { FormActivate(Sender); };
    OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
}

TWizardForm::~TWizardForm() = default;

void TWizardForm::FormCreate(TObject*)
{
    // A load failure leaves the defaults in place; its text is kept until the form is first
    // activated.
    ServiceHandler->BinaryPath = AppDir + "/TikkoraSync";
    try {
        Settings->Load();
    } catch (const std::exception& e) {
        // The defaults stay; the user is told before the pages are used (in the language then
        // applied).
        loadFailure_ = e.what();
    }
    const std::string languages = DataDir + "/Language/";
    // Settings closed to this user hold no language for them: the desktop's, where a language
    // file speaks it.
    settingsAccess_ = SettingsAccess();
    // When the settings are closed to this user, the desktop's language is used; if that gives no
    // id, the stored language is used. If neither file exists, the file with the fixed fallback
    // name is tried, and if that is missing too, no language file is set.
    const std::string desktop = settingsAccess_ == saNone ? LocaleLanguageId(languages) : "";
    const std::string id = desktop.empty() ? CheckedLanguageId(Settings->Language()) : desktop;
    std::string language = FindFileIgnoringCase(languages, id + ".ini");
    if (!std::filesystem::is_regular_file(language))
        language = FindFileIgnoringCase(languages, "00000409.ini");
    if (std::filesystem::is_regular_file(language))
        Language->SetFileName(language);
    // Read after the language file is set, so it holds the translated title that ShowFailures
    // restores when nothing failed.
    completeCaption_ = FinalCaption->Caption();
    ReadDialupProfiles();
    ReadHostList();

    std::vector<std::string> profiles;
    for (int i = 0; i < ProfileCombo->Items().Count(); ++i)
        profiles.push_back(ProfileCombo->Items().Strings(i));
    // ChoicesFromSettings receives the combo's profile names in list order, so that ProfileIndex
    // refers to the combo's rows.
    const TWizardChoices c = ChoicesFromSettings(*Settings, profiles);
    // Protocol index 0 is set first; the stored host name and protocol replace it only when the
    // host is typed rather than selected.
    ProtocolCombo->SetItemIndex(0);
    (c.Dialup ? DialupBtn : LanBtn)->SetChecked(true);
    ProfileCombo->SetItemIndex(c.ProfileIndex);
    LoginEdit->SetText(c.Login);
    PasswordEdit->SetText(c.Password);
    (c.Source == tsMulticast ? MulticastBtn : c.Source == tsAnycast ? AnycastBtn : UnicastBtn)->SetChecked(true);
    (c.SelectHost ? SelectHostBtn : EnterHostBtn)->SetChecked(true);
    if (!c.SelectHost) {
        HostNameEdit->SetText(c.HostName);
        ProtocolCombo->SetItemIndex(c.Protocol);
    }
    (c.InstallServer ? InstallServerBtn : NoServerBtn)->SetChecked(true);
    SendMulticastBtn->SetChecked(c.SendMulticast);

    // The modes are read last; FormActivate uses InstallMode to choose the first page.
    const TWizardMode mode = ReadWizardMode(arguments_);
    InstallMode = mode.Install;
    UninstallMode = mode.Uninstall;
}

void TWizardForm::FormActivate(TObject*)
{
    // OnActivate can fire again whenever the form regains focus; activated_ limits the warnings
    // and the choice of first page to the first activation.
    if (activated_)
        return;
    activated_ = true;
    // Load leaves the defaults, without a word, where the settings are closed to this user.
    if (settingsAccess_ == saNone)
        MessageBox(this, Message("SETTINGS_HIDDEN"), Caption(), MB_OK | MB_ICONWARNING);
    if (!loadFailure_.empty())
        MessageBox(this, Message("SETTINGS_LOAD_FAILED") + " " + loadFailure_, Caption(), MB_OK | MB_ICONWARNING);
    // Install mode skips the welcome page; WizardControls disables Back on the network page in
    // that mode, so the welcome page cannot be reached.
    Wizard->SetActivePageIndex(InstallMode ? wpNetwork : wpWelcome);
    EnableControls(this);
}

TWizardChoices TWizardForm::Choices() const
{
    TWizardChoices c;
    c.Dialup = DialupBtn->Checked();
    c.ProfileCount = ProfileCombo->Items().Count();
    c.ProfileIndex = ProfileCombo->ItemIndex();
    c.Profile = c.ProfileIndex >= 0 ? ProfileCombo->Items().Strings(c.ProfileIndex) : "";
    c.Login = LoginEdit->Text();
    c.Password = PasswordEdit->Text();
    c.Source = MulticastBtn->Checked() ? tsMulticast : AnycastBtn->Checked() ? tsAnycast : tsUnicast;
    c.SelectHost = SelectHostBtn->Checked();
    // Row Data points into hosts_. With no row selected, SelectedHostCode stays -1 and
    // SelectedHost stays empty.
    if (const TListItem* row = HostList->Selected()) {
        c.SelectedHost = row->Caption();
        c.SelectedHostCode = static_cast<const THostEntry*>(row->Data)->Code;
    }
    c.HostName = HostNameEdit->Text();
    c.Protocol = ProtocolCombo->ItemIndex();
    c.InstallServer = InstallServerBtn->Checked();
    c.SendMulticast = SendMulticastBtn->Checked();
    return c;
}

void TWizardForm::EnableControls(TObject*)
{
    const int page = Wizard->PageIndex();
    const TWizardControls c = WizardControls(static_cast<TWizardPage>(page), Choices(), InstallMode);
    DialupBtn->SetEnabled(c.DialupEnabled);
    // WizardControls turns Dialup off when no profile exists or the source is not unicast; LanBtn
    // is then checked. For example, ProfileCount 0 gives DialupEnabled false and Dialup false.
    if (DialupBtn->Checked() && !c.Dialup)
        LanBtn->SetChecked(true); // one of the two stays on
    for (TControl* control : std::initializer_list<TControl*>{ProfileLabel, ProfileCombo, LoginLabel, LoginEdit,
                                                              PasswordLabel, PasswordEdit})
        control->SetEnabled(c.DialupFields);
    HostList->SetEnabled(c.HostList);
    for (TControl* control : std::initializer_list<TControl*>{HostNameLabel, HostNameEdit, ProtocolLabel, ProtocolCombo})
        control->SetEnabled(c.HostFields);
    SendMulticastBtn->SetEnabled(c.SendMulticast);
    BackBtn->SetVisible(c.BackVisible);
    BackBtn->SetEnabled(c.BackEnabled);
    CancelBtn->SetVisible(c.CancelVisible);
    ExitBtn->SetVisible(c.ExitVisible);
    NextBtn->SetEnabled(c.NextEnabled);
}

void TWizardForm::WizardNextPage(TObject*, int OldIndex, int& NewIndex)
{
    const TWizardStep step = NextWizardPage(static_cast<TWizardPage>(OldIndex), Choices());
    // NewIndex is set even for a finishing step; the settings are applied while the step is
    // handled, so ShowFailures has set the final page's texts by then.
    NewIndex = step.Page;
    if (!step.Finish)
        return;
    ApplySettings();
    if (InstallMode)
        Close();
}

void TWizardForm::FormCloseQuery(TObject*, bool& CanClose)
{
    const int page = Wizard->PageIndex();
    // Install mode, the welcome page and the final page close without asking; CanClose is then
    // left as it came in.
    if (InstallMode || page == wpWelcome || page == wpFinal)
        return;
    CanClose = MessageBox(this, Message("CANCEL_WIZARD"), Message("CANCEL_CAPTION"), MB_YESNO | MB_ICONQUESTION) ==
               IDYES;
}

std::string TWizardForm::Message(const std::string& Key) const
{
    return LookUpMessage(StringTable, DefaultWizardMessages(), Key);
}

void TWizardForm::Fail(const std::string& Key, const std::string& Reason)
{
    // The reason is trimmed and follows the message after one space.
    failures_.push_back(Message(Key) + " " + Trim(Reason));
}

void TWizardForm::ApplySettings()
{
    THourGlass hourGlass(*this);
    // Failures from an earlier run are dropped. Later steps run even when an earlier one failed.
    failures_.clear();
    const TWizardChoices choices = Choices();
    ApplyNetwork(*Settings, choices);
    ApplyTimeSource(*Settings, choices);
    StopTimeDaemon();
    ApplyServerMode(*Settings, choices);
    if (InstallMode)
        ApplyInstallSchedule(*Settings);
    // The settings are saved before the service is installed, and the description is set before
    // InstallService so that the install carries it.
    SaveSettings();
    WritePanelAutostart();
    ServiceHandler->Description = Message("SERVICE_DESC");
    InstallService();
    ShowFailures();
}

void TWizardForm::StopTimeDaemon()
{
    const std::unique_ptr<TTimeDaemon> daemon =
        FindTimeDaemon({Message("SYSTEMCTL_TIMED_OUT"), Message("SYSTEMCTL_FAILED")});
    if (!daemon)
        return; // a machine without one
    // why is shared by both calls. Manual start is attempted even when the daemon was not running
    // or failed to stop.
    std::string why;
    if (daemon->Running()) {
        if (daemon->Stop(why))
            Pause(500);
        else
            Fail("TIMESERVICE_STOP_FAILED", daemon->Name() + ": " + why);
    }
    if (!daemon->SetManualStart(why))
        Fail("TIMESERVICE_MANUAL_FAILED", daemon->Name() + ": " + why);
}

void TWizardForm::SaveSettings()
{
    try {
        // A false return is reported with the no-access text; an exception is reported with its
        // own text. Both are recorded under the same key.
        if (!Settings->Save())
            Fail("SETTINGS_FAILED", Message("SETTINGS_NO_ACCESS"));
    } catch (const std::exception& e) {
        Fail("SETTINGS_FAILED", e.what());
    }
}

void TWizardForm::WritePanelAutostart()
{
    try {
        ::WritePanelAutostart(AppDir);
    } catch (const std::exception& e) {
        Fail("AUTOSTART_FAILED", e.what());
    }
}

void TWizardForm::InstallService()
{
    TAServiceStatus status = ServiceHandler->GetStatus();
    // If the service manager is missing, systemd is running and the state root has not been moved,
    // the manager's unit is enabled and started. Systemctl's result is ignored; the second
    // GetStatus decides.
    if (status == ssNoManager && SystemdRuns() && !StateRootMoved()) {
        // The manager's unit may not be started yet on a freshly installed machine.
        Systemctl({"enable", "--now", "tikkora-scm.service"}, 60000);
        status = ServiceHandler->GetStatus();
    }
    // Any status other than not installed or no manager counts as installed and is left alone. A
    // status still at no manager goes on to Install, and any error from it is reported.
    if (status != ssNotInstalled && status != ssNoManager)
        return; // installed: it takes the new settings up by their time stamp
    const auto reason = [this] {
        std::string text = Trim(ServiceHandler->ErrorText()) + " (" + std::to_string(ServiceHandler->LastError()) + ")";
        // Error 1722 also gets the text saying the service manager is not running.
        if (ServiceHandler->LastError() == 1722)
            text += ": " + Message("SCM_NOT_RUNNING");
        return text;
    };
    ServiceHandler->Install(true);
    if (ServiceHandler->LastError() != 0) {
        Fail("SERVICE_INSTALL_FAILED", reason());
        return;
    }
    Pause(500);
    // If the service is still not installed after the pause, Start is skipped without recording a
    // failure.
    if (ServiceHandler->GetStatus() == ssNotInstalled)
        return;
    ServiceHandler->Start();
    if (ServiceHandler->LastError() != 0)
        Fail("SERVICE_START_FAILED", reason());
    Pause(500);
}

void TWizardForm::ShowFailures()
{
    // The final page shows either the success texts or the failure list, never both.
    FinalCaption->SetCaption(failures_.empty() ? completeCaption_ : Message("FINAL_FAILED_CAPTION"));
    FinalText->SetVisible(failures_.empty());
    FinalSettingsText->SetVisible(failures_.empty());
    FailedText->SetVisible(!failures_.empty());
    if (failures_.empty())
        return;
    std::string text = Message("FINAL_FAILED");
    for (const std::string& failure : failures_)
        text += "\n\n" + failure;
    FailedText->SetText(text);
    // Install mode closes right after applying, so it also shows the failures in a message box,
    // which has its own heading.
    if (InstallMode) {
        std::string box = Message("SETUP_FAILED");
        for (const std::string& failure : failures_)
            box += "\n\n" + failure;
        MessageBox(this, box, Caption(), MB_OK | MB_ICONERROR);
    }
}

void TWizardForm::Uninstall()
{
    THourGlass hourGlass(*this);
    failures_.clear();
    // Posts WM_QUIT to the panel's window class; the uninstall then goes on without waiting.
    PostMessageToOwnClass(PanelClass, WM_QUIT, 0, 0);
    try {
        // A failure to remove the autostart entry is recorded, and the service steps still run.
        RemovePanelAutostart();
    } catch (const std::exception& e) {
        Fail("AUTOSTART_REMOVE_FAILED", e.what());
    }
    if (ServiceHandler->GetStatus() == ssNotInstalled)
        return;
    const auto reason = [this] {
        return Trim(ServiceHandler->ErrorText()) + " (" + std::to_string(ServiceHandler->LastError()) + ")";
    };
    if (ServiceHandler->GetStatus() == ssRunning) {
        ServiceHandler->Stop();
        if (ServiceHandler->LastError() != 0)
            Fail("SERVICE_STOP_FAILED", reason());
        Pause(500);
    }
    // The status is queried again, so if the stop failed and the service still runs, removal is
    // skipped; the stop failure is already recorded.
    if (ServiceHandler->GetStatus() != ssRunning) {
        ServiceHandler->Uninstall();
        if (ServiceHandler->LastError() != 0)
            Fail("SERVICE_REMOVE_FAILED", reason());
        Pause(500);
    }
}

void TWizardForm::ReadDialupProfiles()
{
    ProfileCombo->Items().Clear();
    for (const std::string& profile : ::ReadDialupProfiles())
        ProfileCombo->Items().Add(profile);
    // Selects the first profile when the list has one.
    ProfileCombo->SetItemIndex(0);
}

void TWizardForm::ReadHostList()
{
    HostList->Items().BeginUpdate();
    HostList->Items().Clear();
    // A reload resets sorting to the first column, ascending.
    SortColumn = 0;
    SortDescending = false;
    // hosts_ is replaced only after the rows are cleared, so no row keeps a pointer into the old
    // vector.
    hosts_ = ReadWizardHosts(DataDir + "/hosts.dat");
    for (THostEntry& host : hosts_) {
        TListItem* row = HostList->Items().Add();
        row->SetCaption(host.Name);
        row->SubItems().Add(host.Description);
        row->SubItems().Add(HostProtocolName(host.Code));
        // Each row points into hosts_, which must not change size while the rows exist.
        row->Data = &host;
        // Icon by code: 0 gives 2, up to 2 gives 3, up to 4 gives 4, anything above gives 5. For
        // example, code 3 gives icon 4.
        row->SetImageIndex(host.Code == 0 ? 2 : host.Code <= 2 ? 3 : host.Code <= 4 ? 4 : 5);
    }
    HostList->Items().EndUpdate();
    ShowHostListSortColumn(*HostList, SortColumn, SortDescending);
    // AlphaSort compares rows through HostListCompare, using the current SortColumn and direction.
    HostList->AlphaSort();
}

void TWizardForm::HostListColumnClick(TObject*, TListColumn* Column)
{
    ClickHostListColumn(*HostList, *Column, SortColumn, SortDescending);
}

void TWizardForm::HostListCompare(TObject*, TListItem* Item1, TListItem* Item2, int, int& Compare)
{
    // Uses SortColumn and SortDescending, which ClickHostListColumn updates when a header is
    // clicked.
    Compare = CompareHostItems(Item1, Item2, SortColumn, SortDescending);
}

void TWizardForm::HostListCustomDrawItem(TListView* Sender, TListItem* Item, TCustomDrawState, bool&)
{
    StripeHostRow(*Sender, *Item);
}

void TWizardForm::HostListDblClick(TObject*)
{
    // Only a step the Next button would take: no entry without a selected row.
    if (NextBtn->Enabled())
        Wizard->Next();
}
