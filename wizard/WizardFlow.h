#pragma once
// The rules of the wizard's pages, apart from the controls: which page a forward step goes to,
// and which controls are enabled or shown for what the pages say now.

#include <string>

enum TWizardPage { wpWelcome, wpNetwork, wpSource, wpHost, wpServer, wpFinal };
constexpr int WizardPageCount = wpFinal + 1;

enum TTimeSource { tsUnicast, tsAnycast, tsMulticast };

// What the pages say: their radio buttons, boxes, edits and selections.
struct TWizardChoices {
    // Network page: DialupBtn on (else LanBtn); the dial-up profile chosen, -1 for none.
    bool Dialup = false;
    int ProfileCount = 0;
    int ProfileIndex = -1;
    std::string Profile, Login, Password;
    // Source page.
    TTimeSource Source = tsUnicast;
    // Host page: SelectHostBtn on (else EnterHostBtn); the row selected in the server list
    // (SelectedHostCode -1: none), the typed host and the protocol chosen (-1: none).
    bool SelectHost = true;
    std::string SelectedHost;
    int SelectedHostCode = -1;
    std::string HostName;
    int Protocol = -1;
    // Server page: InstallServerBtn on (else NoServerBtn), SendMulticastBtn ticked.
    bool InstallServer = false;
    bool SendMulticast = false;
};

// Where a forward step from Left goes: to Page, or (Finish) the settings are applied and the
// wizard finishes.
struct TWizardStep {
    TWizardPage Page;
    bool Finish;
};
TWizardStep NextWizardPage(TWizardPage Left, const TWizardChoices& Choices);

// The time server entry the host page names: the selected row's when the list is chosen and a
// row is selected, else the typed host, without blanks at its ends, with the protocol chosen
// ("host=code").
std::string ChosenHostEntry(const TWizardChoices& Choices);

// The controls' state for the active page and the choices.
struct TWizardControls {
    bool DialupEnabled;    // DialupBtn
    bool Dialup;           // DialupBtn on: turned off (LanBtn on) when it cannot be used
    bool DialupFields;     // profile, login and password with their labels
    bool HostList;         // the server list
    bool HostFields;       // host name and protocol with their labels
    bool SendMulticast;    // SendMulticastBtn
    bool BackVisible, BackEnabled;
    bool CancelVisible, ExitVisible;
    // On the host page with a typed host: only for a host name that is not blank and holds no "=".
    bool NextEnabled;
};
TWizardControls WizardControls(TWizardPage Page, const TWizardChoices& Choices, bool InstallMode);
