// The wizard's page rules: where a forward step goes for each branch of the pages, the host entry
// the host page names, and the enabling of the controls.

#include <gtest/gtest.h>

#include "wizard/WizardFlow.h"

namespace {

// The defaults of TWizardChoices apply: not dial-up, list selection on, no row chosen. Only the
// time source is set.
TWizardChoices Lan(TTimeSource Source = tsUnicast)
{
    TWizardChoices c;
    c.Source = Source;
    return c;
}

// With SelectHost off, the typed HostName and Protocol are what count.
TWizardChoices Typed(const std::string& Host, int Protocol)
{
    TWizardChoices c;
    c.SelectHost = false;
    c.HostName = Host;
    c.Protocol = Protocol;
    return c;
}

// A valid dial-up: two profiles, with the second one chosen.
TWizardChoices Dialup()
{
    TWizardChoices c;
    c.Dialup = true;
    c.ProfileCount = 2;
    c.ProfileIndex = 1;
    return c;
}

// Dial-up skips the source page and finishes at the host page. Unicast goes on to the host and
// server pages. Anycast and multicast finish straight from the source page.
TEST(WizardFlow, ForwardStepsOfEachBranch)
{
    struct {
        TWizardPage Left;
        TWizardChoices Choices;
        TWizardPage Page;
        bool Finish;
    } const cases[] = {
        {wpWelcome, Lan(), wpNetwork, false},
        {wpNetwork, Lan(), wpSource, false},
        {wpNetwork, Dialup(), wpHost, false}, // a dial-up always asks a named server
        {wpSource, Lan(tsUnicast), wpHost, false},
        {wpSource, Lan(tsAnycast), wpFinal, true},
        {wpSource, Lan(tsMulticast), wpFinal, true},
        {wpHost, Lan(), wpServer, false},
        {wpHost, Dialup(), wpFinal, true},
        {wpServer, Lan(), wpFinal, true},
    };
    for (const auto& c : cases) {
        const TWizardStep step = NextWizardPage(c.Left, c.Choices);
        EXPECT_EQ(step.Page, c.Page) << "from page " << c.Left << " dial-up " << c.Choices.Dialup;
        EXPECT_EQ(step.Finish, c.Finish) << "from page " << c.Left << " dial-up " << c.Choices.Dialup;
    }
}

// A listed host counts only when SelectHost is on and a row is chosen (code not -1). Otherwise the
// typed host is used, trimmed at both ends. The entry is written as name=code.
TEST(WizardFlow, HostEntryFromTheListOrTyped)
{
    TWizardChoices c;
    c.HostName = "typed.example";
    c.Protocol = 3;
    c.SelectHost = true;
    c.SelectedHost = "listed.example";
    c.SelectedHostCode = 5;
    EXPECT_EQ(ChosenHostEntry(c), "listed.example=5");
    c.SelectedHostCode = -1; // no row selected
    EXPECT_EQ(ChosenHostEntry(c), "typed.example=3");
    c.SelectHost = false;
    c.SelectedHostCode = 5;
    EXPECT_EQ(ChosenHostEntry(c), "typed.example=3");
    c.HostName = " \ttyped.example  ";
    EXPECT_EQ(ChosenHostEntry(c), "typed.example=3") << "without the blanks at its ends";
}

TEST(WizardFlow, DialupNeedsProfilesAndUnicast)
{
    TWizardChoices c = Dialup();
    // The last argument is install mode.
    TWizardControls on = WizardControls(wpNetwork, c, false);
    EXPECT_TRUE(on.DialupEnabled);
    EXPECT_TRUE(on.Dialup);
    EXPECT_TRUE(on.DialupFields);

    // Dial-up needs unicast. With anycast, the dial-up button is disabled and also switched off;
    // having no profiles switches it off too.
    c.Source = tsAnycast;
    TWizardControls off = WizardControls(wpNetwork, c, false);
    EXPECT_FALSE(off.DialupEnabled);
    EXPECT_FALSE(off.Dialup) << "a dial-up button that cannot be used is turned off";
    EXPECT_FALSE(off.DialupFields);

    c = Dialup();
    c.ProfileCount = 0;
    EXPECT_FALSE(WizardControls(wpNetwork, c, false).Dialup);
}

// In install mode the network page shows Back but disables it. The final page hides Cancel, shows
// Exit and disables Next.
TEST(WizardFlow, ButtonsOfEachPage)
{
    struct {
        TWizardPage Page;
        bool InstallMode;
        bool BackVisible, BackEnabled, CancelVisible, ExitVisible, NextEnabled;
    } const cases[] = {
        {wpWelcome, false, false, true, true, false, true},
        {wpNetwork, false, true, true, true, false, true},
        {wpNetwork, true, true, false, true, false, true}, // the first page shown in install mode
        {wpSource, true, true, true, true, false, true},
        {wpServer, false, true, true, true, false, true},
        {wpFinal, false, true, true, false, true, false},
    };
    TWizardChoices choices = Lan();
    choices.SelectedHostCode = 0;
    for (const auto& c : cases) {
        const TWizardControls controls = WizardControls(c.Page, choices, c.InstallMode);
        EXPECT_EQ(controls.BackVisible, c.BackVisible) << c.Page;
        EXPECT_EQ(controls.BackEnabled, c.BackEnabled) << c.Page;
        EXPECT_EQ(controls.CancelVisible, c.CancelVisible) << c.Page;
        EXPECT_EQ(controls.ExitVisible, c.ExitVisible) << c.Page;
        EXPECT_EQ(controls.NextEnabled, c.NextEnabled) << c.Page;
    }
}

TEST(WizardFlow, NextNeedsWhatThePageAsksFor)
{
    struct {
        const char* Name;
        TWizardPage Page;
        TWizardChoices Choices;
        bool NextEnabled;
    } cases[] = {
        {"dial-up with a profile", wpNetwork, Dialup(), true},
        {"dial-up without a profile", wpNetwork, Dialup(), false},
        {"list with a row", wpHost, Lan(), true},
        {"list without a row", wpHost, Lan(), false},
        {"typed host and protocol", wpHost, Lan(), true},
        {"typed host without protocol", wpHost, Lan(), false},
        {"no typed host", wpHost, Lan(), false},
        {"typed host of blanks", wpHost, Typed("  ", 0), false},
        {"typed host with blanks around", wpHost, Typed(" time.example ", 0), true},
        {"typed host with \"=\", which would split the entry", wpHost, Typed("time.example=3", 0), false},
    };
    // The cases are adjusted by index, which is why the array is not const. Case 1 loses its
    // profile and case 2 gets a row. Cases 4 to 6 switch to typed entry: 5 has no protocol (-1,
    // while 0 counts as chosen) and 6 has no host.
    cases[1].Choices.ProfileIndex = -1;
    cases[2].Choices.SelectedHostCode = 2;
    for (int i = 4; i <= 6; ++i) {
        cases[i].Choices.SelectHost = false;
        cases[i].Choices.HostName = i == 6 ? "" : "time.example";
        cases[i].Choices.Protocol = i == 5 ? -1 : 0;
    }
    for (const auto& c : cases) {
        const TWizardControls controls = WizardControls(c.Page, c.Choices, false);
        EXPECT_EQ(controls.NextEnabled, c.NextEnabled) << c.Name;
        // On the host page, exactly one of the list and the typed fields is enabled, following
        // SelectHost.
        if (c.Page == wpHost) {
            EXPECT_EQ(controls.HostList, c.Choices.SelectHost) << c.Name;
            EXPECT_EQ(controls.HostFields, !c.Choices.SelectHost) << c.Name;
        }
    }
}

} // namespace
