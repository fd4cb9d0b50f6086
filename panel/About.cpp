#include "About.h"

TAboutForm::TAboutForm(TComponent* Owner) : TForm(Owner)
{
    SetName("AboutForm");
    SetCaption("About Tikkora");
    SetBorderStyle(bsDialog);
}
