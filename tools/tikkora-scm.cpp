// tikkora-scm: the service control manager daemon. Runs in the foreground until SIGTERM or
// SIGINT; its socket and the service records follow TIKKORA_ROOT.

#include <cstring>
#include <iostream>
#include <string>

#include "os/ServiceManager.h"
#include "rtl/Strings.h"

namespace {

int Usage(bool Help)
{
    (Help ? std::cout : std::cerr)
        << "usage: tikkora-scm [--reply-timeout=MS] [--stop-timeout=MS] [--shutdown-timeout=MS]\n"
           "                   [--tracking=auto|cgroup2|cgroup1|session]\n"
           "Serves the service control calls on its socket until SIGTERM or SIGINT, then ends the\n"
           "services it started. Run it as root; TIKKORA_ROOT moves its state.\n"
           "  --reply-timeout     how long a service may take to report at its start or to answer a\n"
           "                      control (30000)\n"
           "  --stop-timeout      how long a service it ends may take before it is killed (5000)\n"
           "  --shutdown-timeout  how long the services may take to end when it stops (10000)\n"
           "  --tracking          how it keeps each service's processes: in a control group of\n"
           "                      cgroup2 or of cgroup1, or found by session (auto: the first\n"
           "                      of these it can use)\n";
    return Help ? 0 : 2;
}

// "--name=MS" into Value; false when the argument is not that option or not a number of milliseconds.
bool ReadOption(const char* Argument, const char* Name, uint64_t& Value)
{
    const std::string prefix = std::string(Name) + "=";
    if (std::strncmp(Argument, prefix.c_str(), prefix.size()) != 0)
        return false;
    const int milliseconds = StrToIntDef(Argument + prefix.size(), -1);
    if (milliseconds <= 0)
        return false;
    Value = static_cast<uint64_t>(milliseconds);
    return true;
}

// "--tracking=KIND" into Tracking; false when the argument is not that option or names no kind.
bool ReadTracking(const char* Argument, TProcessTracking& Tracking)
{
    const char* prefix = "--tracking=";
    return std::strncmp(Argument, prefix, std::strlen(prefix)) == 0 &&
           ReadTrackingName(Argument + std::strlen(prefix), Tracking);
}

} // namespace

int main(int argc, char** argv)
{
    TServiceManagerTimeouts timeouts;
    TProcessTracking tracking = ptAuto;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Usage(true);
        if (!ReadOption(argv[i], "--reply-timeout", timeouts.ReplyMs) &&
            !ReadOption(argv[i], "--stop-timeout", timeouts.StopMs) &&
            !ReadOption(argv[i], "--shutdown-timeout", timeouts.ShutdownMs) && !ReadTracking(argv[i], tracking))
            return Usage(false);
    }
    TServiceManager manager(timeouts, tracking);
    std::string error;
    if (!manager.Open(error)) {
        std::cerr << "tikkora-scm: " << error << "\n";
        return 1;
    }
    manager.Run();
    return 0;
}
