// The settings dialog's pages and controls, with their texts (the language files address them by
// these names). Every control that carries a setting calls EditChanged when it changes.

#include "Options.h"
#include "components/Asimplelanguage.h"
#include "components/Aspinedit.h"
#include "components/Browsefolder.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/ImageList.h"
#include "ui/OpenDialog.h"
#include "ui/StdCtrls.h"

namespace {

// The dialog's client size while no note shows; the page control, the buttons and the note are all
// placed from these two numbers. The page control is 16 narrower and 50 shorter, so it spans 8 to
// 512 across and 8 to 398 down, leaving the band below for the buttons.
constexpr int FormWidth = 520;
constexpr int FormHeight = 440;
// What the dialog grows by while it shows its note: two lines of text.
constexpr int NoteHeight = 34;
// The width of a group box on a page, and where the controls inside it begin.
constexpr int GroupWidth = 480;
// Left of the first-level controls inside a group box, and of the controls one step in that sit
// under another control, such as the difference limits under SyncClockBtn.
constexpr int Indent = 12;
constexpr int SubIndent = 32;
// Height of every check box and radio; EditHeight is used by edits, spin edits, combo boxes, the
// time picker and the radio-row panels, so controls on one row line up.
constexpr int RowHeight = 19;
constexpr int EditHeight = 22;

// Creates a T with the form as its owner, gives it the name the language files look it up by, puts
// it on Parent and places it. Owner and parent differ: the owner is always the form, while the
// parent is the page, group or panel it shows on.
template <class T>
T* Make(TOptionForm* Form, TWinControl* Parent, const char* Name, int Left, int Top, int Width, int Height)
{
    auto* control = new T(Form);
    control->SetName(Name);
    control->SetParent(Parent);
    control->SetBounds(Left, Top, Width, Height);
    return control;
}

// Same as above, with the caption set after the control is named, parented and placed.
template <class T>
T* Make(TOptionForm* Form, TWinControl* Parent, const char* Name, const char* Caption, int Left, int Top, int Width,
        int Height)
{
    auto* control = Make<T>(Form, Parent, Name, Left, Top, Width, Height);
    control->SetCaption(Caption);
    return control;
}

// A check box one row high. The handler captures only Form, and EditChanged gets the box as
// Sender, so one lambda shape serves every box.
TCheckBox* MakeBox(TOptionForm* Form, TWinControl* Parent, const char* Name, const char* Caption, int Left, int Top,
                   int Width)
{
    auto* box = Make<TCheckBox>(Form, Parent, Name, Caption, Left, Top, Width, RowHeight);
    box->OnClick = [Form](TObject* Sender) { Form->EditChanged(Sender); };
    return box;
}

// A radio one row high, routed to EditChanged like a check box. Which radios exclude each other
// follows from the parent it is given.
TRadioButton* MakeRadio(TOptionForm* Form, TWinControl* Parent, const char* Name, const char* Caption, int Left,
                        int Top, int Width)
{
    auto* radio = Make<TRadioButton>(Form, Parent, Name, Caption, Left, Top, Width, RowHeight);
    radio->OnClick = [Form](TObject* Sender) { Form->EditChanged(Sender); };
    return radio;
}

// Labels carry no setting, so unlike the other helpers this one wires no change handler.
TLabel* MakeLabel(TOptionForm* Form, TWinControl* Parent, const char* Name, const char* Caption, int Left, int Top)
{
    auto* label = Make<TLabel>(Form, Parent, Name, Left, Top, 0, 0);
    label->SetCaption(Caption); // auto-sized to its caption
    return label;
}

// An edit of EditHeight whose text changes go to EditChanged.
TEdit* MakeEdit(TOptionForm* Form, TWinControl* Parent, const char* Name, int Left, int Top, int Width)
{
    auto* edit = Make<TEdit>(Form, Parent, Name, Left, Top, Width, EditHeight);
    edit->OnChange = [Form](TObject* Sender) { Form->EditChanged(Sender); };
    return edit;
}

// Digits 0 keeps the value whole. Min and Max are the designed range (1 to 999, 1 to 99, or 10 to
// 100000); Increment is the step of the arrows, 1 unless given, as for ServerMulticastEdit which
// steps by 10.
TASpinEdit* MakeSpin(TOptionForm* Form, TWinControl* Parent, const char* Name, int Left, int Top, int Width,
                     double Min, double Max, double Increment = 1)
{
    auto* spin = Make<TASpinEdit>(Form, Parent, Name, Left, Top, Width, EditHeight);
    spin->Digits = 0;
    spin->MinValue = Min;
    spin->MaxValue = Max;
    spin->Increment = Increment;
    spin->OnChange = [Form](TObject* Sender) { Form->EditChanged(Sender); };
    return spin;
}

// csDropDownList lets the user pick only a listed item, never type one. Items are added in the
// given order, so an item's index is its place in Items: in SyncMinDiffCombo, 0 is Milliseconds, 1
// Seconds and 2 Minutes. An empty Items leaves the list to be filled when the dialog opens.
TComboBox* MakeList(TOptionForm* Form, TWinControl* Parent, const char* Name, int Left, int Top, int Width,
                    std::initializer_list<const char*> Items)
{
    auto* combo = Make<TComboBox>(Form, Parent, Name, Left, Top, Width, EditHeight);
    combo->SetStyle(csDropDownList);
    for (const char* item : Items)
        combo->Items().Add(item);
    combo->OnChange = [Form](TObject* Sender) { Form->EditChanged(Sender); };
    return combo;
}

// A push button, 25 high like OK and Cancel. Handler is a member function pointer called on Form
// through the lambda. Buttons carry no setting themselves, so they do not go to EditChanged.
TButton* MakeButton(TOptionForm* Form, TWinControl* Parent, const char* Name, const char* Caption, int Left, int Top,
                    int Width, void (TOptionForm::*Handler)(TObject*))
{
    auto* button = Make<TButton>(Form, Parent, Name, Caption, Left, Top, Width, 25);
    button->OnClick = [Form, Handler](TObject* Sender) { (Form->*Handler)(Sender); };
    return button;
}

// Every group box starts 8 from the page's left edge and is GroupWidth wide; only Top and Height
// differ between groups.
TGroupBox* MakeGroup(TOptionForm* Form, TWinControl* Parent, const char* Name, const char* Caption, int Top,
                     int Height)
{
    return Make<TGroupBox>(Form, Parent, Name, Caption, 8, Top, GroupWidth, Height);
}

// A row of radios without a frame, so that they exclude only each other.
TPanel* MakeRadioRow(TOptionForm* Form, TWinControl* Parent, const char* Name, int Left, int Top)
{
    // The width is GroupWidth minus Left, so the row always ends at 480 whatever Left is: at Left
    // 160 it is 320 wide. With no bevel and the parent's colour, the panel does not show; it only
    // makes its own radios a separate group.
    auto* row = Make<TPanel>(Form, Parent, Name, Left, Top, GroupWidth - Left, EditHeight);
    row->SetBevelOuter(bvNone);
    row->SetParentColor(true);
    return row;
}

// Attaching the sheet to PageControl adds its tab after the existing ones, so the order of the
// Build calls in BuildPages is the tab order.
TTabSheet* MakePage(TOptionForm* Form, const char* Name, const char* Caption)
{
    auto* page = new TTabSheet(Form);
    page->SetName(Name);
    page->SetPageControl(Form->PageControl);
    page->SetCaption(Caption);
    return page;
}

} // namespace

