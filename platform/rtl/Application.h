#pragma once
// The main loop of a program without a GUI. The thread that makes the TApplication is the
// main thread, where Synchronize hands its calls; one exists at a time, reachable through
// Application. While none exists, Synchronize raises.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include "Component.h"
#include "Messages.h"

using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* Owner);
    ~TApplication() override;

    // Pumps the main thread's queue until Terminate or a PostQuitMessage on that thread. An
    // exception that escapes a handler goes to HandleException and the loop goes on.
    void Run();
    // From any thread: Run returns once the handler now running has returned.
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Handles what is pending in the calling thread's queue, then returns.
    void ProcessMessages();

    // OnException when assigned, else ShowException.
    void HandleException(const std::exception& E);
    // The message on standard error (a GUI program shows it in a message box).
    virtual void ShowException(const std::exception& E);
    TExceptionEvent OnException;

private:
    std::shared_ptr<TMessageQueue> queue_;
    std::atomic<bool> terminated_{false};
};

extern TApplication* Application;
