#include "service/Servmain.h"

#include <cstdlib>
#include <exception>

#include "base/Paths.h"
#include "os/MachineStateFolders.h"
#include "os/ServiceAccount.h"
#include "os/WindowMessages.h"
#include "rtl/Exceptions.h"

TTikkoraSync* TikkoraSync = nullptr;

namespace {

// How long the end of the process waits for the worker's threads; a round against a silent
// server is cut short by the stop, so this is only ever reached by a thread that hangs.
constexpr int ThreadEndMs = 2000;

// The log folder of the settings the worker is about to load (the default one where they name
// none, or cannot be loaded: the worker then keeps the defaults and says why).
std::string ConfiguredLogFolder()
{
    TATikkoraSettings settings;
    try {
        settings.Load();
    } catch (const std::exception&) {
        return LogStateDir();
    }
    return LogFolderOf(settings);
}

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

// Started as root, the service goes on as its own account before it makes its threads, which
// keep the rights to set the clock and to bind the time servers' ports. What only root may make
// is made before: the folder of the windows, in which the panels of every user register to take
// the reports, and the default log folder, which the account then writes (a folder the settings
// name the account makes itself). A service that cannot use its log folder does not start: every
// line it wrote would be lost without a trace; nor does one whose state folders someone else could
// have put there, where root would write wherever they lead.
void TTikkoraSync::ServiceStart(TService*, bool& Started)
{
    NowUTC(); // the simulated clock keeps the writable view of its offset it opened as root
    std::string windowsWhy, logWhy, why;
    if (!MachineStateFoldersUsable(why))
        throw Exception("The state folder cannot be used: " + why);
    const bool windows = MakeWindowsFolder(windowsWhy);
    const std::string logFolder = ConfiguredLogFolder();
    const bool made = logFolder != LogStateDir() || MakeServiceAccountFolder(logFolder, logWhy);
    const TServiceAccountResult account = RunAsServiceAccount(why);
    if (!made || !PrepareLogFolder(logFolder, logWhy))
        throw Exception("The log folder cannot be written" +
                        (account == saDropped ? " by the user \"" + ServiceAccountName + "\"" : std::string()) +
                        ": " + logWhy);
    Started = Worker->Start(true);
    if (!windows)
        Worker->LogClient(1, "", "", "ERR", "The panels cannot take the reports: " + windowsWhy);
    if (account == saNoUser)
        Worker->LogClient(1, "", "", "***", "There is no user \"" + ServiceAccountName + "\": the service runs as root");
    else if (account == saFailed)
        Worker->LogClient(1, "", "", "ERR", "Running as the user \"" + ServiceAccountName + "\" failed: " + why);
}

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
