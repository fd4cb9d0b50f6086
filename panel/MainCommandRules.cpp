/*
 * Rules for the main window's commands, with no window involved: a service state becomes what the
 * menus and the "Active" indicator show, the focused dialogs become an F1 help topic, language ids
 * are checked and taken from file names, and the update guard time is derived from the host count.
 * Each function takes values and returns one, sharing no state.
 */
#include "MainCommandRules.h"

#include <algorithm>

TServiceStateView ServiceStateView(TAServiceStatus Status)
{
    switch (Status) {
    case ssAccessDenied: return {false, false, false, "SERVICE_ACCESS_DENIED", true, false};
    // Nothing can be started or stopped, also where a manager ran before.
    case ssNoManager: return {true, false, false, "SERVICE_NO_MANAGER", true, false};
    case ssNotInstalled: return {true, false, false, "SERVICE_NOT_INSTALLED", true, false};
    case ssStopped:
    case ssPaused: return {true, true, false, "SERVICE_STOPPED", true, false};
    case ssStartPending:
    case ssContinuePending: return {true, false, false, "SERVICE_STARTING", true, false};
    case ssStopPending: return {true, false, false, "SERVICE_STOPPING", true, false};
    case ssRunning: return {true, false, true, "SERVICE_STARTED", true, true};
    case ssPausePending: break;
    }
    // ssPausePending, and any status not listed, gives no key and leaves the commands and the
    // indicator as they are.
    return {false, false, false, "", false, false};
}

std::string HelpTopic(const THelpFocus& Focus)
{
    static const char* const settingsTopics[] = {"GeneralSettings", "TimeSource", "Network",
                                                 "Notification",    "EventLog",   "ServerMode"};
    std::string topic = "MainWindow";
    // Only pages 0 to 5 have a topic; any other page keeps "MainWindow".
    if (Focus.SettingsVisible && Focus.SettingsPage >= 0 && Focus.SettingsPage < 6)
        topic = settingsTopics[Focus.SettingsPage];
    // Checked last, so a visible server dialog overrides the settings topic.
    if (Focus.ServersVisible)
        topic = Focus.ServersPage > 0 ? "TestServer" : "SelectServer";
    return topic;
}

bool IsPlainLanguageId(const std::string& Id)
{
    if (Id.empty() || Id.find_first_of("/\\") != std::string::npos || Id.find("..") != std::string::npos)
        return false;
    return std::none_of(Id.begin(), Id.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

std::string LanguageIdOfFile(const std::string& FileName)
{
    const size_t dot = FileName.rfind('.');
    // "00000409.ini" gives "00000409", and "a.b.ini" gives "a.b".
    return dot == std::string::npos ? std::string() : FileName.substr(0, dot);
}

uint32_t UpdateGuardMilliseconds(int HostCount)
{
    const int hosts = std::clamp(HostCount, 0, 11);
    // Three hosts give 40000 ms; a count of 0 or less gives 10000; 11 or more give 120000.
    return static_cast<uint32_t>(std::min(10000 * hosts + 10000, 120000));
}
