// The wizard page control's steps: sequences of Next, Back and Goto against the active page, the
// history and the events, with and without a handler that redirects forward steps.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "wizard/WizardSteps.h"

namespace {

// Five pages; the events are written into a log: "n1>2" for OnNextPage(1, 2), "c" for Changed.
class TFivePages : public TObject, public TAWizardSteps {
public:
    TFivePages() : TAWizardSteps(this) {}
    // Forward steps from the key's page to the first value's are sent to the second value's.
    void Redirect(std::map<std::pair<int, int>, int> Redirects)
    {
        OnNextPage = [this, Redirects](TObject* Sender, int OldIndex, int& NewIndex) {
            Log += (Sender == this ? "n" : "n?") + std::to_string(OldIndex) + ">" + std::to_string(NewIndex) + " ";
            const auto to = Redirects.find({OldIndex, NewIndex});
            if (to != Redirects.end())
                NewIndex = to->second;
        };
    }
    std::string Log;
    int Active = 0;

protected:
    int StepCount() const override { return 5; }
    int ActiveStep() const override { return Active; }
    void ActivateStep(int Index) override { Active = Index; }
    void Changed() override { Log += "c "; }
};

struct TStepCase {
    const char* Name;
    std::map<std::pair<int, int>, int> Redirects; // with a handler bound when not empty
    std::vector<std::string> Steps;              // "N", "B", "G<index>"
    int Active;
    std::vector<int> History;
    std::string Log;
};

const std::vector<TStepCase> Cases = {
    {"NextWithoutHandler", {}, {"N", "N"}, 2, {0, 1}, "c c "},
    {"BackRetracesAndForgets", {}, {"N", "N", "B", "B"}, 0, {}, "c c c c "},
    {"BackWithEmptyHistoryDoesNothing", {}, {"B"}, 0, {}, ""},
    {"GotoForwardAndBackRecordNothing", {}, {"G3", "G1"}, 1, {}, "c c "},
    {"GotoTheActivePageFiresNothing", {}, {"G0"}, 0, {}, ""},
    {"GotoOutsideThePagesDoesNothing", {}, {"G5", "G-1"}, 0, {}, ""},
    {"NextOnTheLastPageRecordsWithoutMoving", {}, {"G4", "N"}, 4, {4}, "c "},
    {"BackAfterNextOnTheLastPageForgetsWithoutMoving", {}, {"G4", "N", "B"}, 4, {}, "c "},
    {"HandlerSeesForwardStepsOnly", {{{9, 9}, 9}}, {"N", "G4", "G2", "B"}, 0, {}, "n0>1 c n1>4 c c c "},
    {"BackFromARedirectReturnsWhereNextWasPressed", {{{1, 2}, 4}}, {"N", "N", "B"}, 1, {0}, "n0>1 c n1>2 c c "},
    {"RedirectToTheActivePageStaysAndFiresChange", {{{0, 1}, 0}}, {"N"}, 0, {0}, "n0>1 c "},
    {"RedirectBackwardsIsTaken", {{{2, 3}, 1}}, {"G2", "N"}, 1, {2}, "n0>2 c n2>3 c "},
    // A handler naming a page that does not exist keeps the active page.
    {"RedirectBeyondThePagesKeepsTheActivePage", {{{0, 1}, 7}}, {"N"}, 0, {0}, "n0>1 c "},
    {"RedirectBelowThePagesKeepsTheActivePage", {{{0, 1}, -1}}, {"N"}, 0, {0}, "n0>1 c "},
};

void PrintTo(const TStepCase& Case, std::ostream* Out) { *Out << Case.Name; }

class WizardStepsTest : public testing::TestWithParam<TStepCase> {};

TEST_P(WizardStepsTest, ActivePageHistoryAndEvents)
{
    const TStepCase& c = GetParam();
    TFivePages pages;
    if (!c.Redirects.empty())
        pages.Redirect(c.Redirects);
    for (const std::string& step : c.Steps) {
        if (step == "N")
            pages.Next();
        else if (step == "B")
            pages.Back();
        else
            pages.Goto(std::stoi(step.substr(1)));
    }
    EXPECT_EQ(pages.PageIndex(), c.Active);
    EXPECT_EQ(pages.History(), c.History);
    EXPECT_EQ(pages.Log, c.Log);
}

INSTANTIATE_TEST_SUITE_P(Sequences, WizardStepsTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TStepCase>& Info) { return Info.param.Name; });

} // namespace
