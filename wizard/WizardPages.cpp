// The wizard form's components and pages, with their texts (the language files address them by
// these names).

#include <QPlainTextEdit>
#include <algorithm>

#include "Awizard.h"
#include "Wizard.h"
#include "WizardMessages.h"
#include "components/Asimplelanguage.h"
#include "components/Aservicehandler.h"
#include "components/Astringtable.h"
#include "ui/ComCtrls.h"
#include "ui/ListView.h"
#include "ui/ExtCtrls.h"
#include "ui/ImageList.h"
#include "ui/StdCtrls.h"

namespace {

// The width of the form's client area and of every page; the header and side panels, the bevels
// and the header picture are all placed from it.
constexpr int PageWidth = 550;
constexpr int HeaderHeight = 58;
// Where the contents of a page with a header begin.
constexpr int ContentLeft = 24;
// Content starts 12 pixels below the header band, at y = 70; ContentWidth leaves equal margins on
// both sides, 550 - 2 × 24 = 502.
constexpr int ContentTop = HeaderHeight + 12;
constexpr int ContentWidth = PageWidth - 2 * ContentLeft;

// The bottom of the lowest control of a row.
int RowBottom(const std::vector<TControl*>& Row)
{
    // An empty row gives 0.
    int bottom = 0;
    for (const TControl* control : Row)
        bottom = std::max(bottom, control->Top() + control->Height());
    return bottom;
}

} // namespace

// Creates a control owned by the form and placed on Parent; the name is what FindComponent and the
// language files use. A negative Width or Height keeps the size the control has after
// construction.
template <class T>
T* TWizardForm::Make(TWinControl* Parent, const std::string& Name, int Left, int Top, int Width, int Height)
{
    auto* control = new T(this);
    control->SetName(Name);
    control->SetParent(Parent);
    control->SetBounds(Left, Top, Width < 0 ? control->Width() : Width, Height < 0 ? control->Height() : Height);
    return control;
}

// A word-wrapped label of the given width; Height is passed as -1, so the label keeps its own
// height.
TLabel* TWizardForm::MakeText(TWinControl* Parent, const std::string& Name, const std::string& Caption, int Left,
                              int Top, int Width)
{
    auto* label = Make<TLabel>(Parent, Name, Left, Top, Width, -1);
    label->SetWordWrap(true);
    label->SetCaption(Caption);
    return label;
}

// The large title of the first and the last page, beside the picture.
TLabel* TWizardForm::MakeTitle(TWinControl* Parent, const std::string& Name, const std::string& Caption)
{
    // Left 180 places the title just right of the 164-pixel side picture.
    auto* title = Make<TLabel>(Parent, Name, 180, 16, 350, -1);
    title->SetWordWrap(true);
    title->Font().SetSize(12);
    title->Font().SetStyle({fsBold});
    title->SetCaption(Caption);
    return title;
}

TTabSheet* TWizardForm::MakePage(const std::string& Name)
{
    // SetPageControl attaches the sheet to Wizard, so Wizard must be created before the first
    // page, as MakePages does.
    auto* page = new TTabSheet(this);
    page->SetName(Name);
    page->SetPageControl(Wizard);
    return page;
}

// The white band at the top of a page: caption, description and picture, a line under it.
void TWizardForm::MakeHeader(TTabSheet* Page, const std::string& Prefix, const std::string& Caption,
                             const std::string& Description)
{
    // Every part is named Prefix plus a fixed suffix, which gives each page distinct names such as
    // "NetworkHeader" and "NetworkCaption".
    auto* header = Make<TPanel>(Page, Prefix + "Header", 0, 0, PageWidth, HeaderHeight);
    header->SetAlign(alTop);
    header->SetBevelOuter(bvNone);
    header->SetColor(clWhite);
    // The caption keeps its own size; the description below it is indented to x = 32.
    auto* caption = Make<TLabel>(header, Prefix + "Caption", 16, 10, -1, -1);
    caption->Font().SetStyle({fsBold});
    caption->SetCaption(Caption);
    MakeText(header, Prefix + "Description", Description, 32, 30, 430);
    // The 48 × 48 picture sits at x = 492 and ends 10 pixels from the right edge; it is centred in
    // the 58-pixel band, with 5 pixels above and 5 below.
    auto* picture = Make<TImage>(header, Prefix + "Image", PageWidth - 58, 5, 48, 48);
    picture->Picture().Bitmap().LoadFromResourceName("HEADER");
    // The line belongs to the page, not to the header, and sits just below the band at y = 58.
    auto* line = Make<TBevel>(Page, Prefix + "Bevel", 0, HeaderHeight, PageWidth, 2);
    line->SetShape(bsTopLine);
}