// PageControl must exist before the page builders run, because MakePage attaches each sheet to it.
// The single border keeps the size fixed except through ShowSaveNote, and biHelp adds the
// title-bar help button.
void TOptionForm::BuildPages()
{
    SetName("OptionForm");
    SetCaption("Settings");
    SetBorderStyle(bsSingle);
    SetBorderIcons({biSystemMenu, biHelp});
    Position = poMainFormCenter;
    SetClientSize(FormWidth, FormHeight);

    // PageControl is given this form as both owner and parent, as are the buttons and the note
    // label below.
    PageControl = Make<TPageControl>(this, this, "PageControl", 8, 8, FormWidth - 16, FormHeight - 50);
    BuildGeneralPage();
    BuildTimeSourcePage();
    BuildNetworkPage();
    BuildNotificationPage();
    BuildEventLogPage();
    BuildServerModePage();

    // ModalResult makes each button close a modal showing with its result. OK spans 350 to 425 and
    // Cancel 433 to 508, 12 from the right edge, both from 406 to 431 in height.
    OkBtn = Make<TButton>(this, this, "OkBtn", "OK", FormWidth - 170, FormHeight - 34, 75, 25);
    OkBtn->ModalResult = mrOk;
    CancelBtn = Make<TButton>(this, this, "CancelBtn", "Cancel", FormWidth - 87, FormHeight - 34, 75, 25);
    CancelBtn->ModalResult = mrCancel;
    // Cancel = true makes the Escape key press this button.
    CancelBtn->Cancel = true;
    // The buttons keep to the bottom when the note makes the dialog taller.
    for (TButton* button : {OkBtn, CancelBtn})
        button->SetAnchors({akRight, akBottom});
    // The label spans 400 to 434 and is not anchored to the bottom. With the note shown, the
    // client height becomes 474: the anchored buttons move down to 440, and the label fills the
    // band between the page control's bottom at 398 and the buttons.
    SaveNoteLabel = Make<TLabel>(this, this, "SaveNoteLabel", 8, FormHeight - 40, FormWidth - 16, NoteHeight);
    // A fixed-size, wrapping label so that a long note breaks into the two lines NoteHeight
    // allows, instead of widening the label.
    SaveNoteLabel->SetAutoSize(false);
    SaveNoteLabel->SetWordWrap(true);
    SaveNoteLabel->SetLayout(tlCenter);
    SaveNoteLabel->SetVisible(false);

    // The file chooser for sounds: only existing files in an existing folder, .wav assumed when no
    // extension is typed.
    OpenDialog = new TOpenDialog(this);
    OpenDialog->SetName("OpenDialog");
    OpenDialog->DefaultExt = "wav";
    OpenDialog->Filter = "WAV Files (*.wav)|*.wav";
    OpenDialog->Options = {ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing};
    BrowseFolder = new TABrowseFolder(this);
    BrowseFolder->SetName("BrowseFolder");
    Language = new TASimpleLanguage(this);
    Language->SetName("Language");
    ImageList = new TImageList(this);
    ImageList->SetName("ImageList");
    // Must come after BuildTimeSourcePage, which creates HostList; the header pairs pictures 2 to
    // 5 of this list with the host protocols.
    HostList->SetSmallImages(ImageList);
}

