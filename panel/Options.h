#pragma once
// The settings dialog TOptionForm: six pages (general, time source, network, notification, event
// log, server mode) that edit the panel's settings object in place. Opening fills the controls
// from the settings; OK (or Cancel answered with Yes) writes them back; saving is the caller's.
// The panel makes it once at start and reuses it.
//
// What the dialog writes back is exactly what the user changed: a value whose controls were left
// as they opened stays as stored, whatever the controls could show of it (see
// CopyChangedSettings). Stored numbers beyond a spin edit's range show as they are; the range
// applies to what the user types.
//
// Options.cpp: opening, the enabling rules, closing and the commands.
// OptionsPages.cpp: the pages and their controls, with their texts.

#include <memory>
#include <string>
#include <vector>

#include "ui/Forms.h"
#include "ui/ListView.h"

class TABrowseFolder;
class TASimpleLanguage;
class TASpinEdit;
class TATikkoraSettings;
class TButton;
class TCheckBox;
class TComboBox;
class TDateTimePicker;
class TEdit;
class TGroupBox;
class TImageList;
class TLabel;
class TOpenDialog;
class TPageControl;
class TPanel;
class TRadioButton;
class TTabSheet;
struct THostLine;

class TOptionForm : public TForm {
public:
    explicit TOptionForm(TComponent* Owner);
    ~TOptionForm() override;

    // The settings to edit; set by the caller before showing the dialog (not owned).
    TATikkoraSettings* Settings = nullptr;
    // The view flags as they were when the dialog opened.
    bool KeepViewMenu = false;
    bool KeepViewToolbar = false;
    bool KeepViewStatusbar = false;
    bool KeepViewLocalTime = false;
    bool KeepViewServerTime = false;
    bool KeepViewTimeDiff = false;
    // Asked for the help of the page that shows (the panel's F1 handling); none: no help.
    TNotifyEvent OnPageHelp;

    TPageControl* PageControl;
    TButton* OkBtn;
    TButton* CancelBtn;
    // Below the pages, for a user who may not keep the settings: says so from the opening.
    TLabel* SaveNoteLabel;
    TOpenDialog* OpenDialog;
    TABrowseFolder* BrowseFolder;
    TASimpleLanguage* Language;
    // Pictures 2 to 5: SNTP, Time, Daytime and NIST hosts.
    TImageList* ImageList;

    // General.
    TTabSheet* GeneralTab;
    TCheckBox* AutoStartBtn;
    TGroupBox* SyncGroup;
    TCheckBox* SyncClockBtn;
    TCheckBox* SyncMinDiffBtn;
    TASpinEdit* SyncMinDiffEdit;
    TComboBox* SyncMinDiffCombo;
    TCheckBox* SyncMaxDiffBtn;
    TASpinEdit* SyncMaxDiffEdit;
    TComboBox* SyncMaxDiffCombo;
    TGroupBox* ScheduleGroup;
    TCheckBox* ScheduleStartupBtn;
    TCheckBox* ScheduleAutoBtn;
    TCheckBox* SchedulePeriodicBtn;
    TRadioButton* ScheduleIntervalBtn;
    TASpinEdit* ScheduleIntervalEdit;
    TComboBox* ScheduleIntervalCombo;
    TRadioButton* ScheduleDailyBtn;
    TDateTimePicker* ScheduleDailyEdit;

    // Time Source.
    TTabSheet* TimeSourceTab;
    TGroupBox* ModeGroup;
    TRadioButton* UnicastBtn;
    TRadioButton* AnycastBtn;
    TRadioButton* MulticastBtn;
    TLabel* UnicastLabel;
    TListView* HostList;
    TButton* AddHostBtn;
    TButton* RemoveHostBtn;
    TButton* HostUpBtn;
    TButton* HostDownBtn;

    // Network.
    TTabSheet* NetworkTab;
    TGroupBox* ConnectionGroup;
    TRadioButton* LanBtn;
    TRadioButton* DialupBtn;
    TLabel* ProfileLabel;
    TComboBox* ProfileCombo;
    TLabel* LoginLabel;
    TEdit* LoginEdit;
    TLabel* PasswordLabel;
    TEdit* PasswordEdit;
    TCheckBox* ConnectBtn;
    TCheckBox* HangupBtn;
    TGroupBox* ProxyGroup;
    TCheckBox* ProxyBtn;
    TLabel* ProxyAddressLabel;
    TEdit* ProxyAddressEdit;
    TLabel* ProxyPortLabel;
    TEdit* ProxyPortEdit;
    TLabel* ProxyLoginLabel;
    TEdit* ProxyLoginEdit;
    TLabel* ProxyPassLabel;
    TEdit* ProxyPassEdit;

