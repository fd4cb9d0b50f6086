/*
 * Decides the wizard's page flow and control states from a snapshot of the choices alone, without
 * touching any control. NextWizardPage chooses the next page and tells when to finish,
 * ChosenHostEntry builds the "host=code" entry, and WizardControls derives what is enabled or
 * shown.
 */
#include "WizardFlow.h"

#include <string>

#include "rtl/Strings.h"

namespace {

// A typed host goes into a "host=code" entry: blanks at its ends are dropped, and a "=" in it
// would split the entry elsewhere.
bool IsTypedHost(const std::string& Name)
{
    const std::string host = Trim(Name);
    return !host.empty() && host.find('=') == std::string::npos;
}

} // namespace

// For example, a LAN with unicast goes Network, Source, Host, Server, Final. Anycast finishes
// after Source, and dial-up goes Network, Host, then finishes.
TWizardStep NextWizardPage(TWizardPage Left, const TWizardChoices& Choices)
{
    switch (Left) {
    case wpWelcome:
        return {wpNetwork, false};
    case wpNetwork:
        // A dial-up connection always asks a named server.
        return {Choices.Dialup ? wpHost : wpSource, false};
    case wpSource:
        return Choices.Source == tsUnicast ? TWizardStep{wpHost, false} : TWizardStep{wpFinal, true};
    case wpHost:
        return Choices.Dialup ? TWizardStep{wpFinal, true} : TWizardStep{wpServer, false};
    case wpServer:
    // The server page, the final page and any other value all finish on the final page.
    case wpFinal:
        break;
    }
    return {wpFinal, true};
}

std::string ChosenHostEntry(const TWizardChoices& Choices)
{
    // A selected row is used only when it has a code; otherwise the typed host is used. For
    // example, " ntp " with protocol 1 gives "ntp=1".
    if (Choices.SelectHost && Choices.SelectedHostCode >= 0)
        return Choices.SelectedHost + "=" + std::to_string(Choices.SelectedHostCode);
    return Trim(Choices.HostName) + "=" + std::to_string(Choices.Protocol);
}

TWizardControls WizardControls(TWizardPage Page, const TWizardChoices& Choices, bool InstallMode)
{
    TWizardControls c{};
    // Dial-up needs at least one profile and the unicast source.
    c.DialupEnabled = Choices.ProfileCount > 0 && Choices.Source == tsUnicast;
    c.Dialup = Choices.Dialup && c.DialupEnabled;
    c.DialupFields = c.Dialup;
    c.HostList = Choices.SelectHost;
    c.HostFields = !Choices.SelectHost;
    c.SendMulticast = Choices.InstallServer;
    c.BackVisible = Page != wpWelcome;
    c.BackEnabled = !(InstallMode && Page == wpNetwork);
    c.CancelVisible = Page != wpFinal;
    c.ExitVisible = Page == wpFinal;
    c.NextEnabled = Page != wpFinal;
    if (Page == wpNetwork && c.Dialup)
        c.NextEnabled = Choices.ProfileIndex >= 0;
    // On the host page, Next needs a selected row or a valid typed host with a protocol chosen.
    if (Page == wpHost)
        c.NextEnabled = Choices.SelectHost ? Choices.SelectedHostCode >= 0
                                           : IsTypedHost(Choices.HostName) && Choices.Protocol >= 0;
    return c;
}
