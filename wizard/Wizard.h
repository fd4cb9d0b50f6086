#pragma once
// TWizardForm, the setup wizard's only form: it collects a first configuration on the pages of
// its page control, writes it into the shared settings, stops the system's time daemon and sets
// it to manual start, registers the panel for start at login and installs and starts the time
// service when it is not installed yet. Started with "-instal..." it runs the same pages
// without the welcome page and closes after applying; with "-uninst..." it shows no page and
// removes the panel's autostart entry, ends running panels and stops and removes the service.
//
// A step that fails is shown with its reason (in install mode in a message box before the
// program ends, otherwise also on the final page, which then does not say the configuration
// succeeded), and makes the program's exit status 1.

#include <memory>
#include <string>
#include <vector>

#include "Hostlist.h"
#include "WizardFlow.h"
#include "settings/SettingsAccess.h"
#include "ui/Forms.h"
#include "ui/ListView.h"

class TAServiceHandler;
class TASimpleLanguage;
class TAStringTable;
class TATikkoraSettings;
class TAWizard;
class TBevel;
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TImage;
class TImageList;
class TLabel;
class TMemo;
class TPanel;
class TRadioButton;
class TTabSheet;

// The modes the command line selects: an argument whose first 7 characters, in any letter case,
// are "-instal" or "-uninst". Other arguments are ignored.
struct TWizardMode {
    bool Install = false;
    bool Uninstall = false;
};
TWizardMode ReadWizardMode(const std::vector<std::string>& Arguments);

class TWizardForm : public TForm {
public:
    // Arguments: the command line without the program's name; ProgramDir: the programs' folder,
    // DataFolder: where hosts.dat and Language/ are (both without a trailing "/").
    TWizardForm(TComponent* Owner, std::vector<std::string> Arguments, std::string ProgramDir, std::string DataFolder);
    ~TWizardForm() override;

    // Program folder, without a trailing "/".
    std::string AppDir;
    std::string DataDir;
    std::unique_ptr<TATikkoraSettings> Settings;
    int SortColumn = 0;
    bool SortDescending = false;
    bool UninstallMode = false;
    bool InstallMode = false;

    TBevel* MainBevel;
    TAWizard* Wizard;
    TTabSheet *WelcomeTab, *NetworkTab, *SourceTab, *HostTab, *ServerTab, *FinalTab;
    TButton *BackBtn, *NextBtn, *CancelBtn, *ExitBtn;
    TAServiceHandler* ServiceHandler;
    TASimpleLanguage* Language;
    TAStringTable* StringTable;
    TImageList* HostImages;

    TLabel* WelcomeCaption;
    TRadioButton *LanBtn, *DialupBtn;
    TLabel *ProfileLabel, *LoginLabel, *PasswordLabel;
    TComboBox* ProfileCombo;
    TEdit *LoginEdit, *PasswordEdit;
    TRadioButton *UnicastBtn, *AnycastBtn, *MulticastBtn;
    TRadioButton *SelectHostBtn, *EnterHostBtn;
    TListView* HostList;
    TLabel *HostNameLabel, *ProtocolLabel;
    TEdit* HostNameEdit;
    TComboBox* ProtocolCombo;
    TRadioButton *NoServerBtn, *InstallServerBtn;
    TCheckBox* SendMulticastBtn;
    TLabel *FinalCaption, *FinalText, *FinalSettingsText;
    TMemo* FailedText;

    // What the pages say now.
    TWizardChoices Choices() const;
    void EnableControls(TObject* Sender);
    void ApplySettings();
    void Uninstall();
    void ReadDialupProfiles();
    void ReadHostList();
    // The steps that failed in the last ApplySettings or Uninstall, each with its reason.
    const std::vector<std::string>& Failures() const { return failures_; }

private:
    void MakePages();
    TTabSheet* MakePage(const std::string& Name);
    void MakeHeader(TTabSheet* Page, const std::string& Prefix, const std::string& Caption,
                    const std::string& Description);
    void MakeSidePicture(TTabSheet* Page, const std::string& Prefix);
    TLabel* MakeTitle(TWinControl* Parent, const std::string& Name, const std::string& Caption);
    TLabel* MakeText(TWinControl* Parent, const std::string& Name, const std::string& Caption, int Left, int Top,
                     int Width);
    template <class T>
    T* Make(TWinControl* Parent, const std::string& Name, int Left, int Top, int Width, int Height);
    // Controls in rows, top to bottom, each row as far below the bottom of the row above it as it
    // was laid out: a text that takes more or fewer lines in another language moves what follows.
    struct TStack {
        std::vector<std::vector<TControl*>> Rows;
        std::vector<int> Gaps; // of each control below the first row, in order
    };
    void Stack(std::vector<std::vector<TControl*>> Rows);
    // Places the rows again after the texts changed.
    void Restack();

    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void WizardNextPage(TObject* Sender, int OldIndex, int& NewIndex);
    void HostListColumnClick(TObject* Sender, TListColumn* Column);
    void HostListCompare(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare);
    void HostListCustomDrawItem(TListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw);
    void HostListDblClick(TObject* Sender);

    // ApplySettings' steps with the system.
    void StopTimeDaemon();
    void SaveSettings();
    void WritePanelAutostart();
    void InstallService();
    // Records a failed step: the message table's text for Key, then the reason.
    void Fail(const std::string& Key, const std::string& Reason);
    std::string Message(const std::string& Key) const;
    void ShowFailures();

    std::vector<std::string> arguments_;
    std::vector<THostEntry> hosts_; // the server list's rows (their Data)
    std::vector<std::string> failures_;
    std::string loadFailure_; // why the stored settings could not be loaded
    TSettingsAccess settingsAccess_ = saWrite; // as found at the start
    std::string completeCaption_; // the final page's title, as translated
    std::vector<TStack> stacks_;
    bool activated_ = false;
};
