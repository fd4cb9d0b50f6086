#pragma once
// The steps of the wizard page control, apart from the pages themselves: which page is active,
// the history of the pages that forward steps left, and the events of a step. TAWizard
// (Awizard.h) puts it on a page control.
//
// A step to another page (SetPageIndex, Goto) that goes forward asks OnNextPage first, which may
// send it to another page; then the page becomes active and Changed follows (the page control's
// OnChange). Next records the page it leaves, so that Back retraces the path taken, past the
// pages a handler jumped over.

#include <functional>
#include <vector>

#include "rtl/Component.h"

// NewIndex: the page the forward step goes to; the handler may change it.
using TANextPageEvent = std::function<void(TObject* Sender, int OldIndex, int& NewIndex)>;

class TAWizardSteps {
public:
    virtual ~TAWizardSteps() = default;

    // The active page's index (-1 without pages).
    int PageIndex() const { return ActiveStep(); }
    // Nothing happens for an index outside the pages or the active page. A handler that sends
    // the step to a page that does not exist keeps the active page (Changed still follows).
    void SetPageIndex(int Index);
    // Records the active page, then steps to the one after it.
    void Next();
    // Steps back to the page recorded last and forgets it; nothing when none is recorded.
    void Back();
    void Goto(int Index) { SetPageIndex(Index); }
    const std::vector<int>& History() const { return history_; }

    TANextPageEvent OnNextPage;

protected:
    // Sender: what the events name as their sender (the page control).
    explicit TAWizardSteps(TObject* Sender) : sender_(Sender) {}
    virtual int StepCount() const = 0;
    virtual int ActiveStep() const = 0;
    virtual void ActivateStep(int Index) = 0;
    // After every step that was not refused at once.
    virtual void Changed() = 0;

private:
    TObject* sender_;
    std::vector<int> history_;
};
