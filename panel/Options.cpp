/*
 * Runs the settings dialog: it loads the controls from the live settings on opening, keeps edits
 * in the controls while open, and on leaving with OK writes back what the user changed. FormShow
 * fills the server-address and dial-up lists and shows the settings. It then takes two snapshots:
 * stored_, a plain copy, and asOpened_, the controls read back at once. Each change to a control
 * or the host list goes through EditChanged, which asks OptionEnabling for the enabled state of
 * every group and of OK. On close, WriteChanges reads the controls over a copy of stored_ and
 * passes both reads and the live settings to CopyChangedSettings. It needs FormShow to have run
 * first, since the snapshots are made there.
 */
#include "Options.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>

#include "HostsFile.h"
#include "OptionsRules.h"
#include "PanelMessages.h"
#include "Selecthost.h"
#include "base/Paths.h"
#include "components/Asimplelanguage.h"
#include "components/Aspinedit.h"
#include "components/Asysteminfo.h"
#include "components/Browsefolder.h"
#include "components/Dialupprofiles.h"
#include "os/Sound.h"
#include "rtl/Strings.h"
#include "settings/Settings.h"
#include "settings/SettingsAccess.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/ImageList.h"
#include "ui/OpenDialog.h"
#include "ui/StdCtrls.h"

namespace {

// What a port can be: up to five digits, at most 65535.
class TPortValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Rejects a sixth character, any sign or other non-digit, and any number above 65535, so
    // "65536" cannot be typed. An empty box is Intermediate, so the user can clear it and type
    // anew. Leading zeros pass, so "00080" is accepted as 80.
    State validate(QString& Input, int&) const override
    {
        if (Input.size() > 5)
            return Invalid;
        for (const QChar c : Input)
            if (c < u'0' || c > u'9')
                return Invalid;
        if (Input.isEmpty())
            return Intermediate;
        return Input.toInt() <= 65535 ? Acceptable : Invalid;
    }
};

// How an address or profile that is stored but no longer offered shows in its list.
std::string Absent(const std::string& Value)
{
    // With the English table, an address "eth1" that is gone shows as "eth1 (not present)".
    return Value + " (" + PanelMessage("NOT_PRESENT") + ")";
}

void ShowUnit(TComboBox* Combo, int Unit) { Combo->SetItemIndex(Unit); }

// A unit combo without a choice counts as its first unit.
int UnitOf(const TComboBox* Combo) { return std::max(Combo->ItemIndex(), 0); }

// What a spin edit holds, within its range (a stored value beyond the designed range widened it).
double SpinValue(TASpinEdit* Edit) { return Edit->CheckValue(Edit->Value()); }

} // namespace

// spinRanges_ records each edit's designed range here, before any opening can widen it.
// ShowSettings puts these ranges back each time, so a range widened for an out-of-range stored
// value lasts one opening only. The port validator gets the edit widget as its Qt parent, which
// deletes it with the widget.
TOptionForm::TOptionForm(TComponent* Owner) : TForm(Owner)
{
    BuildPages();
    ImageList->ResourceLoad("HOSTLIST");
    OkBtn->SetEnabled(false);
    auto* port = static_cast<QLineEdit*>(ProxyPortEdit->Widget());
    port->setValidator(new TPortValidator(port));
    for (TASpinEdit* spin :
         {SyncMinDiffEdit, SyncMaxDiffEdit, ScheduleIntervalEdit, WarningEdit, DiffEdit, DeleteLogEdit,
          ServerMulticastEdit})
        spinRanges_.push_back({spin, {spin->MinValue, spin->MaxValue}});
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
    OnHelp = [this](uint16_t Command, intptr_t Data, bool& CallHelp) { return FormHelp(Command, Data, CallHelp); };
}

TOptionForm::~TOptionForm() = default;

