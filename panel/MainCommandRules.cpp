#include "MainCommandRules.h"

#include <algorithm>

std::string HelpTopic(const THelpFocus& Focus)
{
    static const char* const settingsTopics[] = {"GeneralSettings", "TimeSource", "Network",
                                                 "Notification",    "EventLog",   "ServerMode"};
    std::string topic = "MainWindow";
    if (Focus.SettingsVisible && Focus.SettingsPage >= 0 && Focus.SettingsPage < 6)
        topic = settingsTopics[Focus.SettingsPage];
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
    return dot == std::string::npos ? std::string() : FileName.substr(0, dot);
}

uint32_t UpdateGuardMilliseconds(int HostCount)
{
    const int hosts = std::clamp(HostCount, 0, 11);
    return static_cast<uint32_t>(std::min(10000 * hosts + 10000, 120000));
}
