#pragma once
// Between the settings and the wizard's pages: the choices the loaded settings give the pages,
// and the steps of applying the pages' choices to the settings (before they are saved).

#include <string>
#include <vector>

#include "settings/Settings.h"
#include "WizardFlow.h"

// The pages as the settings set them at start. Profiles: the dial-up profiles the network page
// offers. A first host entry with a protocol code outside the protocols selects no protocol.
TWizardChoices ChoicesFromSettings(const TATikkoraSettings& Settings, const std::vector<std::string>& Profiles);

// The dial-up profile, login and password, or none for a local network.
void ApplyNetwork(TATikkoraSettings& Settings, const TWizardChoices& Choices);
// Unicast appends the host entry chosen unless the host list holds it already (compared
// without regard to case); anycast and multicast empty the host list.
void ApplyTimeSource(TATikkoraSettings& Settings, const TWizardChoices& Choices);
// The SNTP and Time servers, and the broadcasts as the box says; no server switches all of
// them off, the broadcasts included.
void ApplyServerMode(TATikkoraSettings& Settings, const TWizardChoices& Choices);
// In install mode: ask at start and periodically, or whenever a dial-up connection comes up.
void ApplyInstallSchedule(TATikkoraSettings& Settings);
