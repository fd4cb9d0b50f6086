#pragma once
// The configuration panel's main window, TTikkoraPanel: the local time, the server time of the
// last update and the difference on segment displays, the tray icon, the menus and the tool
// bar. Its window class is "TTikkoraPanel": the time service sends its sync reports to it and
// the setup wizard posts WM_QUIT to it.
//
// Main.cpp: start, layout, view commands, the local timer, the tray and the end.
// MainReports.cpp: the service's reports and the server time display.
// MainCommands.cpp: the commands (update requests, service control, shortcuts, settings, help,
// about). MainLanguage.cpp: the Language menu.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rtl/DateTime.h"
#include "settings/Data.h"
#include "ui/SkinnedForm.h"

class TADigitalDisplay;
class TAServiceHandler;
class TASimpleLanguage;
class TASingleInstance;
class TAStringTable;
class TASystemInfo;
class TBevel;
class THelpRouter;
class TImage;
class TImageList;
class TLabel;
class TMainMenu;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TStatusBar;
class TStatusPanel;
class TStringList;
class TTimer;
class TToolBar;
class TToolButton;
class TTrayIcon;
class TButton;

class TTikkoraPanel : public TSkinnedForm {
public:
    // StartTick: GetTickCount64() when the program started (0: now); the window shows half a
    // second after it.
    explicit TTikkoraPanel(TComponent* Owner, uint64_t StartTick = 0);
    ~TTikkoraPanel() override;

    // Created with the form, kept for the life of the process.
    std::unique_ptr<TATikkoraClockStatus> ClockStatus;
    // The ids of the Language menu's entries, in menu order.
    std::unique_ptr<TStringList> LanguageIds;
    // UTC server time of the last update shown; 0: none.
    TDateTime LastSync = 0;
    // The no-update or difference warning was shown; cleared by the next server time shown.
    bool WarningShown = false;
    // Started with "-tray".
    bool StartHidden = false;
    std::unique_ptr<TATikkoraSettings> Settings;
    // The folder of the language files: Language/ in the program's data folder.
    std::string LanguageFolder;

    // Components, by the names the language files address.
    TPanel* MainPanel;
    TBevel* MainBevel;
    TPanel* DisplayPanel;
    TPanel* LocalPanel;
    TPanel* ServerPanel;
    TPanel* DiffPanel;
    TImage* LocalImage;
    TImage* ServerImage;
    TImage* DiffImage;
    TLabel* LocalLabel;
    TLabel* ServerLabel;
    TLabel* DiffLabel;
    TLabel* LocalDaylightLabel;
    TLabel* LocalSyncLabel;
    TLabel* ServerActiveLabel;
    TLabel* ServerErrorLabel;
    TLabel* DiffSyncLabel;
    TADigitalDisplay* LocalDateDisplay;
    TADigitalDisplay* LocalTimeDisplay;
    TADigitalDisplay* ServerDateDisplay;
    TADigitalDisplay* ServerTimeDisplay;
    TADigitalDisplay* DiffDisplay;
    TADigitalDisplay* DiffUnitDisplay;
    TButton* LocalHideBtn;
    TButton* ServerHideBtn;
    TButton* DiffHideBtn;
    // The status bar: StatusPanel1 the service state and menu hints, StatusPanel2 the rest.
    TStatusBar* StatusPanel;
    TStatusPanel& StatusPanel1() const;
    TStatusPanel& StatusPanel2() const;
    TToolBar* ToolBar;
    TToolButton* UpdateBtn;
    TToolButton* ServiceStartBtn;
    TToolButton* ServiceStopBtn;
    TToolButton* OptionBtn;
    TImageList* ToolImages;
    TImageList* ToolDisabledImages;
    // Its menu bar is the window's (MainMenuBar).
    TMainMenu* MainMenu;
    TMenuItem* FileMenu;
    TMenuItem* UpdateItem;
    TMenuItem* SyncItem;
    TMenuItem* OptionItem;
    TMenuItem* ExitItem;
    TMenuItem* ServerMenu;
    TMenuItem* ServiceStartItem;
    TMenuItem* ServiceStopItem;
    TMenuItem* ViewMenu;
    TMenuItem* ViewLanguageItem;
    TMenuItem* ViewNoLanguageItem;
    TMenuItem* ViewMenuItem;
    TMenuItem* ViewToolbarItem;
    TMenuItem* ViewStatusbarItem;
    TMenuItem* ViewLocalItem;
    TMenuItem* ViewServerItem;
    TMenuItem* ViewDiffItem;
    TMenuItem* HelpMenu;
    TMenuItem* HelpTopicItem;
    TMenuItem* HelpSearchItem;
    TMenuItem* HelpWebsiteItem;
    TMenuItem* AboutItem;
    TPopupMenu* TrayPopup;
    TMenuItem* TrayOpenPopup;
    TMenuItem* ServiceStartPopup;
    TMenuItem* ServiceStopPopup;
    TMenuItem* UpdatePopup;
    TMenuItem* SyncPopup;
    TMenuItem* ExitPopup;
    TPopupMenu* ViewPopup;
    TMenuItem* ViewMenuPopup;
    TMenuItem* ViewToolbarPopup;
    TMenuItem* ViewStatusbarPopup;
    TMenuItem* ViewLocalPopup;
    TMenuItem* ViewServerPopup;
    TMenuItem* ViewDiffPopup;
    TPopupMenu* SystemPopup;
    TMenuItem* MinimizePopup;
    TMenuItem* ClosePopup;
    TTimer* LocalTimer;
    TTimer* StartTimer;
    // Runs once the time an update request waits for its report is over.
    TTimer* UpdateGuardTimer;
    TASingleInstance* SingleInstance;
    THelpRouter* HelpRouter;
    TASystemInfo* SystemInfo;
    TAServiceHandler* ServiceHandler;
    TTrayIcon* TrayIcon;
    TASimpleLanguage* Language;
    TAStringTable* StringTable;

