/*
 * Moves the active wizard page, asking the forward-step handler first, and keeps the stack of
 * pages that Next leaves so that Back can return along the same path.
 */
#include "WizardSteps.h"

void TAWizardSteps::SetPageIndex(int Index)
{
    const int active = ActiveStep();
    if (Index < 0 || Index >= StepCount() || Index == active)
        return;
    int newIndex = Index;
    if (OnNextPage && active < newIndex)
        OnNextPage(sender_, active, newIndex);
    if (newIndex >= 0 && newIndex < StepCount())
        ActivateStep(newIndex);
    Changed();
}

void TAWizardSteps::Next()
{
    history_.push_back(ActiveStep());
    Goto(ActiveStep() + 1);
}

void TAWizardSteps::Back()
{
    if (history_.empty())
        return;
    Goto(history_.back());
    history_.pop_back();
}
