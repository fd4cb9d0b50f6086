// The main window's commands: update requests, the service's state and control, the shortcuts,
// the settings, the help and the about box. The Language menu is in MainLanguage.cpp.

#include "About.h"
#include "Main.h"
#include "MainCommandRules.h"
#include "MainMessages.h"
#include "components/Astringtable.h"
#include "Options.h"
#include "Selecthost.h"
#include "base/Paths.h"
#include "components/Aservicehandler.h"
#include "components/Asimplelanguage.h"
#include "os/WinError.h"
#include "rtl/Exceptions.h"
#include "settings/PanelAutostart.h"
#include "rtl/Timer.h"
#include "ui/ComCtrls.h"
#include "ui/HelpRouter.h"
#include "ui/KeyCodes.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "ui/UrlOpener.h"

namespace {

// The program's form of class T (the panel's dialogs are made once at start); with Visible only
// one that shows.
template <class T>
T* FindForm(bool Visible = false)
{
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* form = dynamic_cast<T*>(Screen->Forms(i)); form && (!Visible || form->Visible()))
            return form;
    return nullptr;
}

} // namespace

THourglass::THourglass() { Screen->SetCursor(crHourGlass); }

THourglass::~THourglass() { Screen->SetCursor(crDefault); }

// Writes the request; the next report enables the commands again, or the guard time when none
// comes. A request that cannot be written is said and leaves the commands as they were.
void TTikkoraPanel::RequestUpdate(bool Adjust)
{
    if (!Settings->RequestUpdate(Adjust)) {
        ShowStatusMessage("MSG_REQUEST_FAILED");
        return;
    }
    ShowStatusMessage("MSG_CONNECTING");
    for (TMenuItem* item : {UpdateItem, UpdatePopup, SyncItem, SyncPopup})
        item->SetEnabled(false);
    UpdateBtn->SetEnabled(false);
    UpdateGuardTimer->SetEnabled(false);
    UpdateGuardTimer->SetInterval(UpdateGuardMilliseconds(Settings->HostList().Count()));
    UpdateGuardTimer->SetEnabled(true);
}

void TTikkoraPanel::UpdateBtnClick(TObject*) { RequestUpdate(false); }

void TTikkoraPanel::SyncItemClick(TObject*) { RequestUpdate(true); }

// No report came for the request (no hosts, listen mode, a service that stopped): the commands
// come back as the service's state has them.
void TTikkoraPanel::UpdateGuardTimerTimer(TObject*)
{
    UpdateGuardTimer->SetEnabled(false);
    if (StatusPanel2().Text() == "  " + MessageText("MSG_CONNECTING"))
        ShowStatus([] { return std::string(); });
    ApplyViewFlags();
}

void TTikkoraPanel::ServiceHandlerStatusChange(TObject*)
{
    const TServiceStateView view = ServiceStateView(ServiceHandler->GetStatus());
    if (view.SetsCommands) {
        ServiceStartItem->SetEnabled(view.StartEnabled);
        ServiceStopItem->SetEnabled(view.StopEnabled);
    }
    if (view.SetsActive)
        SetLit(ServerActiveLabel, view.Active);
    ServiceStartPopup->SetEnabled(ServiceStartItem->Enabled());
    ServiceStartBtn->SetEnabled(ServiceStartItem->Enabled());
    ServiceStopPopup->SetEnabled(ServiceStopItem->Enabled());
    ServiceStopBtn->SetEnabled(ServiceStopItem->Enabled());
    serviceStateKey_ = view.Key;
    StatusPanel1().SetText("  " + ServiceStateText());
    ApplyViewFlags();
}

void TTikkoraPanel::ServiceStartItemClick(TObject*) { ControlService(&TAServiceHandler::Start, "SERVICE_START_ERROR"); }

void TTikkoraPanel::ServiceStopItemClick(TObject*) { ControlService(&TAServiceHandler::Stop, "SERVICE_STOP_ERROR"); }

// Starts or stops the service (the handler waits while it is pending); a failure is shown with
// the handler's text (where no manager runs, as the status bar says it), and the state shows at
// once.
void TTikkoraPanel::ControlService(void (TAServiceHandler::*Control)(), const std::string& ErrorKey)
{
    {
        THourglass busy;
        (ServiceHandler->*Control)();
    }
    const int32_t error = ServiceHandler->LastError();
    if (error != 0)
        ShowError(MessageText(ErrorKey) + " " +
                  (error == RPC_S_SERVER_UNAVAILABLE ? MessageText("SERVICE_NO_MANAGER") : ServiceHandler->ErrorText()));
    ServiceHandlerStatusChange(ServiceHandler);
}

