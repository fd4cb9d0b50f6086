#include "Options.h"

TOptionForm::TOptionForm(TComponent* Owner) : TForm(Owner)
{
    SetName("OptionForm");
    SetCaption("Settings");
    SetBorderStyle(bsDialog);
}
