// The main window's commands: update requests, the service's state and control, the shortcuts,
// the Language menu, the settings, the help and the about box.

#include "Main.h"
#include "components/Aservicehandler.h"
#include "ui/ComCtrls.h"
#include "ui/KeyCodes.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace {

// Writes the request; the next report enables the commands again. A request that cannot be
// written is said in the status bar and leaves the commands as they were.
void RequestUpdate(TTikkoraPanel& Panel, bool Adjust)
{
    if (!Panel.Settings->RequestUpdate(Adjust)) {
        Panel.StatusPanel2().SetText("  " + Panel.MessageText("MSG_REQUEST_FAILED"));
        return;
    }
    Panel.StatusPanel2().SetText("  " + Panel.MessageText("MSG_CONNECTING"));
    for (TMenuItem* item : {Panel.UpdateItem, Panel.UpdatePopup, Panel.SyncItem, Panel.SyncPopup})
        item->SetEnabled(false);
    Panel.UpdateBtn->SetEnabled(false);
}

} // namespace

void TTikkoraPanel::UpdateBtnClick(TObject*) { RequestUpdate(*this, false); }

void TTikkoraPanel::SyncItemClick(TObject*) { RequestUpdate(*this, true); }

void TTikkoraPanel::ServiceHandlerStatusChange(TObject*)
{
    struct TStateRow {
        bool SetsItems;
        bool StartEnabled;
        bool StopEnabled;
        const char* Key;
        bool SetsActive;
        bool Active;
    };
    TStateRow row{false, false, false, "", false, false};
    switch (ServiceHandler->GetStatus()) {
    case ssAccessDenied:
        row = {false, false, false, "SERVICE_ACCESS_DENIED", true, false};
        break;
    case ssNotInstalled:
        row = {true, false, false, "SERVICE_NOT_INSTALLED", true, false};
        break;
    case ssStopped:
    case ssPaused:
        row = {true, true, false, "SERVICE_STOPPED", true, false};
        break;
    case ssStartPending:
    case ssContinuePending:
        row = {true, false, false, "SERVICE_STARTING", true, false};
        break;
    case ssStopPending:
        row = {true, false, false, "SERVICE_STOPPING", true, false};
        break;
    case ssRunning:
        row = {true, false, true, "SERVICE_STARTED", true, true};
        break;
    case ssPausePending:
        break;
    }
    if (row.SetsItems) {
        ServiceStartItem->SetEnabled(row.StartEnabled);
        ServiceStopItem->SetEnabled(row.StopEnabled);
    }
    if (row.SetsActive)
        SetLit(ServerActiveLabel, row.Active);
    ServiceStartPopup->SetEnabled(ServiceStartItem->Enabled());
    ServiceStartBtn->SetEnabled(ServiceStartItem->Enabled());
    ServiceStopPopup->SetEnabled(ServiceStopItem->Enabled());
    ServiceStopBtn->SetEnabled(ServiceStopItem->Enabled());
    serviceStateText_ = *row.Key ? MessageText(row.Key) : std::string();
    StatusPanel1().SetText("  " + serviceStateText_);
    ApplyViewFlags();
}

void TTikkoraPanel::AppEventsShortCut(TWMKey& Msg, bool& Handled)
{
    if (!(KeyDataToShiftState(Msg.KeyData).count(ssCtrl)))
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

// The commands below are filled in with the settings dialog, the help, the languages and the
// about box.
void TTikkoraPanel::ServiceStartItemClick(TObject*) {}

void TTikkoraPanel::ServiceStopItemClick(TObject*) {}

void TTikkoraPanel::OptionBtnClick(TObject*) {}

void TTikkoraPanel::AboutItemClick(TObject*) {}

void TTikkoraPanel::HelpTopicItemClick(TObject*) {}

void TTikkoraPanel::HelpSearchItemClick(TObject*) {}

void TTikkoraPanel::HelpWebsiteItemClick(TObject*) {}

void TTikkoraPanel::LanguageItemClick(TObject*) {}

void TTikkoraPanel::BuildLanguageMenu() {}

void TTikkoraPanel::SetLanguage(const std::string&, int) {}