// The white page of the first and the last step, with the picture at its left.
void TWizardForm::MakeSidePicture(TTabSheet* Page, const std::string& Prefix)
{
    // The panel's name, Prefix + "Panel", is what MakePages looks up with FindComponent to place
    // the titles and texts on it.
    auto* back = Make<TPanel>(Page, Prefix + "Panel", 0, 0, PageWidth, 350);
    back->SetAlign(alClient);
    back->SetBevelOuter(bvNone);
    back->SetColor(clWhite);
    // The picture takes the left 164 pixels; the texts on these pages start at x = 180.
    auto* picture = Make<TImage>(back, Prefix + "Image", 0, 0, 164, 350);
    picture->Picture().Bitmap().LoadFromResourceName("WIZARD");
}

void TWizardForm::MakePages()
{
    SetName("WizardForm");
    SetCaption("Tikkora Setup Wizard");
    SetBorderStyle(bsSingle);
    SetBorderIcons({biSystemMenu, biMinimize});
    Position = poDesktopCenter;
    // The height of 398 covers the 350-pixel page control, the bevel at 352 and the button row
    // from 364 to 389.
    SetClientSize(PageWidth, 398);

    // The pages are 350 high, the same as the side panels and pictures.
    Wizard = Make<TAWizard>(this, "Wizard", 0, 0, PageWidth, 350);
    MainBevel = Make<TBevel>(this, "MainBevel", 0, 352, PageWidth, 2);
    MainBevel->SetShape(bsTopLine);
    // Back and Next touch (292 + 75 = 367), while Cancel stands apart at 460.
    BackBtn = Make<TButton>(this, "BackBtn", 292, 364, 75, 25);
    BackBtn->SetCaption("< &Back");
    BackBtn->SetVisible(false);
    NextBtn = Make<TButton>(this, "NextBtn", 367, 364, 75, 25);
    NextBtn->SetCaption("&Next >");
    NextBtn->SetDefault(true);
    CancelBtn = Make<TButton>(this, "CancelBtn", 460, 364, 75, 25);
    CancelBtn->SetCaption("Cancel");
    CancelBtn->Cancel = true;
    // Exit has exactly the bounds of Cancel and starts hidden.
    ExitBtn = Make<TButton>(this, "ExitBtn", 460, 364, 75, 25);
    ExitBtn->SetCaption("Exit");
    ExitBtn->Cancel = true;
    ExitBtn->SetVisible(false);

    ServiceHandler = new TAServiceHandler(this);
    ServiceHandler->SetName("ServiceHandler");
    ServiceHandler->ServiceName = "TikkoraSync";
    ServiceHandler->DisplayName = "Tikkora";
    ServiceHandler->SetInterval(1000);
    ServiceHandler->Flags = {sfAutoStart, sfInteractive};
    Language = new TASimpleLanguage(this);
    Language->SetName("Language");
    Language->Primary = true;
    // Translation can change the captions and so the heights of wrapped labels; Restack then moves
    // the stacked rows so they keep their recorded gaps.
    Language->AfterTranslation = [this](TObject*) { Restack(); };
    StringTable = new TAStringTable(this);
    StringTable->SetName("StringTable");
    for (const std::string& line : DefaultWizardMessages())
        StringTable->Data().Add(line);
    HostImages = new TImageList(this);
    HostImages->SetName("HostImages");
    HostImages->ResourceLoad("HOSTICONS");

    WelcomeTab = MakePage("WelcomeTab");
    MakeSidePicture(WelcomeTab, "Welcome");
    // Finds the panel that MakeSidePicture named "WelcomePanel"; this lookup depends on that name.
    auto* welcome = static_cast<TWinControl*>(FindComponent("WelcomePanel"));
    WelcomeCaption = MakeTitle(welcome, "WelcomeCaption", "Welcome to the Tikkora Configuration Wizard");
    TLabel* welcomeText1 = MakeText(welcome, "WelcomeText1",
                                    "This will setup a basic configuration to use Tikkora on your computer.", 180, 80,
                                    350);
    TLabel* welcomeText2 = MakeText(welcome, "WelcomeText2",
                                    "The following pages will request some information about your network "
                                    "environment and how to use the software.",
                                    180, 120, 350);
    // The last line keeps to the bottom of the page.
    MakeText(welcome, "WelcomeText3", "Click 'Next' to continue or 'Cancel' the exit the wizard.", 180, 300, 350);
    // Records the gaps between these rows as they are built here, in English, so that Restack can
    // restore them after a translation.
    Stack({{WelcomeCaption}, {welcomeText1}, {welcomeText2}});

    NetworkTab = MakePage("NetworkTab");
    MakeHeader(NetworkTab, "Network", "Network Connection", "Please select the network connection want to use");
    TLabel* networkText = MakeText(NetworkTab, "NetworkText",
                                   "Select the kind of network connection to use with Tikkora. Please use the right "
                                   "connection to get access to a valid time server.",
                                   ContentLeft, ContentTop, ContentWidth);
    // The rows step by 24 pixels: this button is at y = 110 and the next at 134.
    LanBtn = Make<TRadioButton>(NetworkTab, "LanBtn", ContentLeft, ContentTop + 40, ContentWidth, 20);
    LanBtn->SetCaption("Use local area network connection (LAN)");
    LanBtn->SetChecked(true);
    DialupBtn = Make<TRadioButton>(NetworkTab, "DialupBtn", ContentLeft, ContentTop + 64, ContentWidth, 20);
    DialupBtn->SetCaption("Use dial up network connection");
    // Each label sits 4 pixels below the top of its field so that their texts line up; Stack keeps
    // that offset because it records a gap for every control of a row separately.
    ProfileLabel = Make<TLabel>(NetworkTab, "ProfileLabel", 48, ContentTop + 96, -1, -1);
    ProfileLabel->SetCaption("Profile:");
    ProfileCombo = Make<TComboBox>(NetworkTab, "ProfileCombo", 160, ContentTop + 92, 220, 22);
    ProfileCombo->SetStyle(csDropDownList);
    LoginLabel = Make<TLabel>(NetworkTab, "LoginLabel", 48, ContentTop + 124, -1, -1);
    LoginLabel->SetCaption("Login name:");
    LoginEdit = Make<TEdit>(NetworkTab, "LoginEdit", 160, ContentTop + 120, 220, 22);
    PasswordLabel = Make<TLabel>(NetworkTab, "PasswordLabel", 48, ContentTop + 152, -1, -1);
    PasswordLabel->SetCaption("Password:");
    PasswordEdit = Make<TEdit>(NetworkTab, "PasswordEdit", 160, ContentTop + 148, 220, 22);
    PasswordEdit->SetPasswordChar('*');
    TLabel* dialupText = MakeText(NetworkTab, "DialupText",
                                  "If you want to use a dial-up network profile, please enter also the login name and "
                                  "password to access the remote network.",
                                  ContentLeft, ContentTop + 190, ContentWidth);
    Stack({{networkText},
           {LanBtn},
           {DialupBtn},
           {ProfileLabel, ProfileCombo},
           {LoginLabel, LoginEdit},
           {PasswordLabel, PasswordEdit},
           {dialupText}});

    SourceTab = MakePage("SourceTab");
    MakeHeader(SourceTab, "Source", "Time Source", "Select here how the client should receive the time information");
    TLabel* sourceText = MakeText(SourceTab, "SourceText",
                                  "The Tikkora client can receive the time information in three different ways. "
                                  "Please select one of the following options:",
                                  ContentLeft, ContentTop, ContentWidth);
    UnicastBtn = Make<TRadioButton>(SourceTab, "UnicastBtn", ContentLeft, ContentTop + 36, ContentWidth, 20);
    UnicastBtn->SetCaption("Send query to a special time server (Unicast)");
    UnicastBtn->SetChecked(true);
    // The explanations are indented to x = 48 and narrowed by 24, so they end at the same right
    // edge as the buttons (48 + 478 = 24 + 502).
    TLabel* unicastText = MakeText(SourceTab, "UnicastText",
                                   "If this option is set, the time client will contact one or more time servers "
                                   "directly by its name or address to query the current time information.",
                                   48, ContentTop + 56, ContentWidth - 24);
    AnycastBtn = Make<TRadioButton>(SourceTab, "AnycastBtn", ContentLeft, ContentTop + 96, ContentWidth, 20);
    AnycastBtn->SetCaption("Send broadcast to your local network (Anycast)");
    TLabel* anycastText = MakeText(SourceTab, "AnycastText",
                                   "In this case, the client sends a requests to the local multicast or broadcast "
                                   "address. One or more servers will answer ans the client will use the first one "
                                   "received.",
                                   48, ContentTop + 116, ContentWidth - 24);
    MulticastBtn = Make<TRadioButton>(SourceTab, "MulticastBtn", ContentLeft, ContentTop + 156, ContentWidth, 20);
    MulticastBtn->SetCaption("Listen to server messages from your local network (Multicast)");
    TLabel* multicastText = MakeText(SourceTab, "MulticastText",
                                     "Select this option if a time server in your local network is sending time "
                                     "information periodically to the multicast address. The client will listen to "
                                     "this address.",
                                     48, ContentTop + 176, ContentWidth - 24);
    Stack({{sourceText}, {UnicastBtn}, {unicastText}, {AnycastBtn}, {anycastText}, {MulticastBtn}, {multicastText}});

    HostTab = MakePage("HostTab");
    MakeHeader(HostTab, "Host", "Time Server", "Enter a time server to use or select one from the list");
    TLabel* hostText = MakeText(HostTab, "HostText",
                                "Please select a time server from the host list to request the curent time "
                                "information. You can also enter a name or address into the field below.",
                                ContentLeft, ContentTop - 4, ContentWidth);
    SelectHostBtn = Make<TRadioButton>(HostTab, "SelectHostBtn", ContentLeft, ContentTop + 28, ContentWidth, 20);
    SelectHostBtn->SetCaption("Select a time server from the list");
    SelectHostBtn->SetChecked(true);
    // The list is indented to x = 40 and is 486 wide, so it ends at 526 like the other content;
    // its three columns take 470 of that width.
    HostList = Make<TListView>(HostTab, "HostList", 40, ContentTop + 50, ContentWidth - 16, 130);
    for (const auto& [caption, width] : {std::pair{"Name", 170}, std::pair{"Description", 200}, std::pair{"Protocol", 100}}) {
        TListColumn* column = HostList->Columns().Add();
        column->SetCaption(caption);
        column->SetWidth(width);
    }
    HostList->SetSmallImages(HostImages);
    // Whole rows are selected, and the selection stays shown when the list loses focus.
    HostList->SetRowSelect(true);
    HostList->SetHideSelection(false);
    EnterHostBtn = Make<TRadioButton>(HostTab, "EnterHostBtn", ContentLeft, ContentTop + 186, ContentWidth, 20);
    EnterHostBtn->SetCaption("I want to use the following time server:");
    HostNameLabel = Make<TLabel>(HostTab, "HostNameLabel", 48, ContentTop + 214, -1, -1);
    HostNameLabel->SetCaption("Hostname/Address:");
    HostNameEdit = Make<TEdit>(HostTab, "HostNameEdit", 170, ContentTop + 210, 330, 22);
    ProtocolLabel = Make<TLabel>(HostTab, "ProtocolLabel", 48, ContentTop + 242, -1, -1);
    ProtocolLabel->SetCaption("Protocol:");
    // ChoicesFromSettings yields -1 for a stored code outside 0 to 5, which matches no entry
    // index.
    ProtocolCombo = Make<TComboBox>(HostTab, "ProtocolCombo", 170, ContentTop + 238, 330, 22);
    ProtocolCombo->SetStyle(csDropDownList);
    for (const char* protocol : HostProtocolTitles) // the entry's index is the host protocol code
        ProtocolCombo->Items().Add(protocol);
    Stack({{hostText},
           {SelectHostBtn},
           {HostList},
           {EnterHostBtn},
           {HostNameLabel, HostNameEdit},
           {ProtocolLabel, ProtocolCombo}});

    ServerTab = MakePage("ServerTab");
    MakeHeader(ServerTab, "Server", "Server Mode", "Select here if you want to enable server mode");
    TLabel* serverText = MakeText(ServerTab, "ServerText",
                                  "Tikkora can run as a time server for your time clients. Select one of the "
                                  "following options to enable or disable the time server mode.",
                                  ContentLeft, ContentTop, ContentWidth);
    NoServerBtn = Make<TRadioButton>(ServerTab, "NoServerBtn", ContentLeft, ContentTop + 40, ContentWidth, 20);
    NoServerBtn->SetCaption("No, I don't need a time server on this computer");
    NoServerBtn->SetChecked(true);
    InstallServerBtn = Make<TRadioButton>(ServerTab, "InstallServerBtn", ContentLeft, ContentTop + 64, ContentWidth, 20);
    InstallServerBtn->SetCaption("Yes, I want to enable the time server mode");
    // The broadcast box is indented under the server button; ApplyServerMode keeps it only when
    // server mode is chosen.
    SendMulticastBtn = Make<TCheckBox>(ServerTab, "SendMulticastBtn", 48, ContentTop + 88, ContentWidth - 24, 20);
    SendMulticastBtn->SetCaption("Send time information periodically to the local multicast address");
    TLabel* serverNote = MakeText(ServerTab, "ServerNote",
                                  "Please note that the server mode can conflict with other time server applications "
                                  "on this computer. You should make sure first that there is no other server "
                                  "application running.",
                                  ContentLeft, ContentTop + 130, ContentWidth);
    Stack({{serverText}, {NoServerBtn}, {InstallServerBtn}, {SendMulticastBtn}, {serverNote}});

    FinalTab = MakePage("FinalTab");
    MakeSidePicture(FinalTab, "Final");
    auto* final = static_cast<TWinControl*>(FindComponent("FinalPanel"));
    FinalCaption = MakeTitle(final, "FinalCaption", "Complete");
    FinalText = MakeText(final, "FinalText", "Tikkora was successfully configured regarding the information you've entered.",
                         180, 80, 350);
    // What failed, in its place; read only, on the page's white, scrolling when it is longer than
    // the page holds (a user without the rights sees up to five failures with their reasons).
    FailedText = Make<TMemo>(final, "FailedText", 180, 70, 355, 222);
    // The read-only, frameless and margin-free settings, which the memo wrapper does not expose,
    // are set directly on its Qt widget.
    auto* failed = static_cast<QPlainTextEdit*>(FailedText->Widget());
    failed->setReadOnly(true);
    failed->setFrameShape(QFrame::NoFrame);
    failed->document()->setDocumentMargin(0);
    failed->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere); // long paths too
    // Because words can break anywhere when needed, lines wrap instead of scrolling sideways.
    failed->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Taking the panel's colour lets the memo blend into the white page.
    FailedText->SetColor(final->Color());
    FailedText->SetVisible(false);
    FailedText->Font().SetColor(clMaroon);
    FinalSettingsText = MakeText(final, "FinalSettingsText",
             "To setup additional features or change the existing settings, please click on the 'Settings' button in "
             "the configuration panel. ",
             180, 230, 350);
    MakeText(final, "FinalExitText", "Click on 'Exit' to leave this wizard.", 180, 300, 350);
    // Only the title and FinalText move with a translation; FinalSettingsText and FinalExitText
    // keep their fixed places.
    Stack({{FinalCaption}, {FinalText}});
}

