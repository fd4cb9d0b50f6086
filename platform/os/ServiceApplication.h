#pragma once
// The service framework's application object: the service program's main line.
//
//   TServiceApplication Application(argc, argv);
//   Application.CreateForm(Module);   // the module: a TService of the program's own
//   return Application.Run();
//
// Run reads the command line. The switches (introduced by "-" or "/", any case):
//   INSTALL     registers the service with the service manager (the running program as its
//               command line, the module's name, display name, start type, error severity,
//               interactive flag and account);
//   UNINSTALL   removes it (the settings below its registry key stay);
//   SILENT      with either: no confirmation line, only errors;
//   FOREGROUND  runs the service without a manager, for a person at a terminal or a systemd
//               unit: status lines on stdout, Ctrl+C or SIGTERM stops it.
// Without a switch the program must have been started by the service manager: it then
// connects to it through the control channel it was given, runs until the service has stopped
// (SIGTERM stops it too) and returns 0. Started otherwise it says so and returns 1.
// "--help" or "-h" as the first argument shows the switches on standard output (returns 0).

#include <string>
#include <vector>

#include "rtl/Component.h"

class TService;

class TServiceApplication : public TComponent {
public:
    // Blocks SIGTERM and SIGINT in this thread and every thread made after it: the framework
    // takes them as the order to stop.
    TServiceApplication(int argc, char** argv);
    // Fires the module's OnDestroy, then frees it.
    ~TServiceApplication() override;

    // Creates the service module, owned (and freed) by the application.
    template <class T>
    void CreateForm(T*& Reference)
    {
        Reference = new T(this);
    }

    // The exit status of the program.
    int Run();

private:
    TService* Service() const;
    bool FindSwitch(const std::string& Name) const;
    int RegisterService(bool Install, bool Silent);
    int RunUnderManager(int Channel);
    int RunForeground();
    void PrintUsage() const;
    // Runs the service thread while the calling thread hands it the control codes that come
    // from the manager's channel (-1: none) and from SIGTERM and SIGINT; returns when it ended.
    void Dispatch(TService& Service, int Channel);

    std::vector<std::string> arguments_;
    bool usageAsked_;
    std::string logIdent_; // syslog keeps a pointer to it
};