// An empty note hides the label and restores FormHeight; any other note shows it and adds
// NoteHeight, so calling it again with another note does not grow the dialog twice.
void TOptionForm::ShowSaveNote(const std::string& Note)
{
    SaveNoteLabel->SetCaption(Note);
    SaveNoteLabel->SetVisible(!Note.empty());
    SetClientSize(FormWidth, Note.empty() ? FormHeight : FormHeight + NoteHeight);
}

void TOptionForm::BuildGeneralPage()
{
    // The sync group spans 36 to 146 and the schedule group 154 to 324 on this page.
    GeneralTab = MakePage(this, "GeneralTab", "General");
    AutoStartBtn = MakeBox(this, GeneralTab, "AutoStartBtn", "Start panel on windows startup", 16, 10, 460);

    SyncGroup = MakeGroup(this, GeneralTab, "SyncGroup", "Clock setting", 36, 110);
    SyncClockBtn = MakeBox(this, SyncGroup, "SyncClockBtn", "Synchronize system clock", Indent, 22, 450);
    SyncMinDiffBtn =
        MakeBox(this, SyncGroup, "SyncMinDiffBtn", "Ignore time differences less than", SubIndent, 50, 250);
    // Each difference limit is a number with a unit picked in the combo next to it; the spin range
    // limits only what is typed, as the header says of stored values.
    SyncMinDiffEdit = MakeSpin(this, SyncGroup, "SyncMinDiffEdit", 290, 48, 64, 1, 999);
    SyncMinDiffCombo =
        MakeList(this, SyncGroup, "SyncMinDiffCombo", 360, 48, 108, {"Milliseconds", "Seconds", "Minutes"});
    SyncMaxDiffBtn =
        MakeBox(this, SyncGroup, "SyncMaxDiffBtn", "Ignore time differences bigger than", SubIndent, 78, 250);
    SyncMaxDiffEdit = MakeSpin(this, SyncGroup, "SyncMaxDiffEdit", 290, 76, 64, 1, 999);
    SyncMaxDiffCombo =
        MakeList(this, SyncGroup, "SyncMaxDiffCombo", 360, 76, 108, {"Milliseconds", "Seconds", "Minutes"});

    ScheduleGroup = MakeGroup(this, GeneralTab, "ScheduleGroup", "Synchronize", 154, 170);
    ScheduleStartupBtn = MakeBox(this, ScheduleGroup, "ScheduleStartupBtn", "At Startup", Indent, 22, 450);
    ScheduleAutoBtn = MakeBox(this, ScheduleGroup, "ScheduleAutoBtn",
                              "Automatically when network connection is available", Indent, 46, 450);
    SchedulePeriodicBtn = MakeBox(this, ScheduleGroup, "SchedulePeriodicBtn", "Periodically", Indent, 70, 450);
    // The two schedule radios are the only radios in ScheduleGroup, so picking one clears the
    // other.
    ScheduleIntervalBtn = MakeRadio(this, ScheduleGroup, "ScheduleIntervalBtn", "Every", SubIndent, 100, 120);
    ScheduleIntervalEdit = MakeSpin(this, ScheduleGroup, "ScheduleIntervalEdit", 160, 98, 64, 1, 99);
    ScheduleIntervalCombo =
        MakeList(this, ScheduleGroup, "ScheduleIntervalCombo", 230, 98, 108, {"Minutes", "Hours"});
    ScheduleDailyBtn = MakeRadio(this, ScheduleGroup, "ScheduleDailyBtn", "Once a day at", SubIndent, 132, 120);
    // A time-only picker showing hours and minutes on the 24-hour clock. No helper makes pickers,
    // so its change handler is wired here by hand.
    ScheduleDailyEdit = Make<TDateTimePicker>(this, ScheduleGroup, "ScheduleDailyEdit", 160, 130, 78, EditHeight);
    ScheduleDailyEdit->SetKind(dtkTime);
    ScheduleDailyEdit->SetFormat("HH:mm");
    ScheduleDailyEdit->OnChange = [this](TObject* Sender) { EditChanged(Sender); };
}

