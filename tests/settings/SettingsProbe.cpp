// A helper of the settings tests, run as another process (and as other users):
//   settings_probe load           loads the settings and the clock status and prints them
//   settings_probe save           saves the settings with ProxyPort 4242; prints saved or refused
//   settings_probe write SECONDS  saves again and again, each save with its own generation g:
//                                 ProxyPort g and g mod 7 + 1 hosts "g-i=0"
//   settings_probe read SECONDS   loads again and again and checks that every load shows one
//                                 generation whole; prints how many loads and generations it saw
// Exit status 0, or 1 with a message on an error or a mixed state.

#include <chrono>
#include <iostream>
#include <set>
#include <string>

#include "rtl/Exceptions.h"
#include "settings/Data.h"

namespace {

using Clock = std::chrono::steady_clock;

void Write(double Seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(Seconds);
    TATikkoraSettings settings;
    for (int g = 1; Clock::now() < end; ++g) {
        settings.ProxyPort = g;
        settings.HostList().Clear();
        for (int i = 0; i <= g % 7; ++i)
            settings.HostList().Add(std::to_string(g) + "-" + std::to_string(i) + "=0");
        if (!settings.Save())
            throw Exception("save refused");
    }
}

void Read(double Seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(Seconds);
    std::set<int> generations;
    int loads = 0;
    TATikkoraSettings settings;
    for (; Clock::now() < end; ++loads) {
        settings.Load();
        const int g = settings.ProxyPort;
        if (g == 1080)
            continue; // nothing saved yet
        bool whole = settings.HostList().Count() == g % 7 + 1;
        for (int i = 0; whole && i < settings.HostList().Count(); ++i)
            whole = settings.HostList().Strings(i) == std::to_string(g) + "-" + std::to_string(i) + "=0";
        if (!whole)
            throw Exception("mixed state: ProxyPort " + std::to_string(g) + " with hosts " + settings.HostList().Text());
        generations.insert(g);
    }
    std::cout << "loads=" << loads << " generations=" << generations.size() << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    const double seconds = argc > 2 ? std::stod(argv[2]) : 0;
    try {
        if (command == "load") {
            TATikkoraSettings settings;
            settings.Load();
            TATikkoraClockStatus status;
            status.Load();
            std::cout << "ProxyPort=" << settings.ProxyPort << " Hosts=" << settings.HostList().Count()
                      << " ClockHost=" << status.Host << "\n";
        } else if (command == "save") {
            TATikkoraSettings settings;
            settings.ProxyPort = 4242;
            std::cout << (settings.Save() ? "saved" : "refused") << "\n";
        } else if (command == "write") {
            Write(seconds);
        } else if (command == "read") {
            Read(seconds);
        } else {
            std::cerr << "settings_probe: unknown command\n";
            return 1;
        }
    } catch (const Exception& e) {
        std::cerr << "settings_probe: " << e.Message() << "\n";
        return 1;
    }
    return 0;
}