void TOptionForm::FormShow(TObject*)
{
    // The address and profile lists are filled before ShowSettings, because it looks the stored
    // address and profile up in serverAddresses_ and profiles_ and appends them when missing. The
    // six view flags have no controls here. They are kept in the Keep fields for ReadControls,
    // which clears all flags before setting them again.
    PageControl->SetActivePageIndex(0);
    // A user who may not keep the settings learns it before changing them.
    const TSettingsAccess access = SettingsAccess();
    ShowSaveNote(access == saWrite ? "" : PanelMessage(access == saRead ? "OPTIONS_READONLY" : "OPTIONS_HIDDEN"));
    FillServerAddresses();
    ReadDialupProfiles();
    KeepViewMenu = Settings->Flags[fViewMenu];
    KeepViewToolbar = Settings->Flags[fViewToolbar];
    KeepViewStatusbar = Settings->Flags[fViewStatusbar];
    KeepViewLocalTime = Settings->Flags[fViewLocalTime];
    KeepViewServerTime = Settings->Flags[fViewServerTime];
    KeepViewTimeDiff = Settings->Flags[fViewTimeDiff];
    ShowSettings();
    // EditChanged sets every group's enabled state for the loaded values. OK is then disabled
    // again, whatever the enabling rules said, because the user has changed nothing yet.
    EditChanged(this);
    OkBtn->SetEnabled(false);
    // What OK would write if nothing changed: the yardstick of what the user did change.
    stored_ = std::make_unique<TATikkoraSettings>();
    stored_->Assign(*Settings);
    asOpened_ = std::make_unique<TATikkoraSettings>();
    asOpened_->Assign(*Settings);
    // asOpened_ holds what the controls make of the settings, not the settings themselves. An
    // empty LogPath shows as LogStateDir(), and a proxy port below 1 as 1080, so these values
    // match the closing read unless the user edits them.
    ReadControls(*asOpened_);
}

void TOptionForm::FillServerAddresses()
{
    // serverAddresses_ runs parallel to the combo's items. Entry 0, the empty address, stands for
    // all addresses, and each later index holds the same item's address; ReadControls relies on
    // this to map the chosen index back.
    ServerAddressCombo->Items().Clear();
    serverAddresses_.clear();
    ServerAddressCombo->Items().Add("- " + PanelMessage("ALL_ADDRESSES") + " -");
    serverAddresses_.push_back("");
    // Read at each opening: addresses come and go with the interfaces.
    TAWinsockInfo winsock;
    for (int i = 0; i < winsock.Addresses().Count(); ++i) {
        ServerAddressCombo->Items().Add(winsock.Addresses().Strings(i));
        serverAddresses_.push_back(winsock.Addresses().Strings(i));
    }
}

void TOptionForm::ReadDialupProfiles()
{
    ProfileCombo->Items().Clear();
    profiles_ = ::ReadDialupProfiles();
    // profilesFound_ counts only the profiles the library lists, taken before ShowSettings may
    // append an absent stored profile. EditChanged's ProfileCount therefore leaves such a marked
    // entry out.
    profilesFound_ = static_cast<int>(profiles_.size());
    for (const std::string& profile : profiles_)
        ProfileCombo->Items().Add(profile);
    ProfileCombo->SetItemIndex(0);
}

namespace {

// Shows Value in Edit, widening the edit's range for this opening when the value lies beyond it,
// so that a stored value shows as it is and is not cut to the range when the edit loses the focus.
void ShowNumber(TASpinEdit* Edit, int32_t Value)
{
    // For a designed range of 1 to 999 and a stored 1500, the maximum becomes 1500 for this
    // opening. A value inside the range leaves the range as designed.
    Edit->MinValue = std::min<double>(Edit->MinValue, Value);
    Edit->MaxValue = std::max<double>(Edit->MaxValue, Value);
    Edit->SetValue(Value);
}

// A clock-setting limit: the box is on for a limit above 0, which shows in its largest unit.
void ShowLimit(TCheckBox* Box, TASpinEdit* Edit, TComboBox* Unit, int32_t Milliseconds)
{
    // The unit is reset to milliseconds before the test. A limit of 0 therefore shows the box off
    // with the millisecond unit and leaves the edit's number as it was.
    Box->SetChecked(Milliseconds > 0);
    ShowUnit(Unit, muMilliseconds);
    if (!Box->Checked())
        return;
    const TUnitValue shown = MillisecondsInUnit(Milliseconds);
    ShowNumber(Edit, shown.Value);
    ShowUnit(Unit, shown.Unit);
}

void ShowMinutes(TASpinEdit* Edit, TComboBox* Unit, int32_t Minutes)
{
    const TUnitValue shown = MinutesInUnit(Minutes);
    ShowNumber(Edit, shown.Value);
    ShowUnit(Unit, shown.Unit);
}

// A warning time: the box from its flag; the time shows only when the box is on.
void ShowWarning(TCheckBox* Box, TASpinEdit* Edit, TComboBox* Unit, bool On, int32_t Minutes)
{
    Box->SetChecked(On);
    // With the box off, the unit still goes back to minutes and the edit keeps its number.
    ShowUnit(Unit, muMinutesOnly);
    if (On)
        ShowMinutes(Edit, Unit, Minutes);
}

void ShowSocketMode(TSocketMode Mode, TRadioButton* Tcp, TRadioButton* Udp, TRadioButton* Both)
{
    Tcp->SetChecked(Mode == smTcp);
    Udp->SetChecked(Mode == smUdp);
    Both->SetChecked(Mode == smBoth);
}

TSocketMode SocketModeShown(const TRadioButton* Tcp, const TRadioButton* Udp, const TRadioButton* Both)
{
    // Both wins over the single choices, and with no button checked the result is smNone.
    if (Both->Checked())
        return smBoth;
    if (Tcp->Checked())
        return smTcp;
    return Udp->Checked() ? smUdp : smNone;
}

} // namespace

