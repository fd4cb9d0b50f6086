#pragma once
// TAWizard: the page control the setup wizard lays its pages on. At run time its tabs are
// hidden and its pages fill it; Next, Back and Goto step between the pages, with the history
// and the events of TAWizardSteps, the page control's OnChange among them.

#include "ui/ComCtrls.h"
#include "WizardSteps.h"

class TAWizard : public TPageControl, public TAWizardSteps {
public:
    // 550 x 350 pixels, aligned to the top of its parent.
    explicit TAWizard(TComponent* Owner);
    // Outside the designer: hides every page's tab and makes the first page active, without
    // events.
    void Loaded() override;

protected:
    int StepCount() const override { return PageCount(); }
    int ActiveStep() const override { return ActivePageIndex(); }
    void ActivateStep(int Index) override { SetActivePageIndex(Index); }
    void Changed() override
    {
        if (OnChange)
            OnChange(this);
    }
};
