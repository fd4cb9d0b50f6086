/*
 * Runs a service program from its command line. The constructor records the arguments and blocks
 * SIGTERM and SIGINT. Run then takes one path by switch: usage text, registering or removing the
 * service through the service control calls, running at the terminal, or running under the manager
 * through the channel descriptor named in an environment variable. Both running paths set the
 * module's OnReport and call Dispatch. Dispatch runs the module's Main on its own thread and turns
 * signals and channel messages into control codes for the module's handler until Main returns.
 */
#include "ServiceApplication.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sys/signalfd.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>

#include "base/Paths.h"
#include "base/PollableEvent.h"
#include "base/Usage.h"
#include "Service.h"
#include "ServiceCommandLine.h"
#include "ServiceControl.h"
#include "ServiceProtocol.h"
#include "rtl/Strings.h"

namespace {

// This is the set Dispatch reads through a signalfd. The constructor blocks the same set, so these
// signals wait for that descriptor instead of ending the process by their default action.
sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

} // namespace

TServiceApplication::TServiceApplication(int argc, char** argv)
    : TComponent(nullptr), usageAsked_(UsageAsked(argc, argv))
{
    for (int i = 1; i < argc; ++i)
        arguments_.emplace_back(argv[i]);
    const sigset_t signals = StopSignals();
    // Threads started later inherit this mask, so the signals stay pending for the signalfd read
    // in Dispatch.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a channel whose other end has closed then fails with EPIPE instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);
}

TServiceApplication::~TServiceApplication()
{
    // This is null when no TService component was made, and then there is nothing to destroy.
    if (TService* service = Service())
        service->DoDestroy();
}

TService* TServiceApplication::Service() const
{
    // The first component that is a TService is the module; every path here uses only that one.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* service = dynamic_cast<TService*>(Components(i)))
            return service;
    return nullptr;
}

bool TServiceApplication::FindSwitch(const std::string& Name) const
{
    // A switch needs a leading '-' or '/' and at least one more character. The rest is compared
    // with SameText, and position does not matter, so "-silent" counts wherever it stands.
    for (const std::string& argument : arguments_)
        if (argument.size() > 1 && (argument[0] == '-' || argument[0] == '/') && SameText(argument.substr(1), Name))
            return true;
    return false;
}

int TServiceApplication::Run()
{
    TService* service = Service();
    if (!service) {
        std::cerr << "no service module was created\n";
        return 1;
    }
    // Usage is checked only after a module exists, because PrintUsage dereferences Service().
    if (usageAsked_) {
        PrintUsage();
        return 0;
    }
    // openlog keeps the pointer it is given, so the name is held in a member that outlives this
    // call.
    logIdent_ = service->Name();
    openlog(logIdent_.c_str(), LOG_PID, LOG_DAEMON);
    // When both INSTALL and UNINSTALL are given, INSTALL wins.
    const bool install = FindSwitch("INSTALL");
    if (install || FindSwitch("UNINSTALL"))
        return RegisterService(install, FindSwitch("SILENT"));
    if (FindSwitch("FOREGROUND"))
        return RunForeground();
    if (const char* channel = std::getenv(ServiceChannelEnvironment)) {
        // The descriptor number arrives as text. Text that is not a number gives -1, and the
        // program falls through to the refusal message.
        const int fd = StrToIntDef(channel, -1);
        // The channel is not for the programs the service may start.
        unsetenv(ServiceChannelEnvironment);
        // If FD_CLOEXEC cannot be set, the run is refused as well.
        if (fd >= 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0)
            return RunUnderManager(fd);
    }
    std::cerr << service->Name() << ": this program runs as a service, started by the service manager "
              << "(tikkora-sc start " << service->Name() << "); \"-install\" registers it, \"-foreground\" "
              << "runs it at this terminal.\n";
    return 1;
}

void TServiceApplication::PrintUsage() const
{
    const std::string name = Service()->Name();
    std::cout << "usage: " << name << " -install [-silent]\n"
              << "       " << name << " -uninstall [-silent]\n"
              << "       " << name << " -foreground\n"
              << "The service " << name << ": the service manager tikkora-scm starts it (\"tikkora-sc start " << name
              << "\"),\nor it runs at a terminal.\n"
              << "  -install     registers the service with the service manager, this program as its command\n"
              << "  -uninstall   removes it from the service manager; its settings stay\n"
              << "  -silent      with either: no confirmation line, only errors\n"
              << "  -foreground  runs the service here, without the manager; Ctrl+C or SIGTERM stops it\n"
              << "Switches begin with \"-\" or \"/\", in any letter case.\n";
}