void TOptionForm::ShowSettings()
{
    const TATikkoraSettings& s = *Settings;
    const TATikkoraFlags& f = s.Flags;
    // Puts back the designed ranges before ShowNumber widens any of them again for this opening.
    for (auto& [spin, range] : spinRanges_) {
        spin->MinValue = range.first;
        spin->MaxValue = range.second;
    }

    AutoStartBtn->SetChecked(f[fAutoStart]);
    SyncClockBtn->SetChecked(f[fSyncClock]);
    ShowLimit(SyncMinDiffBtn, SyncMinDiffEdit, SyncMinDiffCombo, s.SyncMinDiff);
    ShowLimit(SyncMaxDiffBtn, SyncMaxDiffEdit, SyncMaxDiffCombo, s.SyncMaxDiff);
    ScheduleStartupBtn->SetChecked(f[fScheduleStartup]);
    ScheduleAutoBtn->SetChecked(f[fScheduleAuto]);
    SchedulePeriodicBtn->SetChecked(f[fSchedulePeriodic]);
    (f[fScheduleDaily] ? ScheduleDailyBtn : ScheduleIntervalBtn)->SetChecked(true);
    // Both schedule controls first get a default, 1 minute and 12:00, and only the chosen one then
    // takes the stored value. The other shows the default rather than a value from an earlier
    // opening.
    ScheduleIntervalEdit->SetValue(1);
    ShowUnit(ScheduleIntervalCombo, muMinutesOnly);
    ScheduleDailyEdit->SetTime(EncodeTime(12, 0, 0, 0));
    if (ScheduleIntervalBtn->Checked())
        ShowMinutes(ScheduleIntervalEdit, ScheduleIntervalCombo, s.ScheduleInterval);
    else
        ScheduleDailyEdit->SetTime(s.ScheduleTime);

    UnicastBtn->SetChecked(!f[fClientAnycast] && !f[fClientMulticast]);
    AnycastBtn->SetChecked(f[fClientAnycast]);
    MulticastBtn->SetChecked(f[fClientMulticast]);
    HostList->Items().BeginUpdate();
    HostList->Items().Clear();
    // A stored line that SplitHostLine rejects gets no row, so neither asOpened_ nor the closing
    // read holds it. The rows keep the stored order.
    for (int i = 0; i < s.HostList().Count(); ++i)
        if (const std::optional<THostLine> line = SplitHostLine(s.HostList().Strings(i)))
            AddHostRow(*line);
    HostList->Items().EndUpdate();

    // A stored profile the library no longer lists shows as itself, marked, rather than as another.
    if (!s.DialupProfile.empty() &&
        std::find(profiles_.begin(), profiles_.end(), s.DialupProfile) == profiles_.end()) {
        // The absent profile goes onto profiles_ and the combo alike, so each combo index still
        // names the plain profile in profiles_. ReadControls thus writes the profile's name, not
        // its marked text.
        profiles_.push_back(s.DialupProfile);
        ProfileCombo->Items().Add(Absent(s.DialupProfile));
    }
    const auto profile = std::find(profiles_.begin(), profiles_.end(), s.DialupProfile);
    ProfileCombo->SetItemIndex(profile == profiles_.end() ? 0 : static_cast<int>(profile - profiles_.begin()));
    (f[fDialup] ? DialupBtn : LanBtn)->SetChecked(true);
    LoginEdit->SetText(s.DialupLogin);
    PasswordEdit->SetText(s.DialupPassword);
    ConnectBtn->SetChecked(f[fDialupConnect]);
    HangupBtn->SetChecked(f[fDialupHangup]);
    // The proxy box shows on only with an address, as ReadControls keeps proxy mode only with one.
    ProxyBtn->SetChecked(f[fProxyMode] && !s.ProxyAddr.empty());
    ProxyAddressEdit->SetText(s.ProxyAddr);
    ProxyPortEdit->SetText(s.ProxyPort >= 1 ? std::to_string(s.ProxyPort) : "1080");
    ProxyLoginEdit->SetText(s.ProxyLogin);
    ProxyPassEdit->SetText(s.ProxyPassword);

    SuccessMessageBtn->SetChecked(f[fSuccessMessage]);
    // A sound box shows on only when a file is named, matching the test ReadControls makes.
    SuccessSoundBtn->SetChecked(f[fSuccessSound] && !s.SuccessSound.empty());
    SuccessSoundEdit->SetText(s.SuccessSound);
    ErrorMessageBtn->SetChecked(f[fErrorMessage]);
    ErrorSoundBtn->SetChecked(f[fErrorSound] && !s.ErrorSound.empty());
    ErrorSoundEdit->SetText(s.ErrorSound);
    ShowWarning(WarningBtn, WarningEdit, WarningCombo, f[fWarningMessage], s.WarningTime);
    ShowWarning(DiffBtn, DiffEdit, DiffCombo, f[fDiffWarning], s.MaxDiffTime);

    LogBtn->SetChecked(f[fLogMode]);
    LogClientErrorBtn->SetChecked(f[fLogClientError]);
    LogClientRequestBtn->SetChecked(f[fLogClientRequest]);
    LogClientDetailBtn->SetChecked(f[fLogClientDetail]);
    LogServerErrorBtn->SetChecked(f[fLogServerError]);
    LogServerRequestBtn->SetChecked(f[fLogServerRequest]);
    LogServerDetailBtn->SetChecked(f[fLogServerDetail]);
    // Empty: the folder the service then writes to.
    LogPathEdit->SetText(s.LogPath.empty() ? LogStateDir() : s.LogPath);
    DeleteLogBtn->SetChecked(s.MaxLogTime > 0);
    // With deletion off (0 or below) the edit still shows 30, the number offered if the box is
    // switched on.
    ShowNumber(DeleteLogEdit, s.MaxLogTime < 1 ? 30 : s.MaxLogTime);

    ServerBtn->SetChecked(f[fServerMode]);
    ServerSntpBtn->SetChecked(f[fServerSntp]);
    ServerMulticastBtn->SetChecked(f[fServerSntp] && f[fServerMulticast]);
    ShowNumber(ServerMulticastEdit, s.MulticastInterval);
    ServerTimeBtn->SetChecked(f[fServerTimeTcp] || f[fServerTimeUdp]);
    ShowSocketMode(SocketModeOf(f[fServerTimeTcp], f[fServerTimeUdp]), ServerTimeTcpBtn, ServerTimeUdpBtn,
                   ServerTimeBothBtn);
    ServerDaytimeBtn->SetChecked(f[fServerDaytimeTcp] || f[fServerDaytimeUdp]);
    ShowSocketMode(SocketModeOf(f[fServerDaytimeTcp], f[fServerDaytimeUdp]), ServerDaytimeTcpBtn,
                   ServerDaytimeUdpBtn, ServerDaytimeBothBtn);
    (f[fServerDaytimeLcl] ? ServerDaytimeLocalBtn : ServerDaytimeUtcBtn)->SetChecked(true);
    // A stored address that is no longer this machine's shows as itself, marked, rather than as
    // all addresses: the servers' binding changes only when the user changes it.
    auto address = std::find(serverAddresses_.begin(), serverAddresses_.end(), s.ServerAddr);
    // An empty stored address is found at index 0, all addresses. Any other missing address is
    // appended, so the parallel list stays in step with the combo.
    if (address == serverAddresses_.end()) {
        ServerAddressCombo->Items().Add(Absent(s.ServerAddr));
        serverAddresses_.push_back(s.ServerAddr);
        address = serverAddresses_.end() - 1;
    }
    ServerAddressCombo->SetItemIndex(static_cast<int>(address - serverAddresses_.begin()));
}

