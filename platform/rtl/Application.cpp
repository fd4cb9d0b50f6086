/*
 * Ties one application object to the thread that makes it. The constructor takes that thread's
 * message queue and installs it as the main loop, and the destructor removes it again. Run pumps
 * the queue until a quit arrives, and Terminate posts one. An exception from a handler goes to
 * OnException or ShowException, and then pumping goes on.
 */
#include "Application.h"

#include <cstdio>

#include "Exceptions.h"
#include "MainThread.h"

// Non-null only while an application object exists.
TApplication* Application = nullptr;

TApplication::TApplication(TComponent* Owner) : TComponent(Owner)
{
    // Checked before any queue is bound, so a second application leaves the first one installed.
    if (Application)
        throw EThread("There is an application object already");
    queue_ = TMessageQueue::ForCurrentThread();
    SetMainLoop(queue_);
    Application = this;
}

TApplication::~TApplication()
{
    Application = nullptr;
    SetMainLoop(nullptr);
}

void TApplication::Run()
{
    if (MainThreadID() != std::this_thread::get_id())
        throw EThread("The main loop runs on the thread that made the application");
    // Ends when the queue takes the quit, also one that Terminate left before Run.
    for (;;) {
        // Only a normal return from the queue ends the loop. An exception derived from
        // std::exception is handled and the queue runs again; any other exception leaves Run.
        try {
            queue_->Run();
            break;
        } catch (const std::exception& E) {
            HandleException(E);
        }
    }
    // Set here too, so Terminated() reads true after a quit posted by PostQuitMessage.
    terminated_ = true;
}

void TApplication::Terminate()
{
    // Set before posting, so Terminated() is true from the moment of the call, before Run has
    // returned.
    terminated_ = true;
    queue_->PostQuit(0);
}

void TApplication::ProcessMessages() { ProcessThreadMessages(); }

void TApplication::HandleException(const std::exception& E)
{
    if (OnException)
        OnException(this, E);
    else
        ShowException(E);
}

void TApplication::ShowException(const std::exception& E) { std::fprintf(stderr, "%s\n", E.what()); }
