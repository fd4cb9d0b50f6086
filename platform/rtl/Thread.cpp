/*
 * Runs a TThread's Execute on a std::thread and lets it outlive its own object. What the running
 * thread still needs (start lock, terminate flag and event, finished flag) lives in a shared
 * TState that Main holds a copy of. Start creates the thread under StartMutex; Main waits for that
 * lock, runs Execute and OnTerminate, may delete a self-freeing object, then marks Finished
 * through SignalWaiters. Deleting a thread goes through the destroying delete, which terminates
 * and waits before any destructor runs.
 */
#include "Thread.h"

#include <cstdio>
#include <mutex>
#include <system_error>

#include "Exceptions.h"

// What the running thread still needs after a self-freeing object deleted itself.
struct TThread::TState {
    std::mutex StartMutex; // held by Start until it no longer touches the object
    TPollableEvent TerminateEvent;
    std::atomic<bool> Terminated{false};
    std::atomic<bool> Finished{false}; // changed through SignalWaiters
    std::atomic<bool> Started{false};
};

namespace {
thread_local TThread* tCurrentThread = nullptr;
}

// Rethrows the stored exception only to read its message.
std::string ExceptionText(const std::exception_ptr& Error)
{
    try {
        std::rethrow_exception(Error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

TThread::TThread() : state_(std::make_shared<TState>()) {}

// On the thread itself (a self-freeing thread deleting itself) it detaches, because joining itself
// would fail.
TThread::~TThread()
{
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach(); // a self-freeing thread deleting itself
        return;
    }
    TerminateAndWait();
    thread_.join();
}

// dynamic_cast<void*> gives the start of the most-derived object, the address operator new
// returned, even when deleted through a base pointer.
void TThread::operator delete(TThread* Thread, std::destroying_delete_t)
{
    Thread->TerminateAndWait();
    void* memory = dynamic_cast<void*>(Thread);
    Thread->~TThread();
    ::operator delete(memory);
}

void* TThread::operator new(std::size_t Size) { return ::operator new(Size); }

void TThread::operator delete(void* Memory) { ::operator delete(Memory); }

void TThread::TerminateAndWait()
{
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id())
        return;
    Terminate();
    auto state = state_;
    WaitUntil([&] { return state->Finished.load(); });
}

// StartMutex is held until Started is set, so the new thread's Main cannot run Execute before
// Start is done with the object. If thread creation fails, Started stays false and Start may be
// tried again.
void TThread::Start()
{
    auto state = state_;
    std::lock_guard lock(state->StartMutex);
    // Started is never cleared, so a finished thread cannot start again either.
    if (state->Started)
        throw EThread("Cannot call Start on a running or finished thread");
    try {
        thread_ = std::thread(&TThread::Main, this, state);
    } catch (const std::system_error& e) {
        throw EThread(std::string("Thread creation error: ") + e.what());
    }
    state->Started = true;
}

// First takes and drops StartMutex, which waits out Start.
void TThread::Main(std::shared_ptr<TState> State)
{
    { std::lock_guard wait(State->StartMutex); }
    tCurrentThread = this;
    // The exception is kept rather than rethrown, since one escaping a std::thread function ends
    // the process.
    try {
        Execute();
    } catch (...) {
        fatalException_ = std::current_exception();
    }
    try {
        DoTerminate();
    } catch (...) {
        // An exception from Execute wins over one from OnTerminate.
        if (!fatalException_)
            fatalException_ = std::current_exception();
    }
    tCurrentThread = nullptr;
    if (freeOnTerminate_) {
        if (fatalException_)
            std::fprintf(stderr, "A thread ended by an exception: %s\n", ExceptionText(fatalException_).c_str());
        // The destroying delete returns at once on this thread, and the destructor detaches; after
        // this only State is used.
        delete this;
    }
    // Finished is set last, so WaitFor and TerminateAndWait return only after OnTerminate.
    SignalWaiters([&] { State->Finished = true; });
}

void TThread::DoTerminate()
{
    if (!OnTerminate)
        return;
    TNotifyEvent handler = OnTerminate;
    // When no main loop can run the handler, it runs here on the thread.
    if (!RunInMainThread([&] { handler(this); }))
        handler(this);
}

void TThread::Terminate()
{
    auto state = state_; // a self-freeing thread may be gone as soon as the event is set
    state->Terminated = true;
    state->TerminateEvent.Set();
}

bool TThread::Terminated() const { return state_->Terminated; }

const TPollableEvent& TThread::TerminateEvent() const { return state_->TerminateEvent; }

int TThread::WaitFor()
{
    if (freeOnTerminate_)
        throw EThread("Cannot wait for a self-freeing thread");
    if (tCurrentThread == this)
        throw EThread("A thread cannot wait for itself");
    auto state = state_;
    // A thread never started returns ReturnValue at once.
    if (state->Started)
        WaitUntil([&] { return state->Finished.load(); });
    return ReturnValue;
}

bool TThread::Finished() const { return state_->Finished; }

TThreadID TThread::ThreadID() const { return thread_.get_id(); }

TThread* TThread::CurrentThread() { return tCurrentThread; }

void TThread::Sleep(int Milliseconds) { state_->TerminateEvent.WaitFor(Milliseconds); }

void TThread::Synchronize(const TThreadMethod& Method)
{
    if (!RunInMainThread(Method))
        throw EThread("Synchronize: no main loop is running");
}