void TOptionForm::BuildTimeSourcePage()
{
    TimeSourceTab = MakePage(this, "TimeSourceTab", "Time Source");
    ModeGroup = MakeGroup(this, TimeSourceTab, "ModeGroup", "Mode", 6, 96);
    // The three mode radios share ModeGroup and so exclude each other.
    UnicastBtn = MakeRadio(this, ModeGroup, "UnicastBtn", "Unicast Mode", Indent, 22, 460);
    AnycastBtn = MakeRadio(this, ModeGroup, "AnycastBtn",
                           "Anycast Mode (Send SNTP requests to the multicast address)", Indent, 46, 460);
    MulticastBtn = MakeRadio(this, ModeGroup, "MulticastBtn",
                             "Multicast Mode (Listen to SNTP server messages on multicast address)", Indent, 70, 460);

    UnicastLabel = MakeLabel(this, TimeSourceTab, "UnicastLabel", "Query the following time servers:", 8, 112);
    // Multi-select with row select lets several hosts be picked in one step. HideSelection off
    // keeps the picked rows marked while focus moves to the buttons on the right.
    HostList = Make<TListView>(this, TimeSourceTab, "HostList", 8, 130, 376, 204);
    HostList->SetMultiSelect(true);
    HostList->SetRowSelect(true);
    HostList->SetHideSelection(false);
    // The two columns are 250 and 100 wide, 350 in all, inside the 376-wide list.
    for (const auto& [caption, width] : {std::pair{"Hostname", 250}, std::pair{"Protocol", 100}}) {
        TListColumn* column = HostList->Columns().Add();
        column->SetCaption(caption);
        column->SetWidth(width);
    }
    // Adapts the list's select event to the member handler, which gets Item and whether it became
    // selected or unselected.
    HostList->OnSelectItem = [this](TObject* Sender, TListItem* Item, bool Selected) {
        HostListSelectItem(Sender, Item, Selected);
    };
    AddHostBtn = MakeButton(this, TimeSourceTab, "AddHostBtn", "Add", 392, 130, 96, &TOptionForm::AddHostBtnClick);
    RemoveHostBtn =
        MakeButton(this, TimeSourceTab, "RemoveHostBtn", "Remove", 392, 160, 96, &TOptionForm::RemoveHostBtnClick);
    HostUpBtn = MakeButton(this, TimeSourceTab, "HostUpBtn", "Move up", 392, 202, 96, &TOptionForm::HostUpBtnClick);
    HostDownBtn =
        MakeButton(this, TimeSourceTab, "HostDownBtn", "Move down", 392, 232, 96, &TOptionForm::HostDownBtnClick);
}

