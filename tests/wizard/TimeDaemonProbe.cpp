// The machine's time daemon as this process's user finds and handles it, for a test that runs it
// as another user. Prints "found NAME running" (or "stopped", or "none"), then what stopping it and
// setting it to manual start did ("stop: done" or "stop: REASON", "manual: ...").

#include <iostream>

#include "wizard/TimeDaemon.h"

int main()
{
    const auto daemon = FindTimeDaemon();
    if (!daemon) {
        std::cout << "none\n";
        return 0;
    }
    std::cout << "found " << daemon->Name() << (daemon->Running() ? " running" : " stopped") << "\n";
    std::string why;
    std::cout << "stop: " << (daemon->Stop(why) ? "done" : why) << "\n";
    why.clear();
    std::cout << "manual: " << (daemon->SetManualStart(why) ? "done" : why) << "\n";
    return 0;
}
