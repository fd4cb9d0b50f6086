#pragma once
// The about box TAboutForm: the program's name, versions and legal notice from its version
// block, the contact links, and a hidden switch: a double click on the box's background with
// Shift and Ctrl held turns the service's debug level on (DWORD "DebugLevel" = 1 in the
// settings key) or off (the value deleted). The panel makes it once at start and reuses it.

#include <string>

#include "ui/Forms.h"

class TASimpleLanguage;
class TAVersionInfoLabel;
class TButton;
class TImage;
class TLabel;
class TLinkLabel;

// The product's web site and mail address (the about box's links, the Help menu's web site).
inline const std::string ProductWebsite = "https://tikkora.example.org/";
inline const std::string ProductMail = "mailto:support@tikkora.example.org";

class TAboutForm : public TForm {
public:
    explicit TAboutForm(TComponent* Owner);

    TImage* LogoImage;
    TAVersionInfoLabel* InfoLabel1;
    TLabel* ProductVersionLabel;
    TAVersionInfoLabel* InfoLabel2;
    TLabel* FileVersionLabel;
    TAVersionInfoLabel* InfoLabel4;
    TAVersionInfoLabel* InfoLabel5;
    TLabel* RightsLabel;
    TLabel* ContactLabel;
    TLinkLabel* WebLink;
    TLinkLabel* MailLink;
    TLabel* DebugLabel;
    TButton* OkBtn;
    TASimpleLanguage* Language;

    // Shows DebugLabel while a debug level above 0 is stored.
    void FormCreate(TObject* Sender);
    // The banner in the language shown.
    void FormShow(TObject* Sender);
    // With Shift and Ctrl held: the debug level on or off.
    void FormDblClick(TObject* Sender);

private:
    // The banner's picture with its line below the product's name (the message ABOUT_SUBTITLE).
    void DrawBanner();
};