    // Start (OnCreate) and end (OnClose).
    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    // Shows or hides the displays and bars by the view flags; the update commands follow
    // ServiceStopBtn, the view entries' checks the parts' visibility.
    void ApplyViewFlags();
    // Stacks the visible parts and sizes the window.
    void ArrangePanels();
    void LocalTimerTimer(TObject* Sender);
    void StartTimerTimer(TObject* Sender);
    // View commands (each shared by its menu and pop-up entry) and the displays' "X" buttons.
    void ViewLocalItemClick(TObject* Sender);
    void ViewServerItemClick(TObject* Sender);
    void ViewDiffItemClick(TObject* Sender);
    void ViewMenuItemClick(TObject* Sender);
    void ViewToolbarItemClick(TObject* Sender);
    void ViewStatusbarItemClick(TObject* Sender);
    void LocalHideBtnClick(TObject* Sender);
    void ServerHideBtnClick(TObject* Sender);
    void DiffHideBtnClick(TObject* Sender);
    // Hides the window into the tray (system menu, minimising, Ctrl+M, the caption's zone).
    void MinimizePopupClick(TObject* Sender);
    void TrayOpenPopupClick(TObject* Sender);
    // Exit (also the tray's and the system menu's): closes the main form, which ends the program.
    void ExitItemClick(TObject* Sender);
    // The application's hint, into StatusPanel1.
    void ShowHint(TObject* Sender);
    // Lights the error indicator (a handler for a time client's error; bound to none).
    void TimeClientError(TObject* Sender);
    // The application's input hook: a press on the caption's minimise zone hides the window.
    void AppEventsMessage(TMsg& Msg, bool& Handled);

    // Shows a server time (UTC): date, time, tray hint, difference and status. Diff in ms, 0:
    // computed from ServerTime and now. FromReport: a report's time (which may raise the
    // difference warning), not the stored one shown at start.
    void ShowServerTime(const std::string& Host, int32_t Mode, int32_t Diff, TDateTime ServerTime, bool FromReport);

