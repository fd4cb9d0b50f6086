#include "Edithost.h"

TEditHostForm::TEditHostForm(TComponent* Owner) : TForm(Owner)
{
    SetName("EditHostForm");
    SetCaption("Time Server");
    SetBorderStyle(bsDialog);
}