void TOptionForm::BuildNetworkPage()
{
    NetworkTab = MakePage(this, "NetworkTab", "Network");
    ConnectionGroup = MakeGroup(this, NetworkTab, "ConnectionGroup", "Connection", 6, 180);
    // LanBtn and DialupBtn are the only radios in ConnectionGroup, so they exclude each other.
    LanBtn = MakeRadio(this, ConnectionGroup, "LanBtn", "Use local area network connection (LAN)", Indent, 22, 460);
    DialupBtn = MakeRadio(this, ConnectionGroup, "DialupBtn", "Use dial up network connection", Indent, 46, 460);
    ProfileLabel = MakeLabel(this, ConnectionGroup, "ProfileLabel", "Profile:", SubIndent, 78);
    ProfileCombo = MakeList(this, ConnectionGroup, "ProfileCombo", 120, 74, 220, {});
    LoginLabel = MakeLabel(this, ConnectionGroup, "LoginLabel", "Login:", SubIndent, 106);
    LoginEdit = MakeEdit(this, ConnectionGroup, "LoginEdit", 120, 102, 220);
    PasswordLabel = MakeLabel(this, ConnectionGroup, "PasswordLabel", "Password:", SubIndent, 134);
    PasswordEdit = MakeEdit(this, ConnectionGroup, "PasswordEdit", 120, 130, 220);
    // The password character only masks what is shown; the text read back stays the typed text.
    PasswordEdit->SetPasswordChar('*');
    ConnectBtn = MakeBox(this, ConnectionGroup, "ConnectBtn", "Connect, if not connected", SubIndent, 156, 210);
    HangupBtn = MakeBox(this, ConnectionGroup, "HangupBtn", "Hang up, when finished", 250, 156, 220);

    ProxyGroup = MakeGroup(this, NetworkTab, "ProxyGroup", "Proxy", 194, 140);
    ProxyBtn = MakeBox(this, ProxyGroup, "ProxyBtn", "Use SOCKS5 Proxy Server", Indent, 22, 450);
    ProxyAddressLabel = MakeLabel(this, ProxyGroup, "ProxyAddressLabel", "Address:", SubIndent, 54);
    ProxyAddressEdit = MakeEdit(this, ProxyGroup, "ProxyAddressEdit", 120, 50, 220);
    ProxyPortLabel = MakeLabel(this, ProxyGroup, "ProxyPortLabel", "Port:", 352, 54);
    // The port is a plain edit, not a spin edit, so it holds any text typed and no range applies
    // to it.
    ProxyPortEdit = MakeEdit(this, ProxyGroup, "ProxyPortEdit", 396, 50, 72);
    ProxyLoginLabel = MakeLabel(this, ProxyGroup, "ProxyLoginLabel", "Login:", SubIndent, 82);
    ProxyLoginEdit = MakeEdit(this, ProxyGroup, "ProxyLoginEdit", 120, 78, 220);
    ProxyPassLabel = MakeLabel(this, ProxyGroup, "ProxyPassLabel", "Password:", SubIndent, 110);
    ProxyPassEdit = MakeEdit(this, ProxyGroup, "ProxyPassEdit", 120, 106, 220);
    ProxyPassEdit->SetPasswordChar('*');
}