    // Notification.
    TTabSheet* NotificationTab;
    TGroupBox* SuccessGroup;
    TCheckBox* SuccessMessageBtn;
    TCheckBox* SuccessSoundBtn;
    TLabel* SuccessSoundLabel;
    TEdit* SuccessSoundEdit;
    TButton* SuccessSelectBtn;
    TButton* SuccessPlayBtn;
    TGroupBox* ErrorGroup;
    TCheckBox* ErrorMessageBtn;
    TCheckBox* ErrorSoundBtn;
    TLabel* ErrorSoundLabel;
    TEdit* ErrorSoundEdit;
    TButton* ErrorSelectBtn;
    TButton* ErrorPlayBtn;
    TGroupBox* WarningGroup;
    TCheckBox* WarningBtn;
    TASpinEdit* WarningEdit;
    TComboBox* WarningCombo;
    TCheckBox* DiffBtn;
    TASpinEdit* DiffEdit;
    TComboBox* DiffCombo;

    // Event Log.
    TTabSheet* EventLogTab;
    TCheckBox* LogBtn;
    TLabel* LogClientLabel;
    TCheckBox* LogClientErrorBtn;
    TCheckBox* LogClientRequestBtn;
    TCheckBox* LogClientDetailBtn;
    TLabel* LogServerLabel;
    TCheckBox* LogServerErrorBtn;
    TCheckBox* LogServerRequestBtn;
    TCheckBox* LogServerDetailBtn;
    TLabel* LogPathLabel;
    TEdit* LogPathEdit;
    TButton* LogPathBtn;
    TCheckBox* DeleteLogBtn;
    TASpinEdit* DeleteLogEdit;
    TLabel* DeleteLogLabel;

    // Server Mode.
    TTabSheet* ServerModeTab;
    TCheckBox* ServerBtn;
    TCheckBox* ServerSntpBtn;
    TCheckBox* ServerMulticastBtn;
    TASpinEdit* ServerMulticastEdit;
    TLabel* ServerMulticastLabel;
    TCheckBox* ServerTimeBtn;
    TLabel* ServerTimeModeLabel;
    TPanel* ServerTimeModePanel;
    TRadioButton* ServerTimeTcpBtn;
    TRadioButton* ServerTimeUdpBtn;
    TRadioButton* ServerTimeBothBtn;
    TCheckBox* ServerDaytimeBtn;
    TLabel* ServerDaytimeModeLabel;
    TPanel* ServerDaytimeModePanel;
    TRadioButton* ServerDaytimeTcpBtn;
    TRadioButton* ServerDaytimeUdpBtn;
    TRadioButton* ServerDaytimeBothBtn;
    TLabel* ServerDaytimeAdjustLabel;
    TPanel* ServerDaytimeAdjustPanel;
    TRadioButton* ServerDaytimeUtcBtn;
    TRadioButton* ServerDaytimeLocalBtn;
    TLabel* ServerAddressLabel;
    TComboBox* ServerAddressCombo;

    void FormShow(TObject* Sender);
    // Shows Note below the pages, the dialog growing by its place; "" takes it away.
    void ShowSaveNote(const std::string& Note);
    void EditChanged(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    bool FormHelp(uint16_t Command, intptr_t Data, bool& CallHelp);

    void ReadDialupProfiles();
    void AddHostBtnClick(TObject* Sender);
    void RemoveHostBtnClick(TObject* Sender);
    void HostUpBtnClick(TObject* Sender);
    void HostDownBtnClick(TObject* Sender);
    void HostListSelectItem(TObject* Sender, TListItem* Item, bool Selected);
    void SuccessSelectBtnClick(TObject* Sender);
    void ErrorSelectBtnClick(TObject* Sender);
    void SuccessPlayBtnClick(TObject* Sender);
    void ErrorPlayBtnClick(TObject* Sender);
    void LogPathBtnClick(TObject* Sender);

private:
    void BuildPages();
    void BuildGeneralPage();
    void BuildTimeSourcePage();
    void BuildNetworkPage();
    void BuildNotificationPage();
    void BuildEventLogPage();
    void BuildServerModePage();

    // Opening: the address and profile lists, then every control from the settings.
    void FillServerAddresses();
    void ShowSettings();
    // A host row at the end (Index -1) or at Index.
    TListItem* AddHostRow(const THostLine& Line, int Index = -1);
    // Closing: every control into Into (a copy of the settings as they opened), by the rules of
    // the dialog.
    void ReadControls(TATikkoraSettings& Into);
    // Writes what the user changed into Settings.
    void WriteChanges();
    void MoveHost(int Step);
    void SelectSound(TEdit* Edit);
    void PlaySoundFile(TEdit* Edit);

    // The settings as they opened, and what the dialog would have written right then.
    std::unique_ptr<TATikkoraSettings> stored_;
    std::unique_ptr<TATikkoraSettings> asOpened_;
    // The address of each entry of ServerAddressCombo ("" for all addresses), and of each entry
    // of ProfileCombo; ProfilesFound of those are the remote-access library's.
    std::vector<std::string> serverAddresses_;
    std::vector<std::string> profiles_;
    int profilesFound_ = 0;
    // The designed ranges of the spin edits, which an opening widens to a stored value beyond them.
    std::vector<std::pair<TASpinEdit*, std::pair<double, double>>> spinRanges_;
};
