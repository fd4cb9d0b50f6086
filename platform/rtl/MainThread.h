#pragma once
// The main thread: the thread that runs the program's main loop (the one that made the
// TApplication). Other threads hand calls to it (Synchronize) and wait for them. Every wait
// in this runtime goes through WaitUntil, which keeps serving those calls when it blocks the
// main thread, so that the main thread waiting for a thread and that thread waiting for the
// main thread cannot lock each other up.

#include <functional>
#include <memory>
#include <thread>

class TMessageQueue;

using TThreadID = std::thread::id;

// The main loop's thread; the default id while there is no main loop.
TThreadID MainThreadID();

// Makes the calling thread the main thread, pumping Queue. With null the main loop is gone:
// calls waiting for it fail, and later ones fail at once.
void SetMainLoop(std::shared_ptr<TMessageQueue> Queue);

// Runs Call on the main thread and waits until it ran; on the main thread it runs at once.
// An exception that Call raises is raised again here. Returns false, without running Call,
// when there is no main loop or the loop ends before it got to Call.
bool RunInMainThread(const std::function<void()>& Call);

// Runs the calls handed to the main thread. The main loop's pumping calls it; on any other
// thread it does nothing.
void CheckSynchronize();

// Blocks until Condition holds. Condition is tested under the lock that SignalWaiters takes,
// so a change made through SignalWaiters is never missed. Meanwhile it runs the calls handed
// to the main thread (on the main thread) and delivers the messages other threads send to
// the calling thread's queue (on any thread that has one), so that neither waits for it.
void WaitUntil(const std::function<bool()>& Condition);
// Makes Change under that lock and wakes every WaitUntil to test its condition again.
void SignalWaiters(const std::function<void()>& Change);