void TOptionForm::BuildNotificationPage()
{
    NotificationTab = MakePage(this, "NotificationTab", "Notification");
    SuccessGroup = MakeGroup(this, NotificationTab, "SuccessGroup", "Successful update", 6, 104);
    SuccessMessageBtn = MakeBox(this, SuccessGroup, "SuccessMessageBtn",
                                "Show info message on successful clock update", Indent, 22, 450);
    SuccessSoundBtn =
        MakeBox(this, SuccessGroup, "SuccessSoundBtn", "Play sound on successful clock update", Indent, 46, 450);
    SuccessSoundLabel = MakeLabel(this, SuccessGroup, "SuccessSoundLabel", "Sound:", SubIndent, 76);
    // The sound path edit sits between the label and the Select and Play buttons; the error group
    // below repeats this layout 110 lower.
    SuccessSoundEdit = MakeEdit(this, SuccessGroup, "SuccessSoundEdit", 96, 72, 210);
    SuccessSelectBtn = MakeButton(this, SuccessGroup, "SuccessSelectBtn", "Select", 312, 70, 76,
                                  &TOptionForm::SuccessSelectBtnClick);
    SuccessPlayBtn =
        MakeButton(this, SuccessGroup, "SuccessPlayBtn", "Play", 394, 70, 76, &TOptionForm::SuccessPlayBtnClick);

    ErrorGroup = MakeGroup(this, NotificationTab, "ErrorGroup", "Failed update", 116, 104);
    ErrorMessageBtn = MakeBox(this, ErrorGroup, "ErrorMessageBtn", "Show info message when clock update failed",
                              Indent, 22, 450);
    ErrorSoundBtn = MakeBox(this, ErrorGroup, "ErrorSoundBtn", "Play sound when clock update failed", Indent, 46, 450);
    ErrorSoundLabel = MakeLabel(this, ErrorGroup, "ErrorSoundLabel", "Sound:", SubIndent, 76);
    ErrorSoundEdit = MakeEdit(this, ErrorGroup, "ErrorSoundEdit", 96, 72, 210);
    ErrorSelectBtn =
        MakeButton(this, ErrorGroup, "ErrorSelectBtn", "Select", 312, 70, 76, &TOptionForm::ErrorSelectBtnClick);
    ErrorPlayBtn = MakeButton(this, ErrorGroup, "ErrorPlayBtn", "Play", 394, 70, 76, &TOptionForm::ErrorPlayBtnClick);

    WarningGroup = MakeGroup(this, NotificationTab, "WarningGroup", "Warnings", 226, 86);
    WarningBtn =
        MakeBox(this, WarningGroup, "WarningBtn", "Show info when clock was not updated for", Indent, 24, 290);
    // The warning values, like the difference values, are whole numbers from 1 to 99 in the unit
    // picked alongside.
    WarningEdit = MakeSpin(this, WarningGroup, "WarningEdit", 310, 22, 56, 1, 99);
    WarningCombo = MakeList(this, WarningGroup, "WarningCombo", 372, 22, 96, {"Minutes", "Hours"});
    DiffBtn =
        MakeBox(this, WarningGroup, "DiffBtn", "Show info when time difference is bigger than", Indent, 54, 290);
    DiffEdit = MakeSpin(this, WarningGroup, "DiffEdit", 310, 52, 56, 1, 99);
    DiffCombo = MakeList(this, WarningGroup, "DiffCombo", 372, 52, 96, {"Minutes", "Hours"});
}

void TOptionForm::BuildEventLogPage()
{
    EventLogTab = MakePage(this, "EventLogTab", "Event Log");
    LogBtn = MakeBox(this, EventLogTab, "LogBtn", "Enable event log", 16, 10, 460);
    LogClientLabel = MakeLabel(this, EventLogTab, "LogClientLabel", "Client events:", SubIndent, 42);
    // Client event boxes stand at 48 from the left, server event boxes at 280, in two columns
    // under their labels.
    LogClientErrorBtn =
        MakeBox(this, EventLogTab, "LogClientErrorBtn", "Errors and information", SubIndent + 16, 62, 200);
    LogClientRequestBtn =
        MakeBox(this, EventLogTab, "LogClientRequestBtn", "Server requests", SubIndent + 16, 86, 200);
    LogClientDetailBtn = MakeBox(this, EventLogTab, "LogClientDetailBtn", "Protocol details", SubIndent + 16, 110, 200);
    LogServerLabel = MakeLabel(this, EventLogTab, "LogServerLabel", "Server events:", 264, 42);
    LogServerErrorBtn = MakeBox(this, EventLogTab, "LogServerErrorBtn", "Errors and information", 280, 62, 200);
    LogServerRequestBtn = MakeBox(this, EventLogTab, "LogServerRequestBtn", "Client requests", 280, 86, 200);
    LogServerDetailBtn = MakeBox(this, EventLogTab, "LogServerDetailBtn", "Protocol details", 280, 110, 200);
    LogPathLabel = MakeLabel(this, EventLogTab, "LogPathLabel", "Log folder:", SubIndent, 148);
    LogPathEdit = MakeEdit(this, EventLogTab, "LogPathEdit", SubIndent, 166, 358);
    LogPathBtn = MakeButton(this, EventLogTab, "LogPathBtn", "Select", 396, 164, 84, &TOptionForm::LogPathBtnClick);
    DeleteLogBtn = MakeBox(this, EventLogTab, "DeleteLogBtn", "Delete event logs after", SubIndent, 206, 200);
    // Days are the fixed unit here, shown by DeleteLogLabel, so there is no unit combo.
    DeleteLogEdit = MakeSpin(this, EventLogTab, "DeleteLogEdit", 236, 204, 64, 1, 999);
    DeleteLogLabel = MakeLabel(this, EventLogTab, "DeleteLogLabel", "days", 308, 208);
}

