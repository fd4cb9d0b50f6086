/*
 * Converts between the stored Tikkora settings and the wizard's page choices. ChoicesFromSettings
 * fills a TWizardChoices from the settings and the available dial-up profiles. The Apply functions
 * write the pages' choices back into the settings' flags and fields, and each touches only its own
 * page's part.
 */
#include "WizardSettings.h"

#include "rtl/Strings.h"

TWizardChoices ChoicesFromSettings(const TATikkoraSettings& Settings, const std::vector<std::string>& Profiles)
{
    TWizardChoices c;
    const auto& flags = Settings.Flags;
    c.ProfileCount = static_cast<int>(Profiles.size());
    c.Dialup = flags[fDialup];
    // When profiles exist but none matches the stored name, the first one is preselected; without
    // profiles the index is -1. For example, Profiles {"Home", "Work"} with "Work" stored give
    // index 1.
    c.ProfileIndex = c.ProfileCount > 0 ? 0 : -1;
    for (int i = 0; i < c.ProfileCount; ++i)
        if (SameText(Profiles[static_cast<size_t>(i)], Settings.DialupProfile)) {
            c.ProfileIndex = i;
            break;
        }
    if (c.ProfileIndex >= 0)
        c.Profile = Profiles[static_cast<size_t>(c.ProfileIndex)];
    c.Login = Settings.DialupLogin;
    c.Password = Settings.DialupPassword;

    // Both flags set: the multicast button, set last, wins.
    c.Source = flags[fClientMulticast] ? tsMulticast : flags[fClientAnycast] ? tsAnycast : tsUnicast;

    const TStringList& hosts = Settings.HostList();
    // The list button is chosen only when no host is stored; otherwise the first entry fills the
    // name and protocol.
    c.SelectHost = hosts.Count() == 0;
    c.Protocol = 0;
    if (hosts.Count() > 0) {
        const std::string first = hosts.Strings(0);
        const size_t equals = first.find('=');
        c.HostName = first.substr(0, equals);
        // The entry reads as "name=code": "srv=3" gives the name "srv" and protocol 3, "srv" alone
        // gives code 0, an unreadable code gives 0, and "srv=9" gives -1.
        const int code = equals == std::string::npos ? 0 : StrToIntDef(first.substr(equals + 1), 0);
        c.Protocol = code >= 0 && code <= 5 ? code : -1;
    }

    c.InstallServer = flags[fServerMode];
    c.SendMulticast = flags[fServerMode] && flags[fServerMulticast];
    return c;
}

void ApplyNetwork(TATikkoraSettings& Settings, const TWizardChoices& Choices)
{
    // Dial-up is kept only when a profile could be chosen; otherwise the profile, login and
    // password are cleared rather than left over from the earlier settings.
    const bool dialup = Choices.Dialup && Choices.ProfileIndex >= 0;
    Settings.Flags[fDialup] = dialup;
    Settings.DialupProfile = dialup ? Choices.Profile : "";
    Settings.DialupLogin = dialup ? Choices.Login : "";
    Settings.DialupPassword = dialup ? Choices.Password : "";
}

void ApplyTimeSource(TATikkoraSettings& Settings, const TWizardChoices& Choices)
{
    Settings.Flags[fClientAnycast] = Choices.Source == tsAnycast;
    Settings.Flags[fClientMulticast] = Choices.Source == tsMulticast;
    TStringList& hosts = Settings.HostList();
    if (Choices.Source != tsUnicast) {
        hosts.Clear();
        return;
    }
    const std::string entry = ChosenHostEntry(Choices);
    if (hosts.IndexOf(entry) < 0)
        hosts.Add(entry);
}

void ApplyServerMode(TATikkoraSettings& Settings, const TWizardChoices& Choices)
{
    auto& flags = Settings.Flags;
    const bool on = Choices.InstallServer;
    flags[fServerMode] = on;
    flags[fServerSntp] = on;
    flags[fServerTimeTcp] = on;
    flags[fServerTimeUdp] = on;
    flags[fServerMulticast] = on && Choices.SendMulticast;
    // The Daytime servers are only ever switched off here; with server mode on, they keep their
    // stored state.
    if (!on) {
        flags[fServerDaytimeTcp] = false;
        flags[fServerDaytimeUdp] = false;
    }
}

void ApplyInstallSchedule(TATikkoraSettings& Settings)
{
    auto& flags = Settings.Flags;
    const bool dialup = flags[fDialup];
    flags[fScheduleDaily] = false;
    flags[fScheduleStartup] = !dialup;
    flags[fSchedulePeriodic] = !dialup;
    flags[fScheduleAuto] = dialup;
}