int TServiceApplication::RegisterService(bool Install, bool Silent)
{
    TService& service = *Service();
    const std::string name = service.Name();
    const std::string displayName = service.DisplayName.empty() ? name : service.DisplayName;
    // If opening fails, manager is null, done stays false, and the error is reported below.
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE handle = nullptr;
    bool done = false;
    if (manager && Install) {
        const DWORD type = SERVICE_WIN32_OWN_PROCESS | (service.Interactive ? SERVICE_INTERACTIVE_PROCESS : 0);
        handle = CreateService(manager, name.c_str(), displayName.c_str(), SERVICE_ALL_ACCESS, type,
                               static_cast<DWORD>(service.StartType), static_cast<DWORD>(service.ErrorSeverity),
                               QuoteImagePath(ProgramFileName()).c_str(), nullptr, nullptr, nullptr,
                               service.ServiceStartName.empty() ? nullptr : service.ServiceStartName.c_str(), nullptr);
        done = handle != nullptr;
    } else if (manager) {
        handle = OpenService(manager, name.c_str(), DELETE);
        // DELETE is the only access DeleteService checks for.
        done = handle && DeleteService(handle);
    }
    // The error is taken before the handles are closed, so the code shown is that of the failing
    // call.
    const DWORD error = GetLastError();
    if (handle)
        CloseServiceHandle(handle);
    if (manager)
        CloseServiceHandle(manager);
    if (!done) {
        std::cerr << "Service \"" << displayName << "\" failed to " << (Install ? "install" : "uninstall")
                  << " with error: \"" << Trim(SystemErrorMessage(error)) << "\"\n";
        return 1;
    }
    if (!Silent)
        std::cout << (Install ? "Service installed successfully" : "Service uninstalled successfully") << "\n";
    return 0;
}

int TServiceApplication::RunUnderManager(int Channel)
{
    TService& service = *Service();
    // Each status the module reports goes to the manager as a "status" message. The lambda
    // captures the descriptor number by value.
    service.OnReport = [Channel](const SERVICE_STATUS_PROCESS& Status) {
        TScMessage report("status");
        WriteServiceStatus(report, Status);
        SendScMessage(Channel, report);
    };
    Dispatch(service, Channel);
    // This runs only after Dispatch has returned, and so only after Main has ended.
    close(Channel);
    return 0;
}

int TServiceApplication::RunForeground()
{
    TService& service = *Service();
    DWORD shown = 0;
    // Only state changes are printed, so repeated reports of one state print nothing. shown starts
    // at 0, which is no service state, so the first report always prints.
    service.OnReport = [&service, &shown](const SERVICE_STATUS_PROCESS& Status) {
        if (Status.dwCurrentState == shown)
            return;
        shown = Status.dwCurrentState;
        std::cout << service.Name() << ": " << ServiceStateName(shown) << std::endl;
    };
    Dispatch(service, -1);
    return service.CurrentStatus().dwWin32ExitCode == ERROR_SUCCESS ? 0 : 1;
}

void TServiceApplication::Dispatch(TService& Service, int Channel)
{
    const sigset_t signals = StopSignals();
    // The descriptor is non-blocking, so the drain loop below stops once the queue is empty.
    const int signalFd = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    const TServiceController handler = Service.GetControlHandler();
    TPollableEvent ended;
    // Main runs on its own thread so that this thread stays free to deliver controls. ended wakes
    // the poll when Main returns.
    std::thread serviceThread([&Service, &ended] {
        Service.Main();
        ended.Set();
    });
    while (!ended.IsSet()) {
        // poll ignores an entry whose descriptor is negative, so with Channel -1 only the end
        // event and the signals are watched.
        pollfd fds[] = {{ended.Fd(), POLLIN, 0}, {signalFd, POLLIN, 0}, {Channel, POLLIN, 0}};
        // A failed poll, such as one interrupted by EINTR, is simply retried.
        if (poll(fds, 3, -1) < 0)
            continue;
        if (fds[1].revents) {
            signalfd_siginfo info{};
            // All queued signals are read off here and together become a single stop control.
            while (read(signalFd, &info, sizeof info) == sizeof info) {
            }
            handler(SERVICE_CONTROL_STOP);
        }
        if (fds[2].revents) {
            TScMessage message;
            const TScReceive received = ReceiveScMessage(Channel, message);
            // Every "control" message gets a "control-done" reply with the request's number and
            // ERROR_SUCCESS, whatever the handler did.
            if (received == TScReceive::Message && message.Op() == "control") {
                handler(message.GetInt("code"));
                TScMessage done("control-done");
                done.SetInt("number", message.GetInt("number"));
                done.SetInt("error", ERROR_SUCCESS);
                SendScMessage(Channel, done);
            } else if (received != TScReceive::Again && received != TScReceive::Message) {
                Channel = -1; // the manager is gone: the service stops
                handler(SERVICE_CONTROL_STOP);
            }
        }
    }
    // The loop ends only after Main has returned, so join does not wait on a running service.
    serviceThread.join();
    if (signalFd >= 0)
        close(signalFd);
}