TListItem* TOptionForm::AddHostRow(const THostLine& Line, int Index)
{
    // A negative Index appends the row; otherwise the row is inserted at Index, which MoveHost
    // uses to put a row back.
    TListItem* row = Index < 0 ? HostList->Items().Add() : HostList->Items().Insert(Index);
    row->SetCaption(Line.Name);
    row->SubItems().Add(HostProtocolName(Line.Code));
    row->SetImageIndex(ProtocolPicture(Line.Code));
    // The protocol code is kept on the row itself; RowCode reads it back when a row is moved or
    // the list is written.
    SetRowCode(row, Line.Code);
    return row;
}

void TOptionForm::EditChanged(TObject*)
{
    TOptionChecks c;
    c.SyncClock = SyncClockBtn->Checked();
    c.SyncMinDiff = SyncMinDiffBtn->Checked();
    c.SyncMaxDiff = SyncMaxDiffBtn->Checked();
    c.SchedulePeriodic = SchedulePeriodicBtn->Checked();
    c.ScheduleInterval = ScheduleIntervalBtn->Checked();
    c.ScheduleDaily = ScheduleDailyBtn->Checked();
    c.Unicast = UnicastBtn->Checked();
    c.HostCount = HostList->Items().Count();
    c.SelectedHosts = HostList->SelCount();
    c.SelectedIndex = HostList->Selected() ? HostList->Selected()->Index() : -1;
    c.ProfileCount = profilesFound_;
    c.Dialup = DialupBtn->Checked();
    c.Proxy = ProxyBtn->Checked();
    c.SuccessSound = SuccessSoundBtn->Checked();
    c.SuccessSoundFile = !SuccessSoundEdit->Text().empty();
    c.ErrorSound = ErrorSoundBtn->Checked();
    c.ErrorSoundFile = !ErrorSoundEdit->Text().empty();
    c.Warning = WarningBtn->Checked();
    c.Diff = DiffBtn->Checked();
    c.Log = LogBtn->Checked();
    c.DeleteLog = DeleteLogBtn->Checked();
    c.Server = ServerBtn->Checked();
    c.ServerSntp = ServerSntpBtn->Checked();
    c.ServerMulticast = ServerMulticastBtn->Checked();
    c.ServerTime = ServerTimeBtn->Checked();
    c.ServerDaytime = ServerDaytimeBtn->Checked();
    const TOptionEnabling e = OptionEnabling(c);

    const auto enable = [](bool Enabled, std::initializer_list<TControl*> Controls) {
        for (TControl* control : Controls)
            control->SetEnabled(Enabled);
    };
    enable(e.SyncDiffBtns, {SyncMinDiffBtn, SyncMaxDiffBtn});
    enable(e.SyncMinDiffEdit, {SyncMinDiffEdit, SyncMinDiffCombo});
    enable(e.SyncMaxDiffEdit, {SyncMaxDiffEdit, SyncMaxDiffCombo});
    enable(e.ScheduleRadios, {ScheduleIntervalBtn, ScheduleDailyBtn});
    enable(e.ScheduleIntervalEdit, {ScheduleIntervalEdit, ScheduleIntervalCombo});
    enable(e.ScheduleDailyEdit, {ScheduleDailyEdit});
    enable(e.HostList, {UnicastLabel, HostList, AddHostBtn});
    enable(e.RemoveHostBtn, {RemoveHostBtn});
    enable(e.HostUpBtn, {HostUpBtn});
    enable(e.HostDownBtn, {HostDownBtn});
    // A choice that cannot be made is not left made.
    if (!e.DialupBtn && DialupBtn->Checked())
        LanBtn->SetChecked(true);
    enable(e.DialupBtn, {DialupBtn});
    enable(e.DialupControls,
           {ProfileLabel, ProfileCombo, LoginLabel, LoginEdit, PasswordLabel, PasswordEdit, ConnectBtn, HangupBtn});
    if (!e.ProxyBtn)
        ProxyBtn->SetChecked(false);
    enable(e.ProxyBtn, {ProxyBtn});
    enable(e.ProxyControls, {ProxyAddressLabel, ProxyAddressEdit, ProxyPortLabel, ProxyPortEdit, ProxyLoginLabel,
                                 ProxyLoginEdit, ProxyPassLabel, ProxyPassEdit});
    enable(e.SuccessSoundControls, {SuccessSoundLabel, SuccessSoundEdit, SuccessSelectBtn});
    enable(e.SuccessPlayBtn, {SuccessPlayBtn});
    enable(e.ErrorSoundControls, {ErrorSoundLabel, ErrorSoundEdit, ErrorSelectBtn});
    enable(e.ErrorPlayBtn, {ErrorPlayBtn});
    enable(e.WarningEdit, {WarningEdit, WarningCombo});
    enable(e.DiffEdit, {DiffEdit, DiffCombo});
    enable(e.LogControls, {LogClientLabel, LogClientErrorBtn, LogClientRequestBtn, LogClientDetailBtn, LogServerLabel,
                           LogServerErrorBtn, LogServerRequestBtn, LogServerDetailBtn, LogPathLabel, LogPathEdit,
                           LogPathBtn, DeleteLogBtn});
    enable(e.DeleteLogEdit, {DeleteLogEdit, DeleteLogLabel});
    enable(e.ServerControls, {ServerSntpBtn, ServerTimeBtn, ServerDaytimeBtn, ServerAddressLabel, ServerAddressCombo});
    enable(e.ServerMulticastBtn, {ServerMulticastBtn});
    enable(e.ServerMulticastEdit, {ServerMulticastEdit, ServerMulticastLabel});
    enable(e.ServerTimeModes, {ServerTimeModeLabel, ServerTimeModePanel});
    enable(e.ServerDaytimeModes,
           {ServerDaytimeModeLabel, ServerDaytimeModePanel, ServerDaytimeAdjustLabel, ServerDaytimeAdjustPanel});
    // OK's enabled state doubles as the dialog's changed flag: FormCloseQuery asks about saving on
    // Cancel only while OK is enabled.
    enable(e.OkBtn, {OkBtn});
}

