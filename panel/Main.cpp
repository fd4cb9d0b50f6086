/*
 * Builds and runs the panel's main window, which shows local time, the time server's last reported
 * time and their difference, with menus, a toolbar, a status bar and a tray icon. The constructor
 * creates every component and hooks the application's events; FormCreate then loads the stored
 * settings and clock status, applies the stored language, places the window and starts the timers.
 * LocalTimerTimer refreshes the local row every half second and raises the no-update warning when
 * it is due. Each view command sets a flag in Settings, saves it, then ApplyViewFlags and
 * ArrangePanels redraw the layout from that flag. The status text is kept as a function, so that a
 * later translation can render it again.
 */
#include "Main.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

#include "MainLayout.h"
#include "MainMessages.h"
#include "MainTimeText.h"
#include "SyncReportReader.h"
#include "base/Clock.h"
#include "base/Paths.h"
#include "components/Adigitaldisplay.h"
#include "components/Aservicehandler.h"
#include "components/Asimplelanguage.h"
#include "components/Asingleinstance.h"
#include "components/Astringtable.h"
#include "components/Asysteminfo.h"
#include "os/Registry.h"
#include "os/SystemFacts.h"
#include "os/WindowMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"
#include "rtl/Timer.h"
#include "settings/SettingsAccess.h"
#include "settings/SyncReport.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/HelpRouter.h"
#include "ui/ImageList.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "ui/TrayIcon.h"

namespace {

// Every bar, panel and display row spans this width, and ArrangePanels sets the client width to
// it.
constexpr int PanelWidth = 428;
// Height of each of the three display rows; with the 3-pixel bevel the display area starts 3 + 3 *
// 82 = 249 high.
constexpr int DisplayHeight = 82;
// An indicator's on or off state lives only in its font colour: Lit compares against IndicatorLit,
// so changing either colour changes what counts as lit.
constexpr TColor IndicatorOff = clGray;
constexpr TColor IndicatorLit = clBlack;
constexpr TColor DigitColor = 14744572;
constexpr TColor CaptionColor = 0x603010;
// The current user's key of the window's place.
const std::string WindowKey = "\\Software\\TikkoraSync\\Window";

// Every component is the form's (the language files address them by the form's name); a
// control sits in Parent.
template <class T>
T* Make(TTikkoraPanel* Form, const std::string& Name)
{
    T* component = new T(Form);
    component->SetName(Name);
    return component;
}

// Names the control through the first overload, then sets Parent, so the control is owned by the
// form but shown inside Parent.
template <class T>
T* Make(TTikkoraPanel* Form, TWinControl* Parent, const std::string& Name)
{
    T* control = Make<T>(Form, Name);
    control->SetParent(Parent);
    return control;
}

// Creates an item owned by the form, names it, sets its caption, hint and handler, and appends it
// to Parent; a null OnClick is used for submenu headers.
TMenuItem* MakeItem(TTikkoraPanel* Form, TMenuItem& Parent, const std::string& Name, const std::string& Caption,
                    const std::string& Hint, TNotifyEvent OnClick)
{
    auto* item = new TMenuItem(Form);
    item->SetName(Name);
    item->SetCaption(Caption);
    item->SetHint(Hint);
    item->OnClick = std::move(OnClick);
    Parent.Add(item);
    return item;
}

// A caption of "-" makes the item a separator; it gets no name.
void AddSeparator(TTikkoraPanel* Form, TMenuItem& Parent)
{
    auto* separator = new TMenuItem(Form);
    separator->SetCaption("-");
    Parent.Add(separator);
}

} // namespace

