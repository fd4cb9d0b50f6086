/*
 * Gives the wizard's page control a fixed size at construction and, once it is loaded at run time,
 * hides its tabs and shows the first page.
 */
#include "Awizard.h"

TAWizard::TAWizard(TComponent* Owner) : TPageControl(Owner), TAWizardSteps(this)
{
    SetBounds(Left(), Top(), 550, 350);
    SetAlign(alTop);
}

void TAWizard::Loaded()
{
    TPageControl::Loaded();
    if (Designing())
        return;
    for (int i = 0; i < PageCount(); ++i)
        Pages(i)->SetTabVisible(false);
    SetActivePageIndex(0);
}