void TOptionForm::ReadControls(TATikkoraSettings& Into)
{
    TATikkoraFlags& f = Into.Flags;
    // Every flag not set below stays false, such as fDialup when no valid profile is chosen.
    // Fields left untouched keep what Into held, which in WriteChanges is the stored value. So a
    // sound file or the dial-up login survives being switched off, while the proxy fields are
    // cleared.
    f.reset();
    f[fViewMenu] = KeepViewMenu;
    f[fViewToolbar] = KeepViewToolbar;
    f[fViewStatusbar] = KeepViewStatusbar;
    f[fViewLocalTime] = KeepViewLocalTime;
    f[fViewServerTime] = KeepViewServerTime;
    f[fViewTimeDiff] = KeepViewTimeDiff;

    f[fAutoStart] = AutoStartBtn->Checked();
    f[fSyncClock] = SyncClockBtn->Checked();
    // With clock setting off the limits stay as they are, for when it is switched on again.
    if (f[fSyncClock]) {
        Into.SyncMinDiff =
            SyncMinDiffBtn->Checked() ? MillisecondsOf(SpinValue(SyncMinDiffEdit), UnitOf(SyncMinDiffCombo)) : 0;
        Into.SyncMaxDiff =
            SyncMaxDiffBtn->Checked() ? MillisecondsOf(SpinValue(SyncMaxDiffEdit), UnitOf(SyncMaxDiffCombo)) : 0;
    }
    f[fScheduleStartup] = ScheduleStartupBtn->Checked();
    f[fScheduleAuto] = ScheduleAutoBtn->Checked();
    f[fSchedulePeriodic] = SchedulePeriodicBtn->Checked();
    f[fScheduleDaily] = ScheduleDailyBtn->Checked();
    // The interval or daily time is written only with periodic sync on, so turning it off keeps
    // the last schedule.
    if (f[fSchedulePeriodic]) {
        if (ScheduleIntervalBtn->Checked())
            Into.ScheduleInterval = MinutesOf(SpinValue(ScheduleIntervalEdit), UnitOf(ScheduleIntervalCombo));
        else
            Into.ScheduleTime = ScheduleDailyEdit->Time();
    }

    f[fClientAnycast] = AnycastBtn->Checked();
    f[fClientMulticast] = MulticastBtn->Checked();
    Into.HostList().Clear();
    for (int i = 0; i < HostList->Items().Count(); ++i) {
        const TListItem* row = HostList->Items().Items(i);
        Into.HostList().Add(HostLineText({row->Caption(), RowCode(row)}));
    }

    const int profile = ProfileCombo->ItemIndex();
    if (DialupBtn->Checked() && profile >= 0 && profile < static_cast<int>(profiles_.size())) {
        f[fDialup] = true;
        Into.DialupProfile = profiles_[static_cast<size_t>(profile)];
        Into.DialupLogin = LoginEdit->Text();
        Into.DialupPassword = PasswordEdit->Text();
        f[fDialupConnect] = ConnectBtn->Checked();
        f[fDialupHangup] = HangupBtn->Checked();
    }
    if (ProxyBtn->Checked() && !ProxyAddressEdit->Text().empty()) {
        f[fProxyMode] = true;
        Into.ProxyAddr = ProxyAddressEdit->Text();
        // A port text that is empty or not a number gives 0.
        Into.ProxyPort = StrToIntDef(ProxyPortEdit->Text(), 0);
        Into.ProxyLogin = ProxyLoginEdit->Text();
        Into.ProxyPassword = ProxyPassEdit->Text();
    } else {
        Into.ProxyAddr.clear();
        Into.ProxyLogin.clear();
        Into.ProxyPassword.clear();
        Into.ProxyPort = 0;
    }

    f[fSuccessMessage] = SuccessMessageBtn->Checked();
    if (SuccessSoundBtn->Checked() && !SuccessSoundEdit->Text().empty()) {
        f[fSuccessSound] = true;
        Into.SuccessSound = SuccessSoundEdit->Text();
    }
    f[fErrorMessage] = ErrorMessageBtn->Checked();
    if (ErrorSoundBtn->Checked() && !ErrorSoundEdit->Text().empty()) {
        f[fErrorSound] = true;
        Into.ErrorSound = ErrorSoundEdit->Text();
    }
    f[fWarningMessage] = WarningBtn->Checked();
    if (f[fWarningMessage])
        Into.WarningTime = MinutesOf(SpinValue(WarningEdit), UnitOf(WarningCombo));
    f[fDiffWarning] = DiffBtn->Checked();
    if (f[fDiffWarning])
        Into.MaxDiffTime = MinutesOf(SpinValue(DiffEdit), UnitOf(DiffCombo));

    f[fLogMode] = LogBtn->Checked();
    f[fLogClientError] = LogClientErrorBtn->Checked();
    f[fLogClientRequest] = LogClientRequestBtn->Checked();
    f[fLogClientDetail] = LogClientDetailBtn->Checked();
    f[fLogServerError] = LogServerErrorBtn->Checked();
    f[fLogServerRequest] = LogServerRequestBtn->Checked();
    f[fLogServerDetail] = LogServerDetailBtn->Checked();
    Into.LogPath = LogPathEdit->Text();
    // 0 stands for deletion off, which is the test ShowSettings reads back.
    Into.MaxLogTime = DeleteLogBtn->Checked() ? WholeNumberOf(SpinValue(DeleteLogEdit)) : 0;

    // The server flags come from their controls whether or not server mode is on.
    f[fServerMode] = ServerBtn->Checked();
    f[fServerSntp] = ServerSntpBtn->Checked();
    // Multicast needs SNTP on. Without it, fServerMulticast stays false and the interval keeps its
    // old value.
    if (f[fServerSntp] && ServerMulticastBtn->Checked()) {
        f[fServerMulticast] = true;
        Into.MulticastInterval = WholeNumberOf(SpinValue(ServerMulticastEdit));
    }
    // With a protocol box off, both its TCP and UDP flags stay false from the reset.
    if (ServerTimeBtn->Checked()) {
        const TSocketMode mode = SocketModeShown(ServerTimeTcpBtn, ServerTimeUdpBtn, ServerTimeBothBtn);
        f[fServerTimeTcp] = SocketModeTcp(mode);
        f[fServerTimeUdp] = SocketModeUdp(mode);
    }
    if (ServerDaytimeBtn->Checked()) {
        const TSocketMode mode = SocketModeShown(ServerDaytimeTcpBtn, ServerDaytimeUdpBtn, ServerDaytimeBothBtn);
        f[fServerDaytimeTcp] = SocketModeTcp(mode);
        f[fServerDaytimeUdp] = SocketModeUdp(mode);
    }
    f[fServerDaytimeLcl] = ServerDaytimeLocalBtn->Checked();
    const int address = ServerAddressCombo->ItemIndex();
    // An index outside the list, as with no choice, writes the empty address, which the list shows
    // as all addresses.
    Into.ServerAddr =
        address >= 0 && address < static_cast<int>(serverAddresses_.size()) ? serverAddresses_[address] : "";
}

