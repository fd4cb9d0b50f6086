#pragma once
// The class library's thread. A thread is made suspended and runs Execute once it is
// started (Execute cannot run before the derived class is fully constructed). Terminate only
// asks: it sets Terminated and the terminate event, which wakes Sleep and any blocking wait
// that watches TerminateEvent() of CurrentThread().
//
// A self-freeing thread (FreeOnTerminate) deletes itself after Execute and OnTerminate; once
// started nobody else may delete it. What escapes its Execute or OnTerminate has nobody to
// read it: it is written to standard error (the service's log). Deleting a thread that is not self-freeing terminates it
// and waits for it before any destructor runs, so Execute never sees its object half gone.
// A thread object on the stack has no such step: its owner waits for it (WaitFor) before it
// goes out of scope.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "Component.h"
#include "MainThread.h"
#include "base/PollableEvent.h"

using TThreadMethod = std::function<void()>;

// The message of an escaped exception, for reports; "unknown exception" for anything that is
// no std::exception.
std::string ExceptionText(const std::exception_ptr& Error);

class TThread : public TObject {
public:
    TThread();
    ~TThread() override;
    // delete: terminate, wait, then destroy (a destroying delete, inherited by derived classes).
    void operator delete(TThread* Thread, std::destroying_delete_t);
    static void* operator new(std::size_t Size);
    static void operator delete(void* Memory); // a constructor failed

    // Starts Execute; raises EThread when the thread was started before.
    void Start();
    void Resume() { Start(); }

    void Terminate();
    bool Terminated() const;
    // Set by Terminate; readable while set, for poll and epoll.
    const TPollableEvent& TerminateEvent() const;

    // Waits until Execute and OnTerminate are done and returns ReturnValue (at once for a
    // thread never started). Raises EThread for a self-freeing thread and on the thread itself.
    int WaitFor();
    bool Finished() const;
    TThreadID ThreadID() const;

    bool FreeOnTerminate() const { return freeOnTerminate_; }
    void SetFreeOnTerminate(bool Value) { freeOnTerminate_ = Value; }

    // Runs after Execute, on the main loop's thread; without a main loop on this thread.
    TNotifyEvent OnTerminate;

    // What escaped Execute or OnTerminate, or null; read it once the thread has finished.
    std::exception_ptr FatalException() const { return fatalException_; }

    // The TThread running the calling code; null on threads not made by TThread.
    static TThread* CurrentThread();

    // Runs Method on the main loop's thread and waits for it (at once on that thread); an
    // exception of Method is raised again in the caller. Raises EThread when there is no main
    // loop or it ends before running Method, so a thread never waits for a loop that is gone.
    static void Synchronize(const TThreadMethod& Method);

protected:
    virtual void Execute() = 0;
    // Sleeps, but returns as soon as the thread is told to terminate (negative: until then).
    void Sleep(int Milliseconds);

    int ReturnValue = 0;

private:
    struct TState;
    void Main(std::shared_ptr<TState> State);
    void DoTerminate();
    // Unless called on the thread itself or before it started.
    void TerminateAndWait();

    std::shared_ptr<TState> state_;
    std::thread thread_;
    std::atomic<bool> freeOnTerminate_{false};
    std::exception_ptr fatalException_;
};