// F1 everywhere; the Ctrl shortcuts also in the dialogs, but not while the focus is in a text
// field, where Ctrl+A selects the text (and must not force a clock set).
void TTikkoraPanel::AppEventsShortCut(TWMKey& Msg, bool& Handled)
{
    if (Msg.CharCode == VK_F1) {
        ShowFocusHelp();
        Handled = true;
        return;
    }
    if (!KeyDataToShiftState(Msg.KeyData).count(ssCtrl) || FocusInTextField())
        return;
    switch (Msg.CharCode) {
    case 'S':
        OptionBtnClick(this);
        break;
    case 'U':
        UpdateBtnClick(this);
        break;
    case 'A':
        SyncItemClick(this);
        break;
    case 'M':
        MinimizePopupClick(this);
        break;
    default:
        return;
    }
    Handled = true;
}

// The help topic of where the focus is: the server dialog's page, else the settings dialog's,
// else the main window's.
void TTikkoraPanel::ShowFocusHelp()
{
    THelpFocus focus;
    if (const TOptionForm* options = FindForm<TOptionForm>(true)) {
        focus.SettingsVisible = true;
        focus.SettingsPage = options->PageControl->ActivePageIndex();
    }
    if (const THostForm* servers = FindForm<THostForm>(true)) {
        focus.ServersVisible = true;
        focus.ServersPage = servers->PageControl->ActivePageIndex();
    }
    HelpRouter->ShowTopic(HelpTopic(focus));
}

void TTikkoraPanel::OptionBtnClick(TObject*)
{
    TOptionForm* options = FindForm<TOptionForm>();
    if (!options || options->Visible())
        return;
    // The dialog shows what is stored now, not what was stored when the panel started.
    ReloadSettings();
    options->Settings = Settings.get();
    options->Language->SetFileName(Language->FileName());
    options->OnPageHelp = [this](TObject*) { ShowFocusHelp(); };
    if (options->ShowModal() != mrOk)
        return;
    SaveDialogSettings();
    UpdateAutostart();
    ApplyViewFlags();
}

void TTikkoraPanel::ReloadSettings()
{
    if (unsavedChanges_)
        return;
    try {
        Settings->Load();
        settingsUnreadable_ = false;
    } catch (const Exception&) {
        settingsUnreadable_ = true; // the dialog shows what the panel holds, and its OK stores that
    }
}

// The settings as the dialog left them; what cannot be saved is said (the object keeps the edits).
void TTikkoraPanel::SaveDialogSettings()
{
    try {
        if (Settings->Save()) {
            settingsUnreadable_ = false; // the user's own settings are stored now
            unsavedChanges_ = false;
            return;
        }
        unsavedChanges_ = true;
        ShowError(MessageText("MSG_SETTINGS_NOT_SAVED"));
    } catch (const Exception& e) {
        unsavedChanges_ = true;
        ShowError(FormatMessage(MessageText("MSG_SAVE_FAILED"), {e.Message()}));
    }
}

// The panel starts at login with "-tray" while fAutoStart is set. Without the folder of the
// entries nothing changes; an entry that cannot be written or removed stays as it was, which the
// status bar says.
void TTikkoraPanel::UpdateAutostart()
{
    try {
        if (Settings->Flags[fAutoStart])
            WritePanelAutostart(ProgramFolder());
        else if (PanelAutostartExists())
            RemovePanelAutostart();
    } catch (const Exception& e) {
        ShowStatus([this, reason = e.Message()] {
            return "  " + FormatMessage(MessageText("STATUS_AUTOSTART_UNCHANGED"), {reason});
        });
    }
}

void TTikkoraPanel::AboutItemClick(TObject*)
{
    TAboutForm* about = FindForm<TAboutForm>();
    if (!about || about->Visible())
        return;
    about->Language->SetFileName(Language->FileName());
    about->ShowModal();
}

void TTikkoraPanel::HelpTopicItemClick(TObject*) { HelpRouter->ShowContents(); }

void TTikkoraPanel::HelpSearchItemClick(TObject*) { HelpRouter->ShowKeyword(""); }

// Without a browser to open it the user learns the address.
void TTikkoraPanel::HelpWebsiteItemClick(TObject*)
{
    if (!OpenUrl(ProductWebsite))
        ShowInformation(FormatMessage(MessageText("MSG_NO_BROWSER"), {ProductWebsite}));
}
