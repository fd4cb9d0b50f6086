// tikkora-sc: service control from the command line, in the manner of Windows' sc.
//
//   tikkora-sc create NAME binPath= COMMAND [type= own|interact|simple] [start= auto|demand|disabled]
//              [error= ignore|normal|severe|critical] [DisplayName= TEXT] [obj= ACCOUNT]
//   tikkora-sc config NAME [the options of create]
//   tikkora-sc delete|start|stop|pause|continue|interrogate|query|queryex NAME
//
// An option is written "name= value" (or "name=value"). A failure prints Windows' code and text;
// the exit status is the code (as the shell sees it: modulo 256), 0 on success.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Usage.h"
#include "os/ServiceCommandLine.h"
#include "os/ServiceControl.h"
#include "rtl/Strings.h"

namespace {

// Each field stays empty when its option is not given: Create then falls back to its own defaults,
// and Config passes SERVICE_NO_CHANGE or a null pointer so that the service keeps its current
// value.
struct TOptions {
    std::optional<DWORD> Type, Start, ErrorControl;
    std::optional<std::string> BinaryPath, DisplayName, Account;
};

// Shared by Usage and by PrintUsageWhenAsked in main, so the help text and the text printed on a
// usage error are the same.
const char* UsageText =
    "usage: tikkora-sc create NAME binPath= COMMAND [type= own|interact|simple] [start= auto|demand|disabled]\n"
    "                  [error= ignore|normal|severe|critical] [DisplayName= TEXT] [obj= ACCOUNT]\n"
    "       tikkora-sc config NAME [options of create]\n"
    "       tikkora-sc delete|start|stop|pause|continue|interrogate|query|queryex NAME\n"
    "Controls the services of the service control manager tikkora-scm, in the manner of Windows' sc.\n"
    "An option is written \"name= value\" or \"name=value\"; a program path with blanks in binPath= is\n"
    "quoted. A failure prints Windows' code and text; the exit status is the code (modulo 256).\n";

int Usage()
{
    std::cerr << UsageText;
    // A usage error exits with ERROR_INVALID_PARAMETER, the same way a failed call exits with its
    // Windows code.
    return ERROR_INVALID_PARAMETER;
}

int Failed(const std::string& Call)
{
    // Taken first, right after the failing call, before any of the printing calls below run.
    const DWORD error = GetLastError();
    std::cout << "[SC] " << Call << " FAILED " << error << ":\n\n" << SystemErrorMessage(error);
    // The code becomes the exit status, and the shell sees it modulo 256: a code of 1234 exits as
    // 210.
    return static_cast<int>(error);
}

std::optional<DWORD> Lookup(const std::map<std::string, DWORD>& Names, const std::string& Value)
{
    // A linear scan with SameText instead of map::find, so a value matches by SameText's rules
    // rather than by the map's exact key order.
    for (const auto& [name, number] : Names)
        if (SameText(name, Value))
            return number;
    // No match means an unknown value, which ParseOptions turns into a usage error.
    return std::nullopt;
}

// Reads the "name= value" pairs; false on anything unknown.
bool ParseOptions(const std::vector<std::string>& Arguments, TOptions& Options)
{
    // The value tables are static, so they are built once and shared by every call.
    static const std::map<std::string, DWORD> types = {
        {"own", SERVICE_WIN32_OWN_PROCESS}, {"interact", SERVICE_INTERACTIVE_PROCESS}, {"simple", SERVICE_SIMPLE_PROCESS}};
    static const std::map<std::string, DWORD> starts = {
        {"auto", SERVICE_AUTO_START}, {"demand", SERVICE_DEMAND_START}, {"disabled", SERVICE_DISABLED}};
    static const std::map<std::string, DWORD> errors = {{"ignore", SERVICE_ERROR_IGNORE},
                                                        {"normal", SERVICE_ERROR_NORMAL},
                                                        {"severe", SERVICE_ERROR_SEVERE},
                                                        {"critical", SERVICE_ERROR_CRITICAL}};
    for (size_t i = 0; i < Arguments.size(); ++i) {
        // Only the first "=" splits the argument: "DisplayName=a=b" gives the name "DisplayName"
        // and the value "a=b".
        const size_t equals = Arguments[i].find('=');
        if (equals == std::string::npos)
            return false;
        const std::string name = Arguments[i].substr(0, equals);
        std::string value = Arguments[i].substr(equals + 1);
        // "name= value" reaches the program as two arguments, "name=" and "value", so an empty
        // value takes the next argument. A trailing "name=" with nothing after it fails, and an
        // explicitly empty value cannot be given.
        if (value.empty()) {
            if (++i == Arguments.size())
                return false;
            value = Arguments[i];
        }
        if (SameText(name, "type")) {
            const std::optional<DWORD> type = Lookup(types, value);
            if (!type)
                return false;
            // Types accumulate on an own-process base: "type= interact type= simple" yields own |
            // interactive | simple, and repeating a type changes nothing.
            Options.Type = Options.Type.value_or(SERVICE_WIN32_OWN_PROCESS) | *type;
        } else if (SameText(name, "start")) {
            // A later start= or error= replaces an earlier one. An unknown value leaves the field
            // empty and fails the whole parse.
            if (!(Options.Start = Lookup(starts, value)))
                return false;
        } else if (SameText(name, "error")) {
            if (!(Options.ErrorControl = Lookup(errors, value)))
                return false;
        } else if (SameText(name, "binPath")) {
            Options.BinaryPath = QuoteImagePath(value); // a program path with a blank reads back as one
        } else if (SameText(name, "DisplayName")) {
            Options.DisplayName = value;
        } else if (SameText(name, "obj")) {
            Options.Account = value;
        } else {
            // Any option name outside the six known ones rejects the whole command line.
            return false;
        }
    }
    return true;
}

std::string Hex(DWORD Value)
{
    // Sixteen bytes hold "0x", up to eight hex digits of a DWORD and the terminating zero.
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", Value);
    return text;
}

void PrintStatus(const std::string& Name, const SERVICE_STATUS_PROCESS& Status, bool WithProcess)
{
    // The "0x" is dropped from the number, which is followed by a label.
    std::string type = Hex(Status.dwServiceType).substr(2) + "  ";
    // The SIMPLE flag picks the label; every other type is labelled WIN32_OWN_PROCESS.
    type += Status.dwServiceType & SERVICE_SIMPLE_PROCESS ? "SIMPLE_PROCESS" : "WIN32_OWN_PROCESS";
    if (Status.dwServiceType & SERVICE_INTERACTIVE_PROCESS)
        type += " (interactive)";
    std::string accepted;
    const std::pair<DWORD, const char*> flags[] = {{SERVICE_ACCEPT_STOP, "STOPPABLE"},
                                                   {SERVICE_ACCEPT_PAUSE_CONTINUE, "PAUSABLE"},
                                                   {SERVICE_ACCEPT_SHUTDOWN, "ACCEPTS_SHUTDOWN"}};
    // All three flags are always listed, comma-separated, each either accepted or prefixed with
    // NOT_. For example, a service that accepts only stop shows "STOPPABLE, NOT_PAUSABLE,
    // NOT_ACCEPTS_SHUTDOWN".
    for (const auto& [flag, text] : flags)
        accepted += std::string(accepted.empty() ? "" : ", ") +
                    (Status.dwControlsAccepted & flag ? text : std::string("NOT_") + text);
    std::cout << "\nSERVICE_NAME: " << Name << "\n"
              << "        TYPE               : " << type << "\n"
              << "        STATE              : " << Status.dwCurrentState << "  "
              << ServiceStateName(Status.dwCurrentState) << "\n"
              << "                                (" << accepted << ")\n"
              << "        WIN32_EXIT_CODE    : " << Status.dwWin32ExitCode << "  (" << Hex(Status.dwWin32ExitCode)
              << ")\n"
              << "        SERVICE_EXIT_CODE  : " << Status.dwServiceSpecificExitCode << "  ("
              << Hex(Status.dwServiceSpecificExitCode) << ")\n"
              << "        CHECKPOINT         : " << Hex(Status.dwCheckPoint) << "\n"
              << "        WAIT_HINT          : " << Hex(Status.dwWaitHint) << "\n";
    // Only queryex and start print the process id.
    if (WithProcess)
        std::cout << "        PID                : " << Status.dwProcessId << "\n";
}

int QueryAndPrint(SC_HANDLE Service, const std::string& Name, bool WithProcess)
{
    SERVICE_STATUS_PROCESS status;
    DWORD needed = 0;
    // The fixed-size struct is passed as the byte buffer the call expects; needed is not read
    // afterwards.
    if (!QueryServiceStatusEx(Service, SC_STATUS_PROCESS_INFO, reinterpret_cast<uint8_t*>(&status), sizeof status,
                              &needed))
        return Failed("QueryServiceStatusEx");
    PrintStatus(Name, status, WithProcess);
    return 0;
}

int Control(SC_HANDLE Service, const std::string& Name, DWORD Code)
{
    SERVICE_STATUS status;
    // ControlService reports a SERVICE_STATUS, which has no process id. Its fields are copied into
    // a SERVICE_STATUS_PROCESS so that PrintStatus can be reused, and passing false keeps the
    // never-set dwProcessId from being read.
    if (!ControlService(Service, Code, &status))
        return Failed("ControlService");
    SERVICE_STATUS_PROCESS shown;
    shown.dwServiceType = status.dwServiceType;
    shown.dwCurrentState = status.dwCurrentState;
    shown.dwControlsAccepted = status.dwControlsAccepted;
    shown.dwWin32ExitCode = status.dwWin32ExitCode;
    shown.dwServiceSpecificExitCode = status.dwServiceSpecificExitCode;
    shown.dwCheckPoint = status.dwCheckPoint;
    shown.dwWaitHint = status.dwWaitHint;
    PrintStatus(Name, shown, false);
    return 0;
}

// The returned pointer borrows the optional's string, so it stays valid only while Options lives.
// An absent option gives nullptr.
const char* OrNull(const std::optional<std::string>& Text) { return Text ? Text->c_str() : nullptr; }

int Create(SC_HANDLE Manager, const std::string& Name, const TOptions& Options)
{
    // binPath= is required only for create; without it the command ends as a usage error.
    if (!Options.BinaryPath)
        return Usage();
    // The defaults are own process, demand start and normal error control. The handle only
    // confirms the creation and is closed at once.
    SC_HANDLE service =
        CreateService(Manager, Name.c_str(), OrNull(Options.DisplayName), SERVICE_ALL_ACCESS,
                      Options.Type.value_or(SERVICE_WIN32_OWN_PROCESS), Options.Start.value_or(SERVICE_DEMAND_START),
                      Options.ErrorControl.value_or(SERVICE_ERROR_NORMAL), Options.BinaryPath->c_str(), nullptr,
                      nullptr, nullptr, OrNull(Options.Account), nullptr);
    if (!service)
        return Failed("CreateService");
    CloseServiceHandle(service);
    std::cout << "[SC] CreateService SUCCESS\n";
    return 0;
}

int Config(SC_HANDLE Service, const TOptions& Options)
{
    // Absent numbers become SERVICE_NO_CHANGE and absent strings become null, which leaves those
    // settings as they are. The display name is the last argument of this call.
    if (!ChangeServiceConfig(Service, Options.Type.value_or(SERVICE_NO_CHANGE),
                             Options.Start.value_or(SERVICE_NO_CHANGE),
                             Options.ErrorControl.value_or(SERVICE_NO_CHANGE), OrNull(Options.BinaryPath), nullptr,
                             nullptr, nullptr, OrNull(Options.Account), nullptr, OrNull(Options.DisplayName)))
        return Failed("ChangeServiceConfig");
    std::cout << "[SC] ChangeServiceConfig SUCCESS\n";
    return 0;
}

int RunCommand(const std::string& Command, const std::string& Name, const TOptions& Options, SC_HANDLE Manager)
{
    // Create is handled before any OpenService, since the service does not exist yet.
    if (Command == "create")
        return Create(Manager, Name, Options);
    // Each command opens the service with just the rights it uses. Start also asks for query
    // rights because it queries the status after starting. The at() lookups below always find
    // their key, because main has already checked the command against its list and create returns
    // above.
    static const std::map<std::string, DWORD> access = {
        {"config", SERVICE_CHANGE_CONFIG},   {"delete", DELETE},          {"start", SERVICE_START | SERVICE_QUERY_STATUS},
        {"stop", SERVICE_STOP},              {"pause", SERVICE_PAUSE_CONTINUE}, {"continue", SERVICE_PAUSE_CONTINUE},
        {"interrogate", SERVICE_INTERROGATE}, {"query", SERVICE_QUERY_STATUS}, {"queryex", SERVICE_QUERY_STATUS}};
    SC_HANDLE service = OpenService(Manager, Name.c_str(), access.at(Command));
    if (!service)
        return Failed("OpenService");
    int result = 0;
    if (Command == "config") {
        result = Config(service, Options);
    } else if (Command == "delete") {
        result = DeleteService(service) ? 0 : Failed("DeleteService");
        if (result == 0)
            std::cout << "[SC] DeleteService SUCCESS\n";
    } else if (Command == "start") {
        // The status is printed right after the start returns, with the PID, so it may still show
        // the service starting.
        result = StartService(service, 0, nullptr) ? QueryAndPrint(service, Name, true) : Failed("StartService");
    } else if (Command == "query" || Command == "queryex") {
        result = QueryAndPrint(service, Name, Command == "queryex");
    } else {
        // The commands left here are stop, pause, continue and interrogate.
        static const std::map<std::string, DWORD> codes = {{"stop", SERVICE_CONTROL_STOP},
                                                           {"pause", SERVICE_CONTROL_PAUSE},
                                                           {"continue", SERVICE_CONTROL_CONTINUE},
                                                           {"interrogate", SERVICE_CONTROL_INTERROGATE}};
        result = Control(service, Name, codes.at(Command));
    }
    // The service handle is closed on every path once OpenService has succeeded, and the result is
    // kept for the return.
    CloseServiceHandle(service);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, UsageText))
        return 0;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    static const std::vector<std::string> commands = {"create", "config",   "delete",      "start",  "stop",
                                                      "pause",  "continue", "interrogate", "query", "queryex"};
    // A command and a service name are needed. The command is matched lowercased, so "START"
    // works, while the service name is passed as given.
    if (arguments.size() < 2 || std::find(commands.begin(), commands.end(), LowerCase(arguments[0])) == commands.end())
        return Usage();
    const std::string command = LowerCase(arguments[0]);
    TOptions options;
    // Only create and config read options after the name; any extra argument to the other commands
    // is a usage error.
    const bool takesOptions = command == "create" || command == "config";
    if ((takesOptions && !ParseOptions({arguments.begin() + 2, arguments.end()}, options)) ||
        (!takesOptions && arguments.size() > 2))
        return Usage();
    // Create, config and delete open the manager with all access; the other commands only connect.
    const bool changes = takesOptions || command == "delete";
    SC_HANDLE manager =
        OpenSCManager(nullptr, nullptr, changes ? SC_MANAGER_ALL_ACCESS : SC_MANAGER_CONNECT);
    if (!manager)
        return Failed("OpenSCManager");
    const int result = RunCommand(command, arguments[1], options, manager);
    CloseServiceHandle(manager);
    return result;
}
