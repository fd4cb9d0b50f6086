#pragma once
// The distribution's time daemon, which the wizard stops and sets to manual start so that it
// does not fight the time service over the clock. Where systemd runs the machine it is the
// active unit among the known time daemons (else an enabled one), stopped and disabled through
// systemctl; otherwise it is the same daemon registered with the service manager (tikkora-scm,
// a running one first, found also by a user who may only look), stopped there and set to start on
// demand.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/Program.h"

// The known time daemons by their service (unit) names, in the order they are looked for.
extern const std::vector<std::string> KnownTimeDaemons;

// What the wizard says, in its language, where systemctl ran out of time or ended without a word:
// formats of the command ("systemctl stop") and the seconds, or the exit status.
struct TSystemctlTexts {
    std::string TimedOut; // "%s did not finish within %d seconds"
    std::string Failed;   // "%s failed with exit status %d"
};

class TTimeDaemon {
public:
    virtual ~TTimeDaemon() = default;
    // Its service name.
    const std::string& Name() const { return name_; }
    virtual bool Running() = 0;
    // Stops it; false with the reason when it did not stop within the bound of the stop.
    virtual bool Stop(std::string& Why) = 0;
    // Sets it to start only when asked (systemd: disabled); false with the reason.
    virtual bool SetManualStart(std::string& Why) = 0;

protected:
    explicit TTimeDaemon(std::string Name) : name_(std::move(Name)) {}

private:
    std::string name_;
};

// The machine's time daemon; null when it has none (or the service manager cannot be asked).
// With TIKKORA_ROOT set only the service manager of that state is asked, never systemd.
std::unique_ptr<TTimeDaemon> FindTimeDaemon(const TSystemctlTexts& Texts);

// The two kinds, for the one that applies and for tests. Systemctl runs systemctl with the
// arguments given (os/Systemd.h's in the program).
using TSystemctl = std::function<TProgramResult(const std::vector<std::string>& Arguments, int TimeoutMs)>;
std::unique_ptr<TTimeDaemon> FindSystemdTimeDaemon(TSystemctl Systemctl, const TSystemctlTexts& Texts);
std::unique_ptr<TTimeDaemon> FindManagedTimeDaemon();
