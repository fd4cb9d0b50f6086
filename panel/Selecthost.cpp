#include "Selecthost.h"

THostForm::THostForm(TComponent* Owner) : TForm(Owner)
{
    SetName("HostForm");
    SetCaption("Time Servers");
    SetBorderStyle(bsDialog);
}
