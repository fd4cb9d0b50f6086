/*
 * Builds the about box in code: the constructor places each control with Place, ties the banner
 * and both links to OpenUrl and hooks the form's events. FormCreate and FormDblClick share the
 * settings key's "DebugLevel" value through StoredDebugLevel; the first only reads it and the
 * second switches it. DrawBanner redraws the banner's subtitle from the resource picture, both on
 * construction and on each showing.
 */
#include "About.h"

#include "PanelMessages.h"
#include "components/Asimplelanguage.h"
#include "components/Aversioninfolabel.h"
#include "os/Registry.h"
#include "settings/Settings.h"
#include "ui/ExtCtrls.h"
#include "ui/KeyCodes.h"
#include "ui/StdCtrls.h"
#include "ui/UrlOpener.h"

namespace {

// The light blue of the text on the banner's dark blue band.
constexpr TColor BannerTextColor = 0xF6E8DD;

// Creates a control with the form as its owner and parent, then sets its name and its bounds in
// client pixels.
template <class T>
T* Place(TAboutForm* Form, const char* Name, int Left, int Top, int Width, int Height)
{
    auto* control = new T(Form);
    control->SetName(Name);
    control->SetParent(Form);
    control->SetBounds(Left, Top, Width, Height);
    return control;
}

// The stored debug level; a value that is no number counts as none.
int32_t StoredDebugLevel(TRegistry& Reg)
{
    // ReadInteger raises ERegistryException for a value that is no integer, and that counts as 0.
    // A damaged value therefore shows no debug mode, and a double click writes 1 over it.
    try {
        return Reg.ValueExists("DebugLevel") ? Reg.ReadInteger("DebugLevel") : 0;
    } catch (const ERegistryException&) {
        return 0;
    }
}

} // namespace

TAboutForm::TAboutForm(TComponent* Owner) : TForm(Owner)
{
    SetName("AboutForm");
    SetCaption("About...");
    SetColor(clWhite);
    SetBorderStyle(bsSingle);
    SetBorderIcons({biSystemMenu});
    Position = poMainFormCenter;
    SetClientSize(340, 296);

    LogoImage = Place<TImage>(this, "LogoImage", 0, 0, 340, 72);
    DrawBanner();
    LogoImage->SetCursor(crHandPoint);
    LogoImage->SetHint(ProductWebsite);
    LogoImage->OnClick = [](TObject*) { OpenUrl(ProductWebsite); };

    InfoLabel1 = Place<TAVersionInfoLabel>(this, "InfoLabel1", 16, 84, 308, 18);
    InfoLabel1->SetType(vitProductName);
    InfoLabel1->Font().SetSize(11);
    InfoLabel1->Font().SetStyle({fsBold});
    const auto field = [this](TLabel*& Label, const char* LabelName, const char* Caption, TAVersionInfoLabel*& Info,
                              const char* InfoName, TAVersionInfoType Type, int Top) {
        Label = Place<TLabel>(this, LabelName, 16, Top, 110, 16);
        Label->SetCaption(Caption);
        Info = Place<TAVersionInfoLabel>(this, InfoName, 130, Top, 194, 16);
        Info->SetType(Type);
    };
    field(ProductVersionLabel, "ProductVersionLabel", "Product Version:", InfoLabel2, "InfoLabel2", vitProductVersion,
          110);
    field(FileVersionLabel, "FileVersionLabel", "File Version:", InfoLabel4, "InfoLabel4", vitFileVersion, 128);
    InfoLabel5 = Place<TAVersionInfoLabel>(this, "InfoLabel5", 16, 154, 308, 16);
    InfoLabel5->SetType(vitCopyright);
    RightsLabel = Place<TLabel>(this, "RightsLabel", 16, 172, 308, 16);
    RightsLabel->SetCaption("All Rights Reserved");

    ContactLabel = Place<TLabel>(this, "ContactLabel", 16, 198, 110, 16);
    ContactLabel->SetCaption("Contact:");
    WebLink = Place<TLinkLabel>(this, "WebLink", 130, 198, 194, 18);
    WebLink->SetCaption(ProductWebsite);
    WebLink->OnClick = [](TObject*) { OpenUrl(ProductWebsite); };
    MailLink = Place<TLinkLabel>(this, "MailLink", 130, 218, 194, 18);
    // The caption drops the scheme by keeping the text after the first ":", so "mailto:x" shows as
    // "x". With no ":", find gives npos, npos + 1 wraps to 0, and the whole text shows.
    MailLink->SetCaption(ProductMail.substr(ProductMail.find(':') + 1));
    MailLink->OnClick = [](TObject*) { OpenUrl(ProductMail); };

    DebugLabel = Place<TLabel>(this, "DebugLabel", 16, 262, 150, 16);
    DebugLabel->SetCaption("Debug Mode !");
    DebugLabel->Font().SetColor(clRed);
    DebugLabel->Font().SetStyle({fsBold});
    // Stays hidden until FormCreate finds a stored level above 0.
    DebugLabel->SetVisible(false);

    OkBtn = Place<TButton>(this, "OkBtn", 249, 258, 75, 25);
    OkBtn->SetCaption("OK");
    OkBtn->ModalResult = mrOk;
    OkBtn->SetDefault(true);
    // OK is both Default and Cancel, so Enter and Escape each close the box with mrOk.
    OkBtn->Cancel = true;

    Language = new TASimpleLanguage(this);
    Language->SetName("Language");

    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnDblClick = [this](TObject* Sender) { FormDblClick(Sender); };
}

void TAboutForm::FormCreate(TObject*)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // The key is opened read-only, so users without write rights on HKEY_LOCAL_MACHINE still see
    // the state. When it cannot be opened, the label stays hidden.
    if (reg.OpenKeyReadOnly(SettingsKey))
        DebugLabel->SetVisible(StoredDebugLevel(reg) > 0);
}

void TAboutForm::FormShow(TObject*) { DrawBanner(); }

// The picture leaves the line below the product's name free for the text in the language shown.
void TAboutForm::DrawBanner()
{
    TBitmap& banner = LogoImage->Picture().Bitmap();
    // Reloading the resource each time wipes the subtitle drawn before, so a change of language
    // between showings leaves no overlapping texts.
    banner.LoadFromResourceName("PANEL_ABOUT");
    TCanvas& canvas = banner.Canvas();
    // A clear brush draws the text without a background box over the band.
    canvas.Brush.Style = bsClear;
    canvas.Font.SetSize(9);
    canvas.Font.SetColor(BannerTextColor);
    canvas.TextOut(86, 45, PanelMessage("ABOUT_SUBTITLE"));
    // The bitmap was changed through its canvas, so the image is invalidated to repaint.
    LogoImage->Invalidate();
}

void TAboutForm::FormDblClick(TObject*)
{
    // GetKeyState gives a negative result while the key is down. A value >= 0 for either key means
    // it is up, and the click is ignored.
    if (GetKeyState(VK_SHIFT) >= 0 || GetKeyState(VK_CONTROL) >= 0)
        return;
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // The key is opened for writing without being created (false). If that fails, nothing changes.
    if (!reg.OpenKey(SettingsKey, false))
        return; // no right to change it: nothing happens
    try {
        if (StoredDebugLevel(reg) <= 0) {
            reg.WriteInteger("DebugLevel", 1);
            DebugLabel->SetVisible(true);
        } else {
            // DeleteValue's result decides the label: true (deleted) hides it, and false keeps it
            // shown because the value still stands.
            DebugLabel->SetVisible(!reg.DeleteValue("DebugLevel"));
        }
    } catch (const ERegistryException&) {
        // not written: the label keeps saying what is stored
    }
}
