// tikkora-scm: the service control manager daemon. Runs in the foreground until SIGTERM or
// SIGINT; its socket and the service records follow TIKKORA_ROOT.

#include <cstring>
#include <iostream>

#include "os/ServiceManager.h"

int main(int argc, char** argv)
{
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
        (help ? std::cout : std::cerr)
            << "usage: tikkora-scm\n"
               "Serves the service control calls on its socket until SIGTERM or SIGINT, then ends the\n"
               "services it started. Run it as root; TIKKORA_ROOT moves its state.\n";
        return help ? 0 : 2;
    }
    TServiceManager manager;
    std::string error;
    if (!manager.Open(error)) {
        std::cerr << "tikkora-scm: " << error << "\n";
        return 1;
    }
    manager.Run();
    return 0;
}