    // Commands.
    void UpdateBtnClick(TObject* Sender);
    void UpdateGuardTimerTimer(TObject* Sender);
    void SyncItemClick(TObject* Sender);
    void ServiceStartItemClick(TObject* Sender);
    void ServiceStopItemClick(TObject* Sender);
    void ServiceHandlerStatusChange(TObject* Sender);
    void OptionBtnClick(TObject* Sender);
    void AboutItemClick(TObject* Sender);
    void HelpTopicItemClick(TObject* Sender);
    void HelpSearchItemClick(TObject* Sender);
    void HelpWebsiteItemClick(TObject* Sender);
    void AppEventsShortCut(TWMKey& Msg, bool& Handled);
    void LanguageItemClick(TObject* Sender);
    void BuildLanguageMenu();
    // Applies the language and stores it.
    void SetLanguage(const std::string& Id, int Index);
    // The stored language, or the desktop's for a user who cannot read the stored one.
    void ApplyStartLanguage();

    // A message of the message table (a key it lacks is reported and shows its English text).
    std::string MessageText(const std::string& Key) const;
    // Whether an indicator label is lit.
    static bool Lit(TLabel* Indicator);

protected:
    // WM_COPYDATA goes to WMCopyData, the rest to the form.
    void WndProc(TMessage& Message) override;
    void WMCopyData(TMessage& Message);

private:
    void BuildDisplays();
    // Once, at the start: makes the time displays as wide as the widest time of timePicture_.
    void PlaceDisplays();
    void BuildBars();
    void BuildMenus();
    // Loads the settings and the clock status; what cannot be read is returned as the message
    // key and the reason, to be shown once the language is applied.
    std::vector<std::pair<std::string, std::string>> LoadStoredState();
    void PlaceWindow();
    void ChangeView(TATikkoraFlag Flag, bool Show);
    // Stores the view flag a view command changed, and nothing else: another program may have
    // changed the other settings since the panel loaded them, which the panel then holds. A
    // failure is shown.
    void SaveView(TATikkoraFlag Flag);
    // Loads the settings as they are stored now, unless the panel holds changes that could not be
    // saved; where they cannot be read, the panel keeps what it holds (and saves no view over them).
    void ReloadSettings();
    // Once per run: where this user may not save the settings, says who may and how to become one.
    void ShowReadOnlyNotice();
    void RequestUpdate(bool Adjust);
    void ControlService(void (TAServiceHandler::*Control)(), const std::string& ErrorKey);
    void ShowFocusHelp();
    // Applies the language (Index: its entry of the menu, else -1); the id applied.
    std::string ApplyLanguage(const std::string& Id, int Index);
    void SaveDialogSettings();
    void UpdateAutostart();
    // StatusPanel2 shows what Text makes, now and again after each change of language (which
    // makes every message text that shows anew: the service's state, the status, the unit of the
    // difference and the tray's hint).
    void ShowStatus(std::function<std::string()> Text);
    // What StatusPanel1 says of the service while no hint shows.
    std::string ServiceStateText() const;
    void ShowStatusMessage(const std::string& Key);
    void TranslateMessageTexts();
    // The unit of the difference and the tray hint of the last report, in the language shown.
    void ShowReportTexts();
    void ShowInformation(const std::string& Text);
    void ShowError(const std::string& Text);
    static void SetLit(TLabel* Indicator, bool Lit);

    // The stored settings could not be read: the defaults show, and nothing is saved over them.
    bool settingsUnreadable_ = false;
    // The panel holds changes of the settings that could not be saved: they stay in it until it
    // ends, so that nothing reloads over them.
    bool unsavedChanges_ = false;
    bool readOnlyNoticeShown_ = false;
    uint64_t startTick_;
    // The message key of the service's state ("": none).
    std::string serviceStateKey_;
    std::function<std::string()> statusText_;
    // The message key of the difference's unit (seconds, as "+0.000" reads, until a time shows),
    // and the tray hint after LAST_UPDATE.
    std::string unitKey_ = "DISPLAY_SECONDS";
    std::string trayHintDetail_;
    // The pictures of dates and times on the displays, from the locale.
    std::string datePicture_;
    std::string timePicture_;
};

// The hourglass over all of the program's windows while one lives.
class THourglass {
public:
    THourglass();
    ~THourglass();
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;
};
