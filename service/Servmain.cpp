#include "service/Servmain.h"

#include <cstdlib>

TTikkoraSync* TikkoraSync = nullptr;

namespace {

// How long the end of the process waits for the worker's threads; a round against a silent
// server is cut short by the stop, so this is only ever reached by a thread that hangs.
constexpr int ThreadEndMs = 2000;

} // namespace

TTikkoraSync::TTikkoraSync(TComponent* Owner) : TService(Owner)
{
    SetName("TikkoraSync");
    DisplayName = "Tikkora";
    Interactive = true;
    OnStart = [this](TService* Sender, bool& Started) { ServiceStart(Sender, Started); };
    OnStop = [this](TService* Sender, bool& Stopped) { ServiceStop(Sender, Stopped); };
    OnDestroy = [this](TObject* Sender) { ServiceDestroy(Sender); };
    Worker = std::make_unique<TTikkoraService>(this);
}

TTikkoraSync::~TTikkoraSync() = default;

TServiceController TTikkoraSync::GetControlHandler() { return ControlHandler; }

void TTikkoraSync::ControlHandler(DWORD CtrlCode) { TikkoraSync->Controller(CtrlCode); }

void TTikkoraSync::ServiceStart(TService*, bool& Started) { Started = Worker->Start(true); }

void TTikkoraSync::ServiceStop(TService*, bool& Stopped)
{
    Worker->Stop();
    Stopped = true;
}

// The process ends: the worker's threads end before the worker and the sockets go. A thread
// that will not end leaves the process to end without freeing what it still uses.
void TTikkoraSync::ServiceDestroy(TObject*)
{
    Worker->Stop();
    if (!Worker->EndThreads(ThreadEndMs))
        std::_Exit(0);
    Worker.reset();
}