// A zero StartTick means the start is counted from now; otherwise FormCreate measures the delay of
// StartTimer from the tick passed in.
TTikkoraPanel::TTikkoraPanel(TComponent* Owner, uint64_t StartTick)
    : TSkinnedForm(Owner), startTick_(StartTick ? StartTick : GetTickCount64())
{
    ClockStatus = std::make_unique<TATikkoraClockStatus>();
    LanguageIds = std::make_unique<TStringList>();
    Settings = std::make_unique<TATikkoraSettings>();

    SetName("TikkoraPanel");
    // The height is only a starting value; ArrangePanels sets the real client size once the stored
    // view is known.
    SetClientSize(PanelWidth, 319);

    StringTable = Make<TAStringTable>(this, "StringTable");
    // The defaults fill the table first, so MessageText finds a text for every key before any
    // language is applied.
    for (const std::string& line : DefaultPanelMessages())
        StringTable->Data().Add(line);
    Language = Make<TASimpleLanguage>(this, "Language");
    Language->Primary = true;
    // After each translation the status text, the unit caption and the tray hint are rendered
    // again in the new language.
    Language->AfterTranslation = [this](TObject*) { TranslateMessageTexts(); };

    // BuildMenus must run first: BuildBars and BuildDisplays attach ViewPopup, and the tray icon
    // below takes TrayPopup.
    BuildMenus();
    BuildBars();
    BuildDisplays();

    LocalTimer = Make<TTimer>(this, "LocalTimer");
    // Two ticks a second keep the shown seconds at most half a second behind, and give the error
    // indicator its blink rhythm.
    LocalTimer->SetInterval(500);
    LocalTimer->OnTimer = [this](TObject* Sender) { LocalTimerTimer(Sender); };
    StartTimer = Make<TTimer>(this, "StartTimer");
    // Stays off until FormCreate has worked out how long is left of the start delay.
    StartTimer->SetEnabled(false);
    StartTimer->SetInterval(500);
    StartTimer->OnTimer = [this](TObject* Sender) { StartTimerTimer(Sender); };
    UpdateGuardTimer = Make<TTimer>(this, "UpdateGuardTimer");
    // Created disabled with no interval; its handler decides when it runs.
    UpdateGuardTimer->SetEnabled(false);
    UpdateGuardTimer->OnTimer = [this](TObject* Sender) { UpdateGuardTimerTimer(Sender); };
    LanguageFolder = DataFolder() + "Language/";

    SingleInstance = Make<TASingleInstance>(this, "SingleInstance");
    HelpRouter = Make<THelpRouter>(this, "HelpRouter");
    SystemInfo = Make<TASystemInfo>(this, "SystemInfo");
    ServiceHandler = Make<TAServiceHandler>(this, "ServiceHandler");
    ServiceHandler->ServiceName = "TikkoraSync";
    ServiceHandler->DisplayName = "Tikkora";
    ServiceHandler->OnStatusChange = [this](TObject* Sender) { ServiceHandlerStatusChange(Sender); };

    TrayIcon = Make<TTrayIcon>(this, "TrayIcon");
    TrayIcon->SetIcon(LoadResourceImage("PANEL_TRAY"));
    TrayIcon->SetPopupMenu(TrayPopup);
    TrayIcon->SetHint("Tikkora");

    // Without a GUI application there is nothing to hook; the destructor clears these again
    // because each lambda captures this.
    if (GuiApplication) {
        GuiApplication->OnMessage = [this](TMsg& Msg, bool& Handled) { AppEventsMessage(Msg, Handled); };
        GuiApplication->OnMinimize = [this](TObject* Sender) { MinimizePopupClick(Sender); };
        GuiApplication->OnShortCut = [this](TWMKey& Msg, bool& Handled) { AppEventsShortCut(Msg, Handled); };
    }
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

// Also clears OnHint, which FormCreate sets, so that the application never calls into a destroyed
// form.
TTikkoraPanel::~TTikkoraPanel()
{
    if (GuiApplication) {
        GuiApplication->OnMessage = nullptr;
        GuiApplication->OnMinimize = nullptr;
        GuiApplication->OnShortCut = nullptr;
        GuiApplication->OnHint = nullptr;
    }
}

// Builds the main menu and the tray, view and system popups. Each command is wired to the same
// handler wherever it appears, so a menu item, its popup twin and its tool button act alike.
void TTikkoraPanel::BuildMenus()
{
    MainMenu = new TMainMenu(this);
    MainMenu->SetName("MainMenu");
    TMenuItem& bar = MainMenu->Items();
    // Turns a member-function pointer into a notify handler bound to this form.
    auto click = [this](void (TTikkoraPanel::*Handler)(TObject*)) {
        return [this, Handler](TObject* Sender) { (this->*Handler)(Sender); };
    };

    FileMenu = MakeItem(this, bar, "FileMenu", "&File", "", nullptr);
    UpdateItem = MakeItem(this, *FileMenu, "UpdateItem", "&Update now !", "Ask the time server for the time now",
                          click(&TTikkoraPanel::UpdateBtnClick));
    SyncItem = MakeItem(this, *FileMenu, "SyncItem", "&Adjust System Clock",
                        "Ask the time server and set the clock whatever the difference",
                        click(&TTikkoraPanel::SyncItemClick));
    AddSeparator(this, *FileMenu);
    OptionItem = MakeItem(this, *FileMenu, "OptionItem", "&Settings", "Change the settings",
                          click(&TTikkoraPanel::OptionBtnClick));
    AddSeparator(this, *FileMenu);
    ExitItem = MakeItem(this, *FileMenu, "ExitItem", "E&xit", "Close the panel", click(&TTikkoraPanel::ExitItemClick));
    // Update and adjust stay disabled until ApplyViewFlags finds the service running.
    UpdateItem->SetEnabled(false);
    SyncItem->SetEnabled(false);

    ServerMenu = MakeItem(this, bar, "ServerMenu", "&Service", "", nullptr);
    ServiceStartItem = MakeItem(this, *ServerMenu, "ServiceStartItem", "&Start Service", "Start the time service",
                                click(&TTikkoraPanel::ServiceStartItemClick));
    ServiceStopItem = MakeItem(this, *ServerMenu, "ServiceStopItem", "Stop Service", "Stop the time service",
                               click(&TTikkoraPanel::ServiceStopItemClick));
    ServiceStartItem->SetEnabled(false);
    ServiceStopItem->SetEnabled(false);

    ViewMenu = MakeItem(this, bar, "ViewMenu", "&View", "", nullptr);
    ViewLanguageItem = MakeItem(this, *ViewMenu, "ViewLanguageItem", "&Language", "Choose the language", nullptr);
    ViewNoLanguageItem = MakeItem(this, *ViewLanguageItem, "ViewNoLanguageItem", "- No Language Profiles available -",
                                  "", nullptr);
    // This entry is only a caption; it stays disabled.
    ViewNoLanguageItem->SetEnabled(false);
    AddSeparator(this, *ViewMenu);
    ViewMenuItem = MakeItem(this, *ViewMenu, "ViewMenuItem", "&Menu", "Show or hide the menu bar",
                            click(&TTikkoraPanel::ViewMenuItemClick));
    ViewToolbarItem = MakeItem(this, *ViewMenu, "ViewToolbarItem", "&Toolbar", "Show or hide the tool bar",
                               click(&TTikkoraPanel::ViewToolbarItemClick));
    ViewStatusbarItem = MakeItem(this, *ViewMenu, "ViewStatusbarItem", "&Statusbar", "Show or hide the status bar",
                                 click(&TTikkoraPanel::ViewStatusbarItemClick));
    AddSeparator(this, *ViewMenu);
    ViewLocalItem = MakeItem(this, *ViewMenu, "ViewLocalItem", "&Local Date and Time",
                             "Show or hide the local date and time", click(&TTikkoraPanel::ViewLocalItemClick));
    ViewServerItem = MakeItem(this, *ViewMenu, "ViewServerItem", "&Server Date and Time",
                              "Show or hide the server's date and time", click(&TTikkoraPanel::ViewServerItemClick));
    ViewDiffItem = MakeItem(this, *ViewMenu, "ViewDiffItem", "Time &Difference", "Show or hide the time difference",
                            click(&TTikkoraPanel::ViewDiffItemClick));

    HelpMenu = MakeItem(this, bar, "HelpMenu", "&Help", "", nullptr);
    HelpTopicItem = MakeItem(this, *HelpMenu, "HelpTopicItem", "Help Contents", "Show the help's contents",
                             click(&TTikkoraPanel::HelpTopicItemClick));
    HelpSearchItem = MakeItem(this, *HelpMenu, "HelpSearchItem", "Search for Help on...", "Search the help",
                              click(&TTikkoraPanel::HelpSearchItemClick));
    AddSeparator(this, *HelpMenu);
    HelpWebsiteItem = MakeItem(this, *HelpMenu, "HelpWebsiteItem", "Tikkora Website", "Open Tikkora's web site",
                               click(&TTikkoraPanel::HelpWebsiteItemClick));
    AddSeparator(this, *HelpMenu);
    AboutItem = MakeItem(this, *HelpMenu, "AboutItem", "About...", "About Tikkora", click(&TTikkoraPanel::AboutItemClick));

    TrayPopup = Make<TPopupMenu>(this, "TrayPopup");
    TMenuItem& tray = TrayPopup->Items();
    TrayOpenPopup = MakeItem(this, tray, "TrayOpenPopup", "&Open", "", click(&TTikkoraPanel::TrayOpenPopupClick));
    // Marks Open as the tray menu's default entry.
    TrayOpenPopup->SetDefault(true);
    AddSeparator(this, tray);
    ServiceStartPopup = MakeItem(this, tray, "ServiceStartPopup", "&Start Service", "",
                                 click(&TTikkoraPanel::ServiceStartItemClick));
    ServiceStopPopup = MakeItem(this, tray, "ServiceStopPopup", "&Stop Service", "",
                                click(&TTikkoraPanel::ServiceStopItemClick));
    AddSeparator(this, tray);
    UpdatePopup = MakeItem(this, tray, "UpdatePopup", "&Update Now", "", click(&TTikkoraPanel::UpdateBtnClick));
    SyncPopup = MakeItem(this, tray, "SyncPopup", "Adjust System Clock", "", click(&TTikkoraPanel::SyncItemClick));
    AddSeparator(this, tray);
    ExitPopup = MakeItem(this, tray, "ExitPopup", "Exit", "", click(&TTikkoraPanel::ExitItemClick));
    ServiceStartPopup->SetEnabled(false);
    ServiceStopPopup->SetEnabled(false);
    UpdatePopup->SetEnabled(false);
    SyncPopup->SetEnabled(false);

    ViewPopup = Make<TPopupMenu>(this, "ViewPopup");
    TMenuItem& view = ViewPopup->Items();
    ViewMenuPopup = MakeItem(this, view, "ViewMenuPopup", "Menu", "", click(&TTikkoraPanel::ViewMenuItemClick));
    ViewToolbarPopup = MakeItem(this, view, "ViewToolbarPopup", "Toolbar", "", click(&TTikkoraPanel::ViewToolbarItemClick));
    ViewStatusbarPopup =
        MakeItem(this, view, "ViewStatusbarPopup", "Statusbar", "", click(&TTikkoraPanel::ViewStatusbarItemClick));
    AddSeparator(this, view);
    ViewLocalPopup =
        MakeItem(this, view, "ViewLocalPopup", "Local Date and Time", "", click(&TTikkoraPanel::ViewLocalItemClick));
    ViewServerPopup =
        MakeItem(this, view, "ViewServerPopup", "Server Date and Time", "", click(&TTikkoraPanel::ViewServerItemClick));
    ViewDiffPopup = MakeItem(this, view, "ViewDiffPopup", "Time Difference", "", click(&TTikkoraPanel::ViewDiffItemClick));

    SystemPopup = Make<TPopupMenu>(this, "SystemPopup");
    // The skinned window uses this popup as its system menu; its Close entry goes through Close,
    // so FormClose still stores the window's place.
    SetSystemMenu(SystemPopup);
    MinimizePopup = MakeItem(this, SystemPopup->Items(), "MinimizePopup", "&Minimize", "",
                             click(&TTikkoraPanel::MinimizePopupClick));
    AddSeparator(this, SystemPopup->Items());
    ClosePopup = MakeItem(this, SystemPopup->Items(), "ClosePopup", "&Close", "", click(&TTikkoraPanel::ExitItemClick));
}

// Loads the 20 by 20 toolbar images, enabled and disabled, then builds the toolbar and the
// two-part status bar.
void TTikkoraPanel::BuildBars()
{
    ToolImages = Make<TImageList>(this, "ToolImages");
    ToolImages->SetWidth(20);
    ToolImages->SetHeight(20);
    ToolImages->ResourceLoad("PANEL_TOOLBAR");
    ToolDisabledImages = Make<TImageList>(this, "ToolDisabledImages");
    ToolDisabledImages->SetWidth(20);
    ToolDisabledImages->SetHeight(20);
    ToolDisabledImages->ResourceLoad("PANEL_TOOLBAR_DISABLED");

    ToolBar = Make<TToolBar>(this, this, "ToolBar");
    // No alignment: ArrangePanels sets the toolbar's bounds itself.
    ToolBar->SetAlign(alNone);
    ToolBar->SetImages(ToolImages);
    ToolBar->SetDisabledImages(ToolDisabledImages);
    ToolBar->SetButtonWidth(30);
    ToolBar->SetButtonHeight(30);
    ToolBar->SetBounds(0, 0, PanelWidth, 34);
    ToolBar->SetPopupMenu(ViewPopup);
    auto button = [this](const std::string& Name, const std::string& Caption, const std::string& Hint, int Image,
                         void (TTikkoraPanel::*Handler)(TObject*)) {
        auto* result = Make<TToolButton>(this, ToolBar, Name);
        result->SetCaption(Caption);
        result->SetHint(Hint);
        result->SetImageIndex(Image);
        result->OnClick = [this, Handler](TObject* Sender) { (this->*Handler)(Sender); };
        return result;
    };
    auto divider = [this](const std::string& Name) { Make<TToolButton>(this, ToolBar, Name)->SetStyle(tbsDivider); };
    // The hint holds a short and a long text separated by '|'; image indexes 0 to 3 pick the
    // pictures in the loaded strip in order.
    UpdateBtn = button("UpdateBtn", "Update", "Update now|Ask the time server for the time now", 0,
                       &TTikkoraPanel::UpdateBtnClick);
    divider("ToolDivider1");
    ServiceStartBtn = button("ServiceStartBtn", "Start", "Start the service|Start the time service", 1,
                             &TTikkoraPanel::ServiceStartItemClick);
    ServiceStopBtn = button("ServiceStopBtn", "Stop", "Stop the service|Stop the time service", 2,
                            &TTikkoraPanel::ServiceStopItemClick);
    divider("ToolDivider2");
    OptionBtn = button("OptionBtn", "Settings", "Settings|Change the settings", 3, &TTikkoraPanel::OptionBtnClick);
    // All three buttons wait for the service's state before they are enabled.
    UpdateBtn->SetEnabled(false);
    ServiceStartBtn->SetEnabled(false);
    ServiceStopBtn->SetEnabled(false);

    StatusPanel = Make<TStatusBar>(this, this, "StatusPanel");
    StatusPanel->SetPopupMenu(ViewPopup);
    // The first panel, 190 wide, shows the hint or the service's state (ShowHint); the second
    // takes the rest for status messages (ShowStatus).
    StatusPanel->AddPanel().SetWidth(190);
    StatusPanel->AddPanel();
}

// Builds MainPanel with its top bevel and DisplayPanel, then the local, server and difference
// rows, each with a background image, caption, indicators, two digital displays and a hide button.
void TTikkoraPanel::BuildDisplays()
{
    MainPanel = Make<TPanel>(this, this, "MainPanel");
    MainPanel->SetBevelOuter(bvNone);
    MainPanel->SetBounds(0, 0, PanelWidth, 3 + 3 * DisplayHeight);
    // With every part hidden its top line is what is left of the window: the way back.
    MainPanel->SetPopupMenu(ViewPopup);
    MainBevel = Make<TBevel>(this, MainPanel, "MainBevel");
    MainBevel->SetShape(bsTopLine);
    MainBevel->SetBounds(0, 0, PanelWidth, 3);
    DisplayPanel = Make<TPanel>(this, MainPanel, "DisplayPanel");
    DisplayPanel->SetBevelOuter(bvNone);
    DisplayPanel->SetBounds(0, 3, PanelWidth, 3 * DisplayHeight);

    // One indicator label: Label points at the form field that receives the new label.
    struct TIndicator {
        TLabel** Label;
        const char* Name;
        const char* Caption;
        const char* Hint;
    };
    // Left and RightAligned choose the column: right-aligned date and difference displays are 161
    // wide, the time and unit displays 128.
    auto display = [this](TPanel* Panel, const std::string& Name, const std::string& Caption, int Left,
                          bool RightAligned) {
        auto* result = Make<TADigitalDisplay>(this, Panel, Name);
        result->SetDigitStyle(dsPolygon);
        result->SetDigitHeight(24);
        result->SetDigitWidth(12);
        result->SetDigitSpace(3);
        result->SetDigitWeight(2);
        result->SetDigitCorner(1);
        result->SetDigitColor(DigitColor);
        result->SetTransparent(true);
        result->SetCaption(Caption);
        // One digit high, so that the digits stand at the top given; the date and the difference
        // end where the time begins.
        if (RightAligned)
            result->SetAlignment(taRightJustify);
        // Top 29 and height 24, the digit height.
        result->SetBounds(Left, 29, RightAligned ? 161 : 128, 24);
        return result;
    };
    // Fills the row's fields through references, so each call sets four members of the form.
    auto panel = [&](TPanel*& Panel, TImage*& Image, TLabel*& Caption, TButton*& HideBtn, const std::string& Prefix,
                     const std::string& CaptionText, const std::string& Hint, const std::string& Picture,
                     std::initializer_list<TIndicator> Indicators, void (TTikkoraPanel::*HideClick)(TObject*)) {
        Panel = Make<TPanel>(this, DisplayPanel, Prefix + "Panel");
        Panel->SetBevelOuter(bvNone);
        Panel->SetBounds(0, 0, PanelWidth, DisplayHeight);
        Panel->SetPopupMenu(ViewPopup);
        Image = Make<TImage>(this, Panel, Prefix + "Image");
        // The background fills the 428 by 82 row but for a one-pixel margin.
        Image->SetBounds(1, 1, 425, 80);
        Image->Picture().Bitmap().LoadFromResourceName(Picture);
        Caption = Make<TLabel>(this, Panel, Prefix + "Label");
        Caption->SetTransparent(true);
        Caption->Font().SetName("Small Fonts");
        Caption->Font().SetSize(7);
        Caption->Font().SetStyle({fsBold});
        Caption->Font().SetColor(CaptionColor);
        Caption->SetCaption(CaptionText);
        Caption->SetHint(Hint);
        Caption->SetBounds(9, 5, Caption->Width(), Caption->Height());
        // Indicators stack 20 pixels apart from the top 27: the first at 27, the second at 47.
        int top = 27;
        for (const TIndicator& indicator : Indicators) {
            auto* label = Make<TLabel>(this, Panel, indicator.Name);
            label->SetTransparent(true);
            label->Font().SetName("Fixedsys");
            label->Font().SetStyle({fsBold});
            label->Font().SetColor(IndicatorOff);
            label->SetCaption(indicator.Caption);
            label->SetHint(indicator.Hint);
            label->SetBounds(12, top, label->Width(), label->Height());
            *indicator.Label = label;
            top += 20;
        }
        HideBtn = Make<TButton>(this, Panel, Prefix + "HideBtn");
        HideBtn->SetCaption("X");
        HideBtn->SetHint("Hide this display");
        HideBtn->Font().SetName("Small Fonts");
        HideBtn->Font().SetSize(6);
        // A 12 by 12 button in the row's top right corner, from 414 to 426.
        HideBtn->SetBounds(414, 3, 12, 12);
        HideBtn->OnClick = [this, HideClick](TObject* Sender) { (this->*HideClick)(Sender); };
    };

    panel(LocalPanel, LocalImage, LocalLabel, LocalHideBtn, "Local", "Local Time",
          "The date and time of this computer", "PANEL_LOCAL",
          {{&LocalDaylightLabel, "LocalDaylightLabel", "DST", "Daylight saving time is in force"},
           {&LocalSyncLabel, "LocalSyncLabel", "Sync", "The service sets this computer's clock"}},
          &TTikkoraPanel::LocalHideBtnClick);
    // Placeholder captions; the first LocalTimerTimer call replaces the local ones.
    LocalDateDisplay = display(LocalPanel, "LocalDateDisplay", "01.01.1900", 88, true);
    LocalTimeDisplay = display(LocalPanel, "LocalTimeDisplay", "00:00:00", 280, false);

    panel(ServerPanel, ServerImage, ServerLabel, ServerHideBtn, "Server", "Server Time",
          "The time server's date and time at the last update", "PANEL_SERVER",
          {{&ServerActiveLabel, "ServerActiveLabel", "Active", "The service runs and reports"},
           {&ServerErrorLabel, "ServerErrorLabel", "Error", "The last update failed"}},
          &TTikkoraPanel::ServerHideBtnClick);
    ServerDateDisplay = display(ServerPanel, "ServerDateDisplay", "01.01.1900", 88, true);
    ServerTimeDisplay = display(ServerPanel, "ServerTimeDisplay", "00:00:00", 280, false);

    panel(DiffPanel, DiffImage, DiffLabel, DiffHideBtn, "Diff", "Time Difference",
          "The difference between the server's time and this computer's at the last update", "PANEL_DIFF",
          {{&DiffSyncLabel, "DiffSyncLabel", "Sync", "The difference lies within the limits the service corrects"}},
          &TTikkoraPanel::DiffHideBtnClick);
    DiffDisplay = display(DiffPanel, "DiffDisplay", "+0.000", 88, true);
    // The unit caption comes from the string table, and ShowReportTexts sets it again after each
    // translation.
    DiffUnitDisplay = display(DiffPanel, "DiffUnitDisplay", MessageText(unitKey_), 280, false);
}

// Needs timePicture_ already set: FormCreate calls this only after building both pictures.
void TTikkoraPanel::PlaceDisplays()
{
    int widest = 0;
    // Two samples, morning and evening, cover both AM and PM markers of a 12-hour picture and a
    // two-digit hour of a 24-hour one.
    for (const TDateTime sample : {EncodeTime(10, 58, 58, 0), EncodeTime(22, 58, 58, 0)})
        widest = std::max(widest, LocalTimeDisplay->TextWidth(FormatDateTime(timePicture_, sample)));
    // A time wider than its display (a 12-hour one with its AM or PM) moves every column left by
    // what it needs beyond, so that the rows stay in line and the time ends inside its glass.
    const int beyond = std::max(0, widest - LocalTimeDisplay->Width());
    // Example: a widest time of 150 in a 128-wide display gives beyond 22; each date display moves
    // 22 left, each time display moves 22 left and grows 22 wider, so its right edge stays put.
    for (TADigitalDisplay* display : {LocalDateDisplay, ServerDateDisplay, DiffDisplay})
        display->SetLeft(display->Left() - beyond);
    for (TADigitalDisplay* display : {LocalTimeDisplay, ServerTimeDisplay, DiffUnitDisplay})
        display->SetBounds(display->Left() - beyond, display->Top(), display->Width() + beyond, display->Height());
}

TStatusPanel& TTikkoraPanel::StatusPanel1() const { return StatusPanel->Panels(0); }

TStatusPanel& TTikkoraPanel::StatusPanel2() const { return StatusPanel->Panels(1); }

// Passes both the string table and the default messages to the lookup.
std::string TTikkoraPanel::MessageText(const std::string& Key) const
{
    return LookUpMessage(StringTable, DefaultPanelMessages(), Key);
}

// Reads an indicator's state back from its font colour; SetLit is the only writer of it here.
bool TTikkoraPanel::Lit(TLabel* Indicator) { return Indicator->Font().Color() == IndicatorLit; }

void TTikkoraPanel::SetLit(TLabel* Indicator, bool Lit) { Indicator->Font().SetColor(Lit ? IndicatorLit : IndicatorOff); }

std::string TTikkoraPanel::ServiceStateText() const
{
    // An empty key gives an empty text with no lookup.
    return serviceStateKey_.empty() ? std::string() : MessageText(serviceStateKey_);
}

// Keeps the function, not the text, so TranslateMessageTexts can render the same message again in
// another language.
void TTikkoraPanel::ShowStatus(std::function<std::string()> Text)
{
    statusText_ = std::move(Text);
    StatusPanel2().SetText(statusText_());
}

void TTikkoraPanel::ShowStatusMessage(const std::string& Key)
{
    // The key is captured by value, and the two leading spaces pad the text as ShowHint does.
    ShowStatus([this, Key] { return "  " + MessageText(Key); });
}

void TTikkoraPanel::TranslateMessageTexts()
{
    // ShowHint reads GuiApplication without checking it, so it is called only when one exists.
    if (GuiApplication)
        ShowHint(this);
    if (statusText_)
        StatusPanel2().SetText(statusText_());
    ShowReportTexts();
}

void TTikkoraPanel::ShowReportTexts()
{
    DiffUnitDisplay->SetCaption(MessageText(unitKey_));
    // The tray hint changes only once a report has given a detail to show.
    if (!trayHintDetail_.empty())
        TrayIcon->SetHint(MessageText("LAST_UPDATE") + " " + trayHintDetail_);
}

void TTikkoraPanel::ShowInformation(const std::string& Text)
{
    // Without an application the box's title falls back to the fixed name.
    MessageBox(this, Text, GuiApplication ? GuiApplication->Title() : "Tikkora", MB_OK | MB_ICONINFORMATION);
}

void TTikkoraPanel::ShowError(const std::string& Text)
{
    MessageBox(this, Text, GuiApplication ? GuiApplication->Title() : "Tikkora", MB_OK | MB_ICONERROR);
}

// Start-up in a fixed order: the endpoint and the stored state are read first, their failures are
// held back until the stored language is applied, then the view, layout and window place are set,
// the timers start and the service is asked for its state.
void TTikkoraPanel::FormCreate(TObject*)
{
    if (GuiApplication && GuiApplication->Terminated())
        return; // a second start, on its way out
    if (GuiApplication)
        GuiApplication->ShowMainForm = false;
    TrayIcon->SetVisible(true);
    SetCaption("Tikkora Client/Server");
    // What fails here is said once the stored language is applied.
    std::vector<std::pair<std::string, std::string>> failures;
    try {
        // The window endpoint is sized for one sync report; when it cannot be made, only a message
        // is kept.
        CreateWindowEndpoint("TTikkoraPanel", sizeof(TATikkoraSyncReport));
    } catch (const EOSError& e) {
        // The panel goes on without the service's reports.
        failures.emplace_back("MSG_NO_REPORTS", e.Message());
    }
    ServiceHandler->BinaryPath = ProgramFolder() + "TikkoraSync";
    // Both pictures must exist before PlaceDisplays measures the time picture.
    datePicture_ = SegmentDatePicture(QLocale::system().dateFormat(QLocale::ShortFormat).toStdString());
    timePicture_ = SegmentTimePicture(LongTimeFormat, TimeAMString, TimePMString);
    PlaceDisplays();
    for (auto& failure : LoadStoredState())
        failures.push_back(std::move(failure));

    StartHidden = false;
    // mid(1) skips the program's own path; the comparison is lowercased, so "-TRAY" also starts
    // hidden.
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        if (LowerCase(argument.toStdString()) == "-tray")
            StartHidden = true;

    // The language comes before the failure boxes, so they appear in the user's language.
    BuildLanguageMenu();
    ApplyStartLanguage();
    for (const auto& [key, reason] : failures)
        ShowError(FormatMessage(MessageText(key), {reason}));
    if (GuiApplication)
        GuiApplication->OnHint = [this](TObject* Sender) { ShowHint(Sender); };

    // A damaged stored time counts as no update.
    LastSync = IsShowableDate(ClockStatus->DateTime) ? ClockStatus->DateTime : 0;
    // The server row starts from the stored clock status, so it shows the last known update before
    // any new report.
    ShowServerTime(ClockStatus->Host, ClockStatus->Mode, ClockStatus->Diff, LastSync, false);
    WarningShown = false;

    // ApplyViewFlags must come first: ArrangePanels reads the visibility it sets, and PlaceWindow
    // needs the final size.
    ApplyViewFlags();
    ArrangePanels();
    PlaceWindow(); // at the size it shows with
    // The first tick runs at once, so the local row never shows its placeholders.
    LocalTimerTimer(this);
    ServiceHandler->SetInterval(1000);
    // An immediate call sets the service items from the current state, without waiting for the
    // first poll.
    ServiceHandlerStatusChange(ServiceHandler);
    if (StartHidden)
        TrayIcon->HideForm(this);
    // StartTimer fires 500 ms after the start tick: an elapsed 120 ms gives 380 ms; 500 ms or more
    // gives 1 ms.
    const uint64_t elapsed = GetTickCount64() - startTick_;
    StartTimer->SetInterval(elapsed < 500 ? static_cast<uint32_t>(500 - elapsed) : 1);
    StartTimer->SetEnabled(true);
}

// Settings and clock status: the panel goes on with defaults for what cannot be read.
std::vector<std::pair<std::string, std::string>> TTikkoraPanel::LoadStoredState()
{
    // Each load is tried on its own, so one failing leaves the other read; only a settings failure
    // sets settingsUnreadable_, which keeps SaveView from storing anything.
    std::vector<std::pair<std::string, std::string>> failures;
    try {
        Settings->Load();
    } catch (const Exception& e) {
        settingsUnreadable_ = true;
        failures.emplace_back("MSG_SETTINGS_UNREADABLE", e.Message());
    }
    try {
        ClockStatus->Load();
    } catch (const Exception& e) {
        failures.emplace_back("MSG_CLOCKSTATUS_UNREADABLE", e.Message());
    }
    return failures;
}

// Reads the stored left and top from the user's key, each only when present; a missing key or
// value leaves it 0, then WindowStartPosition fits each against the screen's size and the
// window's.
void TTikkoraPanel::PlaceWindow()
{
    int left = 0;
    int top = 0;
    TRegistry reg;
    if (reg.OpenKeyReadOnly(WindowKey)) {
        try {
            if (reg.ValueExists("Left"))
                left = reg.ReadInteger("Left");
            if (reg.ValueExists("Top"))
                top = reg.ReadInteger("Top");
        } catch (const ERegistryException&) {
            // a value of another type: the window is centred
        }
    }
    left = WindowStartPosition(left, Screen->Width(), Width());
    top = WindowStartPosition(top, Screen->Height(), Height());
    SetBounds(left, top, Width(), Height());
}

// Sets each part's visibility from the flags, enables update and adjust from the service's state,
// and checks each view item and its popup twin.
void TTikkoraPanel::ApplyViewFlags()
{
    const TATikkoraFlags& flags = Settings->Flags;
    LocalPanel->SetVisible(flags[fViewLocalTime]);
    ServerPanel->SetVisible(flags[fViewServerTime]);
    DiffPanel->SetVisible(flags[fViewTimeDiff]);
    MainMenu->SetVisible(flags[fViewMenu]);
    ToolBar->SetVisible(flags[fViewToolbar]);
    StatusPanel->SetVisible(flags[fViewStatusbar]);

    // The service's running state is read from ServiceStopBtn, which the service handler keeps
    // enabled only while the service runs.
    const bool running = ServiceStopBtn->Enabled();
    UpdateBtn->SetEnabled(running);
    UpdateItem->SetEnabled(running);
    UpdatePopup->SetEnabled(running);
    SyncItem->SetEnabled(running);
    SyncPopup->SetEnabled(running);

    // The check marks follow the parts' actual visibility after it is set above, not the flags
    // directly.
    const std::pair<bool, std::pair<TMenuItem*, TMenuItem*>> checks[] = {
        {MainMenu->Visible(), {ViewMenuItem, ViewMenuPopup}},
        {ToolBar->Visible(), {ViewToolbarItem, ViewToolbarPopup}},
        {StatusPanel->Visible(), {ViewStatusbarItem, ViewStatusbarPopup}},
        {LocalPanel->Visible(), {ViewLocalItem, ViewLocalPopup}},
        {ServerPanel->Visible(), {ViewServerItem, ViewServerPopup}},
        {DiffPanel->Visible(), {ViewDiffItem, ViewDiffPopup}},
    };
    for (const auto& [visible, items] : checks) {
        items.first->SetChecked(visible);
        items.second->SetChecked(visible);
    }
}

// Feeds the visible parts and their heights to ArrangePanelsPlacement and turns the tops it
// returns into bounds.
void TTikkoraPanel::ArrangePanels()
{
    // The menu bar and the status bar are the window's own, above and below its client area.
    const TVisibleParts parts{.MenuBar = MainMenu->Visible(),
                              .ToolBar = ToolBar->Visible(),
                              .Local = LocalPanel->Visible(),
                              .Server = ServerPanel->Visible(),
                              .Diff = DiffPanel->Visible(),
                              .StatusBar = StatusPanel->Visible()};
    const TPanelHeights heights{.MenuBar = MainMenu->Height(),
                                .ToolBar = ToolBar->Height(),
                                .Bevel = MainBevel->Height(),
                                .Display = DisplayHeight,
                                .StatusBar = StatusPanel->Height()};
    const TPanelPlacement placement = ArrangePanelsPlacement(parts, heights);
    // The placement counts from below the caption, menu bar included, while children sit in the
    // client area; with a menu bar 20 high, a placement top of 20 puts the toolbar at client top
    // 0.
    const int clientTop = parts.MenuBar ? heights.MenuBar : 0;
    ToolBar->SetBounds(0, placement.ToolBarTop - clientTop, PanelWidth, heights.ToolBar);
    MainPanel->SetBounds(0, placement.MainPanelTop - clientTop, PanelWidth, placement.MainPanelHeight);
    DisplayPanel->SetBounds(0, heights.Bevel, PanelWidth, placement.DisplayPanelHeight);
    LocalPanel->SetBounds(0, placement.LocalTop, PanelWidth, DisplayHeight);
    ServerPanel->SetBounds(0, placement.ServerTop, PanelWidth, DisplayHeight);
    DiffPanel->SetBounds(0, placement.DiffTop, PanelWidth, DisplayHeight);
    // The client area ends where the status bar begins.
    SetClientSize(PanelWidth, placement.StatusBarTop - clientTop);
    // The window: its frame around menu bar, client area and status bar, each while it shows (the
    // layer would keep room for a hidden status bar).
    SetBounds(Left(), Top(), Width(), SkinCaptionHeight + placement.ClientHeight + 1);
}

// Each half-second tick: the DST indicator, the error blink, the local date and time, and the
// no-update warning.
void TTikkoraPanel::LocalTimerTimer(TObject*)
{
    TTimeZoneInformation zone;
    SetLit(LocalDaylightLabel, GetTimeZoneInformation(zone) == TIME_ZONE_ID_DAYLIGHT);
    // A lit error indicator flips visibility each tick, blinking at one second per cycle; an unlit
    // one stays visible in grey.
    ServerErrorLabel->SetVisible(Lit(ServerErrorLabel) ? !ServerErrorLabel->Visible() : true);

    const TDateTime now = Now();
    LocalDateDisplay->SetCaption(FormatDateTime(datePicture_, now));
    LocalTimeDisplay->SetCaption(FormatDateTime(timePicture_, now));

    // The state is built anew each tick, so a changed setting or a new LastSync counts at once.
    const TNoUpdateState state{.SyncClock = Settings->Flags[fSyncClock],
                               .WarningMessage = Settings->Flags[fWarningMessage],
                               .WarningShown = WarningShown,
                               .LastSync = LastSync,
                               .WarningTime = Settings->WarningTime};
    if (!NoUpdateWarningDue(state, ClockUtcMilliseconds()))
        return;
    WarningShown = true; // before the box: the timer goes on ticking while it is open
    // The warning time picks a minutes or an hours message and the value to put in it.
    const TMinutesMessage message =
        MinutesOrHoursMessage("MSG_NOSYNC_MINUTES", "MSG_NOSYNC_HOURS", Settings->WarningTime);
    ShowInformation(FormatMessage(MessageText(message.Key), {message.Value}));
}

// One-shot: it disables itself first, then shows the window unless the program started with
// "-tray".
void TTikkoraPanel::StartTimerTimer(TObject*)
{
    StartTimer->SetEnabled(false);
    if (StartHidden)
        return;
    TrayIcon->ShowForm(this);
    ShowReadOnlyNotice();
}

// At most once a run, and only when the settings are not writable: read access gets one message,
// any other access the other.
void TTikkoraPanel::ShowReadOnlyNotice()
{
    if (readOnlyNoticeShown_)
        return;
    const TSettingsAccess access = SettingsAccess();
    if (access == saWrite)
        return;
    readOnlyNoticeShown_ = true;
    std::string user;
    // If the user name cannot be had, the command shows a placeholder to fill in.
    if (!GetUserName(user))
        user = "<user>";
    // The command the note speaks of stands on a line of its own, so that it reads (and is
    // copied) whole.
    ShowInformation(MessageText(access == saRead ? "MSG_SETTINGS_READONLY" : "MSG_SETTINGS_HIDDEN") +
                    "\n\nusermod -a -G tikkora " + user);
}

// Stores one view flag. While the settings could not be read no save is tried; the change stays in
// memory and unsavedChanges_ marks it.
void TTikkoraPanel::SaveView(TATikkoraFlag Flag)
{
    if (settingsUnreadable_) {
        unsavedChanges_ = true;
        ShowStatusMessage("STATUS_NOT_SAVED_UNREADABLE");
        return;
    }
    try {
        // The mask holds only Flag; a false return means nothing was stored, and the read-only
        // notice and a status message follow.
        if (Settings->SaveFlags(TATikkoraFlags().set(Flag))) {
            unsavedChanges_ = false; // the panel holds what is stored now
            return;
        }
        unsavedChanges_ = true;
        ShowReadOnlyNotice();
        ShowStatusMessage("STATUS_NOT_SAVED");
    } catch (const Exception& e) {
        unsavedChanges_ = true;
        ShowError(FormatMessage(MessageText("MSG_SAVE_FAILED"), {e.Message()}));
    }
}

// Each view command shows its part when it is hidden and hides it when it shows.
void TTikkoraPanel::ViewLocalItemClick(TObject*) { ChangeView(fViewLocalTime, !LocalPanel->Visible()); }

void TTikkoraPanel::ViewServerItemClick(TObject*) { ChangeView(fViewServerTime, !ServerPanel->Visible()); }

void TTikkoraPanel::ViewDiffItemClick(TObject*) { ChangeView(fViewTimeDiff, !DiffPanel->Visible()); }

void TTikkoraPanel::ViewMenuItemClick(TObject*) { ChangeView(fViewMenu, !MainMenu->Visible()); }

void TTikkoraPanel::ViewToolbarItemClick(TObject*) { ChangeView(fViewToolbar, !ToolBar->Visible()); }

void TTikkoraPanel::ViewStatusbarItemClick(TObject*) { ChangeView(fViewStatusbar, !StatusPanel->Visible()); }

void TTikkoraPanel::LocalHideBtnClick(TObject*) { ChangeView(fViewLocalTime, false); }

void TTikkoraPanel::ServerHideBtnClick(TObject*) { ChangeView(fViewServerTime, false); }

void TTikkoraPanel::DiffHideBtnClick(TObject*) { ChangeView(fViewTimeDiff, false); }

// The view is kept in the settings, whose save restamps them (the service reloads them).
void TTikkoraPanel::ChangeView(TATikkoraFlag Flag, bool Show)
{
    Settings->Flags.set(Flag, Show);
    SaveView(Flag);
    ApplyViewFlags();
    ArrangePanels();
}

// Minimizing hides the window to the tray instead.
void TTikkoraPanel::MinimizePopupClick(TObject*) { TrayIcon->HideForm(this); }

void TTikkoraPanel::TrayOpenPopupClick(TObject*)
{
    TrayIcon->ShowForm(this);
    ShowReadOnlyNotice();
}

// Close runs FormClose through OnClose, so exiting from any menu stores the window's place.
void TTikkoraPanel::ExitItemClick(TObject*) { Close(); }

// Writes the window's left and top, creating the key if needed; Action is left as it came.
void TTikkoraPanel::FormClose(TObject*, TCloseAction&)
{
    try {
        TRegistry reg;
        if (reg.OpenKey(WindowKey, true)) {
            reg.WriteInteger("Left", Left());
            reg.WriteInteger("Top", Top());
        }
    } catch (const ERegistryException&) {
        // the place is not kept; nothing else depends on it
    }
}

// Dereferences GuiApplication: only called when one exists.
void TTikkoraPanel::ShowHint(TObject*)
{
    // Without a hint the service's state shows again.
    const std::string hint = GuiApplication->Hint();
    StatusPanel1().SetText("  " + (hint.empty() ? ServiceStateText() : hint));
}

// Lights the error indicator; LocalTimerTimer then makes it blink.
void TTikkoraPanel::TimeClientError(TObject*) { SetLit(ServerErrorLabel, true); }

// Watches only left-button presses on this form's non-client area; the screen point in LParam is
// made relative to the window before the caption's minimize button is tested.
void TTikkoraPanel::AppEventsMessage(TMsg& Msg, bool& Handled)
{
    if (Msg.Message != WM_NCLBUTTONDOWN || Msg.Control != this)
        return;
    if (CaptionMinimizeHit(Width(), LParamX(Msg.LParam) - Left(), LParamY(Msg.LParam) - Top())) {
        MinimizePopupClick(this);
        // Marking it handled stops the default caption handling for a press that already sent the
        // window to the tray.
        Handled = true;
    }
}
