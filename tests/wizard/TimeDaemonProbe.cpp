// The machine's time daemon as this process's user finds and handles it, for a test that runs it
// as another user. Prints "found NAME running" (or "stopped", or "none"), then what stopping it and
// setting it to manual start did ("stop: done" or "stop: REASON", "manual: ...").

#include <iostream>

#include "components/Astringtable.h"
#include "wizard/TimeDaemon.h"
#include "wizard/WizardMessages.h"

int main()
{
    const auto text = [](const char* Key) { return LookUpMessage(nullptr, DefaultWizardMessages(), Key); };
    const auto daemon = FindTimeDaemon({text("SYSTEMCTL_TIMED_OUT"), text("SYSTEMCTL_FAILED")});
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