void TOptionForm::BuildServerModePage()
{
    ServerModeTab = MakePage(this, "ServerModeTab", "Server Mode");
    ServerBtn = MakeBox(this, ServerModeTab, "ServerBtn", "Enable Server Mode", 16, 10, 460);
    ServerSntpBtn =
        MakeBox(this, ServerModeTab, "ServerSntpBtn", "Simple Network Time Protocol (RFC2030)", SubIndent, 40, 440);
    ServerMulticastBtn = MakeBox(this, ServerModeTab, "ServerMulticastBtn",
                                 "Send time information to multicast address every", SubIndent + 16, 66, 310);
    // Seconds, from 10 to 100000 in steps of 10.
    ServerMulticastEdit = MakeSpin(this, ServerModeTab, "ServerMulticastEdit", 362, 64, 76, 10, 100000, 10);
    ServerMulticastLabel = MakeLabel(this, ServerModeTab, "ServerMulticastLabel", "Sec.", 446, 68);

    ServerTimeBtn = MakeBox(this, ServerModeTab, "ServerTimeBtn", "Time Protocol (RFC868)", SubIndent, 100, 440);
    ServerTimeModeLabel = MakeLabel(this, ServerModeTab, "ServerTimeModeLabel", "Socket mode:", SubIndent + 16, 128);
    // Each radio row gets its own panel, so the Time modes, the Daytime modes and the Daytime
    // adjustment form three separate groups. Put directly on ServerModeTab, all eight radios would
    // exclude one another.
    ServerTimeModePanel = MakeRadioRow(this, ServerModeTab, "ServerTimeModePanel", 160, 124);
    // Radios sit 2 into the 22-high panel, so a 19-high radio is near its middle.
    ServerTimeTcpBtn = MakeRadio(this, ServerTimeModePanel, "ServerTimeTcpBtn", "TCP", 0, 2, 70);
    ServerTimeUdpBtn = MakeRadio(this, ServerTimeModePanel, "ServerTimeUdpBtn", "UDP", 80, 2, 70);
    ServerTimeBothBtn = MakeRadio(this, ServerTimeModePanel, "ServerTimeBothBtn", "TCP and UDP", 160, 2, 150);

    ServerDaytimeBtn =
        MakeBox(this, ServerModeTab, "ServerDaytimeBtn", "Daytime Protocol (RFC867)", SubIndent, 160, 440);
    ServerDaytimeModeLabel =
        MakeLabel(this, ServerModeTab, "ServerDaytimeModeLabel", "Socket mode:", SubIndent + 16, 188);
    ServerDaytimeModePanel = MakeRadioRow(this, ServerModeTab, "ServerDaytimeModePanel", 160, 184);
    ServerDaytimeTcpBtn = MakeRadio(this, ServerDaytimeModePanel, "ServerDaytimeTcpBtn", "TCP", 0, 2, 70);
    ServerDaytimeUdpBtn = MakeRadio(this, ServerDaytimeModePanel, "ServerDaytimeUdpBtn", "UDP", 80, 2, 70);
    ServerDaytimeBothBtn = MakeRadio(this, ServerDaytimeModePanel, "ServerDaytimeBothBtn", "TCP and UDP", 160, 2, 150);
    ServerDaytimeAdjustLabel =
        MakeLabel(this, ServerModeTab, "ServerDaytimeAdjustLabel", "Time adjustment:", SubIndent + 16, 216);
    ServerDaytimeAdjustPanel = MakeRadioRow(this, ServerModeTab, "ServerDaytimeAdjustPanel", 160, 212);
    ServerDaytimeUtcBtn = MakeRadio(this, ServerDaytimeAdjustPanel, "ServerDaytimeUtcBtn", "Universal Time", 0, 2, 150);
    ServerDaytimeLocalBtn = MakeRadio(this, ServerDaytimeAdjustPanel, "ServerDaytimeLocalBtn", "Local time", 160, 2, 150);

    ServerAddressLabel = MakeLabel(this, ServerModeTab, "ServerAddressLabel", "IP address:", SubIndent, 258);
    // Empty here; at opening it is filled so that each entry matches the address at the same index
    // in serverAddresses_.
    ServerAddressCombo = MakeList(this, ServerModeTab, "ServerAddressCombo", 160, 254, 240, {});
}