void TOptionForm::WriteChanges()
{
    // closed starts as stored_, so every field ReadControls leaves alone keeps its stored value.
    // CopyChangedSettings then gets the opening read, the closing read and the live settings, in
    // that order.
    auto closed = std::make_unique<TATikkoraSettings>();
    closed->Assign(*stored_);
    ReadControls(*closed);
    CopyChangedSettings(*asOpened_, *closed, *Settings);
}

void TOptionForm::FormCloseQuery(TObject*, bool& CanClose)
{
    // Any other modal result closes without writing. On Cancel, a disabled OK means nothing
    // changed, and the dialog closes without asking.
    if (ModalResult() != mrOk && ModalResult() != mrCancel)
        return;
    if (ModalResult() == mrCancel) {
        if (!OkBtn->Enabled())
            return;
        // Yes turns the result into OK and falls through to the write. No closes without writing,
        // and any other answer keeps the dialog open.
        switch (MessageBox(this, PanelMessage("SAVE_CHANGES"), PanelMessage("SAVE_CAPTION"),
                           MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDNO: return;
        case IDYES: SetModalResult(mrOk); break;
        default: CanClose = false; return;
        }
    }
    WriteChanges();
}

bool TOptionForm::FormHelp(uint16_t, intptr_t, bool& CallHelp)
{
    // Turns off the default help lookup and reports the request as handled, leaving page help to
    // OnPageHelp when it is set.
    CallHelp = false;
    if (OnPageHelp)
        OnPageHelp(this);
    return true;
}

void TOptionForm::AddHostBtnClick(TObject*)
{
    THostForm* hosts = nullptr;
    // Uses a host form already among the screen's forms; if there is none, the click does nothing.
    for (int i = 0; i < Screen->FormCount() && !hosts; ++i)
        hosts = dynamic_cast<THostForm*>(Screen->Forms(i));
    if (!hosts)
        return;
    // The host form takes this dialog's language file before it shows.
    hosts->Language->SetFileName(Language->FileName());
    if (hosts->ShowModal() != mrOk)
        return;
    for (const THostEntry& entry : hosts->SelectedHosts()) {
        bool present = false;
        for (int i = 0; i < HostList->Items().Count() && !present; ++i) {
            TListItem* row = HostList->Items().Items(i);
            // A host counts as present when its name matches ignoring case and its protocol's
            // shown name matches. Rows added earlier in this loop count too, so a host picked
            // twice gets one row.
            present = SameText(row->Caption(), entry.Name) && row->SubItems().Strings(0) == HostProtocolName(entry.Code);
        }
        if (!present)
            AddHostRow({entry.Name, entry.Code});
    }
    EditChanged(this);
}

void TOptionForm::RemoveHostBtnClick(TObject*)
{
    if (HostList->SelCount() < 1)
        return;
    // Deletes from the end, so removing a row never moves the rows still to be checked.
    for (int i = HostList->Items().Count() - 1; i >= 0; --i)
        if (HostList->Items().Items(i)->Selected())
            HostList->Items().Delete(i);
    EditChanged(this);
}

void TOptionForm::MoveHost(int Step)
{
    if (HostList->SelCount() != 1)
        return;
    TListItem* row = HostList->Selected();
    const int from = row->Index();
    const int to = from + Step;
    if (to < 0 || to >= HostList->Items().Count())
        return;
    // The name and code are copied before Delete frees the row. With the row gone, index to is
    // where it must sit: moving row 2 down in five rows leaves four, and inserting at 3 puts it
    // right after its old neighbour.
    const THostLine line{row->Caption(), RowCode(row)};
    row->Delete();
    AddHostRow(line, to);
    EditChanged(this);
}

void TOptionForm::HostUpBtnClick(TObject*) { MoveHost(-1); }

void TOptionForm::HostDownBtnClick(TObject*) { MoveHost(1); }

void TOptionForm::HostListSelectItem(TObject* Sender, TListItem*, bool) { EditChanged(Sender); }

void TOptionForm::SelectSound(TEdit* Edit)
{
    // A cancelled dialog leaves the edit as it was.
    if (OpenDialog->Execute())
        Edit->SetText(OpenDialog->FileName);
}

void TOptionForm::SuccessSelectBtnClick(TObject*) { SelectSound(SuccessSoundEdit); }

void TOptionForm::ErrorSelectBtnClick(TObject*) { SelectSound(ErrorSoundEdit); }

void TOptionForm::PlaySoundFile(TEdit* Edit)
{
    PlaySound(Edit->Text().c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
}

void TOptionForm::SuccessPlayBtnClick(TObject*) { PlaySoundFile(SuccessSoundEdit); }

void TOptionForm::ErrorPlayBtnClick(TObject*) { PlaySoundFile(ErrorSoundEdit); }

void TOptionForm::LogPathBtnClick(TObject*)
{
    // Cleared first, so a folder from an earlier browse cannot reach the edit; an empty result
    // leaves the edit unchanged.
    BrowseFolder->SelectedFolder.clear();
    BrowseFolder->GetFolder();
    if (!BrowseFolder->SelectedFolder.empty())
        LogPathEdit->SetText(BrowseFolder->SelectedFolder);
}