void TWizardForm::Stack(std::vector<std::vector<TControl*>> Rows)
{
    // Gaps holds one entry per control of rows 1 onward, in row order and then control order; row
    // 0 has none and is never moved. For example, a label with top 70 and height 30 ends at 100,
    // and a button at 110 below it records a gap of 10.
    TStack stack{std::move(Rows), {}};
    // The rows are measured once, at the time of the call, so Stack must come after all its
    // controls are created and placed.
    for (size_t row = 1; row < stack.Rows.size(); ++row)
        for (const TControl* control : stack.Rows[row])
            stack.Gaps.push_back(control->Top() - RowBottom(stack.Rows[row - 1]));
    stacks_.push_back(std::move(stack));
}

void TWizardForm::Restack()
{
    // Rows are moved top to bottom, so each row is placed from the already moved bottom of the row
    // above it; the gap iterator reads the gaps in the order Stack stored them. Continuing the
    // example, if a translation makes the label 45 high, the button moves to 70 + 45 + 10 = 125.
    for (const TStack& stack : stacks_) {
        auto gap = stack.Gaps.begin();
        for (size_t row = 1; row < stack.Rows.size(); ++row) {
            const int bottom = RowBottom(stack.Rows[row - 1]);
            for (TControl* control : stack.Rows[row])
                control->SetTop(bottom + *gap++);
        }
    }
}
